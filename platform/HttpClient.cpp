#include "platform/HttpClient.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIODevice>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> g_terminating{false};

// The longest a wait goes without looking at the idle limit and the termination state.
constexpr std::chrono::milliseconds WatchInterval{100};

constexpr const char *AcceptHeader = "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";

// The URL goes out as given, except the bytes that cannot stand in a request line
// (blanks and control characters), which curl would refuse, and "#", which would end
// the address inside a value and drop every parameter after it: those are %-escaped.
QByteArray wireUrl(const QString &url)
{
    const QByteArray bytes = url.toUtf8();
    QByteArray wire;
    wire.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F || c == '#') {
            static constexpr char hex[] = "0123456789ABCDEF";
            wire += '%';
            wire += hex[byte >> 4];
            wire += hex[byte & 0x0F];
        } else {
            wire += c;
        }
    }
    return wire;
}

// The proxy as curl is to read it: always an HTTP proxy at the given port. The host
// setting is a name or an address only; anything curl would read as a scheme, a port,
// credentials or a path gives nothing, and the call fails.
std::optional<QByteArray> proxyAddress(const QString &host, int port)
{
    if (host.isEmpty() || port <= 0 || port > 65535)
        return std::nullopt;
    QByteArray bare = host.toUtf8();
    const bool bracketed = bare.startsWith('[') && bare.endsWith(']');
    if (bracketed)
        bare = bare.mid(1, bare.size() - 2);
    const QByteArray suffix = ':' + QByteArray::number(port);
    if (bracketed || bare.contains(':')) {
        in6_addr address{};
        if (bare.contains('\0') || inet_pton(AF_INET6, bare.constData(), &address) != 1)
            return std::nullopt;
        return "http://[" + bare + ']' + suffix;
    }
    for (const char c : bare) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to international names.
        const bool allowed = byte >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
                             || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
        if (!allowed)
            return std::nullopt;
    }
    return "http://" + bare + suffix;
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Workers learn of the application's end through aboutToQuit; a wait on the main
// thread learns of it earlier, when its own event loop is told to exit.
void watchApplicationQuit()
{
    static std::mutex mutex;
    static QPointer<QCoreApplication> hooked;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    std::lock_guard lock(mutex);
    if (hooked == app)
        return;
    hooked = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { g_terminating = true; },
                     Qt::DirectConnection);
}

class Transfer
{
public:
    explicit Transfer(const HttpRequest &request);
    ~Transfer();
    Transfer(const Transfer &) = delete;
    Transfer &operator=(const Transfer &) = delete;

    HttpResult run();

private:
    struct Watch
    {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t);
    static int onSocket(CURL *, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *, long timeoutMs, void *self);

    bool configure();
    void runWithEvents();
    void runPolling();
    void drive(curl_socket_t socket, int flags);
    void collectDone();
    bool watchdog();
    void finish();
    void watchSocket(curl_socket_t socket, int what);
    void retire(std::unique_ptr<QSocketNotifier> &notifier);
    HttpResult classify() const;

    const HttpRequest &m_request;
    CURLM *m_multi = nullptr;
    CURL *m_easy = nullptr;
    curl_slist *m_headers = nullptr;
    bool m_added = false;
    int m_inCurl = 0;
    bool m_done = false;
    CURLcode m_code = CURLE_OK;
    HttpResult::Failure m_abort = HttpResult::Failure::None;
    // A callback ended the transfer: the body was too long or could not be stored, or
    // something threw (which must never unwind through curl).
    bool m_broken = false;
    QByteArray m_body;
    qint64 m_received = 0;
    QElapsedTimer m_sinceTraffic;
    QElapsedTimer m_sinceStart;
    qint64 m_reportedReceived = -1;
    qint64 m_reportedTotal = -1;
    QEventLoop *m_loop = nullptr;
    std::unique_ptr<QTimer> m_curlTimer;
    std::map<curl_socket_t, Watch> m_watches;
    std::vector<std::unique_ptr<QSocketNotifier>> m_retired;
};

Transfer::Transfer(const HttpRequest &request)
    : m_request(request), m_multi(curl_multi_init()), m_easy(curl_easy_init())
{
}

Transfer::~Transfer()
{
    if (m_added)
        curl_multi_remove_handle(m_multi, m_easy);
    curl_easy_cleanup(m_easy);
    curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headers);
}

