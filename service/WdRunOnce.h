#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

// Single-instance guard. A 4-byte shared-memory slot holds the window identifier of
// the instance that recorded itself first; that instance also listens on a local
// socket of the same name, through which a later start asks it to come forward.
// Both are keyed by the user id alone, so instances of different users never meet and
// every start of the same user finds the same slot and socket whatever its environment.
// Only a slot the user owns counts, and the socket lives only in a folder private to the
// user.
namespace WdRunOnce {

inline constexpr char InstanceGuid[] = "{E0F5FCBA-C17E-45A4-9427-CE0983187B98}";

// The base name of the slot and the socket (the GUID unless set); tests use their own.
// Takes effect at the next OpenInstanceSlot.
void SetInstanceName(const QString &name);
QString InstanceName();
// The folder that holds the socket: the system's runtime folder of the user
// (/run/user/<uid>) when it is private to the user, else ".velkorin" in the user's home
// folder as the password database names it (not $HOME), created 0700. A folder that is
// not the user's own, is open to others or is a link is refused: empty then.
QString SocketFolder();
// Path of the local socket for the current name; empty without a socket folder. When the
// full path is too long for a socket address, the folder is named through a descriptor
// this process holds (/proc/self/fd/<n>/...), kept until CloseInstanceSlot.
QString SocketPath();
// Tests: stands in for the user's home folder; when set, the system's runtime folder is
// not used.
void SetSocketFolderBase(const QString &base);

// Opens or creates the slot and maps it; without it AlreadyRunning answers false.
void OpenInstanceSlot();
// Unmaps the slot; the instance that recorded itself also stops listening and
// removes the slot, so the next start finds none.
void CloseInstanceSlot();
// True (after asking the recorded instance to restore itself) when another instance
// runs; false after recording windowId (non-zero) when this one may run. A slot whose
// instance no longer answers is taken over. Without a slot of the user's own the socket
// alone decides; without a socket folder the program runs unguarded. Needs the
// application object.
bool AlreadyRunning(quint32 windowId);

// What the first instance does when a later start asks it to come forward; an empty
// handler restores the default, RestoreMainWindow.
void SetRestoreHandler(std::function<void()> handler);
// Brings the program forward (BringProgramForward): the main window restored from minimized
// with its dialogs, and the active modal dialog, when one is open, in front with the focus.
void RestoreMainWindow();

} // namespace WdRunOnce
