#include "platform/SkinMessageBox.h"
#include "tools/Peg.h"
#include "tools/SteelDZ.h"
#include "tools/ToolDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

enum class To { Edit, Elsewhere };
enum class Step { Press, Release, RepeatPress, RepeatRelease, FocusAway, FocusBack };

struct KeyEvent
{
    Step step;
    To to = To::Edit;
    Qt::Key key = Qt::Key_unknown;
    quint32 scanCode = 0; // what the window system reports; 0 where it reports none
};

struct ReleaseCase
{
    const char *name;
    std::vector<KeyEvent> events;
    int runs; // how often the release handler ran
};

TEST(OnKeyRelease, ARunNeedsThePressOfTheSameKeyInTheSameControl)
{
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *elsewhere = new QLineEdit(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(elsewhere);
    int runs = 0;
    OnKeyRelease(edit, [&] { ++runs; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const ReleaseCase cases[] = {
        {"press and release", {{Step::Press, To::Edit, Qt::Key_5}, {Step::Release, To::Edit, Qt::Key_5}}, 1},
        // Enter pressed in a message box closed it; its release reaches the edit below.
        {"press went to another control",
         {{Step::Press, To::Elsewhere, Qt::Key_Return}, {Step::Release, To::Edit, Qt::Key_Return}},
         0},
        {"a held key counts once",
         {{Step::Press, To::Edit, Qt::Key_5},
          {Step::RepeatRelease, To::Edit, Qt::Key_5},
          {Step::RepeatPress, To::Edit, Qt::Key_5},
          {Step::Release, To::Edit, Qt::Key_5},
          {Step::Release, To::Edit, Qt::Key_5}},
         1},
        {"keys overlapping",
         {{Step::Press, To::Edit, Qt::Key_Shift},
          {Step::Press, To::Edit, Qt::Key_A},
          {Step::Release, To::Edit, Qt::Key_Shift},
          {Step::Release, To::Edit, Qt::Key_A}},
         2},
        // Shift let go first: the release reports "9" where the press reported "(".
        {"same physical key, other key code",
         {{Step::Press, To::Edit, Qt::Key_ParenLeft, 18}, {Step::Release, To::Edit, Qt::Key_9, 18}},
         1},
        {"other physical key, same key code",
         {{Step::Press, To::Edit, Qt::Key_Return, 36}, {Step::Release, To::Edit, Qt::Key_Return, 104}},
         0},
        // Tab left the edit on its press; back in it, a later release of that key is not
        // the one it saw pressed.
        {"focus lost while held",
         {{Step::Press, To::Edit, Qt::Key_Tab, 23},
          {Step::FocusAway},
          {Step::FocusBack},
          {Step::Release, To::Edit, Qt::Key_Backtab, 23}},
         0},
    };
    for (const ReleaseCase &c : cases) {
        SCOPED_TRACE(c.name);
        runs = 0;
        edit->setFocus();
        for (const KeyEvent &e : c.events) {
            QWidget *target = e.to == To::Edit ? edit : elsewhere;
            if (e.step == Step::FocusAway || e.step == Step::FocusBack) {
                (e.step == Step::FocusAway ? elsewhere : edit)->setFocus();
                continue;
            }
            const bool press = e.step == Step::Press || e.step == Step::RepeatPress;
            const bool repeat = e.step == Step::RepeatPress || e.step == Step::RepeatRelease;
            QKeyEvent event(press ? QEvent::KeyPress : QEvent::KeyRelease, e.key, Qt::NoModifier, e.scanCode, 0, 0,
                            QString(), repeat);
            QApplication::sendEvent(target, &event);
        }
        EXPECT_EQ(runs, c.runs);
    }
}

struct OverflowCase
{
    const char *name;
    std::function<std::unique_ptr<QWidget>()> open;
    // Fills the inputs so that the next key release in the returned edit overflows.
    std::function<QLineEdit *(QWidget &)> prepare;
};

// Closes every message box with Enter as the user does: the press goes to the box, the
// release to the edit that has the focus again.
class EnterCloser : public QObject
{
public:
    explicit EnterCloser(QLineEdit *edit) : m_edit(edit) {}

    int shown = 0;
    int releasesOnTheirWay = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<SkinMessageBox *>(watched)) {
            ++shown;
            QCoreApplication::postEvent(watched, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            // Were the release to count, every box would bring the next: stop after a few.
            if (shown < 5) {
                ++releasesOnTheirWay;
                QCoreApplication::postEvent(m_edit, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
            }
        } else if (watched == m_edit && event->type() == QEvent::KeyRelease
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return) {
            --releasesOnTheirWay;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit *m_edit;
};

// The real message box, closed with Enter.
TEST(OnKeyRelease, EnterThatClosesTheOverflowMessageComputesNothing)
{
    QLocale::setDefault(QLocale::c());
    const OverflowCase cases[] = {
        {"section steel", [] { return std::make_unique<TFrmSteelDZ>(); },
         [](QWidget &w) {
             auto &form = static_cast<TFrmSteelDZ &>(w);
             form.TxtH_H->setText(QStringLiteral("1e3000"));
             form.TxtH_B->setText(QStringLiteral("100"));
             form.TxtH_Tw->setText(QStringLiteral("1e3000"));
             form.TxtH_T->setText(QStringLiteral("8"));
             return form.TxtH_T;
         }},
        {"piles", [] { return std::make_unique<TFrmPeg>(); },
         [](QWidget &w) {
             auto &form = static_cast<TFrmPeg &>(w);
             form.TxtZS->setText(QStringLiteral("1e2000"));
             form.TxtZD->setText(QStringLiteral("1e2000"));
             return form.TxtZS;
         }},
    };
    for (const OverflowCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> form = c.open();
        QLineEdit *edit = c.prepare(*form);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        edit->setFocus();

        EnterCloser closer(edit);
        qApp->installEventFilter(&closer);
        QTest::keyClick(edit, Qt::Key_End);
        // Every release of Enter has reached the edit; one that computed would have shown
        // its box meanwhile.
        EXPECT_TRUE(QTest::qWaitFor([&] { return closer.releasesOnTheirWay == 0; }));
        qApp->removeEventFilter(&closer);
        EXPECT_EQ(closer.shown, 1);
    }
}

} // namespace
