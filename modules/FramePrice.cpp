#include "modules/FramePrice.h"

#include <QLabel>
#include <QVBoxLayout>

TFrmFramePrice *FrmFramePrice = nullptr;

TFrmFramePrice::TFrmFramePrice(QWidget *owner)
    : ModuleFrame(owner)
{
    FrmFramePrice = this;
    setObjectName(QStringLiteral("FrmFramePrice"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("市场价格"), this), 0, Qt::AlignCenter);
}

TFrmFramePrice::~TFrmFramePrice()
{
    if (FrmFramePrice == this)
        FrmFramePrice = nullptr;
}

void TFrmFramePrice::FormClose()
{
    FrmFramePrice = nullptr;
}
