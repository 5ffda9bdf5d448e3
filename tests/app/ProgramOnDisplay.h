#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

#include <memory>
#include <optional>
#include <vector>

// Running the real program as a user does, for black-box tests: an X server of its own
// (Xvfb on a display number it picks itself) and xdotool to find and click windows.
class ProgramOnDisplay
{
public:
    ProgramOnDisplay() = default;
    ~ProgramOnDisplay();
    ProgramOnDisplay(const ProgramOnDisplay &) = delete;
    ProgramOnDisplay &operator=(const ProgramOnDisplay &) = delete;

    // False when Xvfb or xdotool is not installed (the test is skipped then).
    static bool ToolsInstalled();
    // False when the desktop's parts are missing too: openbox, trayer, xmessage.
    static bool DesktopToolsInstalled();
    // Starts Xvfb; false when it gave no display.
    bool start();
    QString display() const { return m_display; }

    // The environment of the program: this one without a platform choice, the X server,
    // the service, and settings, cache and runtime folders in home.
    QProcessEnvironment programEnvironment(const QString &serviceUrl, const QTemporaryDir &home) const;
    // Runs xdotool with args; its output, trimmed (empty when it failed).
    QString xdotool(const QStringList &args) const;
    // The program's main window on the display, once it is shown.
    std::optional<QRect> findMainWindow() const;
    // Clicks the left button at a point of the screen.
    void click(int x, int y) const;

    // Starts a program on the display (a window manager, a panel, another program's
    // window); it is ended with the display, or by stop().
    QProcess &startOnDisplay(const QString &program, const QStringList &args);
    static void stop(QProcess &process);
    // Starts openbox and waits until it manages the display.
    bool startWindowManager();
    // The windows the display shows (mapped, so neither minimized nor closed) whose name
    // matches the pattern, or whose class is exactly it; their ids.
    QStringList shownWindows(const QString &namePattern) const;
    QStringList shownWindowsOfClass(const QString &className) const;
    // The window that has the focus, as the window manager says.
    QString activeWindow() const;
    QString windowName(const QString &id) const;
    // Where a window lies on the screen.
    QRect windowGeometry(const QString &id) const;

private:
    QProcess m_server;
    QString m_display;
    std::vector<std::unique_ptr<QProcess>> m_clients;
};

// Polls until done() or the bound has passed (a bound against a hang, no timing claim).
bool WaitUntil(const std::function<bool()> &done, int boundMs = 30000);
