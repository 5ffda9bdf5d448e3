// Plays the running program in the end-to-end update test. It opens the update dialog in
// mode 1 against the service in VELKORIN_SERVICE_URL; a successful update ends the process
// from inside the dialog with exit code 0. When the dialog stops the update instead, the
// probe appends "old: <the dialog's report>" to the file named by UPDATE_MARKER, closes the
// dialog and exits with 7. With --alive it only appends "old alive" and exits with 0.
#include "app/Update.h"

#include "platform/UncaughtError.h"

#include <QApplication>
#include <QFile>
#include <QTimer>

#include <cstdlib>

namespace {

void Mark(const QString &line)
{
    QFile marker(qEnvironmentVariable("UPDATE_MARKER"));
    if (marker.open(QIODevice::Append))
        marker.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    GuardedApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--alive") {
        Mark(QStringLiteral("old alive"));
        return 0;
    }
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<TFrmUPdate *>(widget);
            if (dialog && dialog->isVisible() && !dialog->busy()) {
                Mark(QStringLiteral("old: ") + dialog->memoText());
                dialog->close();
            }
        }
    });
    poll.start();
    QTimer::singleShot(60000, [] { std::_Exit(9); });
    ShowUpdateForm(1);
    return 7;
}
