// Start-up as a user sees it, on a real X server (a private Xvfb): wall time from process
// start to the main window's first paint against the demo service, beside the same time for
// a bare window of the same size after the program's own rendering set-up (the floor of
// this stack), run alternately in one run; and the resident memory of the program's whole
// process tree once the start-up sequence has filled the toolbar (no module opened).
#include "XvfbDisplay.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

DisplayBenchEnvironment *Env = nullptr;
QTemporaryDir *Home = nullptr;

// Milliseconds from start to the first paint of the bare window; 0 on failure.
double BareWindowMs()
{
    QProcess bare;
    bare.setProcessEnvironment(Env->programEnvironment(*Home));
    const long long started = MonotonicMs();
    bare.start(QStringLiteral(VELKORIN_BARE_PATH), {});
    const QByteArray out = ReadUntil(bare, "painted", 30000);
    bare.waitForFinished(10000);
    const long long painted = ProbeValue(out, "painted");
    return painted > 0 ? static_cast<double>(painted - started) : 0;
}

struct ProgramRun
{
    double paintedMs = 0;
    double readyMs = 0;
    ProcessTreeMemory tree;
};

// keepPictures false: the pictures an earlier start kept in the cache folder are removed
// first, so they are drawn as on the very first start.
ProgramRun ProgramStartup(bool keepPictures)
{
    if (!keepPictures)
        QDir(Home->filePath(QStringLiteral("cache/Velkorin/pictures"))).removeRecursively();
    ProgramRun run;
    QProcess program;
    const long long started = MonotonicMs();
    const QByteArray out = StartHeldProgram(program, QStringLiteral(VELKORIN_PATH), *Env, *Home);
    const long long painted = ProbeValue(out, "painted");
    const long long ready = ProbeValue(out, "ready");
    if (painted > 0 && ready > 0) {
        run.paintedMs = static_cast<double>(painted - started);
        run.readyMs = static_cast<double>(ready - started);
        run.tree = MeasureProcessTree(program.processId());
    }
    EndHeldProgram(program);
    return run;
}

// Argument 1: a later start, which finds the pictures kept by an earlier one; 0: a first start.
void BM_StartupToFirstPaintOnX(benchmark::State &state)
{
    const bool keepPictures = state.range(0) != 0;
    std::vector<double> bare;
    std::vector<double> program;
    std::vector<double> ratios;
    std::vector<double> ready;
    std::vector<double> rss;
    std::vector<double> pss;
    int processes = 0;
    // Neither pays for loading the shared libraries from disk in the measured runs.
    BareWindowMs();
    ProgramStartup(keepPictures);
    for (auto _ : state) {
        // Alternate, and in turn which goes first, so that both see the same load on the
        // machine and neither always finds the other's pages in memory.
        const bool bareFirst = bare.size() % 2 == 0;
        const double earlyBareMs = bareFirst ? BareWindowMs() : 0;
        const ProgramRun run = ProgramStartup(keepPictures);
        const double bareMs = bareFirst ? earlyBareMs : BareWindowMs();
        if (bareMs <= 0 || run.paintedMs <= 0) {
            state.SkipWithError("a program did not report its first paint");
            return;
        }
        bare.push_back(bareMs);
        program.push_back(run.paintedMs);
        ratios.push_back(run.paintedMs / bareMs);
        ready.push_back(run.readyMs);
        rss.push_back(static_cast<double>(run.tree.rssKb));
        pss.push_back(static_cast<double>(run.tree.pssKb));
        processes = run.tree.processes;
        state.SetIterationTime(run.paintedMs / 1000.0);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    state.counters["bare_ms"] = Median(bare);
    state.counters["program_ms"] = Median(program);
    state.counters["ratio_min"] = *low;
    state.counters["ratio_median"] = Median(ratios);
    state.counters["ratio_max"] = *high;
    state.counters["ready_ms"] = Median(ready);
    state.counters["tree_rss_kB"] = Median(rss);
    state.counters["tree_pss_kB"] = Median(pss);
    state.counters["processes"] = processes;
}
BENCHMARK(BM_StartupToFirstPaintOnX)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    return RunDisplayBenchmarks(argc, argv, QStringLiteral(VELKORIN_DEMO_PATH), Env, Home);
}
