/*
 * Tests the main window (TFrmMain) in-process against a FakeService, plus one out-of-process check
 * of a second start. The fixture builds the window lazily from fake machine seams that count
 * message-loop ends and browser warm-ups. Most cases call the window's handlers directly
 * (TimerLoadTimer, TimerRealGetTimer, LoadModuleBar, mlsknTlBarMainItemClick) instead of letting
 * its timers fire. They then check the message boxes caught by the recorder, the requests the fake
 * service recorded, and PubModule's process-wide statics. SetUp must reset that global state
 * before the first window() call, and TearDown undoes it so that no case leaks state into the
 * next.
 */
#include "app/Main.h"

#include "modules/FrameVelkBook.h"
#include "modules/FrameVelkCalc.h"
#include "modules/ModuleFrame.h"
#include "platform/HttpClient.h"
#include "platform/PopupNotice.h"
#include "platform/SettingsStore.h"
#include "platform/SkinMessageBox.h"
#include "platform/SkinToolBar.h"
#include "platform/UncaughtError.h"
#include "platform/WorkerThread.h"
#include "service/EncPass.h"
#include "service/GetHDid.h"
#include "service/JsonReply.h"
#include "service/PubModule.h"
#include "service/WebClass.h"

#include "AppTestState.h"
#include "FakeService.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QGuiApplication>
#include <QProcess>
#include <QProperty>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace {

// The adapter address the seams report. Cases expect it back as PubModule::MacId and as the login
// name, including in the login request's query.
const QString AdapterId = QStringLiteral("00-1A-2B-3C-4D-5E");

// A 200 reply with no headers and the given body. Cases that need headers or a delay set those
// fields on the returned value afterwards.
FakeReply Ok(const std::string &body)
{
    return FakeReply{200, {}, body};
}

// One main window against a fresh fake service, with its own settings and cache folders,
// a fixed identity and a message-box recorder. The window is never shown unless a case
// needs its layout, and then its timers are switched off at once: cases drive handlers.
class MainWindowTest : public ::testing::Test
{
protected:
    // Runs before any window exists, so the window built later by window() sees the fake service's
    // URL and the test's own config and cache folders. The recorder collects every message box
    // instead of showing it.
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        ResetAppState(m_service, m_home);
        SkinMessageBox::SetRecorder([this](const SkinMessage &m) { m_boxes.push_back(m); });
    }

    // Popups are closed while the window still exists, because they are reached through it.
    // Flushing DeferredDelete after the reset destroys objects scheduled with deleteLater before
    // the next case. CloseStatus is not restored here because ResetAppState sets it again in the
    // next SetUp.
    void TearDown() override
    {
        if (m_window)
            m_window->popupWindow()->closeAll();
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SkinMessageBox::SetRecorder({});
        PubModule::SetProxy({});
        PubModule::ExitRequested = 0;
        qunsetenv("VELKORIN_SERVICE_URL");
    }

    // Overrides the fake machine: the disk serial comes with spaces around it (creation is
    // expected to trim them), fonts count as missing, and loop ends and warm-ups are counted.
    // m_onWarmUp is read on each call, so a case may set it after the window is built.
    TFrmMain &window()
    {
        if (!m_window) {
            MainWindowSeams seams = FakeMachineSeams();
            seams.DiskSerial = [] { return QStringLiteral(" WD-7781 "); };
            seams.AdapterAddress = [] { return AdapterId; };
            seams.FontInstalled = [](const QString &) { return false; };
            seams.EndMessageLoop = [this] { ++m_loopEnds; };
            seams.WarmUpBrowser = [this] {
                ++m_warmUps;
                if (m_onWarmUp)
                    m_onWarmUp();
            };
            m_window = std::make_unique<TFrmMain>(seams);
        }
        return *m_window;
    }

    // Showing starts both timers (1000 ms and 60000 ms, as the creation case checks). Stopping
    // them at once keeps any tick from firing during processEvents or later, so only the case's
    // direct handler calls drive start-up and polling.
    TFrmMain &shownWindow()
    {
        TFrmMain &w = window();
        w.show();
        w.timerLoad()->stop();
        w.timerRealGet()->stop();
        QCoreApplication::processEvents();
        return w;
    }

    // Counts requests whose target starts with path. A path without a query therefore matches the
    // same path with any query: "/port/GetLifeMen" also counts "/port/GetLifeMen?x=1".
    int requestsTo(const std::string &path) const
    {
        int n = 0;
        for (const RecordedRequest &r : m_service.requests())
            n += r.target.compare(0, path.size(), path) == 0 ? 1 : 0;
        return n;
    }

    // Wraps the given comma-separated JSON objects in a reply carrying code "500", the code the
    // toolbar accepts. It then reloads the bar, so the case can inspect the items right after the
    // call.
    void fillToolbar(const std::string &items)
    {
        m_service.setReply("/port/GetLifeMen", Ok(R"({"code":"500","lifeNodeMen":[)" + items + "]}"));
        window().LoadModuleBar();
    }

    // Only direct children of the frame host that are ModuleFrames are returned, in children()
    // order. The module-frame case reads the last one as the frame lying on top.
    std::vector<ModuleFrame *> hostedFrames()
    {
        std::vector<ModuleFrame *> frames;
        for (QObject *child : window().frameHost()->children()) {
            if (auto *frame = qobject_cast<ModuleFrame *>(child))
                frames.push_back(frame);
        }
        return frames;
    }

    // Declared before m_window, so the folder and the fake service are destroyed after the window
    // and still exist while it is torn down.
    QTemporaryDir m_home;
    FakeService m_service;
    std::unique_ptr<TFrmMain> m_window;
    std::vector<SkinMessage> m_boxes;
    // Counters for the EndMessageLoop and WarmUpBrowser seams. Table-driven cases zero them before
    // each row.
    int m_loopEnds = 0;
    int m_warmUps = 0;
    std::function<void()> m_onWarmUp;
};

