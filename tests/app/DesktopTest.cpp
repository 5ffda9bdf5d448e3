// Black box: the real program on an X server of its own with a window manager (openbox) and
// a tray (trayer), as a user's desktop runs it. A second start brings the first instance
// forward, covered or minimized with a dialog open; a tray started after the program gets
// its icon, and so does the tray of a restarted panel; window titles are the captions alone.
// Needs Xvfb, xdotool, openbox, trayer and xmessage; skipped without.
#include "demo/DemoServer.h"

#include "ProgramOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString MainTitle = QStringLiteral("澄峰五金手册");

// A tray at the screen's bottom right.
QStringList TrayerArguments()
{
    return {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"), QStringLiteral("right"),
            QStringLiteral("--widthtype"), QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("200")};
}

// One display with a window manager, the demo service and the program started on them.
class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!ProgramOnDisplay::DesktopToolsInstalled())
            GTEST_SKIP() << "needs Xvfb, xdotool, openbox, trayer and xmessage";
        ASSERT_TRUE(m_screen.start()) << "Xvfb gave no display";
        ASSERT_TRUE(m_screen.startWindowManager()) << "openbox did not come up";
        ASSERT_TRUE(m_service.start(0));
        ASSERT_TRUE(m_home.isValid());
    }

    void TearDown() override
    {
        if (m_program) {
            ProgramOnDisplay::stop(*m_program);
            m_program.reset();
        }
        m_service.stop();
        m_service.wait();
    }

    QProcessEnvironment environment() const
    {
        return m_screen.programEnvironment(QString::fromStdString(m_service.baseUrl()), m_home);
    }

    // Starts the first instance and waits for its main window; its id.
    QString startProgram()
    {
        m_program = std::make_unique<QProcess>();
        m_program->setProcessEnvironment(environment());
        m_program->setStandardOutputFile(QProcess::nullDevice());
        m_program->setStandardErrorFile(QProcess::nullDevice());
        m_program->start(QStringLiteral(VELKORIN_PATH), {});
        if (!m_program->waitForStarted())
            return {};
        QString id;
        WaitUntil([&] {
            const QStringList shown = m_screen.shownWindows(QLatin1Char('^') + MainTitle + QLatin1Char('$'));
            id = shown.value(0);
            return !id.isEmpty();
        });
        return id;
    }

    // A second start: it ends at once with code 0, having asked the first to come forward.
    void startAgain()
    {
        QProcess second;
        second.setProcessEnvironment(environment());
        second.setStandardOutputFile(QProcess::nullDevice());
        second.setStandardErrorFile(QProcess::nullDevice());
        second.start(QStringLiteral(VELKORIN_PATH), {});
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }

    // The program's small mapped windows: its icon docked in a tray.
    bool trayIconShown() const
    {
        for (const QString &id : m_screen.shownWindowsOfClass(QStringLiteral("velkorin"))) {
            const QSize size = m_screen.windowSize(id);
            if (size.width() <= 64 && size.height() <= 64)
                return true;
        }
        return false;
    }

    ProgramOnDisplay m_screen;
    demo::DemoServer m_service;
    QTemporaryDir m_home;
    std::unique_ptr<QProcess> m_program;
};

TEST_F(DesktopTest, ASecondStartBringsTheProgramForwardCoveredOrMinimizedWithADialog)
{
    // A desktop with a tray: the icon's window must not be taken for the main window.
    m_screen.startOnDisplay(QStringLiteral("trayer"), TrayerArguments());
    const QString main = startProgram();
    ASSERT_FALSE(main.isEmpty()) << "no main window on " << m_screen.display().toStdString();
    EXPECT_EQ(m_screen.windowName(main), MainTitle);

    // Another program's window covers it, and the user works in that one.
    m_screen.startOnDisplay(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("1280x1024+0+0"),
                                                         QStringLiteral("cover")});
    ASSERT_TRUE(WaitUntil([&] { return m_screen.windowName(m_screen.activeWindow()) == QLatin1String("xmessage"); }));
    m_screen.click(600, 500);
    startAgain();
    EXPECT_TRUE(WaitUntil([&] { return m_screen.activeWindow() == main; })) << "the covered window came forward";

    // The About box by keyboard: the settings menu's key, then its item's.
    QString about;
    for (int attempt = 0; attempt < 5 && about.isEmpty(); ++attempt) {
        m_screen.xdotool({QStringLiteral("key"), QStringLiteral("F10")});
        WaitUntil([&] { return m_screen.shownWindows(QStringLiteral(".")).size() > 1; }, 2000);
        m_screen.xdotool({QStringLiteral("key"), QStringLiteral("a")});
        WaitUntil([&] {
            about = m_screen.shownWindows(QStringLiteral("^关于$")).value(0);
            return !about.isEmpty();
        }, 5000);
    }
    ASSERT_FALSE(about.isEmpty()) << "the About box did not open";
    EXPECT_EQ(m_screen.windowName(about), QStringLiteral("关于"));

    // Minimized with the box open, the program comes back whole, the box in front.
    m_screen.xdotool({QStringLiteral("windowminimize"), main});
    ASSERT_TRUE(WaitUntil([&] { return m_screen.shownWindows(QLatin1Char('^') + MainTitle + QLatin1Char('$')).isEmpty(); }));
    startAgain();
    EXPECT_TRUE(WaitUntil([&] {
        return m_screen.shownWindows(QLatin1Char('^') + MainTitle + QLatin1Char('$')).contains(main)
            && m_screen.activeWindow() == about;
    })) << "restored with the box in front";

    // The box takes the keys: Escape closes it.
    m_screen.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(WaitUntil([&] { return m_screen.shownWindows(QStringLiteral("^关于$")).isEmpty(); }));
    EXPECT_EQ(m_program->state(), QProcess::Running);
}

TEST_F(DesktopTest, ATrayStartedAfterTheProgramGetsItsIcon)
{
    ASSERT_FALSE(startProgram().isEmpty()) << "no main window on " << m_screen.display().toStdString();
    EXPECT_FALSE(trayIconShown());
    QProcess &tray = m_screen.startOnDisplay(QStringLiteral("trayer"), TrayerArguments());
    EXPECT_TRUE(WaitUntil([&] { return trayIconShown(); })) << "the tray started later got no icon";

    // A panel that restarts gets it again.
    ProgramOnDisplay::stop(tray);
    ASSERT_TRUE(WaitUntil([&] { return !trayIconShown(); }));
    m_screen.startOnDisplay(QStringLiteral("trayer"), TrayerArguments());
    EXPECT_TRUE(WaitUntil([&] { return trayIconShown(); })) << "the restarted panel got no icon";
    EXPECT_EQ(m_program->state(), QProcess::Running);
}

} // namespace
