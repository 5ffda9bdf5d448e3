// Runs the single-instance guard the way the program does at start. Prints "first"
// or "second" on stdout, then "restore" for each request to come forward. A first
// instance runs until its stdin closes, then ends normally.
// Usage: instance_probe [NAME [HOME_FOLDER [RUNTIME_FOLDER]]]; the folders stand in for the
// user's home folder and the system's runtime folder of the user, which need not exist.
#include "service/WdRunOnce.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

namespace {

void Say(const char *line)
{
    std::fputs(line, stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1)
        WdRunOnce::SetInstanceName(QString::fromLocal8Bit(argv[1]));
    if (argc > 2)
        WdRunOnce::SetHomeFolder(QString::fromLocal8Bit(argv[2]));
    if (argc > 3)
        WdRunOnce::SetRuntimeFolder(QString::fromLocal8Bit(argv[3]));
    WdRunOnce::OpenInstanceSlot();
    if (WdRunOnce::AlreadyRunning(static_cast<quint32>(QCoreApplication::applicationPid()))) {
        Say("second\n");
        WdRunOnce::CloseInstanceSlot();
        return 0;
    }
    WdRunOnce::SetRestoreHandler([] { Say("restore\n"); });
    Say("first\n");

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    const int code = app.exec();
    WdRunOnce::CloseInstanceSlot();
    return code;
}
