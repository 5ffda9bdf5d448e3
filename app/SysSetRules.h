#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

class SettingsStore;

// What the settings dialog shows and edits, apart from its widgets, so that its loading,
// checking and saving rules run without a window.
struct SysSetValues
{
    bool proxyTicked = false;
    QString server;
    QString port = QStringLiteral("80");
    QString user;
    QString password;
    bool closeExits = false; // "退出程序" chosen rather than "最小化到托盘，不退出程序"
};

enum class SysSetCheck { Passed, ServerEmpty, PortNotNumber };

namespace SysSetRules {

// Where the settings live in the store.
QString SettingsKey();

// Loads the stored settings over `values` (the dialog's design state). Stops silently at
// the first value that cannot be read; what was loaded before stays.
void Load(SettingsStore &store, SysSetValues &values);

// The port as a 32-bit integer: leading blanks, an optional sign and decimal digits,
// nothing else (a trailing blank fails, so do an empty text and an out-of-range value).
std::optional<qint32> ReadPort(const QString &text);

// The proxy fields' check, only when the proxy is ticked; the first failure wins.
SysSetCheck Check(const SysSetValues &values);
// The message-box text of a failed check.
QString CheckMessage(SysSetCheck check);

// Writes the key (created when missing) and replaces the process-wide proxy settings and
// close choice. Unticked keeps the stored proxy strings and the process-wide ones. False
// when the store could not be written; nothing changes then, in the file or the process.
bool Save(SettingsStore &store, const SysSetValues &values);

} // namespace SysSetRules
