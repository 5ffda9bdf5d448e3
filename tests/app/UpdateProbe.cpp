// Plays the running program in the end-to-end update test. It opens the update dialog in
// mode 1 against the service in VELKORIN_SERVICE_URL; a successful update ends the process
// from inside the dialog with exit code 0. When the dialog stops the update instead, the
// probe appends "old: <the dialog's report>" to the file named by UPDATE_MARKER, closes the
// dialog and exits with 7. With --alive it only appends "old alive" and exits with 0; with
// --decimal-point it appends "decimal point <the locale's separator>" and exits with 0.
// With --wait it prints "ready" and opens the dialog once a line arrives on its input.
#include "app/Update.h"

#include "platform/UncaughtError.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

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
    const QByteArray option = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (option == "--alive") {
        Mark(QStringLiteral("old alive"));
        return 0;
    }
    if (option == "--decimal-point") {
        Mark(QStringLiteral("decimal point ") + QLocale().decimalPoint());
        return 0;
    }
    if (option == "--wait") {
        std::puts("ready");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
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
