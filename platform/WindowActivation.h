#pragma once

class QWidget;

// Activation the window manager honours although the request follows no input to this
// program, as when another program is in front (a second start asks the first to come
// forward): on X11 the activation request of a pager; elsewhere Qt's own activation.
void ActivateFromOutside(QWidget &window);

// Brings the whole program forward: the main window back from minimized together with the
// dialogs that belong to it, shown and raised, then the active modal dialog, when one is
// open, in front with the focus; otherwise the main window takes the focus.
void BringProgramForward(QWidget &main);
