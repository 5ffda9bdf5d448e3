// Black box: the real program on an X server of its own with a window manager (openbox) and
// a tray (trayer), as a user's desktop runs it. A second start brings the first instance
// forward, covered or minimized with a dialog open; a modal dialog minimized by its button
// takes the program along, and the tray brings both back; a tray started after the program
// gets its icon, and so does the tray of a restarted panel; window titles are the captions
// alone.
// Needs Xvfb, xdotool, openbox, trayer and xmessage; skipped without.
#include "demo/DemoServer.h"

#include "ProgramOnDisplay.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const QString MainTitle = QStringLiteral("澄峰五金手册");

// A tray at the screen's top right, where no notice of the program covers it.
QStringList TrayerArguments()
{
    return {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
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
        // A program that ends at once met an instance of the same user elsewhere.
        const auto ended = [this] {
            m_program->waitForFinished(0);
            return m_program->state() == QProcess::NotRunning;
        };
        WaitUntil([&] {
            id = m_screen.shownWindows(QLatin1Char('^') + MainTitle + QLatin1Char('$')).value(0);
            return !id.isEmpty() || ended();
        });
        EXPECT_FALSE(ended()) << "the program ended at once: another instance of the user runs";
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

    // Where the program's icon lies docked in a tray: its one small mapped window.
    std::optional<QRect> trayIcon() const
    {
        for (const QString &id : m_screen.shownWindowsOfClass(QStringLiteral("velkorin"))) {
            const QRect geometry = m_screen.windowGeometry(id);
            if (geometry.width() <= 64 && geometry.height() <= 64)
                return geometry;
        }
        return std::nullopt;
    }
    bool trayIconShown() const { return trayIcon().has_value(); }

    bool shown(const QString &title, const QString &id) const
    {
        return m_screen.shownWindows(QLatin1Char('^') + title + QLatin1Char('$')).contains(id);
    }

    // Opens a window through the keyboard, trying again while the keys land before the
    // program takes them; its id.
    QString openByKeys(const QStringList &keys, const QString &title)
    {
        QString id;
        for (int attempt = 0; attempt < 5 && id.isEmpty(); ++attempt) {
            for (const QString &key : keys) {
                m_screen.xdotool({QStringLiteral("key"), key});
                QThread::msleep(300);
            }
            WaitUntil([&] {
                id = m_screen.shownWindows(QLatin1Char('^') + title + QLatin1Char('$')).value(0);
                return !id.isEmpty();
            }, 5000);
        }
        return id;
    }

    // Where a window lies once it is mapped and placed: the window manager has given it the
    // focus and it stays where it is from one look to the next.
    QRect placedGeometry(const QString &id) const
    {
        QRect last;
        const bool placed = WaitUntil([&] {
            const QRect now = m_screen.windowGeometry(id);
            const bool settled = m_screen.activeWindow() == id && now.isValid() && now == last;
            last = now;
            return settled;
        });
        return placed ? last : QRect();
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
    const QString about = openByKeys({QStringLiteral("F10"), QStringLiteral("a")}, QStringLiteral("关于"));
    ASSERT_FALSE(about.isEmpty()) << "the About box did not open";
    EXPECT_EQ(m_screen.windowName(about), QStringLiteral("关于"));

    // Minimized with the box open, the program comes back whole, the box in front.
    m_screen.xdotool({QStringLiteral("windowminimize"), main});
    ASSERT_TRUE(WaitUntil([&] { return !shown(MainTitle, main); }));
    startAgain();
    EXPECT_TRUE(WaitUntil([&] { return shown(MainTitle, main) && m_screen.activeWindow() == about; }))
        << "restored with the box in front";

    // The box takes the keys: Escape closes it.
    m_screen.xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(WaitUntil([&] { return m_screen.shownWindows(QStringLiteral("^关于$")).isEmpty(); }));
    EXPECT_EQ(m_program->state(), QProcess::Running);
}

// The earthwork calculator's minimize button takes the main window along, and the tray's
// "显示主界面" brings both back, though the dialog is modal.
TEST_F(DesktopTest, AMinimizedModalDialogTakesTheProgramAlongAndTheTrayBringsBothBack)
{
    m_screen.startOnDisplay(QStringLiteral("trayer"), TrayerArguments());
    const QString main = startProgram();
    ASSERT_FALSE(main.isEmpty()) << "no main window on " << m_screen.display().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return trayIconShown(); }));
    // The settings menu, down to its tools submenu, and its first item.
    const QString dialog = openByKeys({QStringLiteral("F10"), QStringLiteral("Down"), QStringLiteral("Down"),
                                       QStringLiteral("Right"), QStringLiteral("Return")},
                                      QStringLiteral("土方计算"));
    ASSERT_FALSE(dialog.isEmpty()) << "the earthwork calculator did not open";

    const QRect frame = placedGeometry(dialog);
    ASSERT_TRUE(frame.isValid()) << "the earthwork calculator was not placed";
    m_screen.click(frame.right() + 1 - 95 + 15, frame.top() + 16);
    EXPECT_TRUE(WaitUntil([&] { return !shown(MainTitle, main) && !shown(QStringLiteral("土方计算"), dialog); }))
        << "both minimized";

    const std::optional<QRect> icon = trayIcon();
    ASSERT_TRUE(icon);
    const qsizetype windows = m_screen.shownWindowsOfClass(QStringLiteral("velkorin")).size();
    m_screen.xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(icon->center().x()),
                      QString::number(icon->center().y()), QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(WaitUntil([&] { return m_screen.shownWindowsOfClass(QStringLiteral("velkorin")).size() > windows; }, 5000))
        << "the tray menu did not open";
    m_screen.xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")});
    EXPECT_TRUE(WaitUntil([&] {
        return shown(MainTitle, main) && shown(QStringLiteral("土方计算"), dialog) && m_screen.activeWindow() == dialog;
    })) << "both back, the dialog in front";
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
