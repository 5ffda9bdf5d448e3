#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens an address in the user's default browser. Only http and https addresses are
// opened (service replies can be forged); anything else is ignored, and so is the
// outcome: nothing is shown when the address cannot be opened.
void OpenInBrowser(const QString &address);

// Replaces the desktop call (tests record the addresses); an empty function restores it.
void SetBrowserOpener(std::function<void(const QUrl &)> opener);
