#include "platform/HttpClient.h"

#include "FakeService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    ASSERT_TRUE(fetch(url(service, "/p?a=x y&b=?c&&d=中")).ok());

    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest &r = requests.front();
    // "&" and "?" go out as written; a blank cannot stand in a request line.
    EXPECT_EQ(r.requestLine, "GET /p?a=x%20y&b=?c&&d=中 HTTP/1.0");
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