TEST_F(MainWindowTest, CreationDerivesIdentityAndStartsNothing)
{
    // Creation alone fills PubModule's identity. The serial " WD-7781 " from the seams is expected
    // back trimmed.
    TFrmMain &w = window();
    EXPECT_EQ(PubModule::HdId, QStringLiteral("WD-7781"));
    EXPECT_EQ(PubModule::MacId, AdapterId);
    EXPECT_TRUE(QFileInfo(PubModule::DataRoot + QStringLiteral("CFVelKorin")).isDir());
    // The expected size is the client area plus the caption bar's height.
    EXPECT_EQ(w.size(), QSize(TFrmMain::ClientWidth, TFrmMain::ClientHeight + SkinForm::CaptionHeight));
    EXPECT_FALSE(w.timerLoad()->isActive());
    EXPECT_FALSE(w.timerRealGet()->isActive());
    for (const char *name : {"MlSkinPanelTopAD", "mlsknTlBarMain", "MlSkinPanelMainFrom", "ImageMain", "ImageNoNet",
                             "MlSkinBtnNoNetWeb", "MlSkinPanelStatus", "NxLinkLblTextAD", "MlSkinMainCaption", "btnClose"})
        EXPECT_NE(w.findChild<QWidget *>(QLatin1String(name)), nullptr) << name;

    // Shown even where no tray exists yet, so that a tray appearing later gets it.
    EXPECT_TRUE(w.findChild<QSystemTrayIcon *>(QStringLiteral("MlTrayIconMain"))->isVisible());

    // Showing starts both timers. They are stopped after the checks so that no tick runs before
    // the fixture tears down.
    w.show();
    EXPECT_TRUE(w.timerLoad()->isActive());
    EXPECT_EQ(w.timerLoad()->interval(), 1000);
    EXPECT_TRUE(w.timerRealGet()->isActive());
    EXPECT_EQ(w.timerRealGet()->interval(), 60000);
    w.timerLoad()->stop();
    w.timerRealGet()->stop();
}

TEST_F(MainWindowTest, AFirstStartShowsItsPicturesOnceDrawnALaterStartAtOnce)
{
    const char *const names[] = {"ImageMain", "ImageNoNet", "ImageTopAD"};
    const auto pictures = [this, &names] {
        std::vector<QImage> shown;
        for (const char *name : names)
            shown.push_back(window().findChild<QLabel *>(QLatin1String(name))->pixmap().toImage());
        return shown;
    };
    const auto whole = [](const std::vector<QImage> &shown) {
        return std::none_of(shown.begin(), shown.end(), [](const QImage &i) { return i.isNull(); });
    };
    // Folder where drawn pictures are kept between starts. It must not exist yet because the cache
    // home is the fresh temporary folder.
    const QString kept = WebClass::GetTempDirectory() + QStringLiteral("Velkorin/pictures");
    ASSERT_FALSE(QFileInfo::exists(kept));

    // The first start's window is built and shown without waiting for the drawing.
    window();
    // Before the first show, all three labels are empty, so building the window does not wait for
    // the drawing.
    for (const QImage &shown : pictures())
        EXPECT_TRUE(shown.isNull());
    shownWindow();
    // qWaitFor runs the event loop until all three labels hold a picture, within its default
    // timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return whole(pictures()); }));
    const std::vector<QImage> drawn = pictures();

    // A later start finds them kept and shows them from the start.
    m_window.reset();
    EXPECT_EQ(pictures(), drawn);

    // An advertisement that comes before the banner is drawn stays in the strip.
    m_window.reset();
    // Removing the kept folder makes the next window draw the pictures again.
    ASSERT_TRUE(QDir(kept).removeRecursively());
    auto *strip = window().findChild<QLabel *>(QStringLiteral("ImageTopAD"));
    QImage advertisement(900, 70, QImage::Format_RGB32);
    advertisement.fill(Qt::red);
    // A red 900x70 picture is placed in the strip before the show. Once the banner is drawn, the
    // strip must still hold exactly that picture.
    strip->setPixmap(QPixmap::fromImage(advertisement));
    shownWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pictures().front().isNull(); }));
    EXPECT_EQ(strip->pixmap().toImage(), advertisement);

    // A window that ends while its pictures are drawn waits for them.
    m_window.reset();
    // No assertion follows: the case only requires that destroying the window 5 ms into the
    // drawing, and the events processed afterwards, complete.
    ASSERT_TRUE(QDir(kept).removeRecursively());
    shownWindow();
    QTest::qWait(5);
    m_window.reset();
    QCoreApplication::processEvents();
}

