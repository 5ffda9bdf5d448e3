#pragma once

#include "modules/TreeModuleFrame.h"

#include <QString>

// Market prices: the market category tree; a leaf opens its market page directly.
class TFrmFramePrice : public TreeModuleFrame
{
    Q_OBJECT

public:
    explicit TFrmFramePrice(QWidget *owner);
    ~TFrmFramePrice() override;

    // The market page of a category, with the session values in the query.
    static QString MarketPageAddress(int id);

protected:
    void FormClose() override;
};

// The frame's slot: the one frame of this class while it exists.
extern TFrmFramePrice *FrmFramePrice;
