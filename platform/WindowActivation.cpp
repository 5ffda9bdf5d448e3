/*
 * Brings the program's windows to the front when the request does not come from its own input.
 * ActivateFromOutside raises a window and, on X11, sends the _NET_ACTIVE_WINDOW client message to
 * the root window marked as coming from a pager. Without an X11 connection, a native handle or
 * visibility, it falls back to Qt's activateWindow. BringProgramForward restores the main window
 * and the windows transient for it, then gives the focus to an open modal dialog or else to the
 * main window.
 */
#include "platform/WindowActivation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Sends the EWMH activation request with the pager's source indication: window managers
// refuse an application's own request while another program is in front, but follow what a
// pager or task bar asks for. False where there is no X11 connection.
bool SendPagerActivation(QWindow &window)
{
    // nativeInterface yields null when the program does not run on X11, and the function then
    // reports false.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return false;
    const auto id = static_cast<xcb_window_t>(window.winId());
    static constexpr char Name[] = "_NET_ACTIVE_WINDOW";
    // Both requests are sent before either reply is awaited, so the two round trips overlap. The
    // length leaves out the terminating null.
    const xcb_intern_atom_cookie_t atomCookie = xcb_intern_atom(connection, 0, sizeof Name - 1, Name);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(connection, id);
    // xcb replies are allocated with malloc, so std::free releases them on every return path
    // below.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr), &std::free);
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, geometryCookie, nullptr), &std::free);
    if (!atom || !geometry)
        return false;

    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atom->atom;
    message.data.data32[0] = 2; // source indication: pager
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_NONE;
    // The root window comes from the geometry reply. EWMH requests go to the root with the
    // substructure masks, which is where the window manager listens for them.
    xcb_send_event(connection, 0, geometry->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    // No reply follows this request, so the flush sends it now instead of leaving it in the
    // buffer.
    xcb_flush(connection);
    return true;
}

void Unminimize(QWidget &window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

} // namespace

void ActivateFromOutside(QWidget &window)
{
    window.raise();
    QWindow *handle = window.windowHandle();
    // SendPagerActivation runs only for a visible window with a native handle. When any of the
    // three conditions fails, Qt's own activation is used.
    if (handle == nullptr || !window.isVisible() || !SendPagerActivation(*handle))
        window.activateWindow();
}

void BringProgramForward(QWidget &main)
{
    Unminimize(main);
    main.show();
    main.raise();
    const QWindow *mainHandle = main.windowHandle();
    const QWidgetList tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        const QWindow *handle = top->windowHandle();
        // Only windows whose transient parent is the main window's handle are restored. Tool
        // windows of their own keep their state.
        if (top != &main && mainHandle != nullptr && handle != nullptr && handle->transientParent() == mainHandle)
            Unminimize(*top);
    }
    QWidget *modal = QApplication::activeModalWidget();
    // An open modal dialog blocks input to the main window, so the dialog rather than the main
    // window must take the focus.
    if (modal != nullptr && modal != &main) {
        modal->show();
        ActivateFromOutside(*modal);
    } else {
        ActivateFromOutside(main);
    }
}
