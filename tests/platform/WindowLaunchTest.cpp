/*
 * Checks that LaunchSingle keeps at most one top-level window per QPointer slot, that LaunchModal
 * frees its dialog exactly once, and that a modal skinned dialog is tied to the window passed to
 * SetMainWindow. LaunchSingle restores a minimized window instead of building another, and builds
 * a new one once the old one is closed. LaunchModal frees its dialog whether it is closed, asks to
 * be deleted on close, or its prepare callback throws. DummyWindow's static counters, reset in
 * SetUp, record every creation and free, and Flush runs pending deferred deletions before they are
 * read. LaunchModal blocks until its dialog closes, so each modal test first queues a zero-delay
 * timer that runs inside the dialog's event loop, inspects the dialog and closes it.
 */
#include "platform/WindowLaunch.h"

#include "platform/SkinCaptionButton.h"
#include "platform/SkinForm.h"
#include "platform/WindowActivation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Counts live instances so a test sees every creation and every free.
class DummyWindow : public QWidget
{
public:
    DummyWindow() { ++alive; ++created; }
    ~DummyWindow() override { --alive; }
    static inline int alive = 0;
    static inline int created = 0;
};

// processEvents alone leaves deleteLater requests pending; sending the DeferredDelete events
// destroys a window closed with WA_DeleteOnClose, so the alive count is accurate.
void Flush()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class WindowLaunchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DummyWindow::alive = 0;
        DummyWindow::created = 0;
    }
    void TearDown() override
    {
        // QPointer is null once the window is destroyed, so this deletes only a window still
        // alive; deleting null does nothing.
        delete m_slot.data();
        Flush();
    }
    // Nulls itself when the tracked window is destroyed, which is how a freed window is seen.
    QPointer<DummyWindow> m_slot;
};

TEST_F(WindowLaunchTest, SingleWindowIsRestoredNotCreatedAgain)
{
    LaunchSingle(m_slot, true);
    ASSERT_TRUE(m_slot);
    DummyWindow *first = m_slot;
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(first->parentWidget(), nullptr);

    first->showMinimized();
    // With true, a minimized window in the slot is restored rather than replaced.
    LaunchSingle(m_slot, true);
    EXPECT_EQ(m_slot, first);
    EXPECT_FALSE(first->isMinimized());
    EXPECT_EQ(DummyWindow::created, 1);

    // Open and not minimized: nothing changes, in particular no second window.
    LaunchSingle(m_slot, false);
    EXPECT_EQ(m_slot, first);
    EXPECT_EQ(DummyWindow::created, 1);
}

TEST_F(WindowLaunchTest, ClosingFreesTheWindowAndTheNextLaunchCreatesANewOne)
{
    LaunchSingle(m_slot, false);
    ASSERT_TRUE(m_slot);
    m_slot->close();
    // Launched again before the closed window's deferred deletion ran.
    LaunchSingle(m_slot, false);
    // The closed window is still alive, awaiting deferred deletion, yet the launch builds a second
    // one instead of reusing it.
    ASSERT_TRUE(m_slot);
    EXPECT_TRUE(m_slot->isVisible());
    EXPECT_EQ(DummyWindow::created, 2);
    Flush();
    EXPECT_EQ(DummyWindow::alive, 1) << "the closed one is freed";
    EXPECT_TRUE(m_slot);

    m_slot->close();
    Flush();
    EXPECT_FALSE(m_slot);
    LaunchSingle(m_slot, false);
    EXPECT_EQ(DummyWindow::created, 3);
    EXPECT_EQ(DummyWindow::alive, 1);
}

