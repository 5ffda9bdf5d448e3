// Black box: the real program, started against the demo service on an X server of its own,
// is ended through its Exit command the way a user does it: a click on the caption bar's
// settings button, then the menu's accelerator key. Needs Xvfb and xdotool; skipped without.
#include "demo/DemoServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace {

QString RunTool(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The program's main window on the display: x, y, width.
std::optional<QRect> FindMainWindow(const QString &xdotool, const QProcessEnvironment &env)
{
    const QStringList ids =
        RunTool(xdotool, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("澄峰五金手册")},
            env)
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        int x = 0, y = 0, w = 0, h = 0;
        for (const QString &line :
             RunTool(xdotool, {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id}, env).split(QLatin1Char('\n'))) {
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

TEST(ExitCommandTest, TheProgramEndsWithCodeZeroThroughTheExitCommand)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xvfb.isEmpty() || xdotool.isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";

    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray displayNumber;
    while (!displayNumber.contains('\n') && server.waitForReadyRead(10000))
        displayNumber += server.readAllStandardOutput();
    ASSERT_FALSE(displayNumber.trimmed().isEmpty()) << "Xvfb gave no display";
    const QString display = QStringLiteral(":") + QString::fromLatin1(displayNumber.trimmed());

    demo::DemoServer demoService;
    ASSERT_TRUE(demoService.start(0));

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Closing minimizes with these settings, so only the Exit command ends the program.
    const QString settingsPath = home.filePath(QStringLiteral("config/Velkorin/registry.json"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("config/Velkorin"))));
    const QByteArray settings = "{\n  \"SOFTWARE\\\\Velkorin\": {\n    \"CloseStatus\": 0,\n    \"EnabledProxy\": 0\n  }\n}\n";
    {
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("VELKORIN_SERVICE_URL"), QString::fromStdString(demoService.baseUrl()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELKORIN_PATH), {});
    ASSERT_TRUE(program.waitForStarted());

    std::optional<QRect> window;
    for (QDeadlineTimer deadline(30000); !window && !deadline.hasExpired();) {
        QThread::msleep(200);
        window = FindMainWindow(xdotool, env);
    }
    ASSERT_TRUE(window) << "no main window on " << display.toStdString();

    // The settings button sits 125 px from the right edge, 1 px below the top; a few
    // tries in case the first click lands before the window takes input.
    const int buttonX = window->x() + window->width() - 125 + 15;
    const int buttonY = window->y() + 1 + 15;
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        RunTool(xdotool, {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(buttonX), QString::number(buttonY),
                      QStringLiteral("click"), QStringLiteral("1")},
            env);
        QThread::msleep(500);
        RunTool(xdotool, {QStringLiteral("key"), QStringLiteral("x")}, env);
        ended = program.waitForFinished(5000);
    }
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    server.terminate();
    server.waitForFinished(5000);
    demoService.stop();
    demoService.wait();

    ASSERT_TRUE(ended) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), settings) << "the settings file is left as it was";
}

} // namespace
