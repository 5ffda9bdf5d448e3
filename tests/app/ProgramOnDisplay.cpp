#include "ProgramOnDisplay.h"

#include <QStandardPaths>

namespace {

QString Tool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

} // namespace

ProgramOnDisplay::~ProgramOnDisplay()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }
}

bool ProgramOnDisplay::ToolsInstalled()
{
    return !Tool("Xvfb").isEmpty() && !Tool("xdotool").isEmpty();
}

bool ProgramOnDisplay::start()
{
    m_server.start(Tool("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                  QStringLiteral("tcp")});
    if (!m_server.waitForStarted())
        return false;
    QByteArray number;
    while (!number.contains('\n') && m_server.waitForReadyRead(10000))
        number += m_server.readAllStandardOutput();
    if (number.trimmed().isEmpty())
        return false;
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    return true;
}

QProcessEnvironment ProgramOnDisplay::programEnvironment(const QString &serviceUrl, const QTemporaryDir &home) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("VELKORIN_SERVICE_URL"), serviceUrl);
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
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

std::optional<QRect> ProgramOnDisplay::findMainWindow() const
{
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral("澄峰五金手册")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        int x = 0, y = 0, w = 0, h = 0;
        for (const QString &line :
             xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}).split(QLatin1Char('\n'))) {
            const QStringList kv = line.split(QLatin1Char('='));
            if (kv.size() != 2)
                continue;
            const int v = kv[1].toInt();
            if (kv[0] == u"X") x = v;
            else if (kv[0] == u"Y") y = v;
            else if (kv[0] == u"WIDTH") w = v;
            else if (kv[0] == u"HEIGHT") h = v;
        }
        if (w > 400 && h > 300)
            return QRect(x, y, w, h);
    }
    return std::nullopt;
}

void ProgramOnDisplay::click(int x, int y) const
{
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x), QString::number(y),
             QStringLiteral("click"), QStringLiteral("1")});
}
