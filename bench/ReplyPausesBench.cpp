// The longest pause of the GUI thread while the main window takes forged replies from a
// loopback service: a module list of 30,000 elements, and texts of 4,000,000 characters in
// every place a service text is shown (a module's name, the status-bar advertisement and its
// tip, the announcements, eight instant messages of 1,000,000 characters, the pop-up
// caption), an advertisement archive whose configuration is 3 MB of unclosed elements, and a
// validly signed update of 127 MiB that the update dialog downloads, checks and installs. A 5 ms heartbeat timer records the largest gap between its ticks while each
// step runs and for a second after it (painting, hovering). The same steps with replies of
// a real size give the reference. Runs on $DISPLAY when it is set (or the platform that
// QT_QPA_PLATFORM names), otherwise on a private Xvfb.
#include "XvfbDisplay.h"

#include "app/Main.h"
#include "app/ProgramMain.h"
#include "app/Update.h"
#include "app/UpdateInstall.h"
#include "demo/DemoUpdate.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/PopupNotice.h"
#include "platform/SkinLinkLabel.h"
#include "platform/SkinToolBar.h"
#include "platform/WorkerThread.h"
#include "service/PubModule.h"

#include "ZipBuilder.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHelpEvent>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A text of n characters, Chinese words and blanks, as a notice would read.
std::string Text(std::size_t n)
{
    static const char *const words[] = {"特", "价", "钢", "材", " ", "a", "b", "c", " "};
    std::string text;
    text.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i)
        text += words[i % std::size(words)];
    return text;
}

struct Replies
{
    std::map<std::string, std::string> byPath;
    // The release the update dialog installs, published only while it runs: the start-up
    // check must not find it, or it would put the update in place of this program.
    std::map<std::string, std::string> release;
    // The session poll's reply changes between the two polls of a run.
    std::string firstPoll;
    std::string secondPoll;
};

