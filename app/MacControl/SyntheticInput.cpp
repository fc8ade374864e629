#include "app/MacControl/AccessibilityBus.h"
#include "app/MacControl/MacError.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mirovanti::MacControl {
namespace {

constexpr int spareKeyCodeHoldMs = 1000;
// What one wheel notch moves a page by, roughly, in toolkits' defaults; and
// the most one call posts, so that a huge amount cannot hold the thread.
constexpr qint64 pixelsPerNotch = 40;
constexpr qint64 mostNotches = 100;

Display* inputDisplay()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// XTest needs no accessibility grant, only an X server to post to.
Display* requireInputDisplay()
{
    Display* display = inputDisplay();
    if (!display)
        throw MacError(QStringLiteral("Input can't be sent outside an X11 session."));
    return display;
}

const QHash<QString, KeySym>& keySymsByName()
{
    static const QHash<QString, KeySym> table = [] {
        QHash<QString, KeySym> names;
        for (char c = 'a'; c <= 'z'; ++c)
            names.insert(QString(QLatin1Char(c)), KeySym(XK_a + (c - 'a')));
        for (char c = '0'; c <= '9'; ++c)
            names.insert(QString(QLatin1Char(c)), KeySym(XK_0 + (c - '0')));
        const std::pair<const char*, KeySym> named[] = {
            { "=", XK_equal }, { "-", XK_minus }, { "]", XK_bracketright }, { "[", XK_bracketleft },
            { "'", XK_apostrophe }, { ";", XK_semicolon }, { "\\", XK_backslash }, { ",", XK_comma },
            { "/", XK_slash }, { ".", XK_period }, { "`", XK_grave }, { "return", XK_Return },
            { "enter", XK_Return }, { "tab", XK_Tab }, { "space", XK_space }, { "delete", XK_BackSpace },
            { "backspace", XK_BackSpace }, { "esc", XK_Escape }, { "escape", XK_Escape },
            { "forwarddelete", XK_Delete }, { "left", XK_Left }, { "right", XK_Right }, { "down", XK_Down },
            { "up", XK_Up }, { "home", XK_Home }, { "end", XK_End }, { "pageup", XK_Page_Up },
            { "pagedown", XK_Page_Down },
        };
        for (const auto& [name, sym] : named)
            names.insert(QString::fromLatin1(name), sym);
        for (int n = 1; n <= 12; ++n)
            names.insert(QStringLiteral("f%1").arg(n), KeySym(XK_F1 + n - 1));
        return names;
    }();
    return table;
}

// Both the command and the control words press Control: it is what this
// desktop's shortcuts use where macOS uses Command.
std::optional<KeySym> modifierKeySym(const QString& part)
{
    static const QHash<QString, KeySym> modifiers = {
        { QStringLiteral("cmd"), XK_Control_L }, { QStringLiteral("command"), XK_Control_L },
        { QStringLiteral("⌘"), XK_Control_L }, { QStringLiteral("ctrl"), XK_Control_L },
        { QStringLiteral("control"), XK_Control_L }, { QStringLiteral("⌃"), XK_Control_L },
        { QStringLiteral("shift"), XK_Shift_L }, { QStringLiteral("⇧"), XK_Shift_L },
        { QStringLiteral("opt"), XK_Alt_L }, { QStringLiteral("option"), XK_Alt_L },
        { QStringLiteral("alt"), XK_Alt_L }, { QStringLiteral("⌥"), XK_Alt_L },
        { QStringLiteral("fn"), NoSymbol },
    };
    const auto found = modifiers.constFind(part);
    if (found == modifiers.constEnd())
        return std::nullopt;
    return *found;
}

void tapKeyCode(Display* display, KeyCode code)
{
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
}

// Keycodes with no symbols, where characters missing from the keymap are put
// while they are typed.
QList<KeyCode> spareKeyCodes(Display* display)
{
    int low = 0;
    int high = 0;
    XDisplayKeycodes(display, &low, &high);
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
    QList<KeyCode> spare;
    for (int code = high; code >= low; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && syms[(code - low) * perCode + i] == NoSymbol;
        if (empty)
            spare << KeyCode(code);
    }
    XFree(syms);
    return spare;
}

KeySym keySymOfCharacter(char32_t ucs)
{
    if ((ucs >= 0x20 && ucs <= 0x7e) || (ucs >= 0xa0 && ucs <= 0xff))
        return KeySym(ucs);
    if (ucs == '\n')
        return XK_Return;
    if (ucs == '\t')
        return XK_Tab;
    return KeySym(0x01000000 | ucs);
}

// The shift level (0 or 1) at which the key has the symbol, or -1.
int keymapLevel(Display* display, KeySym sym, KeyCode code)
{
    if (!code)
        return -1;
    if (XkbKeycodeToKeysym(display, code, 0, 0) == sym)
        return 0;
    return XkbKeycodeToKeysym(display, code, 0, 1) == sym ? 1 : -1;
}

void typeCharacter(Display* display, KeySym sym, const QHash<KeySym, KeyCode>& mapped)
{
    if (const auto spare = mapped.constFind(sym); spare != mapped.constEnd()) {
        tapKeyCode(display, *spare);
        return;
    }
    const KeyCode code = XKeysymToKeycode(display, sym);
    const int level = keymapLevel(display, sym, code);
    if (level == 0) {
        tapKeyCode(display, code);
    } else if (level == 1) {
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
        tapKeyCode(display, code);
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    }
}

void setKeySym(Display* display, KeyCode code, KeySym sym)
{
    XChangeKeyboardMapping(display, code, 1, &sym, 1);
}

} // namespace

