/*
 * Runs the benchmarks' private Xvfb server and the demo service, builds the environment a measured
 * program runs in, reads the probe lines that program prints, and sums the memory of a process
 * tree from /proc. RunDisplayBenchmarks starts both servers, hands them out through the caller's
 * pointers only once both are up, and clears those pointers before its locals are destroyed. A
 * measured program is launched with StartHeldProgram, its output is searched with ProbeValue, and
 * it is ended with EndHeldProgram.
 */
#include "XvfbDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

long long MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

XvfbDisplay::~XvfbDisplay()
{
    // Only a running server is stopped: terminate gets five seconds, then kill, and the last wait
    // collects the ended process.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool XvfbDisplay::start()
{
    // Display numbers 90 to 189 are tried; a number whose socket or lock file already exists is
    // skipped.
    for (int number = 90; number < 190; ++number) {
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
        if (QFileInfo::exists(socket) || QFileInfo::exists(lock))
            continue;
        const QString name = QStringLiteral(":%1").arg(number);
        m_process.start(QStringLiteral("Xvfb"), {name, QStringLiteral("-screen"), QStringLiteral("0"),
                                                 QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                 QStringLiteral("tcp")});
        // When Xvfb cannot be launched at all, no further number is tried.
        if (!m_process.waitForStarted(5000))
            return false;
        // Polls every 100 ms, at most 100 times, for the socket to appear, and stops early if the
        // server exits; on timeout the server is killed and the next number is tried.
        for (int i = 0; i < 100 && m_process.state() == QProcess::Running; ++i) {
            if (QFileInfo::exists(socket)) {
                m_name = name;
                return true;
            }
            QThread::msleep(100);
        }
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    return false;
}

QByteArray ReadUntil(QProcess &process, const QByteArray &marker, int timeoutMs)
{
    QByteArray out;
    // The marker is searched in everything gathered so far, so it is found even when it arrives
    // split across two reads; each wait may take up to timeoutMs.
    while (!out.contains(marker) && process.waitForReadyRead(timeoutMs))
        out += process.readAllStandardOutput();
    return out;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count the upper middle is taken, e.g. {1, 2, 3, 4} gives 3, not 2.5; an empty
    // list gives 0.
    return values.empty() ? 0 : values[values.size() / 2];
}

namespace {

// A value in kB from /proc/<pid>/<file> ("VmRSS:", "Pss:"); 0 when unreadable.
long ProcKb(qint64 pid, const char *file, const QByteArray &key)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   1234 kB" yields 1234: the text after the key is trimmed and its
    // first word read.
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The process and all its descendants, from the parent ids in /proc.
std::vector<qint64> ProcessTree(qint64 root)
{
    std::vector<std::pair<qint64, qint64>> parentOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name may hold blanks; the fields after its closing ")" do not.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // After the ")" the first field is the state, so index 1 is the parent id; "42 (a b) S 7
        // ..." gives parent 7.
        parentOf.emplace_back(pid, fields.value(1).toLongLong());
    }
    std::vector<qint64> tree{root};
    // The list grows while it is walked, so each child found is itself searched for children on a
    // later pass.
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto &[pid, parent] : parentOf)
            if (parent == tree[i])
                tree.push_back(pid);
    }
    return tree;
}

} // namespace

ProcessTreeMemory MeasureProcessTree(qint64 root)
{
    ProcessTreeMemory memory;
    for (const qint64 pid : ProcessTree(root)) {
        // A process that ends between listing and reading adds 0 kB but is still counted.
        memory.rssKb += ProcKb(pid, "status", "VmRSS:");
        memory.pssKb += ProcKb(pid, "smaps_rollup", "Pss:");
        ++memory.processes;
    }
    return memory;
}

bool DisplayBenchEnvironment::start(const QString &demoPath)
{
    if (!display.start()) {
        std::fputs("Xvfb did not start (package xvfb)\n", stderr);
        return false;
    }
    // Port 0 leaves the choice of port to the service, which then prints its address.
    demo.start(demoPath, {QStringLiteral("--port"), QStringLiteral("0")});
    if (!demo.waitForStarted()) {
        std::fputs("the demo service did not start\n", stderr);
        return false;
    }
    // What is printed after the marker is appended so that the port digits following it are
    // captured too.
    const QByteArray out = ReadUntil(demo, "127.0.0.1:", 10000) + demo.readAllStandardOutput();
    url = QRegularExpression(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)")).match(QString::fromUtf8(out)).captured(1);
    if (url.isEmpty())
        std::fputs("the demo service printed no address\n", stderr);
    return !url.isEmpty();
}

DisplayBenchEnvironment::~DisplayBenchEnvironment()
{
    demo.kill();
    demo.waitForFinished(5000);
}

QProcessEnvironment DisplayBenchEnvironment::programEnvironment(const QTemporaryDir &home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Forces the X platform so the program draws on the private server whatever the shell sets.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("VELKORIN_SERVICE_URL"), url);
    // Settings and cache live under the temporary home, apart from the user's own; StartupBench
    // deletes cached pictures there.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    return env;
}

int RunDisplayBenchmarks(int argc, char **argv, const QString &demoPath, DisplayBenchEnvironment *&env,
                         QTemporaryDir *&home)
{
    QCoreApplication app(argc, argv);
    DisplayBenchEnvironment environment;
    QTemporaryDir folder;
    // On failure nothing is published, and the locals' destructors stop whatever did start.
    if (!environment.start(demoPath))
        return 1;
    env = &environment;
    home = &folder;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    env = nullptr;
    home = nullptr;
    return 0;
}

QByteArray StartHeldProgram(QProcess &program, const QString &path, const DisplayBenchEnvironment &env,
                            const QTemporaryDir &home)
{
    QProcessEnvironment environment = env.programEnvironment(home);
    environment.insert(QStringLiteral("VELKORIN_STARTUP_PROBE"), QStringLiteral("hold"));
    program.setProcessEnvironment(environment);
    // Nobody reads it; over minutes a full pipe would stall the program.
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(path, {});
    return ReadUntil(program, "ready", 30000);
}

long long ProbeValue(const QByteArray &out, const QByteArray &name)
{
    for (const QByteArray &line : out.split('\n')) {
        // The name must be followed by a space, so "painted 12345 x" gives 12345 and a longer name
        // starting with "painted" is not matched.
        if (line.startsWith(name + ' '))
            return line.mid(name.size() + 1).split(' ').value(0).toLongLong();
    }
    return 0;
}

void EndHeldProgram(QProcess &program)
{
    // Closing its input is what lets the held program end by itself; kill follows after ten
    // seconds.
    program.closeWriteChannel();
    if (!program.waitForFinished(10000))
        program.kill();
    program.waitForFinished(5000);
}

QList<QByteArray> ProcessStatFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.readAll();
    // The command name may hold blanks; the fields after its closing ")" do not.
    return text.mid(text.lastIndexOf(')') + 2).split(' ');
}
