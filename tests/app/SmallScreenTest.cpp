// Runs on a screen of 1024 x 768 (ctest gives the offscreen platform that screen).
#include "app/Main.h"

#include "platform/PopupNotice.h"
#include "platform/SkinMessageBox.h"
#include "tools/Earthwork.h"

#include "AppTestState.h"
#include "FakeService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class SmallScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen->geometry().size() != QSize(1024, 768))
            GTEST_SKIP() << "needs the 1024 x 768 screen that ctest gives it";
        ASSERT_TRUE(home.isValid());
        ResetAppState(service, home);
        SkinMessageBox::SetRecorder([](const SkinMessage &) {});
        workArea = screen->availableGeometry();
    }

    void TearDown() override
    {
        SkinMessageBox::SetRecorder({});
        qunsetenv("VELKORIN_SERVICE_URL");
    }

    // The caption bar's left end, where the window is taken to move it, lies on the screen.
    void ExpectCaptionBarReachable(const SkinForm &form) const
    {
        const QRect bar(form.frameGeometry().topLeft(), QSize(form.width(), form.captionHeight()));
        EXPECT_TRUE(workArea.contains(bar.topLeft())) << bar.x() << "," << bar.y();
        EXPECT_TRUE(workArea.contains(bar.bottomLeft())) << bar.x() << "," << bar.bottom();
    }

    QTemporaryDir home;
    FakeService service;
    QRect workArea;
};

TEST_F(SmallScreenTest, TheMainWindowTooWideForTheScreenStartsAtItsLeftEdge)
{
    MainWindowSeams seams = FakeMachineSeams();
    seams.FontInstalled = [](const QString &) { return false; };
    TFrmMain window(seams);
    ASSERT_EQ(window.size(), QSize(1042, 764));
    window.show();
    window.timerLoad()->stop();
    window.timerRealGet()->stop();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Centred in height (764 of 768), at the left edge rather than 9 pixels beyond it.
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(0, 2));
    ExpectCaptionBarReachable(window);
    window.popupWindow()->closeAll();
}

TEST_F(SmallScreenTest, ACalculatorThatFitsStaysInTheMiddle)
{
    TFrmEarthwork form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.frameGeometry().center(), workArea.center());
    ExpectCaptionBarReachable(form);
}

} // namespace