QStringList chunked(const QString& text, int size)
{
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    QStringList pieces;
    qsizetype start = 0;
    int characters = 0;
    for (qsizetype at = boundaries.toNextBoundary(); at > 0; at = boundaries.toNextBoundary()) {
        if (++characters == size) {
            pieces << text.mid(start, at - start);
            start = at;
            characters = 0;
        }
    }
    if (start < text.size() || pieces.isEmpty())
        pieces << text.mid(start);
    return pieces;
}

void click(double x, double y, int count)
{
    Display* display = requireInputDisplay();
    XTestFakeMotionEvent(display, -1, int(x), int(y), CurrentTime);
    for (int n = 1; n <= std::max(count, 1); ++n) {
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    }
    XFlush(display);
}

void type(const QString& text)
{
    Display* display = requireInputDisplay();
    // Each missing character gets a spare keycode of its own for the whole
    // text. A window reads the keymap again only when it handles the change,
    // perhaps after the keys were sent, so the keycodes are emptied a while
    // later rather than at once.
    QList<KeyCode> spare = spareKeyCodes(display);
    QHash<KeySym, KeyCode> mapped;
    for (const char32_t ucs : text.toUcs4()) {
        const KeySym sym = keySymOfCharacter(ucs);
        if (!mapped.contains(sym) && !spare.isEmpty()
            && keymapLevel(display, sym, XKeysymToKeycode(display, sym)) < 0) {
            mapped.insert(sym, spare.takeFirst());
            setKeySym(display, mapped.value(sym), sym);
        }
    }
    XSync(display, False);
    for (const QString& piece : chunked(text, 20)) {
        for (const char32_t ucs : piece.toUcs4())
            typeCharacter(display, keySymOfCharacter(ucs), mapped);
        XFlush(display);
        QThread::msleep(4); // long texts arrive in order without flooding the window
    }
    if (mapped.isEmpty())
        return;
    QTimer::singleShot(spareKeyCodeHoldMs, qGuiApp, [codes = mapped.values()] {
        if (Display* display = inputDisplay()) {
            for (const KeyCode code : codes)
                setKeySym(display, code, NoSymbol);
            XFlush(display);
        }
    });
}

void pressKey(const QString& combination)
{
    Display* display = requireInputDisplay();
    QStringList parts = combination.toLower().split(QRegularExpression(QStringLiteral("[+-]")), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        throw MacError(QStringLiteral("No key given."));
    const QString key = parts.takeLast();
    QList<KeyCode> held;
    for (const QString& part : parts) {
        const std::optional<KeySym> modifier = modifierKeySym(part);
        if (!modifier)
            throw MacError(QStringLiteral("Unknown modifier “%1”.").arg(part));
        const KeyCode code = *modifier == NoSymbol ? 0 : XKeysymToKeycode(display, *modifier);
        if (code && !held.contains(code))
            held << code;
    }
    const auto found = keySymsByName().constFind(key);
    if (found == keySymsByName().constEnd())
        throw MacError(
            QStringLiteral("Unknown key “%1”. Use a letter, a digit or a name like return, tab, esc, up.").arg(key));
    const KeyCode code = XKeysymToKeycode(display, *found);
    if (!code)
        return; // a key this keymap lacks is skipped, as an event that cannot be made
    for (const KeyCode modifier : held)
        XTestFakeKeyEvent(display, modifier, True, CurrentTime);
    tapKeyCode(display, code);
    for (auto it = held.crbegin(); it != held.crend(); ++it)
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    XFlush(display);
}

namespace {

// The window of this program the pointer is over, the deepest X window
// under it, so that another program's window lying on top is never ours.
QWindow* ownWindowAtPointer(Display* display, QPoint& global)
{
    Window under = DefaultRootWindow(display);
    for (;;) {
        Window root = 0;
        Window child = 0;
        int rootX = 0;
        int rootY = 0;
        int x = 0;
        int y = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, under, &root, &child, &rootX, &rootY, &x, &y, &mask))
            return nullptr;
        global = QPoint(rootX, rootY);
        if (!child)
            break;
        under = child;
    }
    const QWindowList windows = QGuiApplication::allWindows();
    const auto found = std::find_if(windows.begin(), windows.end(), [under](QWindow* window) {
        return window->handle() && window->isVisible() && window->winId() == WId(under);
    });
    return found == windows.end() ? nullptr : *found;
}

