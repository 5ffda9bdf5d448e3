// Takes the README's pictures of the command surface on a real X server: the settings
// menu with its tools submenu, the tray menu, the About box and both settings pages, the
// dialogs opened by their launchers.
// Starts the main window against the service in VELKORIN_SERVICE_URL and writes
// set-menu.png, tray-menu.png, about.png, settings-proxy.png and settings-basic.png into
// the folder given. Used by scripts/menus-shot.sh.
#include "app/About.h"
#include "app/Main.h"
#include "app/SysSet.h"

#include "platform/SkinToolBar.h"
#include "platform/UncaughtError.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Runs the steps one after the other, each after the window system had time to paint.
void RunSteps(std::vector<std::function<void()>> steps, size_t index = 0)
{
    if (index >= steps.size()) {
        QCoreApplication::exit(0);
        return;
    }
    QTimer::singleShot(600, qApp, [steps = std::move(steps), index]() mutable {
        steps[index]();
        RunSteps(std::move(steps), index + 1);
    });
}

bool SaveScreen(const QRect &area, const QString &path)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(path);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: menus_shot OUTPUT-FOLDER\n", stderr);
        return 2;
    }
    GuardedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    int failures = 0;
    const auto save = [&](const QRect &area, const char *name) {
        if (!SaveScreen(area, out.filePath(QLatin1String(name))))
            ++failures;
    };

    TFrmMain window;
    QMenu *setMenu = window.findChild<QMenu *>(QStringLiteral("PopupMenuSysSet"));
    QMenu *trayMenu = window.findChild<QMenu *>(QStringLiteral("PopupMenuTray"));
    QMenu *tools = window.findChild<QMenu *>(QStringLiteral("N1"));
    QRect frame;
    // The dialogs are opened by their launchers, as the menu does, so that they look as the
    // user sees them; the next steps run inside their modal loops.
    const auto dialog = [] { return QApplication::activeModalWidget(); };
    QObject::connect(&window, &TFrmMain::ModuleBarLoaded, &window, [&] {
        frame = window.frameGeometry();
        RunSteps({
            [&] { window.MlSkinNCBtnSetMenuClick(); },
            [&] {
                setMenu->setActiveAction(window.findChild<QAction *>(QStringLiteral("N1")));
                tools->popup(setMenu->geometry().topLeft()
                             + setMenu->actionGeometry(tools->menuAction()).topLeft()
                             - QPoint(tools->sizeHint().width() - 6, 0));
            },
            [&] {
                const QRect menus = setMenu->geometry().united(tools->geometry());
                const int left = menus.left() - 120;
                save(QRect(left, frame.top(), std::max(menus.right(), frame.right()) + 20 - left,
                           menus.bottom() - frame.top() + 40),
                     "set-menu.png");
                tools->close();
                setMenu->close();
                trayMenu->popup(frame.bottomRight() - QPoint(trayMenu->sizeHint().width() + 60,
                                                             trayMenu->sizeHint().height() + 20));
            },
            [&] {
                save(QRect(frame.right() - 420, frame.bottom() - 300, 420, 300), "tray-menu.png");
                trayMenu->close();
                QTimer::singleShot(0, qApp, &ShowAboutForm);
            },
            [&] {
                save(dialog()->frameGeometry(), "about.png");
                dialog()->close();
                QTimer::singleShot(0, qApp, &ShowSysSetForm);
            },
            [&] {
                // Sample proxy settings typed in, as a user would before pressing OK.
                QWidget *settings = dialog();
                settings->findChild<QCheckBox *>(QStringLiteral("ChkBoxProxy"))->click();
                settings->findChild<QLineEdit *>(QStringLiteral("TxtServerName"))->setText(QStringLiteral("proxy.example.lan"));
                settings->findChild<QLineEdit *>(QStringLiteral("TxtPort"))->setText(QStringLiteral("3128"));
                settings->findChild<QLineEdit *>(QStringLiteral("TxtUsername"))->setText(QStringLiteral("zhangsan"));
                settings->findChild<QLineEdit *>(QStringLiteral("TxtPassword"))->setText(QStringLiteral("sample"));
            },
            [&] { save(dialog()->frameGeometry(), "settings-proxy.png"); },
            [&] { dialog()->findChild<SkinToolBar *>(QStringLiteral("mlsknTlBarSet"))->item(1)->click(); },
            [&] {
                save(dialog()->frameGeometry(), "settings-basic.png");
                dialog()->close();
            },
        });
    });
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(3); });
    window.show();
    const int result = QApplication::exec();
    return result == 0 ? (failures == 0 ? 0 : 1) : result;
}
