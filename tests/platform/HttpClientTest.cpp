#include "platform/HttpClient.h"

#include "FakeService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <atomic>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;
using Failure = HttpResult::Failure;

namespace {

QString url(const FakeService &service, const std::string &target)
{
    return QString::fromStdString(service.baseUrl() + target);
}

// A loopback port with nothing listening on it.
int closedPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

HttpResult fetch(const QString &address, std::chrono::milliseconds idle = 1000ms)
{
    HttpRequest request;
    request.url = address;
    request.idleTimeout = idle;
    return HttpClient(request).get();
}

struct OutcomeCase
{
    const char *name;
    FakeReply reply;
    Failure failure;
    int status;
    std::string body;
};

class HttpClientOutcome : public ::testing::TestWithParam<OutcomeCase>
{
};

TEST_P(HttpClientOutcome, ClassifiesTheReply)
{
    const OutcomeCase &c = GetParam();
    FakeService service;
    service.setReply("/x", c.reply);
    const HttpResult result = fetch(url(service, "/x"));
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body.toStdString(), c.body);
}

FakeReply reply(int status, std::string body)
{
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

FakeReply delayed(std::chrono::milliseconds delay, std::chrono::milliseconds silence)
{
    FakeReply r = reply(200, "late");
    r.delay = delay;
    r.silence = silence;
    return r;
}

FakeReply closedEarly()
{
    FakeReply r;
    r.closeBeforeStatus = true;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, HttpClientOutcome,
    ::testing::Values(
        OutcomeCase{"Ok", reply(200, "{\"a\":1}"), Failure::None, 200, "{\"a\":1}"},
        OutcomeCase{"EmptyBody", reply(200, ""), Failure::None, 200, ""},
        OutcomeCase{"ServerError", reply(500, "oops"), Failure::HttpError, 500, ""},
        OutcomeCase{"NotFound", reply(404, "gone"), Failure::HttpError, 404, ""},
        OutcomeCase{"UnauthorizedKeepsBody", reply(401, "who?"), Failure::None, 401, "who?"},
        OutcomeCase{"ProxyAuthKeepsBody", reply(407, "login"), Failure::None, 407, "login"},
        OutcomeCase{"ClosedBeforeStatus", closedEarly(), Failure::ClosedBeforeStatus, 0, ""},
        OutcomeCase{"SilentBeforeStatus", delayed(5s, 0ms), Failure::TimedOut, 404, ""},
        OutcomeCase{"SilentInsideReply", delayed(0ms, 5s), Failure::TimedOut, 404, ""},
        // The limit is on silence, not on the whole request.
        OutcomeCase{"PauseShorterThanLimit", delayed(300ms, 300ms), Failure::None, 200, "late"}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(HttpClient, UnreachableHostsFailAs404)
{
    for (const QString &address :
         {QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()),
          QStringLiteral("http://no-such-host.invalid/x")}) {
        const HttpResult result = fetch(address);
        EXPECT_FALSE(result.ok()) << address.toStdString();
        EXPECT_EQ(result.status, 404) << address.toStdString();
    }
}

TEST(HttpClient, FollowsAtMostFiveRedirects)
{
    FakeService service;
    for (int i = 0; i < 6; ++i) {
        FakeReply hop = reply(302, "");
        hop.headers = {{"Location", "/r" + std::to_string(i + 1)}};
        service.setReply("/r" + std::to_string(i), hop);
    }
    service.setReply("/r6", reply(200, "end"));

    const HttpResult five = fetch(url(service, "/r1"));
    EXPECT_TRUE(five.ok());
    EXPECT_EQ(five.body, "end");

    const HttpResult six = fetch(url(service, "/r0"));
    EXPECT_FALSE(six.ok());
}

TEST(HttpClient, SendsTheFixedRequestForm)
{
    FakeService service;
    service.setReply("/p", reply(200, "ok"));
    ASSERT_TRUE(fetch(url(service, "/p?a=x y&b=?c&&d=中&e=#f&g=1")).ok());

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest &r = requests.front();
    // "&" and "?" go out as written; a blank cannot stand in a request line, and a "#"
    // would end the address there.
    EXPECT_EQ(r.requestLine, "GET /p?a=x%20y&b=?c&&d=中&e=%23f&g=1 HTTP/1.0");
    EXPECT_EQ(r.header("User-Agent"), "Mozilla/4.0");
    EXPECT_EQ(r.header("Accept"), "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*");
    for (const char *absent : {"Accept-Encoding", "Pragma", "Cache-Control", "Authorization",
                               "Proxy-Authorization"})
        EXPECT_FALSE(r.hasHeader(absent)) << absent;
}

TEST(HttpClient, ProxyCredentialsGoOutOnlyAfter407)
{
    FakeService service;
    FakeProxy proxy;
    service.setReply("/p", reply(200, "through"));

    HttpRequest request;
    request.url = url(service, "/p?q=1");
    request.proxyHost = QStringLiteral("127.0.0.1");
    request.proxyPort = proxy.port();
    request.proxyUser = QStringLiteral("user");
    request.proxyPassword = QStringLiteral("secret");
    const HttpResult result = HttpClient(request).get();
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.body, "through");

    const auto seen = proxy.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, service.baseUrl() + "/p?q=1");
    EXPECT_FALSE(seen[0].hasHeader("Proxy-Authorization"));
    EXPECT_EQ(seen[1].header("Proxy-Authorization"), "Basic dXNlcjpzZWNyZXQ="); // user:secret
    ASSERT_EQ(service.requests().size(), 1u);

    // Without credentials the proxy's 407 page is the reply.
    request.proxyUser.clear();
    request.proxyPassword.clear();
    const HttpResult refused = HttpClient(request).get();
    EXPECT_TRUE(refused.ok());
    EXPECT_EQ(refused.status, 407);
    EXPECT_EQ(refused.body, "proxy login required");
}