// The advertisement archive: its configuration and one picture.
std::string AdArchive(const QByteArray &config)
{
    QImage picture(600, 70, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return ZipBuilder().file(QStringLiteral("ADConfig.XML"), config).file(QStringLiteral("AD1.png"), png).bytes().toStdString();
}

// A newer release of programBytes bytes, announced and signed as the publisher does.
void PublishUpdate(Replies &r, qsizetype programBytes)
{
    const QByteArray program = QByteArray("#!/bin/sh\n") + QByteArray(programBytes - 10, 'x');
    const QByteArray sha256 = QCryptographicHash::hash(program, QCryptographicHash::Sha256);
    r.release["/Update/Version.XML"] = R"(<?xml version="1.0"?><r><Release version="4.3" Date="2026-12-01">notes</Release></r>)";
    r.release["/Update/VelkorinNew.exe"] = program.toStdString();
    r.release["/Update/VelkorinNew.exe.sig"] =
        demo::signWithDemoKey(UpdateInstall::SignedMessage("4.3", sha256).toStdString());
}

// The replies for one kind of run: modules elements in the module list (the first named by
// a text), texts of textLength characters, the second session poll's eight instant
// messages of instantLength characters each, an archive with that configuration and an
// update of that size.
Replies MakeReplies(int modules, std::size_t textLength, std::size_t instantLength, const QByteArray &adConfig,
                    qsizetype updateBytes)
{
    using nlohmann::json;
    const std::string text = Text(textLength);
    json items = json::array();
    items.push_back({{"Name", text}, {"Id", 5}, {"Icon", 3}});
    for (int i = 1; i < modules; ++i)
        items.push_back(json::object());
    json instants = json::array();
    const std::string instant = Text(instantLength);
    for (int i = 0; i < 8; ++i)
        instants.push_back({{"Contents", instant}, {"Type", 3}});
    Replies r;
    r.byPath["/port/PortUserOnline"] = R"({"code":"100"})";
    r.byPath["/port/GetLifeMen"] = json{{"code", "500"}, {"lifeNodeMen", items}}.dump();
    r.byPath["/port/GetAdTextList"] =
        json{{"code", "4000"}, {"AdTextList", {{{"Contents", text}, {"Url", "http://ads.example/" + text}}}}}.dump();
    r.byPath["/port/GetPNoticeList"] = json{{"code", "4000"}, {"NoticeList", {{{"Contents", text}}}}}.dump();
    r.firstPoll =
        json{{"code", 101}, {"notice", {{{"Contents", text}, {"Type", 2}}, {{"Contents", text}, {"Type", 3}}}}}.dump();
    r.secondPoll = json{{"code", 101}, {"notice", instants}}.dump();
    r.byPath["/port/GetAdFalshList"] =
        json{{"code", "4000"},
             {"AdFalshList", {{{"ShowTime", 60000}, {"FormWidth", 300}, {"FormHeight", 200}, {"Url", "PopupAD.html"},
                               {"Name", text}}}}}
            .dump();
    r.byPath["/AD/PopupAD.html"] = "<html><body>AD</body></html>";
    r.byPath["/AD/TopAD.zip"] = AdArchive(adConfig);
    PublishUpdate(r, updateBytes);
    return r;
}

const std::string *Find(const std::map<std::string, std::string> &replies, const std::string &path)
{
    const auto found = replies.find(path);
    return found == replies.end() ? nullptr : &found->second;
}

// The loopback service: answers from the replies set last, 404 for anything else.
class Service
{
public:
    Service()
    {
        m_server.Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
            if (request.path == "/port/LogionTimeSession") {
                response.set_content(m_sessionReply, "text/plain; charset=utf-8");
                return;
            }
            const std::string *reply = Find(m_replies->byPath, request.path);
            if (reply == nullptr && m_releasePublished)
                reply = Find(m_replies->release, request.path);
            if (reply == nullptr) {
                response.status = 404;
                return;
            }
            response.set_content(*reply,
                                 request.path.ends_with(".html") ? "text/html" : "text/plain; charset=utf-8");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~Service()
    {
        m_server.stop();
        m_thread.join();
    }

    // Only while no request is under way: the server threads read them unguarded.
    void setReplies(const Replies *replies) { m_replies = replies; }
    void setSessionReply(std::string reply) { m_sessionReply = std::move(reply); }
    void setReleasePublished(bool published) { m_releasePublished = published; }
    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(m_port); }

private:
    httplib::Server m_server;
    const Replies *m_replies = nullptr;
    std::string m_sessionReply;
    std::atomic<bool> m_releasePublished{false};
    int m_port = 0;
    std::thread m_thread;
};

// The largest gap between the ticks of a 5 ms timer on the GUI thread.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_clock.restart());
        });
    }
    void start()
    {
        m_longest = 0;
        m_clock.start();
        m_timer.start();
    }
    // The longest gap so far, including the one still open.
    qint64 longest() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

void RunEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs step from the event loop (so the heartbeat ticks around it), then the events of the
// next second; the longest pause in that time.
qint64 LongestPause(const std::function<void()> &step)
{
    Heartbeat heart;
    heart.start();
    QTimer::singleShot(0, step);
    RunEventsFor(1000);
    return heart.longest();
}

