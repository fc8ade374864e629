/*
 * Turns strips of the screen into invisible X windows and reports the pointer crossing them.
 * watch() replaces the windows, raise() restacks them, and the event filter finds their enter and
 * motion events in the application's stream by looking up the window id in m_windows. A match
 * queues one call of `entered` on the event loop. Without an X11 connection no window is made and
 * nothing is reported.
 */
#include "app/Views/AgentPanel/X11EdgeTrigger.h"

#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <xcb/xcb.h>

namespace mirovanti {

namespace {

xcb_connection_t* edgeConnection()
{
    // Null on another platform plugin or once the application object is gone, so callers check
    // before they use it.
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

X11EdgeTrigger::X11EdgeTrigger()
{
    qGuiApp->installNativeEventFilter(this);
}

X11EdgeTrigger::~X11EdgeTrigger()
{
    // A trigger still held at exit outlives the application.
    if (qGuiApp)
        qGuiApp->removeNativeEventFilter(this);
    destroyWindows();
}

void X11EdgeTrigger::destroyWindows()
{
    xcb_connection_t* connection = edgeConnection();
    if (!connection)
        return;
    for (const std::uint32_t window : m_windows)
        xcb_destroy_window(connection, window);
    m_windows.clear();
    // xcb only buffers requests; without the flush the old strips could stay on the server for a
    // while.
    xcb_flush(connection);
}

void X11EdgeTrigger::watch(const std::vector<QRect>& zones)
{
    destroyWindows();
    xcb_connection_t* connection = edgeConnection();
    if (!connection)
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The server counts device pixels.
    const double ratio = qGuiApp->devicePixelRatio();
    for (const QRect& zone : zones) {
        const xcb_window_t window = xcb_generate_id(connection);
        // The values must stand in the order of their mask bits: override-redirect first, then the
        // event mask.
        const std::uint32_t values[] = { 1, XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_POINTER_MOTION };
        // At a ratio of 1.5 a strip 1 wide becomes lround(1.5) = 2 device pixels. The minimum of 1
        // is there because X refuses a window without width or height.
        xcb_create_window(connection, 0, window, root, std::int16_t(std::lround(zone.x() * ratio)),
            std::int16_t(std::lround(zone.y() * ratio)), std::uint16_t(std::max(1L, std::lround(zone.width() * ratio))),
            std::uint16_t(std::max(1L, std::lround(zone.height() * ratio))), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(connection, window);
        m_windows.push_back(window);
    }
    raise();
}

void X11EdgeTrigger::raise()
{
    xcb_connection_t* connection = edgeConnection();
    if (!connection)
        return;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    for (const std::uint32_t window : m_windows)
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_flush(connection);
}

bool X11EdgeTrigger::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    xcb_window_t window = 0;
    // The top bit only marks an event as sent by a client, so it is masked off before the type is
    // compared.
    switch (event->response_type & 0x7f) {
    case XCB_ENTER_NOTIFY:
        window = reinterpret_cast<const xcb_enter_notify_event_t*>(event)->event;
        break;
    case XCB_MOTION_NOTIFY:
        window = reinterpret_cast<const xcb_motion_notify_event_t*>(event)->event;
        break;
    default:
        return false;
    }
    if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end())
        return false;
    // Windows are shown outside the event filter, and a burst of moves opens once.
    if (!m_enteredQueued) {
        m_enteredQueued = true;
        QTimer::singleShot(0, &m_context, [this] {
            // Cleared before `entered` runs, so a move that comes in during the callback can queue
            // the next call.
            m_enteredQueued = false;
            if (entered)
                entered();
        });
    }
    return true;
}

} // namespace mirovanti
