/*
 * Holds the process-wide session values; the proxy settings sit behind a mutex so that Proxy
 * copies them whole and SetProxy replaces them whole.
 */
#include "service/PubModule.h"

#include <mutex>

namespace PubModule {

QString LogName;
QString LogPwd;
int CloseStatus = 0;
int ExitRequested = 0;
QString DataRoot;
QString HdId;
QString MacId;
bool YaHeiInstalled = false;

namespace {
std::mutex proxyMutex;
ProxySettings proxySettings;
} // namespace

ProxySettings Proxy()
{
    std::lock_guard lock(proxyMutex);
    return proxySettings;
}

void SetProxy(const ProxySettings &settings)
{
    std::lock_guard lock(proxyMutex);
    proxySettings = settings;
}

} // namespace PubModule