void Hover(QWidget *widget)
{
    QTest::mouseMove(widget, QPoint(4, 4));
    QHelpEvent tip(QEvent::ToolTip, QPoint(4, 4), widget->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(widget, &tip);
}

Service *g_service = nullptr;
const Replies *g_forged = nullptr;
const Replies *g_real = nullptr;

struct StepPauses
{
    std::vector<std::pair<const char *, qint64>> steps;
    qint64 longest() const
    {
        qint64 m = 0;
        for (const auto &step : steps)
            m = std::max(m, step.second);
        return m;
    }
};

// One main window through the start-up steps and the texts' display, against the replies.
StepPauses RunWindow(const Replies &replies)
{
    g_service->setReplies(&replies);
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    PubModule::SetProxy({});
    MainWindowSeams seams = MainWindowSeams::System();
    seams.EndMessageLoop = [] {};
    seams.WarmUpBrowser = {};
    TFrmMain window(seams);
    window.show();
    window.timerLoad()->stop();
    window.timerRealGet()->stop();
    RunEventsFor(300);

    StepPauses pauses;
    const auto step = [&pauses](const char *name, const std::function<void()> &body) {
        pauses.steps.emplace_back(name, LongestPause(body));
    };
    step("module_list", [&] { window.LoadModuleBar(); });
    step("module_hovered", [&] {
        if (SkinToolBarButton *first = window.moduleBar()->item(0))
            Hover(first);
    });
    // The whole start-up sequence: the module list again, the text worker, the pop-up with
    // its caption. Its timers are driven by hand below.
    step("start_up", [&] {
        window.TimerLoadTimer();
        window.timerTopAD()->stop();
        window.timerTextAD()->stop();
        window.timerWHint()->stop();
        window.timerRealGet()->stop();
    });
    window.hintADWorker()->waitFor();
    RunEventsFor(100);
    auto *textAD = window.findChild<SkinLinkLabel *>(QStringLiteral("NxLinkLblTextAD"));
    step("text_ad_shown", [&] { window.TimerTextADTimer(); });
    step("text_ad_hovered", [&] { Hover(textAD); });
    step("announcement", [&] { window.TimerWHintTimer(); });
    for (const std::string *poll : {&replies.firstPoll, &replies.secondPoll}) {
        g_service->setSessionReply(*poll);
        step(poll == &replies.firstPoll ? "poll_announcement" : "poll_instant_messages", [&] {
            window.popupWindow()->closeAll();
            window.PollSession();
        });
    }
    window.popupWindow()->closeAll();

    // The start-up check's dialog: the check, the download, its signature and the program
    // put in place of a stand-in in a folder of its own; nothing is started or ended.
    QTemporaryDir programFolder;
    const QString program = programFolder.filePath(QStringLiteral("velkorin"));
    QFile stale(program);
    if (stale.open(QIODevice::WriteOnly))
        stale.write("old program");
    stale.close();
    UpdateSeams updateSeams;
    updateSeams.program = UpdateInstall::ProgramFileAt(QFile::encodeName(program));
    updateSeams.startScript = [](int, int) -> qint64 { return 4343; };
    updateSeams.stopScript = [](qint64) {};
    updateSeams.endProcess = [] {};
    TFrmUPdate update(updateSeams);
    update.setTag(1);
    update.show();
    g_service->setReleasePublished(true);
    step("update_installed", [&] { update.TimerLoadTimer(); });
    g_service->setReleasePublished(false);
    return pauses;
}

void BM_LongestGuiPause(benchmark::State &state)
{
    const bool forged = state.range(0) != 0;
    std::vector<double> longest;
    std::map<std::string, std::vector<double>> perStep;
    for (auto _ : state) {
        const StepPauses pauses = RunWindow(forged ? *g_forged : *g_real);
        for (const auto &[name, ms] : pauses.steps)
            perStep[name].push_back(static_cast<double>(ms));
        longest.push_back(static_cast<double>(pauses.longest()));
        state.SetIterationTime(longest.back() / 1000.0);
    }
    std::sort(longest.begin(), longest.end());
    state.counters["min_ms"] = longest.front();
    state.counters["median_ms"] = Median(longest);
    state.counters["max_ms"] = longest.back();
    for (const auto &[name, values] : perStep)
        state.counters[name] = *std::max_element(values.begin(), values.end());
}
BENCHMARK(BM_LongestGuiPause)
    ->ArgName("forged")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    XvfbDisplay display;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        if (!display.start()) {
            std::fputs("Xvfb did not start (package xvfb)\n", stderr);
            return 1;
        }
        qputenv("DISPLAY", display.name().toUtf8());
    }
    PrepareBrowserEngine();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    Service service;
    g_service = &service;
    qputenv("VELKORIN_SERVICE_URL", service.url());
    const QByteArray unclosed = QByteArray("<ADConfig>") + QByteArray("<a>").repeated(1000000);
    const Replies forged = MakeReplies(30000, 4000000, 1000000, unclosed, qsizetype(127) << 20);
    const Replies real = MakeReplies(5, 20, 20, "<ADConfig><ADList Name=\"AD1\" Url=\"http://ads.example/\"/></ADConfig>",
                                     qsizetype(200) << 10);
    qputenv("VELKORIN_UPDATE_KEY", QByteArray::fromStdString(demo::demoUpdatePublicKey()));
    g_forged = &forged;
    g_real = &real;

    // The browser engine's own start is not what is measured here.
    EmbeddedBrowser::WarmUp();
    while (!EmbeddedBrowser::WarmedUp())
        RunEventsFor(20);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
