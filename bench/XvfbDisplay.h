#pragma once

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
