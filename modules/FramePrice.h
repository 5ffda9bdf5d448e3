#pragma once

#include "modules/ModuleFrame.h"

class TFrmFramePrice : public ModuleFrame
{
    Q_OBJECT

public:
    explicit TFrmFramePrice(QWidget *owner);
    ~TFrmFramePrice() override;

protected:
    void FormClose() override;
};

// The frame's slot: the one frame of this class while it exists.
extern TFrmFramePrice *FrmFramePrice;
