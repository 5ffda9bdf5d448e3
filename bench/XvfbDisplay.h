#pragma once

#include <QProcess>
#include <QString>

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

// Monotonic milliseconds, the clock the program's start-up probe prints.
long long MonotonicMs();
