#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

// The two ways the program opens its dialogs and tool windows.

// The program's main window, which its modal dialogs belong to; none until set.
void SetMainWindow(QWidget *window);
QWidget *MainWindow();

// Shows a top-level window modal to the main window (to the whole program while there is
// none) and returns once it is hidden, closed or destroyed; the timers and workers of other
// windows keep running meanwhile. For the window manager it is a dialog of the main window
// (transient for it), so the two are minimized, restored and raised together; the tray
// icon stays usable. It shows where its focus is from the start.
void RunModal(QWidget &window);

// A modal dialog: created without an owner, prepared (the update dialog stores its mode),
// run modally, and freed here exactly once on every path, also when the run throws.
template <class Dialog, class Prepare>
void LaunchModal(Prepare &&prepare)
{
    auto dialog = std::make_unique<Dialog>();
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    prepare(*dialog);
    RunModal(*dialog);
}

template <class Dialog>
void LaunchModal()
{
    LaunchModal<Dialog>([](Dialog &) {});
}

// A single modeless window kept in `slot`: an open one is set back to its normal state
// (a minimized one is restored, one that is not keeps its place in the window order);
// otherwise a new one is created without an owner and shown. The window frees itself when
// closed, which clears the slot, so the next launch creates a new one.
template <class Window>
void LaunchSingle(QPointer<Window> &slot, bool focus)
{
    // A closed window waits for its deferred deletion while still in the slot; it counts
    // as gone, or a launch right after the close would show nothing.
    if (slot && slot->isHidden()) {
        slot->deleteLater();
        slot = nullptr;
    }
    if (slot) {
        if (slot->isMinimized())
            slot->showNormal();
        return;
    }
    slot = new Window();
    slot->setAttribute(Qt::WA_DeleteOnClose, true);
    slot->show();
    if (focus) {
        slot->raise();
        slot->activateWindow();
    }
}