TEST_F(MainWindowTest, ServiceMessagesKeepTheirExactLines)
{
    // Both messages break lines with '\r' alone. Continuation lines are indented with these 15
    // blanks.
    const QString blanks(15, QLatin1Char(' '));
    const QString a = QStringLiteral("无法连接到澄峰云服务器。\r\r可能原因：1：安全中心或防火墙阻止软件联网。\r") + blanks
                      + QStringLiteral("2：请关闭360等其他杀毒软件。\r") + blanks
                      + QStringLiteral("3：Win10以上系统请关闭安全中心实时保护。\r\r请按以上操作处理后，再重新打开软件。");
    EXPECT_EQ(TFrmMain::MessageA, a);
    QString b = a;
    b.replace(QStringLiteral("安全中心或防火墙阻止软件联网。"), QStringLiteral("请检查你的网络连接是否正常。"));
    // B is A with only the first cause replaced.
    EXPECT_EQ(TFrmMain::MessageB, b);
    EXPECT_FALSE(a.contains(QLatin1Char('\n')));
}

struct LoginCase
{
    const char *label;
    FakeReply reply;
    // For example, "500" expects the fault prefix followed by "500" as the box text.
    const char *message; // "A", "" (none) or the expected text
    bool goesOn;
};

TEST_F(MainWindowTest, LoginDecidesWhetherTheStartGoesOn)
{
    const QString fault = QStringLiteral("登录失败，云服务器发生故障，错误码：");
    // Traced rows: "unreachable 404" expects box A, one loop end, no GetLifeMen request, an empty
    // bar, no poll and no warm-up. "server fault 500" expects a box with the fault prefix plus
    // "500", yet the start goes on: one GetLifeMen request, one item, the poll running and one
    // warm-up. Code 120, whether text or number, refuses; any other code, or none, goes on
    // silently.
    const LoginCase cases[] = {
        {"unreachable 404", FakeReply{404, {}, ""}, "A", false},
        {"server fault 500", FakeReply{500, {}, "oops"}, "500", true},
        {"other status 502", FakeReply{502, {}, ""}, "502", true},
        {"empty reply", Ok(""), "A", false},
        {"refused, code text", Ok(R"({"code":"120"})"), "A", false},
        {"refused, code number", Ok(R"({"code":120})"), "A", false},
        {"other code", Ok(R"({"code":"100","msg":"ok"})"), "", true},
        {"no code at all", Ok(R"({"msg":"ok"})"), "", true},
    };
    for (const LoginCase &c : cases) {
        SCOPED_TRACE(c.label);
        m_boxes.clear();
        m_loopEnds = 0;
        m_warmUps = 0;
        // Each row builds a fresh window and clears recorded requests, so the counts below belong
        // to that row alone.
        m_window.reset();
        m_service.clearRequests();
        m_service.setReply("/port/PortUserOnline", c.reply);
        m_service.setReply("/port/GetLifeMen", Ok(R"({"code":"500","lifeNodeMen":[{"Name":"五金手册","Id":5,"Icon":3}]})"));
        TFrmMain &w = window();
        // Starting timerLoad before the call lets the row check that the start-up handler stops
        // it.
        w.timerLoad()->start();
        w.TimerLoadTimer();

        EXPECT_FALSE(w.timerLoad()->isActive());
        EXPECT_EQ(PubModule::LogName, AdapterId);
        EXPECT_EQ(PubModule::LogPwd, GetHDid::LogPwdFor(AdapterId));
        // The login request carries the adapter address as LogName. The prefix match ignores the
        // rest of the query.
        EXPECT_EQ(requestsTo("/port/PortUserOnline?LogName=" + AdapterId.toStdString()), 1);
        const QString expected = QLatin1String(c.message);
        if (expected.isEmpty()) {
            EXPECT_TRUE(m_boxes.empty());
        } else {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].caption, QStringLiteral("通知"));
            EXPECT_EQ(m_boxes[0].icon, SkinMessageIcon::Warning);
            EXPECT_EQ(m_boxes[0].text, expected == QLatin1String("A") ? TFrmMain::MessageA : fault + expected);
        }
        EXPECT_EQ(m_loopEnds, c.goesOn ? 0 : 1);
        EXPECT_EQ(w.programEnded(), !c.goesOn);
        EXPECT_EQ(requestsTo("/port/GetLifeMen"), c.goesOn ? 1 : 0);
        EXPECT_EQ(w.moduleBar()->count(), c.goesOn ? 1 : 0);
        EXPECT_EQ(w.timerRealGet()->isActive(), c.goesOn);
        // Stopped so that the poll timer started by a row that goes on cannot fire in later rows.
        w.timerRealGet()->stop();
        EXPECT_EQ(m_warmUps, c.goesOn ? 1 : 0) << "the browser engine starts only when the start goes on";
    }
}

