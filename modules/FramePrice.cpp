/*
 * Defines the market-price frame as a TreeModuleFrame set up by PriceKind. Its tree comes from the
 * market type list, and because PageRoutine is null, a leaf click opens MarketPageAddress for the
 * leaf's Id directly. The global slot names the live frame.
 */
#include "modules/FramePrice.h"

#include "service/PubModule.h"
#include "service/WebClass.h"

TFrmFramePrice *FrmFramePrice = nullptr;

namespace {

const TreeFrameKind PriceKind{
    .FrameName = "FrmFramePrice",
    .ListRoutine = &WebClass::GetVelKorinMarketTypeList,
    .ListKey = "VelKorinTypeList",
    .IndexPage = "/AD/PriceIndex.html",
    .PageRoutine = nullptr,
    .DetailFolder = nullptr,
    .LeafAddress = &TFrmFramePrice::MarketPageAddress,
    .Silent = false,
    .IconSet = Pictures::TreeIconSet::Price,
    .PanelWidth = 169,
};

} // namespace

TFrmFramePrice::TFrmFramePrice(QWidget *owner)
    : TreeModuleFrame(owner, PriceKind)
{
    FrmFramePrice = this;
}

TFrmFramePrice::~TFrmFramePrice()
{
    if (FrmFramePrice == this)
        FrmFramePrice = nullptr;
}

// Example: id 7 gives the base address, then
// /VelKorinMarket/VelKorinMarketIndex?VelkTypeId=7&LogName=, followed by the session values in
// that order.
QString TFrmFramePrice::MarketPageAddress(int id)
{
    // The service reads the values as they are, so they go in unencoded.
    return WebClass::ServiceBaseUrl() + QStringLiteral("/VelKorinMarket/VelKorinMarketIndex?VelkTypeId=")
           + QString::number(id) + QStringLiteral("&LogName=") + PubModule::LogName + QStringLiteral("&LogPwd=")
           + PubModule::LogPwd + QStringLiteral("&HdId=") + PubModule::HdId;
}

void TFrmFramePrice::FormClose()
{
    FrmFramePrice = nullptr;
}
