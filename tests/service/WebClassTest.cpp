/*
 * Checks the service client against a local fake service: each routine must request its own path
 * and query, and each failure must turn into the expected status text or an empty string. The
 * fixture points the client at the fake through VELKORIN_SERVICE_URL and fills the session values
 * before every test, then clears the address, proxy and deadline afterwards. Standalone tests
 * cover strict UTF-8 decoding of replies, the temporary folder taken from the cache variables, and
 * proxy settings read on other threads while they are being replaced.
 */
#include "service/WebClass.h"

#include "service/PubModule.h"

#include "FakeService.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Points the client at a fresh fake service and sets session values that hold the
// characters a careless client would encode.
class WebClassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The base carries a trailing slash here, yet ServiceBaseUrl is expected to equal baseUrl
        // without it, so the client must drop the slash.
        qputenv("VELKORIN_SERVICE_URL", QByteArray::fromStdString(service.baseUrl() + "/"));
        // The blanks, "&" and "?" in these values show that routines put values into the query
        // exactly as they are, as the Endpoints targets spell out.
        PubModule::LogName = QStringLiteral("n a&m?e");
        PubModule::LogPwd = QStringLiteral("p&w");
        PubModule::HdId = QStringLiteral("h?d");
        // An empty setting keeps requests direct unless a test enables a proxy.
        PubModule::SetProxy({});
        // A short deadline lets the trickle case fail in well under a second; TearDown passes an
        // empty duration to reset it.
        WebClass::SetRequestDeadline(std::chrono::milliseconds(400));
    }
    void TearDown() override
    {
        qunsetenv("VELKORIN_SERVICE_URL");
        PubModule::SetProxy({});
        WebClass::SetRequestDeadline({});
    }

    FakeService service;
};

struct Endpoint
{
    // Either a routine with no parameters or an ARG lambda that supplies the argument.
    QString (*call)();
    const char *target; // as the service must see it after the base address
};

QString withArgument(QString (*routine)(const QString &))
{
    // This argument carries the same awkward characters as the session values, so the routine's
    // own parameter is checked too.
    return routine(QStringLiteral("7 8&9?"));
}

// A captureless lambda converts to a plain function pointer, which lets a one-argument routine fit
// Endpoint::call.
#define ARG(routine) [] { return withArgument(&WebClass::routine); }

const Endpoint Endpoints[] = {
    {&WebClass::PortUserOnline, "/port/PortUserOnline?LogName=n a&m?e&LogPwd=p&w&HdId=h?d"},
    {&WebClass::GetLifeMen, "/port/GetLifeMen?LogName=n a&m?e&LogPwd=p&w"},
    {&WebClass::GetVelKorinTypeList, "/port/GetVelKorinTypeList?LogName=n a&m?e&LogPwd=p&w"},
    {&WebClass::GetVelKorinMarketTypeList,
     "/VelKorinMarket/GetVelKorinMarketTypeList?LogName=n a&m?e&LogPwd=p&w"},
    {&WebClass::GetVelKorinManualTypeList, "/port/GetVelKorinManualTypeList?LogName=n a&m?e&LogPwd=p&w"},
    {ARG(GetVelKorinType), "/port/GetVelKorinType?VelkTypeId=7 8&9?&LogName=n a&m?e&LogPwd=p&w&HdId=h?d"},
    {ARG(GetVelKorinManualType),
     "/port/GetVelKorinManualType?VelkTypeId=7 8&9?&LogName=n a&m?e&LogPwd=p&w&HdId=h?d"},
    {&WebClass::GetVelkCountTypeList, "/port/GetVelkCountTypeList?LogName=n a&m?e&LogPwd=p&w"},
    {ARG(GetVelkCountTitleList),
     "/port/GetVelkCountTitleList?CountTypeId=7 8&9?&LogName=n a&m?e&LogPwd=p&w&HdId=h?d"},
    {ARG(GetVelkCountList), "/port/GetVelkCountList?CountTypeId=7 8&9?&LogName=n a&m?e&LogPwd=p&w&HdId=h?d"},
    {&WebClass::ExtqlSEnd, "/port/ExtqlSEnd?&LogName=n a&m?e&HdId=h?d"},
    {&WebClass::GetAdFalshList, "/port/GetAdFalshList?LogName=n a&m?e&LogPwd=p&w&ModelTypeId=1"},
    {&WebClass::GetAdTextList, "/port/GetAdTextList?ModelTypeId=1"},
    {&WebClass::GetPNoticeList, "/port/GetPNoticeList?ModelTypeId=1"},
    {&WebClass::LogionTimeSession,
     "/port/LogionTimeSession?LogName=n a&m?e&LogPwd=p&w&HdId=h?d&ModelTypeId=1"},
};

// Values go into the URL unchanged; only a blank, which cannot stand in a request
// line, reaches the wire as %20.
std::string onTheWire(std::string target)
{
    // The search starts again from the beginning after each replacement, which ends because "%20"
    // holds no blank; "n a&m?e" becomes "n%20a&m?e".
    for (auto at = target.find(' '); at != std::string::npos; at = target.find(' '))
        target.replace(at, 1, "%20");
    return target;
}

