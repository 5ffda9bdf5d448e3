#include "modules/FrameVelkBook.h"

#include <QLabel>
#include <QVBoxLayout>

TFrmFrameVelkBook *FrmFrameVelkBook = nullptr;

TFrmFrameVelkBook::TFrmFrameVelkBook(QWidget *owner)
    : ModuleFrame(owner)
{
    FrmFrameVelkBook = this;
    setObjectName(QStringLiteral("FrmFrameVelkBook"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("五金手册"), this), 0, Qt::AlignCenter);
}

TFrmFrameVelkBook::~TFrmFrameVelkBook()
{
    if (FrmFrameVelkBook == this)
        FrmFrameVelkBook = nullptr;
}

void TFrmFrameVelkBook::FormClose()
{
    FrmFrameVelkBook = nullptr;
}
