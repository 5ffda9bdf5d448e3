/*
 * Keeps a settable application title in a function-local static and reports exceptions that escape
 * handlers. RunGuarded and GuardedApplication::notify both catch everything and pass the current
 * exception to HandleUncaughtError. That function rethrows it to read its text and shows the text
 * in a skinned warning box over the active window, captioned with ApplicationTitle().
 */
#include "platform/UncaughtError.h"

#include "platform/SkinMessageBox.h"

#include <QGuiApplication>

namespace {

QString &TitleSlot()
{
    static QString title;
    return title;
}

} // namespace

void SetApplicationTitle(const QString &title)
{
    TitleSlot() = title;
}

QString ApplicationTitle()
{
    // An empty title falls back to Qt's display name, and so does one set to empty on purpose.
    return TitleSlot().isEmpty() ? QGuiApplication::applicationDisplayName() : TitleSlot();
}

void HandleUncaughtError(std::exception_ptr error)
{
    if (!error)
        return;
    QString text;
    try {
        // Rethrowing is the only way to reach the type behind an exception_ptr. Anything not
        // derived from std::exception gets the fixed text below.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("未知错误");
    }
    SkinMessageBox::Show(QApplication::activeWindow(), ApplicationTitle(), text,
                         SkinMessageIcon::Warning);
}

void RunGuarded(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        HandleUncaughtError(std::current_exception());
    }
}

GuardedApplication::GuardedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleUncaughtError(std::current_exception());
        // The exception has been reported, so the event is returned to Qt as handled.
        return true;
    }
}
