#pragma once

#include "modules/TreeModuleFrame.h"

// Theoretical weight: the weight category tree and its pages.
class TFrmFrameWeight : public TreeModuleFrame
{
    Q_OBJECT

public:
    explicit TFrmFrameWeight(QWidget *owner);
    ~TFrmFrameWeight() override;

protected:
    void FormClose() override;
};

// The frame's slot: the one frame of this class while it exists.
extern TFrmFrameWeight *FrmFrameWeight;
