// The first module a user opens, on a real X server (a private Xvfb) against the demo
// service: from the click on the toolbar's first item to its page loaded, beside a page load
// in the same browser once its engine is warm. Each first click runs in a fresh program
// (this benchmark started again with --measure), with a page warmed up as the program does,
// and with the engine started but no page warmed for comparison.
#include "XvfbDisplay.h"

#include "app/Main.h"
#include "app/ProgramMain.h"
#include "platform/EmbeddedBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>


namespace {

// Runs events until done() holds or the time is up; false on time-out.
template <class Done>
bool WaitFor(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// One program run: prints "click <ms> warm <ms>".
int Measure(int argc, char **argv, bool warm)
{
    PrepareBrowserEngine();
    QApplication app(argc, argv);
    MainWindowSeams seams = MainWindowSeams::System();
    // The engine still starts before the workers; only the page is not prepared.
    if (!warm)
        seams.WarmUpBrowser = &EmbeddedBrowser::StartEngine;
    TFrmMain window(seams);
    bool loaded = false;
    QObject::connect(&window, &TFrmMain::ModuleBarLoaded, &window, [&loaded] { loaded = true; });
    window.show();
    if (!WaitFor([&] { return loaded; }, 30000))
        return 1;
    if (warm && !WaitFor(&EmbeddedBrowser::WarmedUp, 30000))
        return 1;
    // A user's click comes a moment after the toolbar appears.
    WaitFor([] { return false; }, 300);

    const long long clicked = MonotonicMs();
    window.mlsknTlBarMainItemClick(nullptr, 0);
    auto *browser = window.frameHost()->findChild<EmbeddedBrowser *>();
    if (browser == nullptr || !WaitFor([browser] { return !browser->IsLoading(); }, 30000))
        return 1;
    const long long firstPage = MonotonicMs();

    const long long again = MonotonicMs();
    browser->Navigate(browser->LastNavigatedUrl());
    if (!WaitFor([browser] { return !browser->IsLoading(); }, 30000))
        return 1;
    const long long warmPage = MonotonicMs();
    std::printf("click %lld warm %lld\n", firstPage - clicked, warmPage - again);
    std::fflush(stdout);
    return 0;
}

DisplayBenchEnvironment *Env = nullptr;
QString Self;

void BM_FirstModuleClickToPageLoaded(benchmark::State &state)
{
    const bool warm = state.range(0) != 0;
    std::vector<double> clicks;
    std::vector<double> warmLoads;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess run;
        run.setProcessEnvironment(Env->programEnvironment(home));
        run.start(Self, {QStringLiteral("--measure"), warm ? QStringLiteral("warm") : QStringLiteral("cold")});
        const QByteArray out = ReadUntil(run, "warm ", 90000) + run.readAllStandardOutput();
        run.waitForFinished(20000);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("click (\\d+) warm (\\d+)")).match(QString::fromUtf8(out));
        if (!m.hasMatch()) {
            state.SkipWithError("the program did not report its first module");
            return;
        }
        clicks.push_back(m.captured(1).toDouble());
        warmLoads.push_back(m.captured(2).toDouble());
        state.SetIterationTime(clicks.back() / 1000.0);
    }
    state.counters["click_ms"] = Median(clicks);
    state.counters["warm_page_ms"] = Median(warmLoads);
    state.counters["ratio"] = Median(clicks) / Median(warmLoads);
}
BENCHMARK(BM_FirstModuleClickToPageLoaded)
    ->ArgName("warmed_up")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0)
        return Measure(argc, argv, std::strcmp(argv[2], "warm") == 0);
    QCoreApplication app(argc, argv);
    DisplayBenchEnvironment env;
    if (!env.start(QStringLiteral(VELKORIN_DEMO_PATH)))
        return 1;
    Env = &env;
    Self = QCoreApplication::applicationFilePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
