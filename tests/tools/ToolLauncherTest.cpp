/*
 * Opens each tool window through its launcher function and checks, from a zero-delay timer that
 * fires inside the dialog's modal loop, that the dialog is modal, has focus in its first input,
 * takes typing and closes on Escape. The launcher returns only after its dialog has closed, so the
 * timer lambda must always close it. Once it returns, no top-level widget may still carry the
 * form's object name.
 */
#include "tools/Earthwork.h"
#include "tools/Peg.h"
#include "tools/SteelDZ.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Every launcher shows its dialog modally with the focus in its first input, where typing
// lands; Escape closes it, and it is freed once closed.
TEST(ToolLaunchers, OpenWithTheFocusInTheFirstInputAndCloseOnEscape)
{
    struct Launcher
    {
        const char *formName;
        void (*show)();
        const char *firstInput;
    };
    const Launcher launchers[] = {{"FrmSteelDZ", &ShowSteelDZForm, "TxtH_H"},
                                  {"FrmEarthwork", &ShowEarthworkForm, "TxtWidth"},
                                  {"FrmPeg", &ShowPegForm, "TxtZS"}};
    for (const Launcher &launcher : launchers) {
        SCOPED_TRACE(launcher.formName);
        const QLatin1String name(launcher.formName);
        bool sawModal = false;
        QString focus;
        QString typed;
        bool closedByEscape = false;
        // The timer is queued before show() and fires once the modal loop runs; the lambda
        // captures by reference because show() blocks until it is done.
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            sawModal = modal && modal->objectName() == name && modal->isVisible();
            if (!modal)
                return;
            // If the window never becomes active, focus and typed stay empty and the expectations
            // fail instead of keys going to some other widget.
            if (QTest::qWaitForWindowActive(modal) && QApplication::focusWidget()) {
                focus = QApplication::focusWidget()->objectName();
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
                typed = modal->findChild<QLineEdit *>(QLatin1String(launcher.firstInput))->text();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
            closedByEscape = !modal->isVisible();
            // Closes the dialog even when Escape did not, so show() returns and the loop can try
            // the next launcher.
            modal->close();
        });
        launcher.show();
        EXPECT_TRUE(sawModal);
        EXPECT_EQ(focus.toStdString(), launcher.firstInput);
        EXPECT_EQ(typed, QStringLiteral("5"));
        EXPECT_TRUE(closedByEscape);
        // Scans the remaining top-level widgets to confirm the closed form was freed.
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_NE(w->objectName(), name) << "still alive";
    }
}

} // namespace