TEST(HttpClient, ReportsProgress)
{
    FakeService service;
    service.setReply("/big", reply(200, std::string(100000, 'x')));
    HttpRequest request;
    request.url = url(service, "/big");
    qint64 lastReceived = 0;
    qint64 lastTotal = 0;
    request.progress = [&](qint64 received, qint64 total) {
        EXPECT_GE(received, lastReceived);
        lastReceived = received;
        lastTotal = total;
    };
    EXPECT_TRUE(HttpClient(request).get().ok());
    EXPECT_EQ(lastReceived, 100000);
    EXPECT_EQ(lastTotal, 100000);
}

// A body that trickles in never trips the idle limit; the deadline and the caller's
// cancel end the call all the same.
TEST(HttpClient, DeadlineAndCancelEndATrickle)
{
    FakeService service;
    FakeReply trickle = reply(200, std::string(1000, 't'));
    trickle.trickle = 50ms;
    service.setReply("/t", trickle);
    const struct
    {
        const char *name;
        std::chrono::milliseconds deadline;
        std::optional<int> cancelAfterMs;
        Failure failure;
        size_t requests;
    } cases[] = {
        {"deadline", 600ms, std::nullopt, Failure::TimedOut, 1},
        {"cancelled during the wait", 0ms, 400, Failure::Cancelled, 1},
        {"cancelled before the call", 0ms, 0, Failure::Cancelled, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        service.clearRequests();
        std::atomic<bool> cancel{c.cancelAfterMs == 0};
        QTimer cancelTimer;
        cancelTimer.setSingleShot(true);
        QObject::connect(&cancelTimer, &QTimer::timeout, [&] { cancel = true; });
        if (c.cancelAfterMs > 0)
            cancelTimer.start(*c.cancelAfterMs);
        HttpRequest request;
        request.url = url(service, "/t");
        request.idleTimeout = 1000ms;
        request.deadline = c.deadline;
        request.cancel = &cancel;
        qint64 received = 0;
        request.progress = [&](qint64 now, qint64) { received = now; };
        const HttpResult result = HttpClient(request).get();
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.status, 404);
        EXPECT_TRUE(result.body.isEmpty());
        EXPECT_EQ(service.requests().size(), c.requests);
        // Bytes were still arriving when the call ended.
        EXPECT_EQ(received > 0, c.requests > 0);
        EXPECT_LT(received, 1000);
    }
}