bool Transfer::configure()
{
    const QByteArray url = wireUrl(m_request.url);
    const QByteArray agent = m_request.userAgent.toUtf8();
    curl_easy_setopt(m_easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, agent.constData());
    m_headers = curl_slist_append(m_headers, AcceptHeader);
    curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(m_easy, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4);
    curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
    // Compressed bodies stay as they came: nothing here asks for compression, and an
    // unasked "gzip" would otherwise be inflated far past what came over the wire.
    curl_easy_setopt(m_easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(m_easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::max<qint64>(m_request.maxBodyBytes, 0)));
    // No request carries credentials of its own, so none are built from an address
    // either, such as a redirect's "http://user:password@host/".
    curl_easy_setopt(m_easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_NONE));
    if (m_request.connectOnly)
        curl_easy_setopt(m_easy, CURLOPT_CONNECT_ONLY, 1L);
    if (m_request.progress) {
        curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
    }

    if (m_request.proxyHost.isEmpty()) {
        // An empty proxy also keeps curl from taking one from the environment.
        curl_easy_setopt(m_easy, CURLOPT_PROXY, "");
    } else {
        const std::optional<QByteArray> proxy = proxyAddress(m_request.proxyHost, m_request.proxyPort);
        if (!proxy)
            return false;
        const QByteArray user = m_request.proxyUser.toUtf8();
        const QByteArray password = m_request.proxyPassword.toUtf8();
        curl_easy_setopt(m_easy, CURLOPT_PROXY, proxy->constData());
        curl_easy_setopt(m_easy, CURLOPT_PROXYTYPE, CURLPROXY_HTTP);
        curl_easy_setopt(m_easy, CURLOPT_PROXYPORT, static_cast<long>(m_request.proxyPort));
        if (!user.isEmpty() || !password.isEmpty()) {
            curl_easy_setopt(m_easy, CURLOPT_PROXYUSERNAME, user.constData());
            curl_easy_setopt(m_easy, CURLOPT_PROXYPASSWORD, password.constData());
            // More than one method: curl waits for the proxy's 407 to pick one, so the
            // credentials are never sent unasked (Basic alone would go out at once).
            curl_easy_setopt(m_easy, CURLOPT_PROXYAUTH,
                             static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST | CURLAUTH_NTLM));
        }
    }
    return true;
}

size_t Transfer::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    const size_t bytes = size * count;
    // Any return other than bytes ends the transfer with a write error.
    try {
        t->m_sinceTraffic.restart();
        if (bytes > static_cast<size_t>(std::max<qint64>(t->m_request.maxBodyBytes - t->m_received, 0))) {
            t->m_broken = true;
            return 0;
        }
        const auto length = static_cast<qint64>(bytes);
        if (t->m_request.bodySink) {
            if (t->m_request.bodySink->write(data, length) != length) {
                t->m_broken = true;
                return 0;
            }
        } else {
            t->m_body.append(data, static_cast<qsizetype>(length));
        }
        t->m_received += length;
        return bytes;
    } catch (...) {
        t->m_broken = true;
        return 0;
    }
}

size_t Transfer::onHeader(char *, size_t size, size_t count, void *self)
{
    static_cast<Transfer *>(self)->m_sinceTraffic.restart();
    return size * count;
}

int Transfer::onProgress(void *self, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto *t = static_cast<Transfer *>(self);
    try {
        if (received != t->m_reportedReceived || total != t->m_reportedTotal) {
            t->m_reportedReceived = received;
            t->m_reportedTotal = total;
            t->m_request.progress(received, total);
        }
        return 0;
    } catch (...) {
        t->m_broken = true;
        return 1;
    }
}

int Transfer::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    auto *t = static_cast<Transfer *>(self);
    try {
        t->watchSocket(socket, what);
        return 0;
    } catch (...) {
        // Without its socket watch the transfer cannot go on.
        t->m_broken = true;
        t->finish();
        return -1;
    }
}

int Transfer::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *t = static_cast<Transfer *>(self);
    try {
        if (timeoutMs < 0)
            t->m_curlTimer->stop();
        else
            t->m_curlTimer->start(static_cast<int>(std::min<long>(timeoutMs, 1L << 30)));
        return 0;
    } catch (...) {
        t->m_broken = true;
        t->finish();
        return -1;
    }
}

void Transfer::retire(std::unique_ptr<QSocketNotifier> &notifier)
{
    // Never deleted here: this may run inside that notifier's own signal.
    if (notifier) {
        notifier->setEnabled(false);
        m_retired.push_back(std::move(notifier));
    }
}

void Transfer::watchSocket(curl_socket_t socket, int what)
{
    Watch &watch = m_watches[socket];
    if (what == CURL_POLL_REMOVE) {
        retire(watch.read);
        retire(watch.write);
        m_watches.erase(socket);
        return;
    }
    const auto want = [&](std::unique_ptr<QSocketNotifier> &notifier, QSocketNotifier::Type type,
                          int flag, bool on) {
        if (on && !notifier) {
            notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(socket), type);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                             [this, socket, flag] { drive(socket, flag); });
        }
        if (notifier && notifier->isEnabled() != on)
            notifier->setEnabled(on);
    };
    want(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN, (what & CURL_POLL_IN) != 0);
    want(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT, (what & CURL_POLL_OUT) != 0);
}