TEST_F(WebClassTest, EveryRoutineRequestsItsUrl)
{
    for (const Endpoint &endpoint : Endpoints) {
        const std::string target = endpoint.target;
        // The reply is keyed on the path alone, the target up to its first "?"; the non-ASCII body
        // checks that the reply is decoded as UTF-8.
        service.setReply(target.substr(0, target.find('?')), FakeReply{200, {}, "回复 ok"});
        // Clearing first means the single recorded request must belong to this routine.
        service.clearRequests();

        EXPECT_EQ(endpoint.call(), QStringLiteral("回复 ok")) << target;
        const auto requests = service.requests();
        ASSERT_EQ(requests.size(), 1u) << target;
        EXPECT_EQ(requests.front().target, onTheWire(target));
    }
}

// A "#" in a value travels as %23 instead of cutting off the parameters after it.
TEST_F(WebClassTest, HashInAValueKeepsTheRestOfTheAddress)
{
    service.setReply("/port/GetVelKorinType", FakeReply{200, {}, "ok"});
    EXPECT_EQ(WebClass::GetVelKorinType(QStringLiteral("x#frag")), QStringLiteral("ok"));
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Only the blank and the hash are escaped; "&" and "?" inside values still go out raw.
    EXPECT_EQ(requests.front().target,
              "/port/GetVelKorinType?VelkTypeId=x%23frag&LogName=n%20a&m?e&LogPwd=p&w&HdId=h?d");
}

TEST_F(WebClassTest, ServiceUrlJoinsBaseAndPath)
{
    EXPECT_EQ(WebClass::ServiceBaseUrl().toStdString(), service.baseUrl());
    EXPECT_EQ(WebClass::ServiceUrl(QStringLiteral("Update/Version.XML?a b")).toStdString(),
              service.baseUrl() + "/Update/Version.XML?a b");
    // An empty variable counts as unset, so the built-in default address is used.
    qputenv("VELKORIN_SERVICE_URL", "");
    EXPECT_EQ(WebClass::ServiceBaseUrl(), QStringLiteral(VELKORIN_DEFAULT_SERVICE_URL));
}

struct FailureCase
{
    const char *name;
    FakeReply reply;
    const char *session; // what PortUserOnline and LogionTimeSession return
    const char *other;   // what every other routine returns
};

// Session routines report a failure as text: the HTTP code of an error reply, "0" when the
// connection closes without a reply, "404" when the deadline passes. Other routines give an empty
// string. A 401 body is passed through by both kinds, and malformed UTF-8 gives empty for both.
const FailureCase FailureCases[] = {
    {"500", FakeReply{500, {}, "err"}, "500", ""},
    {"401 body", FakeReply{401, {}, "{\"code\":\"401\"}"}, "{\"code\":\"401\"}", "{\"code\":\"401\"}"},
    {"closed", FakeReply{200, {}, "", {}, {}, true}, "0", ""},
    {"malformed UTF-8", FakeReply{200, {}, "ab\xE4\xB8"}, "", ""},
    {"empty", FakeReply{200, {}, ""}, "", ""},
    // A byte every 20 ms never goes idle, but the whole reply would take 4 s.
    {"trickle past the deadline", FakeReply{200, {}, std::string(200, 'x'), {}, {}, false, std::chrono::milliseconds(20)},
     "404", ""},
};

TEST_F(WebClassTest, FailuresBecomeEmptyOrStatusText)
{
    for (const FailureCase &c : FailureCases) {
        // Giving all three paths the same reply lets each case check both kinds of routine against
        // one failure.
        for (const char *path : {"/port/PortUserOnline", "/port/LogionTimeSession", "/port/GetLifeMen"})
            service.setReply(path, c.reply);
        EXPECT_EQ(WebClass::PortUserOnline().toStdString(), c.session) << c.name;
        EXPECT_EQ(WebClass::LogionTimeSession().toStdString(), c.session) << c.name;
        EXPECT_EQ(WebClass::GetLifeMen().toStdString(), c.other) << c.name;
    }
}

TEST_F(WebClassTest, UnreachableServiceGives404OrEmpty)
{
    // No server is expected on port 1, so the connection fails instead of running into the
    // deadline.
    qputenv("VELKORIN_SERVICE_URL", "http://127.0.0.1:1");
    EXPECT_EQ(WebClass::PortUserOnline(), QStringLiteral("404"));
    EXPECT_EQ(WebClass::LogionTimeSession(), QStringLiteral("404"));
    EXPECT_EQ(WebClass::GetLifeMen(), QString());
    EXPECT_EQ(WebClass::GetAdTextList(), QString());
    // FetchBytes reports failure with an empty optional rather than with empty bytes.
    EXPECT_FALSE(WebClass::FetchBytes(WebClass::ServiceUrl(QStringLiteral("ad.zip"))).has_value());
    EXPECT_FALSE(WebClass::CheckConnection());
}

