#pragma once

#include <QApplication>

#include <exception>
#include <functional>

// The application's title, the caption of the reports below; Qt's display name when unset.
// Not Qt's display name itself: on X11 that is appended to every window's title.
void SetApplicationTitle(const QString &title);
QString ApplicationTitle();

// Reports an error that no handler caught: its own text in the skinned warning box,
// captioned with the application's title. Handlers that must not let an exception
// unwind through Qt's frames catch everything and pass it here.
void HandleUncaughtError(std::exception_ptr error);

// Runs a handler's body and reports whatever it throws through HandleUncaughtError.
void RunGuarded(const std::function<void()> &body);

// The application object of the program: an exception that escapes an event handler is
// reported through HandleUncaughtError and the event counts as handled.
class GuardedApplication : public QApplication
{
    Q_OBJECT

public:
    GuardedApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};
