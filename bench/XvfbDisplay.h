#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <vector>

// A private X server for the benchmarks that measure what a user sees: Xvfb on the first
// free display number from 90, stopped with the object.
class XvfbDisplay
{
public:
    XvfbDisplay() = default;
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay &) = delete;
    XvfbDisplay &operator=(const XvfbDisplay &) = delete;

    // False when Xvfb is missing or did not come up within ten seconds.
    bool start();
    // ":N" once started.
    QString name() const { return m_name; }

private:
    QProcess m_process;
    QString m_name;
};

// The private X server and the demo service on a loopback port, for one benchmark run.
struct DisplayBenchEnvironment
{
    XvfbDisplay display;
    QProcess demo;
    QString url;

    // False (with a message) when either did not start.
    bool start(const QString &demoPath);
    ~DisplayBenchEnvironment();

    // The environment of a program under measurement: the X server, the demo service, and
    // settings, cache and runtime folders in home.
    QProcessEnvironment programEnvironment(const QTemporaryDir &home) const;
};

// The main of a benchmark program on a private X server against the demo service: starts
// both, hands them to the benchmarks through env and home, and runs the benchmarks; 1 when
// either did not start.
int RunDisplayBenchmarks(int argc, char **argv, const QString &demoPath, DisplayBenchEnvironment *&env,
                         QTemporaryDir *&home);
// Starts the program at path in env's environment with its start-up probe set to "hold"
// (what it prints on the error channel is dropped) and returns what it prints up to "ready",
// or all it printed when that did not come within 30 s.
QByteArray StartHeldProgram(QProcess &program, const QString &path, const DisplayBenchEnvironment &env,
                            const QTemporaryDir &home);
// The first number on the probe's line that starts with name ("shown", "ready"); 0 without one.
long long ProbeValue(const QByteArray &out, const QByteArray &name);
// Ends a program held open by its start-up probe: closes its input, and kills it when it has
// not ended ten seconds later.
void EndHeldProgram(QProcess &program);
// The fields of /proc/<pid>/stat from the state (field 3) on; empty when unreadable.
QList<QByteArray> ProcessStatFields(qint64 pid);

// Monotonic milliseconds, the clock the program's start-up probe prints.
long long MonotonicMs();
// What a process prints until marker appears or nothing comes for timeoutMs.
QByteArray ReadUntil(QProcess &process, const QByteArray &marker, int timeoutMs);
double Median(std::vector<double> values);

// Memory of a process and all its descendants (the browser engine's helpers), from /proc.
struct ProcessTreeMemory
{
    long rssKb = 0;
    // Proportional set size: pages shared between the processes are counted once in all.
    long pssKb = 0;
    int processes = 0;
};
ProcessTreeMemory MeasureProcessTree(qint64 root);
