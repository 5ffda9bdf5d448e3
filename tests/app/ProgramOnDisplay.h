#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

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

private:
    QProcess m_server;
    QString m_display;
};
