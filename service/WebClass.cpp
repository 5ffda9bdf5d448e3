/*
 * Builds addresses for the web service and runs each request as one blocking GET through
 * HttpClient. BuildRequest applies the shared deadline and the proxy settings read at that moment.
 * Each endpoint routine puts together a path and query from PubModule's LogName, LogPwd and HdId
 * and passes it to Call or CallWithStatus. Those go through Fetch and turn the reply body into
 * text with DecodeReply. The deadline is the one piece of shared state: SetRequestDeadline writes
 * it and every later BuildRequest reads it. Values go into queries exactly as they are, with no
 * URL encoding.
 */
#include "service/WebClass.h"

#include "service/PubModule.h"

#include <QDir>
#include <QtGlobal>

#include <atomic>

#ifndef VELKORIN_DEFAULT_SERVICE_URL
// Used only when the build does not define VELKORIN_DEFAULT_SERVICE_URL, and even then only when
// the environment variable is unset or empty.
#define VELKORIN_DEFAULT_SERVICE_URL "http://127.0.0.1:8731"
#endif

namespace WebClass {

namespace {

// Kept as an atomic millisecond count so a change made on one thread is read whole by requests
// built on worker threads. It starts at RequestDeadline.
std::atomic<std::chrono::milliseconds::rep> g_requestDeadline{RequestDeadline.count()};

// The prefix carries the LogName key and its own leading ? or &. For example,
// Session("port/GetLifeMen?LogName=") gives "port/GetLifeMen?LogName=<LogName>&LogPwd=<LogPwd>".
QString Session(const char *prefix)
{
    return QLatin1String(prefix) + PubModule::LogName + QStringLiteral("&LogPwd=") + PubModule::LogPwd;
}

// Adds HdId at the very end of the text it is given, so where HdId lands depends on how each
// caller nests it around Session.
QString WithHdId(const QString &query)
{
    return query + QStringLiteral("&HdId=") + PubModule::HdId;
}

// A routine whose failure is the empty text.
QString Call(const QString &path)
{
    const HttpResult result = Fetch(ServiceUrl(path));
    // A body that is not well-formed UTF-8 also comes back as the empty text, so callers cannot
    // tell it from a failed request.
    return result.ok() ? DecodeReply(result.body) : QString();
}

// A session routine: its callers read a failed request's status from the text.
QString CallWithStatus(const QString &path)
{
    const HttpResult result = Fetch(ServiceUrl(path));
    // A failed 500 reply gives "500". A successful reply with malformed UTF-8 still gives the
    // empty text, not a status.
    return result.ok() ? DecodeReply(result.body) : QString::number(result.status);
}

bool isContinuation(uchar byte)
{
    // Continuation bytes are 0x80 to 0xBF, that is, the top two bits are 10.
    return (byte & 0xC0) == 0x80;
}

} // namespace

QString ServiceBaseUrl()
{
    QString base = qEnvironmentVariable("VELKORIN_SERVICE_URL");
    if (base.isEmpty())
        base = QStringLiteral(VELKORIN_DEFAULT_SERVICE_URL);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString ServiceUrl(const QString &path)
{
    return ServiceBaseUrl() + QLatin1Char('/') + path;
}

void SetRequestDeadline(std::chrono::milliseconds deadline)
{
    // Zero or a negative value restores the default. For example, 250 ms stays 250, while -1 gives
    // 60000.
    g_requestDeadline = (deadline.count() > 0 ? deadline : RequestDeadline).count();
}

HttpRequest BuildRequest(const QString &url)
{
    HttpRequest request;
    request.url = url;
    // Read when the request is built, so a new deadline affects only requests built after it is
    // set.
    request.deadline = std::chrono::milliseconds(g_requestDeadline.load());
    const PubModule::ProxySettings proxy = PubModule::Proxy();
    // The proxy is used only when EnabledProxy is exactly 1 and a server is named; otherwise the
    // request goes direct.
    if (proxy.EnabledProxy == 1 && !proxy.SysProxyServer.isEmpty()) {
        request.proxyHost = proxy.SysProxyServer;
        bool isNumber = false;
        const int port = proxy.SysProxyPort.trimmed().toInt(&isNumber);
        // The port text is trimmed first. " 8080 " gives 8080, while "abc", "0" or "70000" fall
        // back to 80.
        request.proxyPort = isNumber && port > 0 && port < 65536 ? port : 80;
        request.proxyUser = proxy.SysProxyUser;
        request.proxyPassword = proxy.SysProxyPassword;
    }
    return request;
}

HttpResult Fetch(const QString &url, const Progress &progress)
{
    HttpRequest request = BuildRequest(url);
    request.progress = progress;
    return HttpClient(std::move(request)).get();
}

std::optional<QByteArray> FetchBytes(const QString &url, const Progress &progress)
{
    HttpResult result = Fetch(url, progress);
    if (!result.ok())
        return std::nullopt;
    return std::move(result.body);
}

QString DecodeReply(const QByteArray &body)
{
    QString text;
    // The byte count is an upper bound on the UTF-16 units produced: n bytes decode to at most n
    // units, and four bytes give two.
    text.reserve(body.size());
    const auto *bytes = reinterpret_cast<const uchar *>(body.constData());
    const qsizetype size = body.size();
    for (qsizetype i = 0; i < size;) {
        const uchar lead = bytes[i];
        int length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // The lead byte picks the sequence length. A stray continuation byte (0x80 to 0xBF) or a
        // byte of 0xF8 or above falls to the last branch and rejects the whole body.
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
            minimum = 0x10000;
        } else {
            return {};
        }
        // A sequence cut off by the end of the body rejects the whole body rather than dropping
        // the last character.
        if (i + length > size)
            return {};
        for (int k = 1; k < length; ++k) {
            if (!isContinuation(bytes[i + k]))
                return {};
            // Each continuation byte adds six bits. E4 B8 AD gives 4, then 0x138, then 0x4E2D.
            code = (code << 6) | (bytes[i + k] & 0x3F);
        }
        // Catches overlong forms: C0 80 decodes to 0, which is below the two-byte minimum of 0x80.
        // It also rejects values past 0x10FFFF and the surrogate range D800 to DFFF.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return {};
        // Values above the BMP become a surrogate pair. For example, 0x1F600 gives D83D DE00.
        if (code > 0xFFFF) {
            const QChar pair[2] = {QChar::highSurrogate(code), QChar::lowSurrogate(code)};
            text.append(pair, 2);
        } else {
            text.append(QChar(static_cast<char16_t>(code)));
        }
        i += length;
    }
    return text;
}

QString GetTempDirectory()
{
    QString dir = qEnvironmentVariable("XDG_CACHE_HOME");
    // Used when XDG_CACHE_HOME is unset or set to the empty string.
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.cache");
    // Ensures exactly one trailing slash so callers can append a file name directly.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool CheckConnection()
{
    // A plain connection to the service's host and port: the proxy settings are
    // deliberately not applied, which is why callers test only without a proxy.
    HttpRequest request;
    // The base address without a path, plus the root "/".
    request.url = ServiceBaseUrl() + QLatin1Char('/');
    request.connectOnly = true;
    return HttpClient(std::move(request)).get().ok();
}

QString PortUserOnline()
{
    // Uses CallWithStatus, so the status text of a failed call reaches the caller. HdId follows
    // the session's LogPwd.
    return CallWithStatus(WithHdId(Session("port/PortUserOnline?LogName=")));
}

QString GetLifeMen()
{
    return Call(Session("port/GetLifeMen?LogName="));
}

QString GetVelKorinTypeList()
{
    return Call(Session("port/GetVelKorinTypeList?LogName="));
}

QString GetVelKorinMarketTypeList()
{
    return Call(Session("VelKorinMarket/GetVelKorinMarketTypeList?LogName="));
}

QString GetVelKorinManualTypeList()
{
    return Call(Session("port/GetVelKorinManualTypeList?LogName="));
}

QString GetVelKorinType(const QString &VelkTypeId)
{
    return Call(WithHdId(QStringLiteral("port/GetVelKorinType?VelkTypeId=") + VelkTypeId
                         + Session("&LogName=")));
}

QString GetVelKorinManualType(const QString &VelkTypeId)
{
    return Call(WithHdId(QStringLiteral("port/GetVelKorinManualType?VelkTypeId=") + VelkTypeId
                         + Session("&LogName=")));
}

QString GetVelkCountTypeList()
{
    return Call(Session("port/GetVelkCountTypeList?LogName="));
}

QString GetVelkCountTitleList(const QString &CountTypeId)
{
    return Call(WithHdId(QStringLiteral("port/GetVelkCountTitleList?CountTypeId=") + CountTypeId
                         + Session("&LogName=")));
}

QString GetVelkCountList(const QString &CountTypeId)
{
    return Call(WithHdId(QStringLiteral("port/GetVelkCountList?CountTypeId=") + CountTypeId
                         + Session("&LogName=")));
}

QString ExtqlSEnd()
{
    // Only LogName is sent here, with no LogPwd, and HdId goes last.
    return Call(WithHdId(QStringLiteral("port/ExtqlSEnd?&LogName=") + PubModule::LogName));
}

QString GetAdFalshList()
{
    // ModelTypeId follows the session part; no HdId is sent.
    return Call(Session("port/GetAdFalshList?LogName=") + QStringLiteral("&ModelTypeId=1"));
}

QString GetAdTextList()
{
    // Sent without any session or HdId parameters.
    return Call(QStringLiteral("port/GetAdTextList?ModelTypeId=1"));
}

QString GetPNoticeList()
{
    return Call(QStringLiteral("port/GetPNoticeList?ModelTypeId=1"));
}

QString LogionTimeSession()
{
    // HdId is added inside, after LogPwd, and ModelTypeId comes after HdId.
    return CallWithStatus(WithHdId(Session("port/LogionTimeSession?LogName="))
                          + QStringLiteral("&ModelTypeId=1"));
}

} // namespace WebClass
