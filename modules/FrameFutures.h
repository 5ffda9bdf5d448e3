#pragma once

#include "modules/ModuleFrame.h"

class TFrmFrameFutures : public ModuleFrame
{
    Q_OBJECT

public:
    explicit TFrmFrameFutures(QWidget *owner);
    ~TFrmFrameFutures() override;

protected:
    void FormClose() override;
};

// The frame's slot: the one frame of this class while it exists.
extern TFrmFrameFutures *FrmFrameFutures;
