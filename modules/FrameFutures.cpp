#include "modules/FrameFutures.h"

#include <QLabel>
#include <QVBoxLayout>

TFrmFrameFutures *FrmFrameFutures = nullptr;

TFrmFrameFutures::TFrmFrameFutures(QWidget *owner)
    : ModuleFrame(owner)
{
    FrmFrameFutures = this;
    setObjectName(QStringLiteral("FrmFrameFutures"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("期货行情"), this), 0, Qt::AlignCenter);
}

TFrmFrameFutures::~TFrmFrameFutures()
{
    if (FrmFrameFutures == this)
        FrmFrameFutures = nullptr;
}

void TFrmFrameFutures::FormClose()
{
    FrmFrameFutures = nullptr;
}
