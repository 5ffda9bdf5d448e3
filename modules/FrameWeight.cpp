#include "modules/FrameWeight.h"

#include <QLabel>
#include <QVBoxLayout>

TFrmFrameWeight *FrmFrameWeight = nullptr;

TFrmFrameWeight::TFrmFrameWeight(QWidget *owner)
    : ModuleFrame(owner)
{
    FrmFrameWeight = this;
    setObjectName(QStringLiteral("FrmFrameWeight"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("理论重量"), this), 0, Qt::AlignCenter);
}

TFrmFrameWeight::~TFrmFrameWeight()
{
    if (FrmFrameWeight == this)
        FrmFrameWeight = nullptr;
}

void TFrmFrameWeight::FormClose()
{
    FrmFrameWeight = nullptr;
}
