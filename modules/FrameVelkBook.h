#pragma once

#include "modules/TreeModuleFrame.h"

// The handbook: the handbook category tree and its pages.
class TFrmFrameVelkBook : public TreeModuleFrame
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