// Credentials written into a redirect's address stay unsent.
TEST(HttpClient, RedirectCredentialsAreNotSent)
{
    FakeService service;
    FakeReply hop = reply(302, "");
    hop.headers = {{"Location", "http://user:secret@127.0.0.1:" + std::to_string(service.port()) + "/end"}};
    service.setReply("/hop", hop);
    service.setReply("/end", reply(200, "end"));

    const HttpResult result = fetch(url(service, "/hop"));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.body, "end");
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/end");
    EXPECT_FALSE(requests[1].hasHeader("Authorization"));
}

// The proxy setting names a host; its port and type come from elsewhere, whatever the
// text holds. A host that is no plain name or address fails the call untried.
TEST(HttpClient, ProxyHostCannotChangePortOrType)
{
    FakeService service;
    service.setReply("/p", reply(200, "direct"));
    FakeProxy configured;
    FakeProxy named; // the port some host texts try to reach instead
    const std::string other = std::to_string(named.port());
    const struct
    {
        std::string host;
        bool used;
    } cases[] = {
        {"127.0.0.1", true},
        {"localhost", true},
        {"127.0.0.1:" + other, false},
        {"socks5h://127.0.0.1", false},
        {"http://127.0.0.1:" + other, false},
        {"u:p@127.0.0.1", false},
        {"127.0.0.1/x", false},
        {"127.0.0.1 ", false},
        {"[127.0.0.1]", false},
    };
    size_t seen = 0;
    for (const auto &c : cases) {
        HttpRequest request;
        request.url = url(service, "/p");
        request.proxyHost = QString::fromStdString(c.host);
        request.proxyPort = configured.port();
        const HttpResult result = HttpClient(request).get();
        if (c.used) {
            // No credentials: the configured proxy's own 407 page is the reply.
            EXPECT_EQ(result.status, 407) << c.host;
            ++seen;
        } else {
            EXPECT_EQ(result.failure, Failure::Unreachable) << c.host;
            EXPECT_EQ(result.status, 404) << c.host;
        }
        EXPECT_EQ(configured.requests().size(), seen) << c.host;
    }
    EXPECT_TRUE(named.requests().empty());
    EXPECT_TRUE(service.requests().empty());
}

// A server that answers every request with the same bytes and closes the connection.
class RawServer
{
public:
    explicit RawServer(std::string bytes)
        : m_server([bytes = std::move(bytes)](int socket, const RecordedRequest &) {
              LoopbackServer::sendAll(socket, bytes);
              ::shutdown(socket, SHUT_WR);
          })
    {
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/x").arg(m_server.port()); }

private:
    LoopbackServer m_server;
};

// Takes writes until it is full, like a file on a full disk; or throws when it is full,
// like a store out of memory.
class FullDevice : public QIODevice
{
public:
    FullDevice(qint64 room, bool throws) : m_room(room), m_throws(throws)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 length) override
    {
        if (length > m_room) {
            if (m_throws)
                throw std::bad_alloc();
            return -1;
        }
        m_room -= length;
        return length;
    }

private:
    qint64 m_room;
    bool m_throws;
};

enum class Sink { None, Buffer, Full, Throwing };

struct BoundCase
{
    const char *name;
    const char *statusLine;
    qint64 bodySize;
    bool announced; // with Content-Length
    std::optional<qint64> bound;
    Sink sink;
    Failure failure;
    int status;
};

class HttpClientBound : public ::testing::TestWithParam<BoundCase>
{
};

