#include "modules/FrameVelkCalc.h"

#include <QLabel>
#include <QVBoxLayout>

TFrmFrameVelkCalc *FrmFrameVelkCalc = nullptr;

TFrmFrameVelkCalc::TFrmFrameVelkCalc(QWidget *owner)
    : ModuleFrame(owner)
{
    FrmFrameVelkCalc = this;
    setObjectName(QStringLiteral("FrmFrameVelkCalc"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("表格计算"), this), 0, Qt::AlignCenter);
}

TFrmFrameVelkCalc::~TFrmFrameVelkCalc()
{
    if (FrmFrameVelkCalc == this)
        FrmFrameVelkCalc = nullptr;
}

void TFrmFrameVelkCalc::FormClose()
{
    FrmFrameVelkCalc = nullptr;
}