// The browser engine writes the process environment as it starts, and the workers' service
// calls read it: the start-up sequence starts the engine itself, before its first worker,
// not from a later turn of an event loop. The text worker's reply is held back, so a worker
// started earlier would still be in its run.
TEST_F(MainWindowTest, TheBrowserEngineStartsBeforeTheFirstWorker)
{
    m_service.setReply("/port/PortUserOnline", Ok(R"({"code":"100","msg":"ok"})"));
    m_service.setReply("/port/GetLifeMen", Ok(R"({"code":"500","lifeNodeMen":[{"Name":"五金手册","Id":5,"Icon":3}]})"));
    FakeReply heldBack = Ok(R"({"code":"4000","AdTextList":[]})");
    // The 2 s delay keeps the text worker's request open, so a worker started before the warm-up
    // would still be running when the hook samples it.
    heldBack.delay = std::chrono::milliseconds(2000);
    m_service.setReply("/port/GetAdTextList", heldBack);
    TFrmMain &w = window();
    // Stays empty if the warm-up never runs, which the assertion further down catches.
    std::optional<bool> workerRunning;
    int loopLevel = -1;
    // Runs inside the WarmUpBrowser seam and samples both workers and the event-loop depth at that
    // moment.
    m_onWarmUp = [&] {
        workerRunning = w.hintADWorker()->isRunning() || w.topADWorker()->isRunning();
        loopLevel = QThread::currentThread()->loopLevel();
    };
    w.TimerLoadTimer();
    w.timerRealGet()->stop();
    ASSERT_FALSE(w.programEnded());
    EXPECT_EQ(m_warmUps, 1);
    ASSERT_TRUE(workerRunning.has_value());
    EXPECT_FALSE(*workerRunning);
    // An equal depth shows the warm-up ran straight from the handler call, not from a nested event
    // loop.
    EXPECT_EQ(loopLevel, QThread::currentThread()->loopLevel());
}

// The first poll comes one minute after the first show: the start-up sequence, which
// runs a second later, leaves the running poll timer alone instead of restarting it.
TEST_F(MainWindowTest, StartUpKeepsThePollTimerThatTheFirstShowStarted)
{
    m_service.setReply("/port/PortUserOnline", Ok(R"({"code":"100","msg":"ok"})"));
    m_service.setReply("/port/GetLifeMen", Ok(R"({"code":"500","lifeNodeMen":[{"Name":"五金手册","Id":5,"Icon":3}]})"));
    TFrmMain &w = window();
    // Starting the timer by hand stands in for the first show.
    w.timerRealGet()->start();
    int activeChanges = 0;
    // The notifier counts each change of the active property. A stop followed by a start would add
    // two.
    const QPropertyNotifier notifier = w.timerRealGet()->bindableActive().addNotifier([&] { ++activeChanges; });
    w.TimerLoadTimer();
    ASSERT_FALSE(w.programEnded());
    EXPECT_EQ(requestsTo("/port/GetLifeMen"), 1);
    EXPECT_TRUE(w.timerRealGet()->isActive());
    // The interval is still the first-poll interval. The steady PollInterval is set only once a
    // poll has run, as the poll case checks.
    EXPECT_EQ(w.timerRealGet()->interval(), TFrmMain::FirstPollInterval);
    EXPECT_EQ(activeChanges, 0); // a restart stops and starts the timer
    w.timerRealGet()->stop();
}

TEST_F(MainWindowTest, WithoutConnectionTheNoNetworkPageStaysAndNothingLogsIn)
{
    // Port 1 on the loopback address, so the connection test finds no service.
    qputenv("VELKORIN_SERVICE_URL", "http://127.0.0.1:1");
    TFrmMain &w = shownWindow();
    w.TimerLoadTimer();
    EXPECT_FALSE(w.online());
    EXPECT_TRUE(w.findChild<QWidget *>(QStringLiteral("ImageMain"))->isHidden());
    EXPECT_FALSE(w.findChild<QWidget *>(QStringLiteral("ImageNoNet"))->isHidden());
    EXPECT_FALSE(w.findChild<QWidget *>(QStringLiteral("MlSkinBtnNoNetWeb"))->isHidden());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_loopEnds, 0);

    // The poll that keeps running ends the program with box B.
    w.timerRealGet()->start();
    w.TimerRealGetTimer();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, TFrmMain::MessageB);
    EXPECT_FALSE(w.timerRealGet()->isActive());
    EXPECT_EQ(m_loopEnds, 1);
}

TEST_F(MainWindowTest, WithAProxyTheConnectionTestIsSkippedAndTheLoginFails)
{
    qputenv("VELKORIN_SERVICE_URL", "http://127.0.0.1:1");
    PubModule::ProxySettings proxy;
    proxy.EnabledProxy = 1;
    proxy.SysProxyServer = QStringLiteral("127.0.0.1");
    proxy.SysProxyPort = QStringLiteral("1");
    PubModule::SetProxy(proxy);
    TFrmMain &w = window();
    // Set again because building the window loads settings, and with no file in the fresh folder
    // that replaces the proxy set above.
    PubModule::SetProxy(proxy); // creation reads the (empty) settings over it
    w.TimerLoadTimer();
    // online() is true although nothing listens: with a proxy the connection test is skipped, and
    // the login then fails with box A and ends the loop.
    EXPECT_TRUE(w.online());
    EXPECT_TRUE(w.findChild<QWidget *>(QStringLiteral("ImageNoNet"))->isHidden());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, TFrmMain::MessageA);
    EXPECT_EQ(m_loopEnds, 1);
}

struct BarCase
{
    const char *label;
    FakeReply reply;
    std::vector<std::tuple<QString, int, int>> items; // text, tag, image index
};

