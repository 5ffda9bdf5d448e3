#pragma once

#include <QString>

// Process-wide values of the running program. The session values and flags are
// written and read on the main thread only; the proxy settings are also read by
// worker threads, so they are kept behind a lock and read as one snapshot.
namespace PubModule {

// The built-in version text: the About box shows it and the update check compares the
// published version with it.
inline QString SoftVersion()
{
    return QStringLiteral("V4.2");
}

struct ProxySettings
{
    int EnabledProxy = 0; // 1: requests go through the proxy; any other value: direct
    QString SysProxyServer;
    QString SysProxyPort;
    QString SysProxyUser;
    QString SysProxyPassword; // clear text in memory; never logged or shown
};

extern QString LogName;
extern QString LogPwd;
extern int CloseStatus;
extern int ExitRequested;
extern QString DataRoot;
extern QString HdId;
extern QString MacId;
extern bool YaHeiInstalled;

// The program's data folder below DataRoot (advertisement files), with a closing "/".
inline QString DataFolder()
{
    return DataRoot + QStringLiteral("CFVelKorin/");
}

// A consistent copy of the proxy settings, safe from any thread.
ProxySettings Proxy();
void SetProxy(const ProxySettings &settings);

} // namespace PubModule
