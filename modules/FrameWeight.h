#pragma once

#include "modules/ModuleFrame.h"

class TFrmFrameWeight : public ModuleFrame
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