TEST_F(MainWindowTest, ToolbarFollowsTheModuleList)
{
    // First row: Icon 0 stays 0, a missing Icon gives 0, Icon 7 with text and Icon 4.4 both give
    // 4, Id "6" as text gives tag 6, and a missing Name gives empty text. Code 500 may be a
    // number. A code other than "500", a failed call, non-JSON or a missing array all leave the
    // bar empty.
    const BarCase cases[] = {
        {"five modules, one without Icon, one unknown Id",
         Ok(R"({"code":"500","lifeNodeMen":[{"Name":"理论重量","Id":3,"Icon":0},{"Name":"期货行情","Id":2},)"
            R"({"Name":"新模块","Id":7,"Icon":4},{"Id":"6","Icon":4.4}]})"),
         {{QStringLiteral("理论重量"), 3, 0}, {QStringLiteral("期货行情"), 2, 0}, {QStringLiteral("新模块"), 7, 4},
          {QString(), 6, 4}}},
        {"code as a number", Ok(R"({"code":500,"lifeNodeMen":[{"Name":"手册","Id":5,"Icon":3}]})"),
         {{QStringLiteral("手册"), 5, 3}}},
        {"other code", Ok(R"({"code":"501","lifeNodeMen":[{"Name":"手册","Id":5,"Icon":3}]})"), {}},
        {"failed call", FakeReply{500, {}, R"({"code":"500"})"}, {}},
        {"not JSON", Ok("<html>"), {}},
        {"no array", Ok(R"({"code":"500"})"), {}},
    };
    for (const BarCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Each row first loads a one-item bar ("old", Id 9). A row expecting no items therefore
        // shows that a failing or rejected reply clears old items instead of keeping them.
        m_service.setReply("/port/GetLifeMen", Ok(R"({"code":"500","lifeNodeMen":[{"Name":"old","Id":9}]})"));
        window().LoadModuleBar();
        m_service.setReply("/port/GetLifeMen", c.reply);
        window().LoadModuleBar();
        SkinToolBar *bar = window().moduleBar();
        // Destroys buttons scheduled with deleteLater before the bar is inspected.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(bar->count(), static_cast<int>(c.items.size()));
        for (int i = 0; i < bar->count(); ++i) {
            const auto &[text, tag, image] = c.items[static_cast<size_t>(i)];
            EXPECT_EQ(bar->item(i)->text(), text);
            EXPECT_EQ(bar->item(i)->tag(), tag);
            EXPECT_EQ(bar->item(i)->imageIndex(), image);
        }
        // After a reload, no item stays pressed.
        EXPECT_EQ(bar->pressedIndex(), -1);
    }
}

// However long the list, the window keeps its size; the last item is reached by the keys.
TEST_F(MainWindowTest, ToolbarTakesAtMostTheBoundOfItems)
{
    TFrmMain &w = shownWindow();
    const QSize size = w.size();
    const QSize minimum = w.minimumSizeHint();
    // The leading empty object takes index 0, so entry i carries Id i. For a bound N, N+6 entries
    // are sent and only the first N are kept. The last kept entry, at index N-1, has tag N-1.
    std::string items = "{}";
    for (int i = 1; i <= JsonReply::MaxListItems + 5; ++i)
        items += R"(,{"Id":)" + std::to_string(i) + "}";
    fillToolbar(items);
    QCoreApplication::processEvents();
    SkinToolBar *bar = w.moduleBar();
    ASSERT_EQ(bar->count(), JsonReply::MaxListItems);
    SkinToolBarButton *last = bar->item(JsonReply::MaxListItems - 1);
    EXPECT_EQ(last->tag(), JsonReply::MaxListItems - 1);
    EXPECT_TRUE(last->isVisible());
    EXPECT_EQ(w.size(), size);
    EXPECT_EQ(w.minimumSizeHint(), minimum);
    EXPECT_LE(w.minimumSizeHint().height(), TFrmMain::ClientHeight + SkinForm::CaptionHeight);

    // End moves the focus from the first button to the last one. The bar must scroll so that
    // button lies wholly inside its rect.
    bar->item(0)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(bar->item(0), Qt::Key_End);
    EXPECT_TRUE(last->hasFocus());
    EXPECT_TRUE(bar->rect().contains(QRect(last->mapTo(bar, QPoint(0, 0)), last->size()))) << "scrolled into view";
}

TEST_F(MainWindowTest, ModuleFramesAreCreatedOncePerSlotAndAgainAfterTheirClose)
{
    TFrmMain &w = shownWindow();
    fillToolbar(R"({"Name":"五金手册","Id":5,"Icon":3},{"Name":"表格计算","Id":6,"Icon":4},{"Name":"新","Id":7})");
    SkinToolBar *bar = w.moduleBar();

    // Index 2 is Id 7, for which no frame class exists: the item is pressed, yet nothing is
    // hosted.
    w.mlsknTlBarMainItemClick(bar, 2);
    EXPECT_EQ(bar->pressedIndex(), 2);
    EXPECT_TRUE(hostedFrames().empty());

    w.mlsknTlBarMainItemClick(bar, 0);
    // The global FrmFrameVelkBook is set by the click on item 0 (Id 5). The frame fills the host.
    TFrmFrameVelkBook *book = FrmFrameVelkBook;
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(bar->pressedIndex(), 0);
    EXPECT_EQ(book->parentWidget(), w.frameHost());
    EXPECT_EQ(book->geometry(), w.frameHost()->rect());
    EXPECT_TRUE(book->isVisible());

    w.mlsknTlBarMainItemClick(bar, 1);
    ASSERT_NE(FrmFrameVelkCalc, nullptr);
    // A second click on the Id 5 item reuses the same frame and raises it, while the other frame
    // stays visible underneath.
    w.mlsknTlBarMainItemClick(bar, 0);
    EXPECT_EQ(FrmFrameVelkBook, book);
    EXPECT_EQ(hostedFrames().size(), 2u);
    EXPECT_EQ(hostedFrames().back(), book) << "the frame shown last lies on top";
    EXPECT_TRUE(FrmFrameVelkCalc->isVisible());

    // Once the closed frame is deleted, the global pointer is null and the next click builds a new
    // frame.
    book->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FrmFrameVelkBook, nullptr);
    EXPECT_EQ(hostedFrames().size(), 1u);
    w.mlsknTlBarMainItemClick(bar, 0);
    EXPECT_NE(FrmFrameVelkBook, nullptr);
    EXPECT_EQ(hostedFrames().size(), 2u);

    // Hosted frames follow the host's size.
    w.frameHost()->resize(500, 300);
    EXPECT_EQ(FrmFrameVelkBook->size(), QSize(500, 300));

    // Destroying the window clears both globals.
    m_window.reset();
    EXPECT_EQ(FrmFrameVelkBook, nullptr);
    EXPECT_EQ(FrmFrameVelkCalc, nullptr);
}

