#pragma once

#include "modules/ModuleFrame.h"

#include <QString>

class EmbeddedBrowser;

// Futures: one service page in the browser, no tree.
class TFrmFrameFutures : public ModuleFrame
{
    Q_OBJECT

public:
    explicit TFrmFrameFutures(QWidget *owner);
    ~TFrmFrameFutures() override;

    // The futures page, with the session values in the query.
    static QString FuturesPageAddress();

protected:
    void FormShow() override;
    void FormClose() override;

private:
    EmbeddedBrowser *EmbeddedWBHtml;
};

// The frame's slot: the one frame of this class while it exists.
extern TFrmFrameFutures *FrmFrameFutures;
