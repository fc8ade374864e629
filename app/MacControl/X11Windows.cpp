/*
 * Finds the windows of a process by the process id they carry, then either asks them to close or
 * sums up what they say of their application. Both entry points walk the same list of top-level
 * windows over Qt's own Xlib display and skip those of other processes. Properties are copied into
 * vectors as they are read, so no memory of Xlib's leaves the helper that asked for it.
 */
#include "app/MacControl/X11Windows.h"

#include <QGuiApplication>
#include <algorithm>
#include <vector>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace mirovanti::MacControl {
namespace {

// The property's items of the given format; empty when it is not set so.
template <typename Item>
std::vector<Item> windowProperty(Display* display, Window window, Atom property, Atom wanted, int format)
{
    Atom type = 0;
    int got = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    // Xlib hands format 32 items back as longs, 8 bytes each on 64-bit Linux, so Item has to be
    // unsigned long for them and not a 32-bit type. The 1024 counts 4-byte units: at most 1024
    // windows or atoms, or 4096 bytes of text, are read. A property of another type than the
    // wanted one gives a count of 0, and so an empty vector.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, wanted, &type, &got, &count, &remaining, &data)
            == Success
        && data && got == format) {
        const auto* first = reinterpret_cast<const Item*>(data);
        items.assign(first, first + count);
    }
    if (data)
        XFree(data);
    return items;
}

std::optional<unsigned long> windowProcess(Display* display, Window window, Atom pidAtom)
{
    const std::vector<unsigned long> pid = windowProperty<unsigned long>(display, window, pidAtom, XA_CARDINAL, 32);
    // Anything but exactly one value counts as no process id.
    return pid.size() == 1 ? std::optional(pid.front()) : std::nullopt;
}

Display* x11Display()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The application windows: the window manager's list where one runs, else the root's children.
std::vector<Window> topLevelWindows(Display* display)
{
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    std::vector<Window> windows
        = windowProperty<unsigned long>(display, DefaultRootWindow(display), clientList, XA_WINDOW, 32);
    // An empty list is treated like a missing one, so the root's children are then tried as well.
    if (!windows.empty())
        return windows;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children)
        windows.assign(children, children + count);
    if (children)
        XFree(children);
    return windows;
}

bool takesDelete(Display* display, Window window, Atom deleteAtom)
{
    Atom* protocols = nullptr;
    int count = 0;
    bool takes = false;
    if (XGetWMProtocols(display, window, &protocols, &count)) {
        for (int i = 0; i < count; ++i)
            takes = takes || protocols[i] == deleteAtom;
        XFree(protocols);
    }
    return takes;
}

} // namespace

bool askWindowsToClose(pid_t pid)
{
    Display* display = x11Display();
    if (!display)
        return false;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom protocolsAtom = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    bool asked = false;
    for (const Window window : topLevelWindows(display)) {
        // An empty optional differs from every number, so a window that states no process id is
        // skipped here too.
        if (windowProcess(display, window, pidAtom) != static_cast<unsigned long>(pid)
            || !takesDelete(display, window, deleteAtom))
            continue;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocolsAtom;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(deleteAtom);
        event.xclient.data.l[1] = CurrentTime;
        // With no event mask the message goes to the client that created the window, whatever
        // events it selected.
        XSendEvent(display, window, False, NoEventMask, &event);
        // True means that a request was sent, not that a window has closed: the program may still
        // ask its user or refuse.
        asked = true;
    }
    XFlush(display);
    return asked;
}

std::optional<ProcessWindows> processWindows(pid_t pid)
{
    Display* display = x11Display();
    if (!display)
        return std::nullopt;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom applicationID = XInternAtom(display, "_GTK_APPLICATION_ID", False);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    std::optional<ProcessWindows> found;
    for (const Window window : topLevelWindows(display)) {
        if (windowProcess(display, window, pidAtom) != static_cast<unsigned long>(pid))
            continue;
        const std::vector<unsigned long> states = windowProperty<unsigned long>(display, window, state, XA_ATOM, 32);
        const bool minimised = std::find(states.begin(), states.end(), hidden) != states.end();
        // Without a window manager's list the root also holds a toolkit's unmapped helper windows.
        XWindowAttributes attributes {};
        // A minimised window is normally unmapped, so its state alone lets it through; any other
        // must be viewable to count.
        if (!minimised && (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable))
            continue;
        const bool firstWindow = !found;
        // The result comes into being with the first window that counts, so a process with only
        // unmapped helper windows gives nullopt and not an empty record.
        if (firstWindow)
            found.emplace();
        const std::vector<char> id = windowProperty<char>(display, window, applicationID, utf8, 8);
        // The first window with an id decides; later ones do not replace it.
        if (found->applicationID.isEmpty() && !id.empty())
            found->applicationID = QString::fromUtf8(id.data(), qsizetype(id.size()));
        XClassHint hint {};
        if (XGetClassHint(display, window, &hint)) {
            for (const char* name : { hint.res_name, hint.res_class })
                if (name && *name && !found->classNames.contains(QString::fromUtf8(name)))
                    found->classNames << QString::fromUtf8(name);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        // Stays true only while every window so far is minimised. For minimised, shown, minimised
        // it goes true, false, false: the first window sets it and one shown window clears it for
        // good.
        found->hidden = (firstWindow || found->hidden) && minimised;
    }
    return found;
}

} // namespace mirovanti::MacControl
