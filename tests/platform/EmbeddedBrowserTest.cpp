#include "platform/EmbeddedBrowser.h"

#include "FakeService.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Sets or unsets the engine's variables for one case and puts back what the test program
// had (its engine runs without the sandbox when run as root).
class EngineEnvironment
{
public:
    EngineEnvironment(std::initializer_list<std::pair<const char *, std::optional<QByteArray>>> values)
    {
        for (const char *name : {"QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS",
                                 "QTWEBENGINEPROCESS_PATH", "QTWEBENGINE_RESOURCES_PATH"}) {
            m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
            qunsetenv(name);
        }
        for (const auto &[name, value] : values)
            Set(name, value);
    }
    ~EngineEnvironment()
    {
        for (const auto &[name, value] : m_saved)
            Set(name, value);
    }
    EngineEnvironment(const EngineEnvironment &) = delete;
    EngineEnvironment &operator=(const EngineEnvironment &) = delete;

    static std::optional<QByteArray> Get(const char *name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }

private:
    static void Set(const char *name, const std::optional<QByteArray> &value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

TEST(EmbeddedBrowser, TheSandboxIsSwitchedOffForRootOnlyAndOnlyWhenNothingElseDoes)
{
    const std::optional<QByteArray> none;
    const struct
    {
        uid_t uid;
        std::optional<QByteArray> disable;
        std::optional<QByteArray> flags;
        bool switched;
        std::optional<QByteArray> flagsAfter;
    } cases[] = {
        {0, none, none, true, QByteArray("--no-sandbox")},
        {0, none, QByteArray("--lang=zh-CN"), true, QByteArray("--lang=zh-CN --no-sandbox")},
        {0, none, QByteArray("--no-sandboxing"), true, QByteArray("--no-sandboxing --no-sandbox")},
        {0, none, QByteArray("--lang=zh-CN --no-sandbox"), false, QByteArray("--lang=zh-CN --no-sandbox")},
        // Any value of this variable, the empty one too, switches the sandbox off.
        {0, QByteArray(""), none, false, none},
        {1000, none, none, false, none},
        {1000, none, QByteArray("--lang=zh-CN"), false, QByteArray("--lang=zh-CN")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.uid << " " << c.flags.value_or("(unset)").constData());
        const EngineEnvironment env{{"QTWEBENGINE_DISABLE_SANDBOX", c.disable}, {"QTWEBENGINE_CHROMIUM_FLAGS", c.flags}};
        EXPECT_EQ(EmbeddedBrowser::SwitchOffSandboxForRoot(c.uid), c.switched);
        EXPECT_EQ(EngineEnvironment::Get("QTWEBENGINE_CHROMIUM_FLAGS"), c.flagsAfter);
        EXPECT_EQ(EngineEnvironment::Get("QTWEBENGINE_DISABLE_SANDBOX"), c.disable);
    }
}

TEST(EmbeddedBrowser, RenderersPerSiteAreAskedForAfterTheUsersOwnFlags)
{
    const std::optional<QByteArray> none;
    const struct
    {
        std::optional<QByteArray> flags;
        QByteArray flagsAfter;
    } cases[] = {
        {none, "--process-per-site --site-per-process"},
        {QByteArray("--lang=zh-CN"), "--lang=zh-CN --process-per-site --site-per-process"},
        {QByteArray("--site-per-process --lang=zh-CN"), "--site-per-process --lang=zh-CN --process-per-site"},
        {QByteArray("--process-per-site --site-per-process"), "--process-per-site --site-per-process"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags.value_or("(unset)").constData());
        const EngineEnvironment env{{"QTWEBENGINE_CHROMIUM_FLAGS", c.flags}};
        EmbeddedBrowser::ShareRendererPerSite();
        EXPECT_EQ(EngineEnvironment::Get("QTWEBENGINE_CHROMIUM_FLAGS"), c.flagsAfter);
    }
}

// The engine ends the process when it misses its helper program or its resources; where
// a variable names the place, it looks there only.
TEST(EmbeddedBrowser, TellsWhichEngineFileIsMissing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString helper = dir.filePath(QStringLiteral("helper"));
    const QString resources = dir.filePath(QStringLiteral("resources"));
    ASSERT_TRUE(QDir().mkpath(resources));
    for (const QString &path : {helper, resources + QStringLiteral("/qtwebengine_resources.pak")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const std::optional<QByteArray> none;
    const QByteArray missing = dir.filePath(QStringLiteral("missing")).toUtf8();
    const struct
    {
        std::optional<QByteArray> helperPath;
        std::optional<QByteArray> resourcesPath;
        const char *missing;
    } cases[] = {
        {none, none, ""}, // as installed
        {helper.toUtf8(), resources.toUtf8(), ""},
        {missing, none, "QtWebEngineProcess"},
        {none, missing, "qtwebengine_resources.pak"},
        {none, dir.path().toUtf8(), "qtwebengine_resources.pak"},
        {missing, missing, "QtWebEngineProcess"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.helperPath.value_or("(unset)").constData() << " "
                                        << c.resourcesPath.value_or("(unset)").constData());
        const EngineEnvironment env{{"QTWEBENGINEPROCESS_PATH", c.helperPath},
                                    {"QTWEBENGINE_RESOURCES_PATH", c.resourcesPath}};
        EXPECT_EQ(EmbeddedBrowser::MissingEngineFile(), QLatin1String(c.missing));
    }
}

TEST(EmbeddedBrowser, SwallowsPrintAndNewWindowKeys)
{
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool swallowed;
    } cases[] = {
        {Qt::Key_P, Qt::ControlModifier, true},
        {Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::Key_P, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, true},
        {Qt::Key_P, Qt::NoModifier, false},
        {Qt::Key_P, Qt::ShiftModifier, false},
        {Qt::Key_N, Qt::ControlModifier, true},
        {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, false},
        {Qt::Key_N, Qt::NoModifier, false},
        {Qt::Key_C, Qt::ControlModifier, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EmbeddedBrowser::IsSwallowedKey(c.key, c.modifiers), c.swallowed)
            << c.key << " " << c.modifiers.toInt();
}

QVariant RunScript(QWebEngineView *view, const QString &script)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 20000))
        return QStringLiteral("<no answer>");
    return result;
}

// One engine start for all page checks: it is the slow part.
TEST(EmbeddedBrowser, LoadsPagesWithItsSettings)
{
    EmbeddedBrowser browser;
    EXPECT_FALSE(browser.HasView()); // nothing heavy before the first page
    browser.resize(400, 300);
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    browser.SetSilent(true);
    browser.SetDontUseScrollBars(true);
    QSignalSpy finished(&browser, &EmbeddedBrowser::LoadFinished);

    // A tall page, a script dialog that must not block, text that must not be selectable.
    const QString page = QStringLiteral(
        "data:text/html,<html><body><p id='t'>text</p><div style='height:3000px'></div>"
        "<script>alert('hi');confirm('ok?');document.title='ready'</script></body></html>");
    browser.Navigate(page);
    EXPECT_EQ(browser.LastNavigatedUrl(), page);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.at(0).at(0).toBool());
    QWebEngineView *view = browser.View();
    EXPECT_EQ(view->title(), QStringLiteral("ready"));
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    const QString scrollBarWidth = QStringLiteral("window.innerWidth - document.documentElement.clientWidth");
    EXPECT_EQ(RunScript(view, scrollBarWidth).toInt(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(
        RunScript(view, QStringLiteral("getComputedStyle(document.getElementById('t')).userSelect")).toString(),
        QStringLiteral("none"), 10000);

    // The next page shows its scroll bars.
    browser.SetDontUseScrollBars(false);
    browser.Navigate(page + QStringLiteral("<!-- detail -->"));
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_GT(RunScript(view, scrollBarWidth).toInt(), 0);
}

// A silent browser on screen; false when it did not get there.
bool ShowSilent(EmbeddedBrowser &browser)
{
    browser.resize(400, 300);
    browser.show();
    browser.SetSilent(true);
    return QTest::qWaitForWindowExposed(&browser);
}

// A new view waits hidden for its first page; it must come up whether a page arrives, fails
// (port 1 is one the engine refuses to connect to) or never comes (no content).
TEST(EmbeddedBrowser, ANewViewAppearsWithItsFirstPageOrWithoutOne)
{
    FakeService service;
    service.setReply("/empty", {204, {}, ""});
    const QString base = QString::fromStdString(service.baseUrl());
    for (const QString &address : {QStringLiteral("data:text/html,<p>page</p>"), QStringLiteral("http://127.0.0.1:1/"),
                                   base + QStringLiteral("/empty")}) {
        SCOPED_TRACE(address.toStdString());
        EmbeddedBrowser browser;
        ASSERT_TRUE(ShowSilent(browser));
        QSignalSpy finished(&browser, &EmbeddedBrowser::LoadFinished);
        browser.Navigate(address);
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_TRUE(browser.View()->isVisible());
        EXPECT_EQ(browser.View()->geometry(), browser.rect());
    }
}

TEST(EmbeddedBrowser, TheCursorIsBusyWhileAPageLoads)
{
    EmbeddedBrowser browser;
    ASSERT_TRUE(ShowSilent(browser));
    QSignalSpy finished(&browser, &EmbeddedBrowser::LoadFinished);
    browser.ShowBusyUntilLoaded();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "nothing loading, nothing busy";
    browser.Navigate(QStringLiteral("data:text/html,<p>page</p>"));
    EXPECT_TRUE(browser.IsLoading());
    browser.ShowBusyUntilLoaded();
    browser.ShowBusyUntilLoaded();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(browser.IsLoading());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one busy cursor, restored once";
}

// The main window starts the engine before its first worker thread and relies on this: once
// WarmUp returns, also inside the nested loop of a service call, the engine has made its
// writes to the environment, and pages make none. Run in a process of its own, so that the
// engine starts there.
TEST(EmbeddedBrowserDeathTest, AfterWarmUpPagesLeaveTheEnvironmentAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QStringList afterWarmUp;
            QEventLoop outer;
            QTimer::singleShot(0, &outer, [&] {
                QEventLoop nested;
                QTimer::singleShot(0, &nested, [&] {
                    EmbeddedBrowser::WarmUp();
                    afterWarmUp = QProcessEnvironment::systemEnvironment().toStringList();
                    nested.quit();
                });
                nested.exec();
                outer.quit();
            });
            outer.exec();
            EmbeddedBrowser browser;
            QSignalSpy finished(&browser, &EmbeddedBrowser::LoadFinished);
            browser.Navigate(QStringLiteral("data:text/html,<p>page</p>"));
            if (!finished.wait(60000))
                std::_Exit(2);
            std::_Exit(QProcessEnvironment::systemEnvironment().toStringList() == afterWarmUp ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Exit codes of the checks below that run in a process of their own, where the engine
// starts with the flags and state they set up: 0 when all is as expected.

// The pages of one site share a renderer, and a page of another site (another host name
// for the same server) never joins it.
int RenderersBySite(const QString &sameSite, const QString &otherSite)
{
    const EngineEnvironment env{{"QTWEBENGINE_CHROMIUM_FLAGS", std::nullopt}};
    EmbeddedBrowser::ShareRendererPerSite();
    EmbeddedBrowser::SwitchOffSandboxForRoot(::geteuid());
    EmbeddedBrowser first;
    EmbeddedBrowser second;
    EmbeddedBrowser other;
    const std::pair<EmbeddedBrowser *, QString> pages[] = {
        {&first, sameSite + QStringLiteral("/a.html")},
        {&second, sameSite + QStringLiteral("/b.html")},
        {&other, otherSite + QStringLiteral("/a.html")},
    };
    std::vector<qint64> pids;
    for (const auto &[browser, address] : pages) {
        QSignalSpy finished(browser, &EmbeddedBrowser::LoadFinished);
        browser->Navigate(address);
        if (!finished.wait(60000) || !finished.at(0).at(0).toBool())
            return 2;
        pids.push_back(browser->View()->page()->renderProcessPid());
    }
    std::fprintf(stderr, "renderers %lld %lld %lld\n", static_cast<long long>(pids[0]),
                 static_cast<long long>(pids[1]), static_cast<long long>(pids[2]));
    return pids[0] > 0 && pids[0] == pids[1] && pids[2] > 0 && pids[2] != pids[0] ? 0 : 1;
}

// Once its empty page is in, the warmed view serves the first browser, once, with the
// page scripts and dialog rules of any view.
int WarmedViewServesTheFirstBrowser()
{
    EmbeddedBrowser::WarmUp();
    if (!QTest::qWaitFor(&EmbeddedBrowser::WarmedUp, 60000))
        return 2;
    EmbeddedBrowser browser;
    browser.resize(400, 300);
    browser.show();
    browser.SetSilent(true);
    QWebEngineView *view = browser.View();
    if (view->parentWidget() != &browser || EmbeddedBrowser::WarmedUp())
        return 3;
    QSignalSpy finished(&browser, &EmbeddedBrowser::LoadFinished);
    browser.Navigate(QStringLiteral("data:text/html,<p id='t'>text</p><script>alert('hi');document.title='ready'</script>"));
    if (!finished.wait(60000) || !finished.at(0).at(0).toBool())
        return 4;
    const bool noSelect = QTest::qWaitFor(
        [view] {
            return RunScript(view, QStringLiteral("getComputedStyle(document.getElementById('t')).userSelect"))
                       .toString() == QLatin1String("none");
        },
        10000);
    return view->title() == QLatin1String("ready") && noSelect ? 0 : 5;
}

// The warmed view serves the first browser only once its empty page is in: a browser that
// comes earlier starts a view of its own, and the warmed one goes.
int EarlyBrowserDropsTheWarmedView()
{
    EmbeddedBrowser::WarmUp();
    if (!EmbeddedBrowser::WarmingUp())
        return 2;
    EmbeddedBrowser browser;
    QSignalSpy finished(&browser, &EmbeddedBrowser::LoadFinished);
    browser.Navigate(QStringLiteral("data:text/html,<p>page</p>"));
    if (EmbeddedBrowser::WarmingUp() || EmbeddedBrowser::WarmedUp())
        return 3;
    if (!finished.wait(60000) || !finished.at(0).at(0).toBool())
        return 4;
    return browser.View()->parentWidget() == &browser && !EmbeddedBrowser::WarmedUp() ? 0 : 5;
}

TEST(EmbeddedBrowserDeathTest, PagesOfOneSiteShareARendererAndOtherSitesKeepTheirOwn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FakeService service;
    for (const char *path : {"/a.html", "/b.html"})
        service.setReply(path, {200, {{"Content-Type", "text/html"}}, "<p>page</p>"});
    const QString sameSite = QString::fromStdString(service.baseUrl());
    const QString otherSite = QStringLiteral("http://localhost:%1").arg(service.port());
    EXPECT_EXIT(std::_Exit(RenderersBySite(sameSite, otherSite)), testing::ExitedWithCode(0), "");
}

TEST(EmbeddedBrowserDeathTest, TheWarmedViewServesTheFirstBrowser)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(WarmedViewServesTheFirstBrowser()), testing::ExitedWithCode(0), "");
}

TEST(EmbeddedBrowserDeathTest, ABrowserThatComesBeforeTheWarmedPageDropsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(EarlyBrowserDropsTheWarmedView()), testing::ExitedWithCode(0), "");
}

} // namespace