TEST_F(WindowLaunchTest, ModalDialogIsFreedExactlyOnceOnEveryPath)
{
    struct Case
    {
        const char *label;
        bool closesWithDeleteOnClose;
        bool prepareThrows;
    };
    const Case cases[] = {{"closed", false, false}, {"asks to be freed on close", true, false}, {"prepare throws", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DummyWindow::alive = 0;
        int ran = 0;
        // Only when prepare succeeds does the dialog run its loop, so the timer is only needed
        // then.
        if (!c.prepareThrows)
            QTimer::singleShot(0, [&] {
                // The test holds no pointer to the dialog, so it is found as the active modal
                // widget.
                QWidget *modal = QApplication::activeModalWidget();
                ASSERT_NE(modal, nullptr);
                ++ran;
                // With WA_DeleteOnClose, close deletes the dialog itself; the count below proves
                // LaunchModal still frees it only once.
                if (c.closesWithDeleteOnClose)
                    modal->setAttribute(Qt::WA_DeleteOnClose, true);
                modal->close();
            });
        const auto launch = [&] {
            LaunchModal<DummyWindow>([&](DummyWindow &dialog) {
                EXPECT_EQ(dialog.parentWidget(), nullptr);
                if (c.prepareThrows)
                    throw std::runtime_error("prepare failed");
            });
        };
        if (c.prepareThrows)
            EXPECT_THROW(launch(), std::runtime_error);
        else
            launch();
        Flush();
        EXPECT_EQ(ran, c.prepareThrows ? 0 : 1);
        // Zero on every path: created once, freed once, none left over.
        EXPECT_EQ(DummyWindow::alive, 0);
    }
}

// A skinned dialog that chooses its own focus: the second of its two edits.
class EditDialog : public SkinForm
{
public:
    EditDialog()
    {
        setObjectName(QStringLiteral("EditDialog"));
        new QLineEdit(clientArea());
        auto *chosen = new QLineEdit(clientArea());
        chosen->setObjectName(QStringLiteral("Chosen"));
        chosen->move(0, 40);
        // Focus is set before the dialog is shown; the modal test checks it survives showing.
        chosen->setFocus();
    }
};

// For the window manager a modal dialog is the main window's (transient for it, yet no Qt
// child, so its launcher alone frees it): minimizing it minimizes the main window, and
// bringing the program forward restores both, the dialog in front. It blocks the main
// window, not the program's other windows such as the tray icon's.
TEST_F(WindowLaunchTest, AModalDialogBelongsToTheMainWindow)
{
    SkinForm main;
    auto *inMain = new QPushButton(QStringLiteral("main"), main.clientArea());
    main.resize(600, 400);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QPushButton other(QStringLiteral("other"));
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    // Makes main the transient parent of modal dialogs launched afterwards.
    SetMainWindow(&main);
    QSignalSpy mainClicks(inMain, &QAbstractButton::clicked);
    QSignalSpy otherClicks(&other, &QAbstractButton::clicked);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<SkinForm *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ran = true;
        EXPECT_EQ(dialog->parentWidget(), nullptr);
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_EQ(dialog->windowHandle()->transientParent(), main.windowHandle());
        EXPECT_EQ(dialog->focusWidget()->objectName(), QStringLiteral("Chosen")) << "keeps the focus it chose";
        EXPECT_TRUE(dialog->testAttribute(Qt::WA_KeyboardFocusChange)) << "shows its focus from the start";
        // Clicks as the window system gives them, where modality applies.
        const auto click = [](QWidget *button) {
            QTest::mouseClick(button->window()->windowHandle(), Qt::LeftButton, {},
                              button->mapTo(button->window(), button->rect().center()));
        };
        click(inMain);
        click(&other);
        EXPECT_EQ(mainClicks.size(), 0) << "the main window is blocked";
        EXPECT_EQ(otherClicks.size(), 1) << "another window of the program is not";

        // Minimizing through the skinned caption button must take the main window down too.
        QTest::mouseClick(dialog->minimizeButton(), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return main.isMinimized() && dialog->isMinimized(); }));
        BringProgramForward(main);
        EXPECT_FALSE(main.isMinimized());
        EXPECT_FALSE(dialog->isMinimized());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
        dialog->close();
    });
    LaunchModal<EditDialog>();
    // Cleared so the stack-allocated main window is not referenced after this test.
    SetMainWindow(nullptr);
    EXPECT_TRUE(ran);
}

} // namespace
