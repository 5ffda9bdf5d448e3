// Shows the update dialog against the service in VELKORIN_SERVICE_URL for the README's
// pictures (see scripts/update-dialog-shot.sh). Mode 0: the dialog as the menus open it,
// after its check. Mode 1: as the start-up check opens it, after its download; the program
// it would replace is a file in a temporary folder, and nothing is started or ended.
// Prints "ready" once the dialog has settled, then stays up for the given seconds.
#include "app/Update.h"

#include "platform/UncaughtError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fputs("usage: update_dialog_shot MODE SECONDS\n", stderr);
        return 2;
    }
    GuardedApplication app(argc, argv);
    const int mode = QByteArray(argv[1]).toInt();
    const int seconds = QByteArray(argv[2]).toInt();
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("velkorin"));
    QFile(program).open(QIODevice::WriteOnly);

    UpdateSeams seams;
    seams.program = UpdateInstall::ProgramFileAt(QFile::encodeName(program));
    seams.startScript = [](int, int) { return qint64(0); };
    seams.stopScript = [](qint64) {};
    seams.endProcess = [] {};
    TFrmUPdate dialog(seams);
    dialog.setTag(mode);
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (dialog.busy() || dialog.memoText().isEmpty())
            return;
        poll.stop();
        std::puts("ready");
        std::fflush(stdout);
        QTimer::singleShot(seconds * 1000, [] { QCoreApplication::exit(0); });
    });
    poll.start();
    dialog.show();
    return QApplication::exec();
}