// "100 px up and 40 px left": how far each axis that moved went.
QString scrolledDistance(qint64 dx, qint64 dy)
{
    QStringList parts;
    if (dy != 0)
        parts << QStringLiteral("%1 px %2").arg(std::abs(dy)).arg(dy > 0 ? QStringLiteral("up") : QStringLiteral("down"));
    if (dx != 0)
        parts << QStringLiteral("%1 px %2").arg(std::abs(dx)).arg(dx > 0 ? QStringLiteral("left") : QStringLiteral("right"));
    return parts.join(QStringLiteral(" and "));
}

} // namespace

QString scroll(int dx, int dy)
{
    Display* display = requireInputDisplay();
    const qint64 most = mostNotches * pixelsPerNotch;
    const qint64 x = std::clamp<qint64>(dx, -most, most);
    const qint64 y = std::clamp<qint64>(dy, -most, most);
    if (x == 0 && y == 0)
        return QStringLiteral("Scrolled nothing: both amounts are 0.");
    // A window of this program takes the amount as the toolkit's pixel delta,
    // with the wheel angle in proportion for views that read only that.
    QPoint global;
    if (QWindow* window = ownWindowAtPointer(display, global)) {
        const QPoint pixels { int(x), int(y) };
        const auto wheel = [&](QObject* receiver, const QPointF& local) {
            QWheelEvent event(local, QPointF(global), pixels, pixels * 120 / int(pixelsPerNotch), Qt::NoButton,
                QGuiApplication::keyboardModifiers(), Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(receiver, &event);
            return event.isAccepted();
        };
        // A sent wheel event stays with its receiver, so it climbs the widgets
        // under the pointer as the toolkit's own would, until one takes it.
        QWidget* under = qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::widgetAt(global)
                                                                                    : nullptr;
        if (under && under->window()->windowHandle() == window) {
            for (QWidget* widget = under; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
                if (wheel(widget, widget->mapFromGlobal(QPointF(global))))
                    break;
        } else {
            wheel(window, window->mapFromGlobal(QPointF(global)));
        }
        return QStringLiteral("Scrolled ") + scrolledDistance(x, y) + u'.';
    }
    // XTest posts only whole wheel notches: the nearest number of them, at
    // least one, on each axis whose amount is not zero.
    const auto notches = [display](qint64 pixels, unsigned forward, unsigned back) -> qint64 {
        if (pixels == 0)
            return 0;
        const qint64 count = std::max<qint64>((std::abs(pixels) + pixelsPerNotch / 2) / pixelsPerNotch, 1);
        for (qint64 i = 0; i < count; ++i) {
            XTestFakeButtonEvent(display, pixels > 0 ? forward : back, True, CurrentTime);
            XTestFakeButtonEvent(display, pixels > 0 ? forward : back, False, CurrentTime);
        }
        return pixels > 0 ? count : -count;
    };
    const qint64 down = notches(y, 4, 5);
    const qint64 across = notches(x, 6, 7);
    XFlush(display);
    const qint64 posted = std::abs(down) + std::abs(across);
    return QStringLiteral("Scrolled %1 wheel notch%2 (about %3).")
        .arg(posted)
        .arg(posted == 1 ? QString() : QStringLiteral("es"))
        .arg(scrolledDistance(across * pixelsPerNotch, down * pixelsPerNotch));
}

Permissions permissions()
{
    Permissions granted;
    granted.accessibility = accessibilityBusEnabled();
    granted.screenRecording = inputDisplay() != nullptr;
    return granted;
}

} // namespace mirovanti::MacControl