TEST_F(MainWindowTest, AModuleClickIsBusyUntilItsPageIsIn)
{
    TFrmMain &w = shownWindow();
    fillToolbar(R"({"Name":"五金手册","Id":5,"Icon":3})");
    FakeReply page = Ok("<html><body>index</body></html>");
    page.headers = {{"Content-Type", "text/html"}};
    // The 1.5 s delay keeps the page out long enough for the busy cursor to be checked right after
    // the click.
    page.delay = std::chrono::milliseconds(1500);
    m_service.setReply("/AD/BookIndex.html", page);

    w.mlsknTlBarMainItemClick(w.moduleBar(), 0);
    ASSERT_NE(FrmFrameVelkBook, nullptr);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::overrideCursor() == nullptr; }, 60000));
    EXPECT_GE(requestsTo("/AD/BookIndex.html"), 1);

    // A frame already open comes forward without any wait.
    w.mlsknTlBarMainItemClick(w.moduleBar(), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

struct CloseCase
{
    int closeStatus;
    int exitRequested;
    bool exits;
};

TEST_F(MainWindowTest, CloseMinimizesOrSignsOffOnceAndEnds)
{
    // CloseStatus 1 always exits. CloseStatus 0 exits only when ExitRequested is -1. CloseStatus 2
    // with no request minimizes like 0. An exit sends one ExtqlSEnd request, ends the loop once
    // and makes close() return true; otherwise the window is minimized and close() returns false.
    const CloseCase cases[] = {{0, 0, false}, {0, -1, true}, {1, 0, true}, {1, -1, true}, {2, 0, false}};
    for (const CloseCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.closeStatus << "/" << c.exitRequested);
        m_window.reset();
        m_loopEnds = 0;
        m_service.clearRequests();
        m_service.setReply("/port/ExtqlSEnd", Ok("ok"));
        TFrmMain &w = shownWindow();
        PubModule::CloseStatus = c.closeStatus;
        PubModule::ExitRequested = c.exitRequested;

        EXPECT_EQ(w.close(), c.exits);
        EXPECT_EQ(requestsTo("/port/ExtqlSEnd"), c.exits ? 1 : 0);
        EXPECT_EQ(w.isMinimized(), !c.exits);
        EXPECT_EQ(m_loopEnds, c.exits ? 1 : 0);
        // Showing and closing again after an exit must not send a second sign-off.
        if (c.exits) {
            w.show();
            w.close();
            EXPECT_EQ(requestsTo("/port/ExtqlSEnd"), 1) << "a later close signs off no more";
        }
    }
}

TEST_F(MainWindowTest, ACloseDuringTheSignOffSignsOffOnce)
{
    FakeReply slow = Ok("ok");
    slow.delay = std::chrono::milliseconds(300);
    m_service.setReply("/port/ExtqlSEnd", slow);
    TFrmMain &w = shownWindow();
    PubModule::CloseStatus = 1;
    // The sign-off reply takes 300 ms, and this second close is queued 20 ms in. If the first
    // close runs an event loop while waiting, the second lands during the sign-off, and still only
    // one request and one loop end are allowed.
    QTimer::singleShot(20, &w, [&w] { w.close(); });
    EXPECT_TRUE(w.close());
    EXPECT_EQ(requestsTo("/port/ExtqlSEnd"), 1);
    EXPECT_EQ(m_loopEnds, 1);
}

TEST_F(MainWindowTest, EndingTheProgramSkipsTheSignOff)
{
    // Code 120 refuses the login, so the start-up ends the loop. The close that follows must then
    // send no sign-off although CloseStatus is 1.
    m_service.setReply("/port/PortUserOnline", Ok(R"({"code":"120"})"));
    TFrmMain &w = shownWindow();
    PubModule::CloseStatus = 1;
    w.TimerLoadTimer();
    EXPECT_EQ(m_loopEnds, 1);
    w.close();
    EXPECT_EQ(requestsTo("/port/ExtqlSEnd"), 0);
}

struct PollCase
{
    const char *label;
    FakeReply reply;
    std::vector<QString> captions; // notices shown, in order
};