void Transfer::drive(curl_socket_t socket, int flags)
{
    // curl refuses re-entry; a level-triggered notifier simply fires again later.
    if (m_inCurl > 0 || m_done)
        return;
    int running = 0;
    ++m_inCurl;
    curl_multi_socket_action(m_multi, socket, flags, &running);
    --m_inCurl;
    collectDone();
}

void Transfer::collectDone()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE) {
            m_code = message->data.result;
            finish();
        }
    }
}

void Transfer::finish()
{
    m_done = true;
    if (m_loop)
        m_loop->exit(0);
}

bool Transfer::watchdog()
{
    if (m_done)
        return true;
    const auto deadline = m_request.deadline.count();
    if (g_terminating)
        m_abort = HttpResult::Failure::Terminated;
    else if (m_request.cancel && m_request.cancel->load())
        m_abort = HttpResult::Failure::Cancelled;
    else if (m_sinceTraffic.elapsed() >= m_request.idleTimeout.count()
             || (deadline > 0 && m_sinceStart.elapsed() >= deadline))
        m_abort = HttpResult::Failure::TimedOut;
    else
        return false;
    finish();
    return true;
}

HttpResult Transfer::run()
{
    if (g_terminating || (m_request.cancel && m_request.cancel->load())) {
        m_abort = g_terminating ? HttpResult::Failure::Terminated : HttpResult::Failure::Cancelled;
        return classify();
    }
    if (!configure()) {
        m_abort = HttpResult::Failure::Unreachable;
        return classify();
    }
    m_sinceTraffic.start();
    m_sinceStart.start();
    if (QThread::currentThread()->eventDispatcher())
        runWithEvents();
    else
        runPolling();
    return classify();
}

void Transfer::runWithEvents()
{
    QEventLoop loop;
    m_curlTimer = std::make_unique<QTimer>();
    m_curlTimer->setSingleShot(true);
    m_curlTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_curlTimer.get(), &QTimer::timeout, m_curlTimer.get(),
                     [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
    QTimer watch;
    watch.setInterval(std::min(WatchInterval, m_request.idleTimeout));
    QObject::connect(&watch, &QTimer::timeout, &watch, [this] { watchdog(); });

    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Transfer::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Transfer::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    curl_multi_add_handle(m_multi, m_easy);
    m_added = true;
    drive(CURL_SOCKET_TIMEOUT, 0);
    if (m_done)
        return;

    watch.start();
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
    watch.stop();
    m_curlTimer->stop();
    if (!m_done) {
        // Our loop was ended from outside: the application (or on a worker, its thread)
        // is quitting.
        m_abort = HttpResult::Failure::Terminated;
        m_done = true;
        if (QCoreApplication::instance()
            && QThread::currentThread() == QCoreApplication::instance()->thread())
            g_terminating = true;
    }
}

void Transfer::runPolling()
{
    curl_multi_add_handle(m_multi, m_easy);
    m_added = true;
    const int pollMs = static_cast<int>(std::min(WatchInterval, m_request.idleTimeout).count());
    while (true) {
        int running = 0;
        ++m_inCurl;
        curl_multi_perform(m_multi, &running);
        --m_inCurl;
        collectDone();
        if (watchdog())
            return;
        curl_multi_poll(m_multi, nullptr, 0, pollMs, nullptr);
    }
}

HttpResult Transfer::classify() const
{
    using Failure = HttpResult::Failure;
    HttpResult result;
    if (m_abort != Failure::None) {
        result.failure = m_abort;
        result.status = 404;
        return result;
    }
    long status = 0;
    curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    if (m_broken) {
        result.failure = status == 0 ? Failure::ClosedBeforeStatus : Failure::Other;
        return result;
    }
    switch (m_code) {
    case CURLE_OK:
        if (status >= 400 && status != 401 && status != 407) {
            result.failure = Failure::HttpError;
        } else {
            result.body = m_body;
        }
        return result;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        result.failure = Failure::Unreachable;
        result.status = 404;
        return result;
    case CURLE_OPERATION_TIMEDOUT:
        result.failure = Failure::TimedOut;
        result.status = 404;
        return result;
    default:
        result.failure = status == 0 ? Failure::ClosedBeforeStatus : Failure::Other;
        return result;
    }
}

} // namespace

HttpClient::HttpClient(HttpRequest request) : m_request(std::move(request))
{
}

HttpResult HttpClient::get() const
{
    initCurlOnce();
    watchApplicationQuit();
    Transfer transfer(m_request);
    return transfer.run();
}

bool HttpClient::terminating()
{
    return g_terminating;
}

void HttpClient::resetTerminating()
{
    g_terminating = false;
}
