// The first click on each module, on a real X server (a private Xvfb) against the demo
// service: from the click on a toolbar item to its page loaded, beside a page load in the
// same browser once its engine is warm (the same page in the same view, right after), for
// every item of the toolbar in turn; then the memory of the whole process tree with all
// modules open. Each run is a fresh program (this benchmark started again with --measure),
// with a page warmed up as the program does, or with the engine started but no page warmed
// for comparison.
#include "XvfbDisplay.h"

#include "app/Main.h"
#include "app/ProgramMain.h"
#include "platform/EmbeddedBrowser.h"
#include "platform/SkinToolBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int Modules = 5;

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

bool AnyBrowserLoading()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *window) {
        const QList<EmbeddedBrowser *> browsers = window->findChildren<EmbeddedBrowser *>();
        return std::any_of(browsers.begin(), browsers.end(), [](const EmbeddedBrowser *b) { return b->IsLoading(); });
    });
}

// The browser that a click brought into the frame host.
EmbeddedBrowser *NewBrowser(const TFrmMain &window, const QList<EmbeddedBrowser *> &before)
{
    for (EmbeddedBrowser *browser : window.frameHost()->findChildren<EmbeddedBrowser *>())
        if (!before.contains(browser))
            return browser;
    return nullptr;
}

// One program run: prints "module <n> click <ms> page <ms>" per toolbar item, then "open"
// with every module open, and waits until its standard input closes.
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
    if (!WaitFor([&] { return loaded; }, 30000) || window.moduleBar()->count() != Modules)
        return 1;
    // A user's first click comes a moment after the start-up's own pages (the pop-up
    // advertisement, the warm-up's empty page) are in.
    if (!WaitFor([] { return !AnyBrowserLoading() && !EmbeddedBrowser::WarmingUp(); }, 30000))
        return 1;
    WaitFor([] { return false; }, 300);

    for (int item = 0; item < Modules; ++item) {
        const QList<EmbeddedBrowser *> before = window.frameHost()->findChildren<EmbeddedBrowser *>();
        const long long clicked = MonotonicMs();
        window.mlsknTlBarMainItemClick(nullptr, item);
        EmbeddedBrowser *browser = NewBrowser(window, before);
        if (browser == nullptr || !WaitFor([browser] { return !browser->IsLoading(); }, 30000))
            return 1;
        const long long firstPage = MonotonicMs();

        // The reference: the same page in the same view, with the engine warm. Like the
        // click, it starts once the engine is idle: the first page is still being drawn for
        // a while after it has loaded.
        WaitFor([] { return false; }, 300);
        const long long again = MonotonicMs();
        browser->Navigate(browser->LastNavigatedUrl());
        if (!WaitFor([browser] { return !browser->IsLoading(); }, 30000))
            return 1;
        const long long warmPage = MonotonicMs();
        std::printf("module %d click %lld page %lld\n", item + 1, firstPage - clicked, warmPage - again);
        std::fflush(stdout);
        WaitFor([] { return false; }, 300);
    }
    // A renderer that a page has just left may still be on its way out.
    WaitFor([] { return false; }, 1000);
    std::printf("open\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &input, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::exit(0);
        }
    });
    return QApplication::exec();
}

DisplayBenchEnvironment *Env = nullptr;
QString Self;

// Each repetition is one program run that opens every module; the statistics over the
// repetitions give each module's first click, its warm page load and their ratio (both
// from the same run), and the memory of the process tree with all modules open.
void BM_FirstClickOnEachModule(benchmark::State &state)
{
    const bool warm = state.range(0) != 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess run;
        run.setProcessEnvironment(Env->programEnvironment(home));
        run.start(Self, {QStringLiteral("--measure"), warm ? QStringLiteral("warm") : QStringLiteral("cold")});
        const QByteArray out = ReadUntil(run, "open", 120000);
        const ProcessTreeMemory tree = MeasureProcessTree(run.processId());
        run.closeWriteChannel();
        if (!run.waitForFinished(20000))
            run.kill();
        run.waitForFinished(5000);

        const QRegularExpression line(QStringLiteral("module (\\d) click (\\d+) page (\\d+)"));
        double clicks = 0;
        int seen = 0;
        for (auto m = line.globalMatch(QString::fromUtf8(out)); m.hasNext();) {
            const QRegularExpressionMatch module = m.next();
            const std::string n = module.captured(1).toStdString();
            const double click = module.captured(2).toDouble();
            const double page = std::max(module.captured(3).toDouble(), 1.0);
            state.counters["click" + n + "_ms"] = click;
            state.counters["page" + n + "_ms"] = page;
            state.counters["ratio" + n] = click / page;
            clicks += click;
            ++seen;
        }
        if (seen != Modules || !out.contains("open")) {
            state.SkipWithError("the program did not report every module");
            return;
        }
        state.counters["tree_pss_MB"] = static_cast<double>(tree.pssKb) / 1024.0;
        state.counters["processes"] = tree.processes;
        // A repetition's time: its five first clicks together.
        state.SetIterationTime(clicks / 1000.0);
    }
}

double Min(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double Max(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

BENCHMARK(BM_FirstClickOnEachModule)
    ->ArgName("warmed_up")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("min", Min)
    ->ComputeStatistics("max", Max)
    ->ReportAggregatesOnly(true);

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
    // One column per counter: five modules' clicks, pages and ratios are read as a table.
    std::vector<char *> args(argv, argv + argc);
    char tabular[] = "--benchmark_counters_tabular=true";
    args.insert(args.begin() + 1, tabular);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