TEST_F(MainWindowTest, PollShowsInstantMessagesAndOneAnnouncementPerRun)
{
    const QString instant = QStringLiteral("即时消息");
    const QString notice = QStringLiteral("澄峰公告");
    // Rows share one window. Two announcements give one notice, and a later announcement gives
    // none because one was already shown in this run. Each Type 3 entry, number or text, gives a
    // notice. Empty or missing contents, other types, codes other than 101, and empty, failing or
    // non-JSON replies show nothing and end nothing.
    const PollCase cases[] = {
        {"two announcements", Ok(R"({"code":101,"notice":[{"Contents":"一","Type":2},{"Contents":"二","Type":2}]})"),
         {notice}},
        {"a later announcement", Ok(R"({"code":101,"notice":[{"Contents":"三","Type":2}]})"), {}},
        {"two instant messages",
         Ok(R"({"code":"101","notice":[{"Contents":"甲","Type":3},{"Contents":"乙","Type":"3"}]})"),
         {instant, instant}},
        {"empty contents", Ok(R"({"code":101,"notice":[{"Contents":"","Type":3},{"Type":3}]})"), {}},
        {"other types", Ok(R"({"code":101,"notice":[{"Contents":"x","Type":1},{"Contents":"y"}]})"), {}},
        {"other code", Ok(R"({"code":100,"notice":[{"Contents":"x","Type":3}]})"), {}},
        {"empty reply", Ok(""), {}},
        {"server fault", FakeReply{500, {}, ""}, {}},
        {"not JSON", Ok("<html>"), {}},
    };
    TFrmMain &w = window();
    for (const PollCase &c : cases) {
        SCOPED_TRACE(c.label);
        m_service.setReply("/port/LogionTimeSession", c.reply);
        w.TimerRealGetTimer();
        // Every poll, whatever its reply, leaves the timer at the steady PollInterval.
        EXPECT_EQ(w.timerRealGet()->interval(), TFrmMain::PollInterval);
        const QList<PopupNoticeWindow *> shown = w.popupWindow()->openNotices();
        ASSERT_EQ(shown.size(), static_cast<qsizetype>(c.captions.size()));
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->caption(), c.captions[static_cast<size_t>(i)]);
            // Instant messages stay until closed; the announcement closes after 10 s.
            EXPECT_EQ(shown[i]->closeTimer()->isActive(), c.captions[static_cast<size_t>(i)] == notice);
            if (shown[i]->closeTimer()->isActive()) {
                EXPECT_EQ(shown[i]->closeTimer()->interval(), 10000);
            }
        }
        // Notices are closed and destroyed between rows, so each row counts only its own.
        w.popupWindow()->closeAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_loopEnds, 0);

    // A 404 on the poll ends the program with box B and stops the timer.
    m_service.setReply("/port/LogionTimeSession", FakeReply{404, {}, ""});
    w.timerRealGet()->start();
    w.TimerRealGetTimer();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, TFrmMain::MessageB);
    EXPECT_FALSE(w.timerRealGet()->isActive());
    EXPECT_EQ(m_loopEnds, 1);
}

struct StoredValue
{
    const char *name;
    std::variant<qint32, QString> value;
};

struct SettingsCase
{
    const char *label;
    // With no values, no file is written and the reader meets a missing key.
    std::vector<StoredValue> values; // none: the key does not exist
    PubModule::ProxySettings proxy;
    int closeStatus;
};

TEST_F(MainWindowTest, LoadSettingsReadingRules)
{
    const QString secret = QStringLiteral("pa55=word");
    // The password is stored encrypted with the start key, and loading is expected to give back
    // the plain text.
    const QString stored = EncPass::EncryptPassword(secret, EncPass::StartKey());
    const auto s = [](const char *text) { return QString::fromUtf8(text); };
    const PubModule::ProxySettings none;
    // Reading order matters. A server stored as a number stops loading after EnabledProxy has been
    // read, so server and port stay empty and CloseStatus stays 0. A switch other than 1 leaves
    // the proxy empty but CloseStatus is still read. A switch stored as text stops before
    // CloseStatus. CloseStatus 2, or CloseStatus as text, gives 0.
    const SettingsCase cases[] = {
        {"no key", {}, none, 0},
        {"full proxy, closing exits",
         {{"EnabledProxy", 1}, {"ServerName", s("proxy.lan")}, {"Port", s("3128")}, {"Username", s("王")},
          {"Password", stored}, {"CloseStatus", 1}},
         {1, s("proxy.lan"), s("3128"), s("王"), secret}, 1},
        {"proxy without password",
         {{"EnabledProxy", 1}, {"ServerName", s("p")}, {"Port", s("8080")}, {"Username", s("u")}, {"CloseStatus", 1}},
         {1, s("p"), s("8080"), s("u"), QString()}, 1},
        {"server stored as a number stops the loading",
         {{"EnabledProxy", 1}, {"ServerName", 5}, {"Port", s("8080")}, {"CloseStatus", 1}},
         {1, {}, {}, {}, {}}, 0},
        {"proxy switch other than 1", {{"EnabledProxy", 2}, {"ServerName", s("p")}, {"CloseStatus", 1}}, none, 1},
        {"proxy switch stored as text", {{"EnabledProxy", s("1")}, {"CloseStatus", 1}}, none, 0},
        {"close status 2 minimizes", {{"CloseStatus", 2}}, none, 0},
        {"close status as text", {{"CloseStatus", s("1")}}, none, 0},
    };
    for (const SettingsCase &c : cases) {
        SCOPED_TRACE(c.label);
        // One file per row, numbered by the row's index, so rows never read each other's values.
        const QString path = m_home.filePath(QStringLiteral("settings-%1.json").arg(&c - cases));
        if (!c.values.empty()) {
            SettingsStore writer(path);
            ASSERT_TRUE(writer.openKey(QStringLiteral("SOFTWARE\\Velkorin")));
            for (const StoredValue &v : c.values) {
                if (const qint32 *n = std::get_if<qint32>(&v.value))
                    writer.writeInteger(QLatin1String(v.name), *n);
                else
                    writer.writeString(QLatin1String(v.name), std::get<QString>(v.value));
            }
            ASSERT_TRUE(writer.save());
        }
        // Reset before each load, so what is read back comes only from this row's file.
        PubModule::SetProxy({});
        PubModule::CloseStatus = 0;
        SettingsStore reader(path);
        TFrmMain::LoadSettingsFrom(reader);
        const PubModule::ProxySettings got = PubModule::Proxy();
        EXPECT_EQ(got.EnabledProxy, c.proxy.EnabledProxy);
        EXPECT_EQ(got.SysProxyServer, c.proxy.SysProxyServer);
        EXPECT_EQ(got.SysProxyPort, c.proxy.SysProxyPort);
        EXPECT_EQ(got.SysProxyUser, c.proxy.SysProxyUser);
        EXPECT_EQ(got.SysProxyPassword, c.proxy.SysProxyPassword);
        EXPECT_EQ(PubModule::CloseStatus, c.closeStatus);
    }
}

