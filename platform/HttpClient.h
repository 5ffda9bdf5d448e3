#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>

class QIODevice;

// One blocking HTTP GET on libcurl with the settings the service requests need.
// The calling thread keeps dispatching its Qt events while it waits, so timers and
// clicks run and may start nested calls; each call owns its own curl handles.
struct HttpRequest
{
    QString url;
    QString userAgent = QStringLiteral("Mozilla/4.0");
    // Proxy used when proxyHost is not empty; the credentials go out only after the
    // proxy answers 407. It is always an HTTP proxy at proxyPort: proxyHost is a host
    // name or an IPv4 or IPv6 address and nothing else (no scheme, port or user), or the
    // call fails as unreachable.
    QString proxyHost;
    int proxyPort = 80;
    QString proxyUser;
    QString proxyPassword;
    // Abandon the request after this long without any bytes received.
    std::chrono::milliseconds idleTimeout{30000};
    // Abandon the request when it has not completed this long after it started, however
    // steadily bytes arrive; zero: no such limit.
    std::chrono::milliseconds deadline{0};
    // When set, the call gives up within a watch interval of this turning true; it may be
    // set from any thread, also from a handler that runs during the wait.
    const std::atomic<bool> *cancel = nullptr;
    // Called on the calling thread with (received, total); total is 0 while unknown.
    // It must not process events itself: the wait already does.
    std::function<void(qint64, qint64)> progress;
    // Only open the connection (a reachability test): ok once it is made, nothing sent.
    bool connectOnly = false;
    // The most body bytes accepted; a longer body fails the call like a broken transfer.
    qint64 maxBodyBytes = qint64(32) << 20;
    // When set, the body is written here as it arrives instead of into the result's
    // body; a failed write fails the call. The bound above still applies.
    QIODevice *bodySink = nullptr;
};

struct HttpResult
{
    enum class Failure {
        None,             // a reply: status below 400, or 401 / 407
        Unreachable,      // name not resolved, connection refused or unreachable
        TimedOut,         // nothing received within the idle time-out, or past the deadline
        Terminated,       // the application quit while the request waited
        Cancelled,        // the caller's cancel flag was set
        ClosedBeforeStatus,
        HttpError,        // status 400 or more other than 401 and 407
        Other             // any other transfer fault after a status line arrived, a body
                          // longer than its bound or a body that could not be stored
    };

    Failure failure = Failure::None;
    // The reply's status; for failures the code the callers see: 404 when the
    // service could not be reached, timed out, was cancelled or the application quit, 0 when the
    // connection closed before a status line.
    int status = 0;
    QByteArray body;

    bool ok() const { return failure == Failure::None; }
};

class HttpClient
{
public:
    explicit HttpClient(HttpRequest request);

    HttpResult get() const;

    // Process-wide "application is terminating": set when the main thread's event loop
    // is told to exit while a call waits there, or when QCoreApplication::aboutToQuit is
    // emitted. Every pending call on any thread then fails within a second, and later
    // calls fail at once.
    static bool terminating();
    // Clears the state for a fresh run of the application's event loop (tests run several).
    static void resetTerminating();

private:
    HttpRequest m_request;
};
