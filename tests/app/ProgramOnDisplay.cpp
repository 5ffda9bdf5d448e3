/*
 * Runs a private Xvfb X server for black-box tests and drives programs on it through xdotool.
 * start() launches the server with -displayfd so the server picks its own display number and
 * writes it on stdout, and that number becomes m_display. Every helper that runs a client (xdotool
 * queries, clicks, startOnDisplay) sets DISPLAY to m_display, so start() must succeed before any
 * of them is used. Windows are found and measured by parsing xdotool's text output. The destructor
 * ends the clients newest first and then the server, each by terminate and then kill after five
 * seconds.
 */
#include "ProgramOnDisplay.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

namespace {

// Looks a program up on PATH by name; an empty result means it is not installed, which is what
// ToolsInstalled and DesktopToolsInstalled test.
QString Tool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

} // namespace

ProgramOnDisplay::~ProgramOnDisplay()
{
    // Clients are stopped in reverse start order, and all of them before the server they draw on.
    for (auto it = m_clients.rbegin(); it != m_clients.rend(); ++it)
        stop(**it);
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        // Same terminate-then-kill sequence as stop(), with a second bounded wait after kill.
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool ProgramOnDisplay::ToolsInstalled()
{
    return !Tool("Xvfb").isEmpty() && !Tool("xdotool").isEmpty();
}

bool ProgramOnDisplay::DesktopToolsInstalled()
{
    return ToolsInstalled() && !Tool("openbox").isEmpty() && !Tool("trayer").isEmpty() && !Tool("xmessage").isEmpty();
}

bool ProgramOnDisplay::start()
{
    // -displayfd 1 has Xvfb choose a free display number and print it on its stdout; -nolisten tcp
    // limits it to local connections, and screen 0 is 1280 x 1024 at 24-bit depth.
    m_server.start(Tool("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp")});
    if (!m_server.waitForStarted())
        return false;
    QByteArray number;
    // The number may arrive in pieces, so stdout is read until a newline is seen; each wait is
    // bounded to ten seconds, and a timeout ends the loop with whatever was read.
    while (!number.contains('\n') && m_server.waitForReadyRead(10000))
        number += m_server.readAllStandardOutput();
    if (number.trimmed().isEmpty())
        return false;
    // For example, output "99\n" trims to "99" and gives the display ":99".
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return true;
}

QProcessEnvironment ProgramOnDisplay::programEnvironment(const QString &serviceUrl, const QTemporaryDir &home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A platform choice inherited from the test process is dropped, so the program connects to the
    // X server named by DISPLAY.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("VELKORIN_SERVICE_URL"), serviceUrl);
    // Settings and cache go to subfolders of home and the runtime folder is home itself, keeping
    // the program's files inside the temporary folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    return env;
}

QString ProgramOnDisplay::xdotool(const QStringList &args) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(Tool("xdotool"), args);
    // A hung xdotool is killed after ten seconds and reaped, and the call returns empty, the same
    // as a query that found nothing.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

std::optional<QRect> ProgramOnDisplay::findMainWindow() const
{
    // The first shown window whose name matches and which is larger than 400 x 300 is taken;
    // smaller windows with a matching name are passed over, and nullopt means none qualifies yet.
    for (const QString &id : shownWindows(QStringLiteral("澄峰五金手册"))) {
        const QRect geometry = windowGeometry(id);
        if (geometry.width() > 400 && geometry.height() > 300)
            return geometry;
    }
    return std::nullopt;
}

void ProgramOnDisplay::click(int x, int y) const
{
    // --sync makes xdotool wait until the pointer has arrived before pressing button 1, the left
    // button.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
}

QProcess &ProgramOnDisplay::startOnDisplay(const QString &program, const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    // Output is discarded, so nothing needs to read it while the program runs.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(Tool(program.toLocal8Bit().constData()), args);
    process->waitForStarted();
    // m_clients owns the process; the returned reference stays valid as the vector grows because
    // only the unique_ptr moves, not the QProcess.
    m_clients.push_back(std::move(process));
    return *m_clients.back();
}

void ProgramOnDisplay::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool ProgramOnDisplay::startWindowManager()
{
    QProcess &manager = startOnDisplay(QStringLiteral("openbox"), {});
    // The desktop number is the window manager's to tell.
    return WaitUntil([&] {
        return manager.state() == QProcess::Running
            && !xdotool({QStringLiteral("get_desktop")}).isEmpty();
    });
}

QStringList ProgramOnDisplay::shownWindows(const QString &namePattern) const
{
    // --onlyvisible limits the search to mapped windows; xdotool prints one id per line, and empty
    // output gives an empty list.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), namePattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList ProgramOnDisplay::shownWindowsOfClass(const QString &className) const
{
    // The ^ and $ anchors make the class name match whole rather than as a substring.
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--classname"),
                    QLatin1Char('^') + className + QLatin1Char('$')})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ProgramOnDisplay::activeWindow() const
{
    return xdotool({QStringLiteral("getactivewindow")});
}

QString ProgramOnDisplay::windowName(const QString &id) const
{
    return xdotool({QStringLiteral("getwindowname"), id});
}

QRect ProgramOnDisplay::windowGeometry(const QString &id) const
{
    // Keys that are missing stay 0, so a failed query gives an empty rectangle at 0,0.
    int x = 0, y = 0, w = 0, h = 0;
    // --shell prints KEY=value lines such as "WIDTH=1042"; any key other than these four is
    // ignored.
    for (const QString &line : xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).split(QLatin1Char('\n'))) {
        const QStringList kv = line.split(QLatin1Char('='));
        if (kv.size() != 2)
            continue;
        const int v = kv[1].toInt();
        if (kv[0] == u"X") x = v;
        else if (kv[0] == u"Y") y = v;
        else if (kv[0] == u"WIDTH") w = v;
        else if (kv[0] == u"HEIGHT") h = v;
    }
    return QRect(x, y, w, h);
}

bool WaitUntil(const std::function<bool()> &done, int boundMs)
{
    for (QDeadlineTimer deadline(boundMs); !deadline.hasExpired(); QThread::msleep(200)) {
        if (done())
            return true;
    }
    // One last check after the deadline, so a condition that turned true during the final sleep
    // still counts.
    return done();
}
