// Start-up of the program against the demo service: wall time from process start to the
// main window's first show, and resident memory once the start-up sequence has filled the
// toolbar (no module opened). The program reports both through VELKORIN_STARTUP_PROBE.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

long long MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QByteArray ReadUntil(QProcess &process, const QByteArray &marker, int timeoutMs)
{
    QByteArray out;
    while (!out.contains(marker) && process.waitForReadyRead(timeoutMs))
        out += process.readAllStandardOutput();
    return out;
}

// The demo service on an ephemeral loopback port for the whole run.
struct DemoService
{
    QProcess process;
    QString url;

    bool start()
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(VELKORIN_DEMO_PATH), {QStringLiteral("--port"), QStringLiteral("0")});
        if (!process.waitForStarted())
            return false;
        const QByteArray out = ReadUntil(process, "127.0.0.1:", 10000) + process.readAllStandardOutput();
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)")).match(QString::fromUtf8(out));
        url = m.captured(1);
        return !url.isEmpty();
    }
    ~DemoService()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

DemoService *Demo = nullptr;

void BM_StartupToShownAndResidentMemory(benchmark::State &state)
{
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELKORIN_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELKORIN_SERVICE_URL"), Demo->url);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    double rssTotal = 0;
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(env);
        const long long started = MonotonicMs();
        program.start(QStringLiteral(VELKORIN_PATH), {});
        const QByteArray out = ReadUntil(program, "ready", 30000);
        program.waitForFinished(10000);
        long long shown = 0;
        long long readyAt = 0;
        long rssKb = 0;
        for (const QByteArray &line : out.split('\n')) {
            if (line.startsWith("shown "))
                shown = line.mid(6).toLongLong();
            else if (line.startsWith("ready "))
                std::sscanf(line.constData(), "ready %lld %ld", &readyAt, &rssKb);
        }
        if (shown == 0 || rssKb == 0) {
            state.SkipWithError("the program did not report its start-up");
            return;
        }
        state.SetIterationTime(static_cast<double>(shown - started) / 1000.0);
        rssTotal += static_cast<double>(rssKb);
    }
    state.counters["rss_kB"] = benchmark::Counter(rssTotal, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StartupToShownAndResidentMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    DemoService demo;
    if (!demo.start()) {
        std::fputs("the demo service did not start\n", stderr);
        return 1;
    }
    Demo = &demo;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
