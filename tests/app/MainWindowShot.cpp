// Starts the main window against the service in VELKORIN_SERVICE_URL, waits until the
// start-up sequence has filled the toolbar, saves grab() of the window to the path given
// and ends. Used for the picture of the main window in the README.
#include "app/Main.h"
#include "app/ProgramMain.h"

#include "platform/UncaughtError.h"

#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: main_window_shot OUTPUT.png\n", stderr);
        return 2;
    }
    PrepareBrowserEngine();
    GuardedApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QString output = QString::fromLocal8Bit(argv[1]);
    int code = 1;
    TFrmMain window;
    QObject::connect(&window, &TFrmMain::ModuleBarLoaded, &window, [&] {
        // Let the toolbar lay out and paint before the picture is taken.
        QTimer::singleShot(300, &window, [&] {
            code = window.grab().save(output) ? 0 : 1;
            QCoreApplication::exit(code);
        });
    });
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(3); });
    window.show();
    const int result = QApplication::exec();
    return result == 0 ? code : result;
}
