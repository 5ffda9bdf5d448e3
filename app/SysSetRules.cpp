/*
 * Keeps the settings dialog's loading, checking and saving rules apart from its widgets, all under
 * the one store key SettingsKey names. Load and Save each open that key and close it again.
 * ReadPort parses the port for Check, and Save publishes the process-wide proxy and close settings
 * only once the store has been written.
 */
#include "app/SysSetRules.h"

#include "platform/SettingsStore.h"
#include "platform/TextTrim.h"
#include "service/EncPass.h"
#include "service/PubModule.h"

#include <limits>

namespace SysSetRules {

QString SettingsKey()
{
    return QStringLiteral("SOFTWARE\\Velkorin");
}

void Load(SettingsStore &store, SysSetValues &values)
{
    // With no key the values stay as they came in, and no key is closed.
    if (!store.openKeyReadOnly(SettingsKey()))
        return;
    try {
        // Read without testing that it exists: a key without it loads nothing at all.
        if (store.readInteger(QStringLiteral("EnabledProxy")) == 1) {
            values.proxyTicked = true;
            values.server = store.readString(QStringLiteral("ServerName"));
            values.port = store.readString(QStringLiteral("Port"));
            values.user = store.readString(QStringLiteral("Username"));
            values.password =
                EncPass::DecryptPassword(store.readString(QStringLiteral("Password")), EncPass::StartKey());
        }
        // Any nonzero CloseStatus means closing exits.
        values.closeExits = store.readInteger(QStringLiteral("CloseStatus")) != 0;
    } catch (const SettingsReadError &) {
        // Loading ends here without a message.
    }
    // Reached after a full load and after a caught read error alike.
    store.closeKey();
}

std::optional<qint32> ReadPort(const QString &text)
{
    // Example: " +80" skips the blank, takes the plus and reads 8 then 0, giving 80.
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    // Blanks alone, or a sign alone, leave no digit and fail.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    // A negative number may reach 2147483648, one more than a positive one. The value is tested
    // after every digit in 64 bits, so it never overflows.
    const qint64 limit = negative ? -qint64(std::numeric_limits<qint32>::min()) : std::numeric_limits<qint32>::max();
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<qint32>(negative ? -value : value);
}

SysSetCheck Check(const SysSetValues &values)
{
    if (!values.proxyTicked)
        return SysSetCheck::Passed;
    // The server counts as empty after TrimControls.
    if (TrimControls(values.server).isEmpty())
        return SysSetCheck::ServerEmpty;
    const std::optional<qint32> port = ReadPort(values.port);
    if (!port || *port == -8)
        return SysSetCheck::PortNotNumber;
    return SysSetCheck::Passed;
}

QString CheckMessage(SysSetCheck check)
{
    // Passed has no message: an empty string.
    switch (check) {
    case SysSetCheck::ServerEmpty:
        return QStringLiteral("\"服务器\"不能为空？");
    case SysSetCheck::PortNotNumber:
        return QStringLiteral("\"端口\"只能为数字？");
    case SysSetCheck::Passed:
        break;
    }
    return {};
}

bool Save(SettingsStore &store, const SysSetValues &values)
{
    // Starting from the current process-wide settings is what lets an unticked box keep the stored
    // proxy strings.
    PubModule::ProxySettings proxy = PubModule::Proxy();
    const bool opened = store.openKey(SettingsKey());
    if (!opened)
        return false;
    if (values.proxyTicked) {
        proxy.EnabledProxy = 1;
        // The trimmed strings are both stored and published.
        proxy.SysProxyServer = TrimControls(values.server);
        proxy.SysProxyPort = TrimControls(values.port);
        proxy.SysProxyUser = TrimControls(values.user);
        proxy.SysProxyPassword = TrimControls(values.password);
        store.writeInteger(QStringLiteral("EnabledProxy"), 1);
        store.writeString(QStringLiteral("ServerName"), proxy.SysProxyServer);
        store.writeString(QStringLiteral("Port"), proxy.SysProxyPort);
        store.writeString(QStringLiteral("Username"), proxy.SysProxyUser);
        store.writeString(QStringLiteral("Password"),
                          EncPass::EncryptPassword(proxy.SysProxyPassword, EncPass::StartKey()));
    } else {
        proxy.EnabledProxy = 0;
        store.writeInteger(QStringLiteral("EnabledProxy"), 0);
    }
    const int closeStatus = values.closeExits ? 1 : 0;
    store.writeInteger(QStringLiteral("CloseStatus"), closeStatus);

    // The key is closed whether or not the write worked; the process's settings change only after
    // a successful save.
    const bool saved = store.save();
    store.closeKey();
    if (!saved)
        return false;
    // One snapshot, so a worker building a request never sees half of the new settings.
    PubModule::SetProxy(proxy);
    PubModule::CloseStatus = closeStatus;
    return true;
}

} // namespace SysSetRules
