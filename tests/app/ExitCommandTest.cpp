// Black box: the real program, started against the demo service on an X server of its own,
// is ended through its Exit command the way a user does it: a click on the caption bar's
// settings button, then the menu's accelerator key. Needs Xvfb and xdotool; skipped without.
#include "demo/DemoServer.h"

#include "ProgramOnDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(ExitCommandTest, TheProgramEndsWithCodeZeroThroughTheExitCommand)
{
    if (!ProgramOnDisplay::ToolsInstalled())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ProgramOnDisplay screen;
    ASSERT_TRUE(screen.start()) << "Xvfb gave no display";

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

    const QProcessEnvironment env = screen.programEnvironment(QString::fromStdString(demoService.baseUrl()), home);

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELKORIN_PATH), {});
    ASSERT_TRUE(program.waitForStarted());

    std::optional<QRect> window;
    for (QDeadlineTimer deadline(30000); !window && !deadline.hasExpired();) {
        QThread::msleep(200);
        window = screen.findMainWindow();
    }
    ASSERT_TRUE(window) << "no main window on " << screen.display().toStdString();

    // The settings button sits 125 px from the right edge, 1 px below the top; a few
    // tries in case the first click lands before the window takes input.
    const int buttonX = window->x() + window->width() - 125 + 15;
    const int buttonY = window->y() + 1 + 15;
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        screen.click(buttonX, buttonY);
        QThread::msleep(500);
        screen.xdotool({QStringLiteral("key"), QStringLiteral("x")});
        ended = program.waitForFinished(5000);
    }
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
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