TEST_P(HttpClientBound, KeepsBodiesWithinTheirBound)
{
    const BoundCase &c = GetParam();
    const std::string body(static_cast<size_t>(c.bodySize), 'x');
    std::string head = std::string(c.statusLine) + "\r\n";
    if (c.announced)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    RawServer server(head + "\r\n" + body);

    HttpRequest request;
    request.url = server.url();
    if (c.bound)
        request.maxBodyBytes = *c.bound;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    FullDevice full(500, false);
    FullDevice throwing(500, true);
    if (c.sink == Sink::Buffer)
        request.bodySink = &buffer;
    else if (c.sink == Sink::Full)
        request.bodySink = &full;
    else if (c.sink == Sink::Throwing)
        request.bodySink = &throwing;
    const HttpResult result = HttpClient(request).get();

    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.status, c.status);
    const bool stored = c.failure == Failure::None;
    EXPECT_EQ(result.body.size(), stored && c.sink == Sink::None ? c.bodySize : 0);
    if (c.sink == Sink::Buffer && stored) {
        EXPECT_EQ(buffer.data().toStdString(), body);
    }
}

constexpr qint64 Mib = qint64(1) << 20;

INSTANTIATE_TEST_SUITE_P(
    Bodies, HttpClientBound,
    ::testing::Values(
        BoundCase{"AtTheBound", "HTTP/1.0 200 OK", 1000, true, 1000, Sink::None, Failure::None, 200},
        BoundCase{"AnnouncedPastTheBound", "HTTP/1.0 200 OK", 1001, true, 1000, Sink::None, Failure::Other, 200},
        BoundCase{"UnannouncedPastTheBound", "HTTP/1.0 200 OK", 1001, false, 1000, Sink::None, Failure::Other,
                  200},
        BoundCase{"UnauthorizedPastTheBound", "HTTP/1.0 401 No", 1001, false, 1000, Sink::None,
                  Failure::Other, 401},
        BoundCase{"DefaultBound", "HTTP/1.0 200 OK", 32 * Mib + 1, false, std::nullopt, Sink::None,
                  Failure::Other, 200},
        BoundCase{"SinkTakesTheBody", "HTTP/1.0 200 OK", 100000, false, 100000, Sink::Buffer, Failure::None,
                  200},
        BoundCase{"SinkPastTheBound", "HTTP/1.0 200 OK", 100001, false, 100000, Sink::Buffer, Failure::Other,
                  200},
        BoundCase{"SinkRefusesAWrite", "HTTP/1.0 200 OK", 1000, false, 1000, Sink::Full, Failure::Other, 200},
        BoundCase{"SinkThrows", "HTTP/1.0 200 OK", 1000, false, 1000, Sink::Throwing, Failure::Other, 200}),
    [](const auto &param) { return std::string(param.param.name); });

