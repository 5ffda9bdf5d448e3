// The browser engine's start: a missing engine file is told to the user instead of the
// engine ending the process, and (black box) the real program started without any of the
// engine's variables, as a fresh machine or a container starts it as root, keeps running
// and opens a module's page. The black box needs Xvfb and xdotool; skipped without.
#include "app/ProgramMain.h"
#include "platform/SkinMessageBox.h"

#include "FakeService.h"
#include "ProgramOnDisplay.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

TEST(EngineStartTest, AMissingEngineFileIsToldInsteadOfEndingTheProcess)
{
    std::vector<SkinMessage> boxes;
    SkinMessageBox::SetRecorder([&boxes](const SkinMessage &m) { boxes.push_back(m); });
    EXPECT_TRUE(BrowserEngineFound());
    EXPECT_TRUE(boxes.empty());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray saved = qgetenv("QTWEBENGINEPROCESS_PATH");
    qputenv("QTWEBENGINEPROCESS_PATH", dir.filePath(QStringLiteral("QtWebEngineProcess")).toUtf8());
    const bool found = BrowserEngineFound();
    qputenv("QTWEBENGINEPROCESS_PATH", saved);
    SkinMessageBox::SetRecorder({});

    EXPECT_FALSE(found);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("通知"));
    EXPECT_EQ(boxes[0].icon, SkinMessageIcon::Warning);
    EXPECT_EQ(boxes[0].text, QStringLiteral("无法启动浏览器引擎：找不到它的文件 QtWebEngineProcess。\r\r"
                                            "请重新安装软件后，再重新打开软件。"));
}

bool Requested(const FakeService &service, const std::string &path)
{
    for (const RecordedRequest &r : service.requests()) {
        if (r.target == path)
            return true;
    }
    return false;
}

TEST(EngineStartTest, WithoutEngineVariablesTheProgramRunsAndOpensAModulePage)
{
    if (!ProgramOnDisplay::ToolsInstalled())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ProgramOnDisplay screen;
    ASSERT_TRUE(screen.start()) << "Xvfb gave no display";

    // The handbook's index page links a picture, which the engine asks for only once it
    // has the page in a renderer.
    FakeService service;
    service.setReply("/port/PortUserOnline", FakeReply{200, {}, R"({"code":"100"})"});
    service.setReply("/port/GetLifeMen",
                     FakeReply{200, {}, R"({"code":"500","lifeNodeMen":[{"Name":"五金手册","Id":5,"Icon":3}]})"});
    service.setReply("/AD/BookIndex.html", FakeReply{200, {{"Content-Type", "text/html"}},
                                                     "<html><body><img src=\"/AD/shown.png\"></body></html>"});

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = screen.programEnvironment(QString::fromStdString(service.baseUrl()), home);
    for (const QString &name : env.keys()) {
        if (name.startsWith(QLatin1String("QTWEBENGINE")))
            env.remove(name);
    }
    // Prints "ready" once the toolbar is filled, then runs until its input closes.
    env.insert(QStringLiteral("VELKORIN_STARTUP_PROBE"), QStringLiteral("hold"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELKORIN_PATH), {});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray out;
    while (!out.contains("ready") && program.waitForReadyRead(30000))
        out += program.readAllStandardOutput();
    ASSERT_TRUE(out.contains("ready")) << out.toStdString() << program.readAllStandardError().toStdString();

    std::optional<QRect> window;
    for (QDeadlineTimer deadline(30000); !window && !deadline.hasExpired();) {
        window = screen.findMainWindow();
        if (!window)
            QThread::msleep(200);
    }
    ASSERT_TRUE(window) << "no main window on " << screen.display().toStdString();

    // The handbook is the toolbar's only item: left, below the caption bar (32 px) and the
    // top advertisement panel (75 px), 150 x 45 px. A few tries in case the first click
    // lands before the window takes input.
    bool shown = false;
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !shown && !ended; ++attempt) {
        screen.click(window->x() + 75, window->y() + 32 + 75 + 22);
        for (QDeadlineTimer deadline(10000); !shown && !ended && !deadline.hasExpired();) {
            ended = program.waitForFinished(200);
            shown = Requested(service, "/AD/shown.png");
        }
    }
    EXPECT_FALSE(ended) << "the program ended with code " << program.exitCode();
    EXPECT_TRUE(shown) << "the module's page did not load";

    if (!ended) {
        program.closeWriteChannel();
        ended = program.waitForFinished(30000);
        EXPECT_TRUE(ended) << "the program did not end when its input closed";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
    }
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    // Root is told once that the engine has no sandbox; any other user keeps it.
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(errors.count(QStringLiteral("without its sandbox")), ::geteuid() == 0 ? 1 : 0) << errors.toStdString();
}

} // namespace
