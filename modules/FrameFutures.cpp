/*
 * Builds the futures frame: a white frame whose only child is an embedded browser filling it edge
 * to edge. The first time the frame becomes visible, FormShow points the browser at the futures
 * page. That page's address carries the session's log name, password and HdId from PubModule. The
 * global slot names the live frame from construction until FormClose or the destructor empties it.
 */
#include "modules/FrameFutures.h"

#include "platform/EmbeddedBrowser.h"
#include "platform/SkinStyle.h"
#include "service/PubModule.h"
#include "service/WebClass.h"

#include <QVBoxLayout>

TFrmFrameFutures *FrmFrameFutures = nullptr;

TFrmFrameFutures::TFrmFrameFutures(QWidget *owner)
    : ModuleFrame(owner)
{
    FrmFrameFutures = this;
    setObjectName(QStringLiteral("FrmFrameFutures"));
    QPalette framePalette = palette();
    framePalette.setColor(QPalette::Window, Qt::white);
    setPalette(framePalette);
    setFont(SkinStyle::UiFont(9));

    EmbeddedWBHtml = new EmbeddedBrowser(this);
    EmbeddedWBHtml->setObjectName(QStringLiteral("EmbeddedWBHtml"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(EmbeddedWBHtml);
}

TFrmFrameFutures::~TFrmFrameFutures()
{
    // The slot is cleared only if it still names this frame, so a newer frame that has taken the
    // slot keeps it.
    if (FrmFrameFutures == this)
        FrmFrameFutures = nullptr;
}

QString TFrmFrameFutures::FuturesPageAddress()
{
    // The service reads the values as they are, so they go in unencoded.
    return WebClass::ServiceBaseUrl() + QStringLiteral("/Futures/FuturesIndex?LogName=") + PubModule::LogName
           + QStringLiteral("&LogPwd=") + PubModule::LogPwd + QStringLiteral("&HdId=") + PubModule::HdId;
}

void TFrmFrameFutures::FormShow()
{
    // Scroll bars stay as stored: shown.
    EmbeddedWBHtml->Navigate(FuturesPageAddress());
}

void TFrmFrameFutures::FormClose()
{
    FrmFrameFutures = nullptr;
}