std::string gzipped(qint64 zeros)
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> input(1 << 20, 0);
    std::string output;
    unsigned char chunk[1 << 16];
    for (qint64 left = zeros; left >= 0; left -= static_cast<qint64>(input.size())) {
        const bool last = left <= static_cast<qint64>(input.size());
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(last ? left : static_cast<qint64>(input.size()));
        do {
            stream.next_out = chunk;
            stream.avail_out = sizeof chunk;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            output.append(reinterpret_cast<char *>(chunk), sizeof chunk - stream.avail_out);
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return output;
}

// A compressed body that nobody asked for arrives as it was sent, never inflated.
TEST(HttpClient, UnaskedCompressionIsNotDecoded)
{
    const std::string bomb = gzipped(64 * Mib);
    ASSERT_LT(bomb.size(), 1 * Mib);
    for (const char *header : {"Transfer-Encoding: gzip", "Content-Encoding: gzip", "Content-Encoding: deflate"}) {
        RawServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n" + std::string(header) + "\r\n\r\n" + bomb);
        const HttpResult result = fetch(server.url());
        EXPECT_TRUE(result.ok()) << header;
        EXPECT_EQ(result.body.size(), static_cast<qsizetype>(bomb.size())) << header;
        EXPECT_TRUE(result.body == QByteArray::fromStdString(bomb)) << header;
    }
}

// Whatever a callback of ours throws ends that call as a failure, not the program.
TEST(HttpClient, ThrowingProgressFailsTheCall)
{
    FakeService service;
    service.setReply("/big", reply(200, std::string(100000, 'x')));
    HttpRequest request;
    request.url = url(service, "/big");
    request.progress = [](qint64 received, qint64) {
        if (received > 0)
            throw std::runtime_error("observer failed");
    };
    const HttpResult result = HttpClient(request).get();
    EXPECT_EQ(result.failure, Failure::Other);
    EXPECT_TRUE(result.body.isEmpty());
}

// A timer that fires while a call waits runs at once and may make its own call;
// the outer call returns only after the nested one.
TEST(HttpClientWait, NestedCallFromTimerCompletesFirst)
{
    FakeService service;
    service.setReply("/slow", delayed(600ms, 0ms));
    service.setReply("/fast", reply(200, "inner"));

    std::vector<std::string> order;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QTimer::singleShot(50, [&] {
        const HttpResult inner = fetch(url(service, "/fast"));
        order.push_back("inner:" + inner.body.toStdString());
    });
    const HttpResult outer = fetch(url(service, "/slow"));
    order.push_back("outer:" + outer.body.toStdString());

    EXPECT_EQ(order, (std::vector<std::string>{"inner:inner", "outer:late"}));
    EXPECT_GT(ticks, 2);
}

enum class QuitBy { Quit, Exit };

class HttpClientQuit : public ::testing::TestWithParam<QuitBy>
{
protected:
    void TearDown() override { HttpClient::resetTerminating(); }
};

// A call pending when the application quits gives up as "terminating", on the main
// thread and on a worker, long before the silent service would answer.
TEST_P(HttpClientQuit, PendingCallsEndAsTerminated)
{
    FakeService service;
    service.setReply("/hang", delayed(20s, 0ms));

    HttpResult onMain;
    HttpResult onWorker;
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { onWorker = fetch(url(service, "/hang"), 30s); }));
    worker->start();

    QElapsedTimer clock;
    clock.start();
    qint64 mainReturnedAt = 0;
    QTimer::singleShot(0, [&] {
        onMain = fetch(url(service, "/hang"), 30s);
        mainReturnedAt = clock.elapsed();
    });
    QTimer::singleShot(300, [] {
        if (GetParam() == QuitBy::Quit)
            QCoreApplication::quit();
        else
            QCoreApplication::exit(3);
    });
    QCoreApplication::exec();
    ASSERT_TRUE(worker->wait(10000));

    EXPECT_EQ(onMain.failure, Failure::Terminated);
    EXPECT_EQ(onMain.status, 404);
    EXPECT_EQ(onWorker.failure, Failure::Terminated);
    EXPECT_EQ(onWorker.status, 404);
    EXPECT_LT(mainReturnedAt, 10000);
    EXPECT_TRUE(HttpClient::terminating());
}

INSTANTIATE_TEST_SUITE_P(Ways, HttpClientQuit, ::testing::Values(QuitBy::Quit, QuitBy::Exit));

TEST(HttpClientThreads, WorkersCallIndependently)
{
    FakeService service;
    service.setReply("/a", delayed(200ms, 0ms));
    service.setReply("/b", reply(200, "b"));
    service.setReply("/c", reply(500, ""));

    HttpResult a, b, c;
    std::unique_ptr<QThread> first(QThread::create([&] { a = fetch(url(service, "/a")); }));
    std::unique_ptr<QThread> second(QThread::create([&] { b = fetch(url(service, "/b")); }));
    // A thread without a Qt event dispatcher waits on curl alone.
    std::thread plain([&] { c = fetch(url(service, "/c")); });
    first->start();
    second->start();
    plain.join();
    ASSERT_TRUE(first->wait(10000));
    ASSERT_TRUE(second->wait(10000));

    EXPECT_EQ(a.body, "late");
    EXPECT_EQ(b.body, "b");
    EXPECT_EQ(c.status, 500);
    EXPECT_EQ(service.requests().size(), 3u);
}

} // namespace
