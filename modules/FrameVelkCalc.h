#pragma once

#include "modules/ModuleFrame.h"

class TFrmFrameVelkCalc : public ModuleFrame
{
    Q_OBJECT

public:
    explicit TFrmFrameVelkCalc(QWidget *owner);
    ~TFrmFrameVelkCalc() override;

protected:
    void FormClose() override;
};

// The frame's slot: the one frame of this class while it exists.
extern TFrmFrameVelkCalc *FrmFrameVelkCalc;
