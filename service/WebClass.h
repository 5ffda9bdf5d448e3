#pragma once

#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The web-service client: one routine per service endpoint plus the one request
// helper that every download of the program goes through.
namespace WebClass {

// The service's base address without a closing "/": the environment variable
// VELKORIN_SERVICE_URL when set and not empty, else the build's default.
QString ServiceBaseUrl();
// The base address, "/", then the path and query exactly as given (no URL encoding).
QString ServiceUrl(const QString &path);

using Progress = std::function<void(qint64 received, qint64 total)>;

// How long one request may take in all, however steadily its bytes arrive: a slow but
// working link brings every reply of the service well within it, and a reply that trickles
// in byte by byte then fails as a broken connection does.
inline constexpr std::chrono::milliseconds RequestDeadline{60000};
// Tests: stands in for RequestDeadline; zero restores it.
void SetRequestDeadline(std::chrono::milliseconds deadline);

// The request every service download uses: the proxy settings as they are now
// (PubModule::Proxy()), the fixed client settings and the request deadline, one blocking GET.
HttpRequest BuildRequest(const QString &url);
HttpResult Fetch(const QString &url, const Progress &progress = {});
// The reply body, or nothing when the request failed.
std::optional<QByteArray> FetchBytes(const QString &url, const Progress &progress = {});

// A reply body as text: UTF-8 in sequences of one to four bytes; anything malformed
// (truncated or overlong sequence, missing continuation byte, stray continuation byte,
// encoded surrogate) gives the empty text.
QString DecodeReply(const QByteArray &body);

// The user's temporary folder: $XDG_CACHE_HOME, else ~/.cache, with a trailing "/".
QString GetTempDirectory();
// True when a TCP connection to the base address's host and port can be made,
// directly, whatever the proxy settings say.
bool CheckConnection();

// Service routines: the reply text, or the empty text when the request failed.
// PortUserOnline and LogionTimeSession return a failed request's status as decimal
// text instead ("404" unreachable, timed out or quitting; "0" closed before a status
// line; the status for 400 and above).
QString PortUserOnline();
QString GetLifeMen();
QString GetVelKorinTypeList();
QString GetVelKorinMarketTypeList();
QString GetVelKorinManualTypeList();
QString GetVelKorinType(const QString &VelkTypeId);
QString GetVelKorinManualType(const QString &VelkTypeId);
QString GetVelkCountTypeList();
QString GetVelkCountTitleList(const QString &CountTypeId);
QString GetVelkCountList(const QString &CountTypeId);
QString ExtqlSEnd();
QString GetAdFalshList();
QString GetAdTextList();
QString GetPNoticeList();
QString LogionTimeSession();

} // namespace WebClass
