#pragma once

#include "modules/ModuleFrame.h"

class TFrmFrameVelkBook : public ModuleFrame
{
    Q_OBJECT

public:
    explicit TFrmFrameVelkBook(QWidget *owner);
    ~TFrmFrameVelkBook() override;

protected:
    void FormClose() override;
};

// The frame's slot: the one frame of this class while it exists.
extern TFrmFrameVelkBook *FrmFrameVelkBook;
