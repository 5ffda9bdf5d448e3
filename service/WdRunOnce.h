#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Single-instance guard. The user's slot is a small file in the shared-memory folder
// (/dev/shm), named by the instance name and the user id, made 0600 by the user. The
// instance that runs holds an exclusive lock on it for its whole run, so the claim is one
// atomic step and ends with the process, and writes into it where its local socket
// listens; a later start that finds the slot locked reads that address and asks the
// instance there to come forward. So every start of the same user meets the running one,
// whatever folders its environment gives. A name that another user took first is
// passed over for the next one ("<name>-<uid>.0", ".1", ...), so nobody else can keep a
// start from running or meeting.
namespace WdRunOnce {

inline constexpr char InstanceGuid[] = "{E0F5FCBA-C17E-45A4-9427-CE0983187B98}";

// The base name of the slot and the socket (the GUID unless set); tests use their own.
// Takes effect at the next OpenInstanceSlot.
void SetInstanceName(const QString &name);
QString InstanceName();
// The folder of the user's own where a first instance listens: $XDG_RUNTIME_DIR, the
// system's runtime folder of the user (/run/user/<uid>), or ".velkorin" in the user's
// home folder as the password database names it (created 0700), the first that is a real
// folder owned by the user and closed to everyone else. Empty when none is: the instance
// then listens in a folder of its own made in /tmp, removed when it ends.
QString SocketFolder();
// The socket this instance listens on after recording itself; empty otherwise.
QString ListeningPath();
// Tests: stand in for the system's runtime folder of the user and for the user's home
// folder; an empty path restores the real one.
void SetRuntimeFolder(const QString &folder);
void SetHomeFolder(const QString &folder);

// Makes sure the user has a slot (creating one when none); without it AlreadyRunning
// answers false.
void OpenInstanceSlot();
// The instance that recorded itself stops listening, removes its slot and lets go of
// it, so the next start finds none.
void CloseInstanceSlot();
// True (after asking the recorded instance to come forward) when another instance of the
// user runs; false after recording windowId and where this one listens, when this one may
// run. The slot of an instance whose process has ended is taken over; one whose instance
// lives is never taken. When no slot, no socket or no answer can be had, the program runs
// unguarded rather than not at all. Needs the application object.
bool AlreadyRunning(quint32 windowId);

// What the first instance does when a later start asks it to come forward; an empty
// handler restores the default, RestoreMainWindow.
void SetRestoreHandler(std::function<void()> handler);
// Brings the program forward (BringProgramForward): the main window restored from minimized
// with its dialogs, and the active modal dialog, when one is open, in front with the focus.
void RestoreMainWindow();

} // namespace WdRunOnce