TEST_F(WebClassTest, ProxyIsUsedOnlyWhenEnabled)
{
    FakeProxy proxy;
    service.setReply("/port/GetAdTextList", FakeReply{200, {}, "ads"});
    // EnabledProxy starts at 0, so the proxy is stored but must not be used yet.
    PubModule::ProxySettings settings{0, QStringLiteral("127.0.0.1"), QString::number(proxy.port()),
                                      QStringLiteral("u"), QStringLiteral("pw")};

    PubModule::SetProxy(settings);
    EXPECT_EQ(WebClass::GetAdTextList(), QStringLiteral("ads"));
    EXPECT_TRUE(WebClass::CheckConnection());
    // While disabled, the fake proxy must see no traffic at all.
    EXPECT_TRUE(proxy.requests().empty());

    settings.EnabledProxy = 1;
    PubModule::SetProxy(settings);
    EXPECT_EQ(WebClass::GetAdTextList(), QStringLiteral("ads"));
    // The connection test never goes through the proxy.
    EXPECT_TRUE(WebClass::CheckConnection());
    const auto seen = proxy.requests();
    // The first request reaches the proxy without credentials and the second carries them.
    ASSERT_EQ(seen.size(), 2u);
    // Through an HTTP proxy the request line holds the absolute address, not just the path.
    EXPECT_EQ(seen[0].target, service.baseUrl() + "/port/GetAdTextList?ModelTypeId=1");
    EXPECT_FALSE(seen[0].hasHeader("Proxy-Authorization"));
    EXPECT_EQ(seen[1].header("Proxy-Authorization"), "Basic dTpwdw=="); // u:pw
}

TEST(WebClassDecode, AcceptsWellFormedUtf8Only)
{
    const struct
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"", QString()},
        {"{\"a\":1}", QStringLiteral("{\"a\":1}")},
        {"\xC3\xA9", QStringLiteral("é")},
        {"\xE4\xB8\xAD\xE6\x96\x87", QStringLiteral("中文")},
        {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")}, // outside the BMP
        {"ab\xE4\xB8", QString()},                                    // truncated at the end
        {"\xE4" "a" "\xAD", QString()},                               // continuation missing
        {"a\x80" "b", QString()},                                     // stray continuation
        {"\xC0\xAF", QString()},                                      // overlong
        {"\xED\xA0\x80", QString()},                                  // encoded surrogate
        {"\xF4\x90\x80\x80", QString()},                              // beyond U+10FFFF
        {"\xF8\x88\x80\x80\x80", QString()},                          // five-byte form
    };
    // A single malformed sequence anywhere rejects the whole reply, giving the same null QString
    // as empty input.
    for (const auto &c : cases)
        EXPECT_EQ(WebClass::DecodeReply(c.bytes), c.text) << c.bytes.toHex().toStdString();
}

// The folder comes from XDG_CACHE_HOME when it is set and non-empty, otherwise from HOME plus
// "/.cache", always with a trailing slash.
TEST(WebClassTemp, CacheDirectoryWithTrailingSlash)
{
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("XDG_CACHE_HOME", "/tmp/cachedir");
    EXPECT_EQ(WebClass::GetTempDirectory(), QStringLiteral("/tmp/cachedir/"));
    qputenv("XDG_CACHE_HOME", "");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(WebClass::GetTempDirectory(), QStringLiteral("/home/someone/.cache/"));
    qputenv("XDG_CACHE_HOME", savedCache);
    qputenv("HOME", savedHome);
}

// Readers on other threads always see one whole set of proxy settings.
TEST(PubModuleProxy, SnapshotIsNeverTorn)
{
    // The two sets differ in every field, so a read that mixes fields from both matches neither
    // and counts as torn.
    const PubModule::ProxySettings first{1, QStringLiteral("a.example"), QStringLiteral("1"),
                                         QStringLiteral("ua"), QStringLiteral("pa")};
    const PubModule::ProxySettings second{0, QStringLiteral("b.example"), QStringLiteral("2"),
                                          QStringLiteral("ub"), QStringLiteral("pb")};
    const auto same = [](const PubModule::ProxySettings &x, const PubModule::ProxySettings &y) {
        return x.EnabledProxy == y.EnabledProxy && x.SysProxyServer == y.SysProxyServer
               && x.SysProxyPort == y.SysProxyPort && x.SysProxyUser == y.SysProxyUser
               && x.SysProxyPassword == y.SysProxyPassword;
    };
    PubModule::SetProxy(first);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                const PubModule::ProxySettings seen = PubModule::Proxy();
                if (!same(seen, first) && !same(seen, second))
                    ++torn;
            }
        });
    // The writes alternate between the two sets; stop is set only after all 20000, so the three
    // readers check the whole time.
    for (int i = 0; i < 20000; ++i)
        PubModule::SetProxy(i % 2 ? first : second);
    stop = true;
    for (std::thread &reader : readers)
        reader.join();
    // Resets the shared proxy so later tests run direct.
    PubModule::SetProxy({});
    EXPECT_EQ(torn, 0);
}

} // namespace
