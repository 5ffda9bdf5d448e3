#include "tools/Earthwork.h"
#include "tools/Peg.h"
#include "tools/SteelDZ.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Every launcher shows its dialog modally and frees it once it is closed.
TEST(ToolLaunchers, ShowModallyAndFreeOnClose)
{
    struct Launcher
    {
        const char *formName;
        void (*show)();
    };
    const Launcher launchers[] = {
        {"FrmSteelDZ", &ShowSteelDZForm}, {"FrmEarthwork", &ShowEarthworkForm}, {"FrmPeg", &ShowPegForm}};
    for (const Launcher &launcher : launchers) {
        const QLatin1String name(launcher.formName);
        bool sawModal = false;
        QTimer::singleShot(0, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            sawModal = modal && modal->objectName() == name && modal->isVisible();
            if (modal)
                modal->close();
        });
        launcher.show();
        EXPECT_TRUE(sawModal) << launcher.formName;
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_NE(w->objectName(), name) << "still alive";
    }
}

} // namespace