TEST(BrowserEmulationTest, VersionTextToEmulationValue)
{
    struct Case { const char *svcVersion; const char *major; std::optional<qint32> value; };
    // The major version is the text before the first dot, and is empty when there is no dot or it
    // starts the string. Only 7 to 11 map to a value: 11 → 11001, 10 → 10000, 9 → 9999, 8 → 8888,
    // 7 → 7000. Both 12 and the zero-padded "011" give no value.
    const Case cases[] = {
        {"11.1.19041.0", "11", 11001}, {"9.11.9600.0", "9", 9999}, {"10.0", "10", 10000},
        {"8.0.6001", "8", 8888},       {"7.0", "7", 7000},         {"12.0", "12", std::nullopt},
        {"11", "", std::nullopt},      {"", "", std::nullopt},     {".5", "", std::nullopt},
        {"011.0", "011", std::nullopt},
    };
    for (const Case &c : cases) {
        const QString major = TFrmMain::MajorVersion(QLatin1String(c.svcVersion));
        EXPECT_EQ(major, QLatin1String(c.major)) << c.svcVersion;
        EXPECT_EQ(TFrmMain::EmulationValue(major), c.value) << c.svcVersion;
    }
}

TEST_F(MainWindowTest, BrowserKeysAreReadAndWrittenOnlyWhereTheyExist)
{
    window().show();
    window().timerLoad()->stop();
    window().timerRealGet()->stop();
    // With neither browser key present, showing the window writes no settings file at all.
    EXPECT_FALSE(QFileInfo::exists(SettingsStore::defaultFilePath())) << "nothing written without the keys";

    const QString emulation =
        QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION");
    {
        SettingsStore store;
        // The browser's key gets a version string, and the emulation key is created empty. A new
        // window then reads major "11", and on show writes 11001 under the program's file name.
        ASSERT_TRUE(store.openKey(QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer")));
        store.writeString(QStringLiteral("svcVersion"), QStringLiteral("11.0.19041.1"));
        ASSERT_TRUE(store.save());
        ASSERT_TRUE(store.openKey(emulation));
        ASSERT_TRUE(store.save());
    }
    m_window.reset();
    TFrmMain &w = window();
    EXPECT_EQ(w.GetIEVersion(), QStringLiteral("11"));
    w.show();
    w.timerLoad()->stop();
    w.timerRealGet()->stop();
    SettingsStore store;
    ASSERT_TRUE(store.openKeyReadOnly(emulation));
    EXPECT_EQ(store.readInteger(QFileInfo(QCoreApplication::applicationFilePath()).fileName()), 11001);
}

TEST_F(MainWindowTest, UncaughtErrorsShowTheirOwnText)
{
    // The box caption comes from the application title, and the text is the exception's own
    // message. The title is cleared again so later cases see none.
    SetApplicationTitle(QStringLiteral("澄峰五金手册"));
    HandleUncaughtError(std::make_exception_ptr(std::runtime_error("除数为零")));
    SetApplicationTitle(QString());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("澄峰五金手册"));
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("除数为零"));
    EXPECT_EQ(m_boxes[0].icon, SkinMessageIcon::Warning);
}

TEST(ProgramTest, ASecondStartCreatesNoWindowAndExitsWithZero)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The probe makes the first instance print "shown" once its window is up. Port 1 leaves the
    // service unreachable. Both instances share these folders.
    env.insert(QStringLiteral("VELKORIN_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELKORIN_SERVICE_URL"), QStringLiteral("http://127.0.0.1:1"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(QStringLiteral(VELKORIN_PATH), {});
    ASSERT_TRUE(first.waitForStarted());
    QByteArray firstOut;
    while (!firstOut.contains("shown") && first.waitForReadyRead(30000))
        firstOut += first.readAllStandardOutput();
    ASSERT_TRUE(firstOut.contains("shown")) << firstOut.toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(VELKORIN_PATH), {});
    // The second instance must end on its own with code 0 and never print "shown", so it built no
    // window.
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardOutput().contains("shown"));

    // The first instance never ends by itself, so it is killed.
    first.kill();
    first.waitForFinished(10000);
}

} // namespace
