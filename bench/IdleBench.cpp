// The program idle, as a user leaves it: on a private X server against the demo service,
// the CPU time of its main process (utime + stime from /proc/<pid>/stat, the browser
// engine's helper processes not counted) over 60 seconds once start-up has settled (the
// pop-up advertisement closed, the announcements shown and closed, the first session poll
// answered), as a percentage of one core: min, median and max over several runs. The main
// thread's own share comes from the scheduler's nanosecond count beside it, since the
// clock ticks of /proc/<pid>/stat are 10 ms coarse against the few ms an idle minute takes.
#include "XvfbDisplay.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The first session poll comes 60 s after the first show; a margin after it.
constexpr long long SettledAfterShownMs = 65000;
constexpr long long WindowMs = 60000;

DisplayBenchEnvironment *Env = nullptr;
QTemporaryDir *Home = nullptr;

// Milliseconds of CPU in user and kernel mode that /proc/<pid>/stat counts; -1 when unreadable.
double ProcessCpuMs(qint64 pid)
{
    // From the state (field 3) on, utime (14) and stime (15) stand at 11 and 12.
    const QList<QByteArray> fields = ProcessStatFields(pid);
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Milliseconds the main thread ran, from the scheduler's nanoseconds; -1 when unreadable.
double MainThreadCpuMs(qint64 pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return -1;
    return schedstat.readAll().split(' ').value(0).toDouble() / 1e6;
}

double LoadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    return loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().split(' ').value(0).toDouble() : 0;
}

struct IdleRun
{
    double processPct = -1;
    double mainThreadPct = -1;
};

IdleRun IdleMinute()
{
    IdleRun run;
    QProcess program;
    const QByteArray out = StartHeldProgram(program, QStringLiteral(VELKORIN_PATH), *Env, *Home);
    const long long shown = ProbeValue(out, "shown");
    if (shown > 0 && ProbeValue(out, "ready") > 0) {
        const qint64 pid = program.processId();
        const auto waitUntil = [](long long monotonicMs) {
            const long long left = monotonicMs - MonotonicMs();
            if (left > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(left));
        };
        waitUntil(shown + SettledAfterShownMs);
        const double process0 = ProcessCpuMs(pid);
        const double main0 = MainThreadCpuMs(pid);
        const long long from = MonotonicMs();
        waitUntil(from + WindowMs);
        const double process1 = ProcessCpuMs(pid);
        const double main1 = MainThreadCpuMs(pid);
        const double elapsed = static_cast<double>(MonotonicMs() - from);
        // A program that ended meanwhile has its status only now taken in.
        if (process0 >= 0 && process1 >= 0 && !program.waitForFinished(0)) {
            run.processPct = 100.0 * (process1 - process0) / elapsed;
            run.mainThreadPct = 100.0 * (main1 - main0) / elapsed;
        }
    }
    EndHeldProgram(program);
    return run;
}

void BM_IdleMainProcessOnX(benchmark::State &state)
{
    std::vector<double> process;
    std::vector<double> mainThread;
    const double loadBefore = LoadAverage();
    for (auto _ : state) {
        const IdleRun run = IdleMinute();
        if (run.processPct < 0) {
            state.SkipWithError("the program did not start up, or ended while idle");
            return;
        }
        process.push_back(run.processPct);
        mainThread.push_back(run.mainThreadPct);
        state.SetIterationTime(run.processPct / 100.0 * WindowMs / 1000.0);
    }
    state.counters["cpu_pct_min"] = *std::min_element(process.begin(), process.end());
    state.counters["cpu_pct_median"] = Median(process);
    state.counters["cpu_pct_max"] = *std::max_element(process.begin(), process.end());
    state.counters["main_thread_pct_median"] = Median(mainThread);
    state.counters["load_before"] = loadBefore;
    state.counters["load_after"] = LoadAverage();
}
// Time: the CPU the main process took in one idle minute.
BENCHMARK(BM_IdleMainProcessOnX)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    return RunDisplayBenchmarks(argc, argv, QStringLiteral(VELKORIN_DEMO_PATH), Env, Home);
}
