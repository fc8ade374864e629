/*
 * Talks to the X server over Qt's own xcb connection, to learn whether a compositing manager is
 * running and to put a window on every virtual desktop. Both calls fetch that connection first and
 * give up when there is none, then turn names into atoms, each at the cost of a round trip to the
 * server. Nothing is cached between calls.
 */
#include "app/MacControl/X11Desktop.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <xcb/xcb.h>

namespace mirovanti::X11Desktop {

namespace {

xcb_connection_t* desktopConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name)
{
    // The 0 has the server create a name it does not know yet, so XCB_ATOM_NONE comes back only
    // when the request itself fails.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t found = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return found;
}

} // namespace

bool compositorRuns()
{
    xcb_connection_t* connection = desktopConnection();
    if (!connection)
        return false;
    const xcb_atom_t selection = atom(connection, QByteArrayLiteral("_NET_WM_CM_S0"));
    xcb_get_selection_owner_reply_t* reply
        = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

void joinAllDesktops(QWidget& window)
{
    xcb_connection_t* connection = desktopConnection();
    if (!connection)
        return;
    constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;
    // winId() creates the native window if there is none yet, which lets the property be set
    // before the first show.
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t desktop = atom(connection, QByteArrayLiteral("_NET_WM_DESKTOP"));
    // Read by the window manager when the window maps...
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
    // ...and asked of it for a window already shown.
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = desktop;
    message.data.data32[0] = everyDesktop;
    message.data.data32[1] = 2; // from a pager-like source: honour it
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Sent to the root with these two masks, the event reaches the window manager, which listens
    // there for redirected requests.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

} // namespace mirovanti::X11Desktop
