/*
 * Checks an address and passes it to the opener set by SetBrowserOpener, kept in a function-local
 * static, or to the desktop services when none is set.
 */
#include "platform/BrowserLink.h"

#include <QDesktopServices>

namespace {

std::function<void(const QUrl &)> &Opener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}

} // namespace

void OpenInBrowser(const QString &address)
{
    const QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    // The scheme is compared lowercased, so "HTTPS" passes; a URL without a host is dropped.
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return;
    if (Opener())
        Opener()(url);
    else
        QDesktopServices::openUrl(url);
}

void SetBrowserOpener(std::function<void(const QUrl &)> opener)
{
    Opener() = std::move(opener);
}
