/*
 * Turns another application's accessible elements into indented text and acts on them through
 * short references. Each public function at the end hands its worker (takeSnapshot, takeMenuTree,
 * pressNow and so on) to offTheGuiThread, which runs it on a pool thread while holding the lock of
 * the one shared References. A snapshot or a menu tree fills that map, and the other operations
 * look their element up in it, so one of those two has to come first. A worker opens its own
 * reader through trustedReader, and real clicks and typing go back to the GUI thread through
 * onGuiThread.
 */
#include "app/MacControl/MacAccessibility.h"
#include "app/MacControl/AccessibleElement.h"
#include "app/MacControl/MacError.h"

#include <QCollator>
#include <QCoreApplication>
#include <QHash>
#include <QKeySequence>
#include <QMutex>
#include <QPromise>
#include <QSet>
#include <QThreadPool>
#include <functional>
#include <memory>

namespace mirovanti::MacAccessibility {
namespace {

using MacControl::AccessibleElement;
using MacControl::AccessibleReader;
using MacControl::AccessibleRef;
using MacControl::clipped;

// walk() stops only above this value, so indentation levels 0 to 21 are read.
constexpr int deepestWalkLevel = 21;
// Compared with a counter that starts at the number of references already in the map, so after a
// snapshot of 100 elements a menu tree can add 500 more.
constexpr int mostMenuReferences = 600;

// Elements of these roles get a reference in a snapshot, and so count towards its limit, whether
// or not they have a label. Menu items are absent because walkMenu() numbers them by their AT-SPI
// role.
const QSet<QString>& actionableRoles()
{
    static const QSet<QString> roles = {
        QStringLiteral("AXButton"), QStringLiteral("AXTextField"), QStringLiteral("AXTextArea"),
        QStringLiteral("AXCheckBox"), QStringLiteral("AXRadioButton"), QStringLiteral("AXPopUpButton"),
        QStringLiteral("AXMenuButton"), QStringLiteral("AXLink"), QStringLiteral("AXComboBox"),
        QStringLiteral("AXSlider"), QStringLiteral("AXIncrementor"), QStringLiteral("AXDisclosureTriangle"),
        QStringLiteral("AXTab"), QStringLiteral("AXSearchField"), QStringLiteral("AXCell"),
        QStringLiteral("AXRow"), QStringLiteral("AXStepper"), QStringLiteral("AXSwitch"),
        QStringLiteral("AXToggle"),
    };
    return roles;
}

// Containers that give no line even when they have a label; their children appear at the
// container's own level. A role in neither this set nor actionableRoles() gives a line only when
// it has a label.
const QSet<QString>& transparentRoles()
{
    static const QSet<QString> roles = {
        QStringLiteral("AXGroup"), QStringLiteral("AXSplitGroup"), QStringLiteral("AXScrollArea"),
        QStringLiteral("AXLayoutArea"), QStringLiteral("AXLayoutItem"), QStringLiteral("AXUnknown"),
        QStringLiteral("AXSplitter"), QStringLiteral("AXToolbar"),
    };
    return roles;
}

// The references of the last snapshot, for every agent of the program.
struct References {
    // Held by offTheGuiThread() for the whole of an operation, so the workers read and write the
    // other two fields without locking. Locking again inside a worker would deadlock, as a QMutex
    // is not recursive.
    QMutex lock;
    QHash<QString, AccessibleRef> elements;
    // The shown name of the application the references belong to; takeMenuTree() compares it to
    // decide whether to add to the map or start it anew.
    QString owner;
};

References& references()
{
    static References shared;
    return shared;
}

const QString& untrusted()
{
    static const QString message
        = QStringLiteral("Accessibility permission hasn't been granted to Mirovanti, so the interface can't be read. "
                         "Ask the user to turn it on — you can't grant it yourself.");
    return message;
}

// Opens the bus for one operation. A bus that is switched off and one that can't be reached fail
// with the same message.
AccessibleReader trustedReader()
{
    std::optional<QDBusConnection> bus;
    if (MacControl::accessibilityBusEnabled())
        bus = MacControl::accessibilityConnection();
    if (!bus)
        throw MacError(untrusted());
    return AccessibleReader(*bus);
}

// Gives the first registered application that matches, so with several of one name the reader's
// order decides. A name is compared without regard to case, a desktop entry id exactly.
MacControl::RegisteredApp resolve(AccessibleReader& reader, const std::optional<QString>& name)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (const MacControl::RegisteredApp& app : reader.registeredApps()) {
        // An empty name is treated like a missing one: both ask for the frontmost application.
        const bool named = name && !name->isEmpty();
        if (named ? collator.compare(app.info.name, *name) == 0 || (!app.info.bundleID.isEmpty() && app.info.bundleID == *name)
                  : app.info.isFrontmost)
            return app;
    }
    if (name)
        throw MacError(QStringLiteral("“%1” isn't running.").arg(*name));
    throw MacError(QStringLiteral("Nothing is frontmost."));
}

// Runs one operation on a pool thread with the references locked: a slow
// application never holds the GUI thread, and operations never interleave.
QFuture<QString> offTheGuiThread(std::function<QString()> operation)
{
    // Shared because a QPromise can only be moved, while the task's closure may have to be copied.
    auto promise = std::make_shared<QPromise<QString>>();
    promise->start();
    QFuture<QString> future = promise->future();
    QThreadPool::globalInstance()->start([promise, operation = std::move(operation)] {
        try {
            // The lock lives only inside the try block, so it is released before finish() wakes
            // whoever waits for the future. Operations that wait here each occupy a thread of the
            // global pool.
            QMutexLocker locked(&references().lock);
            promise->addResult(operation());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

// Clicks and typing go through the GUI thread's connection to the display.
void onGuiThread(const std::function<void()>& input)
{
    // An exception must not leave a function called by Qt's event loop, so it is carried back by
    // hand and thrown again on the pool thread, where offTheGuiThread() stores it in the future.
    std::exception_ptr failure;
    // The blocking call lets the lambda capture by reference, as it has run before this function
    // returns. It must not be made from the GUI thread itself, which would wait for itself. The
    // references stay locked meanwhile, so the GUI thread must not block on that lock or on the
    // operation's future either.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                input();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

// What one snapshot gathers as walk() recurses. The references stay here until the walk is over,
// and takeSnapshot() then puts them in the shared map.
struct Walk {
    AccessibleReader& reader;
    int limit;
    QStringList lines;
    // The number in the last reference given, and so also the size of elements.
    int counter = 0;
    QHash<QString, AccessibleRef> elements;
};

// The text a static text shows: its text, else its name (a label's name is
// its text on this desktop).
QString shownText(AccessibleElement& element)
{
    const std::optional<QString> text = element.value();
    // Text made only of blanks counts as none, so the name gets its turn.
    if (text && !text->trimmed().isEmpty())
        return *text;
    const QString name = element.title();
    return name.isEmpty() ? element.description() : name;
}

// Depth counts indentation levels, so containers that add no line do not
// use the depth up. An application's children are its windows, whatever
// role their toolkit gives them.
void walk(Walk& state, const AccessibleRef& ref, int depth, bool isWindow = false)
{
    // Once the limit is reached, the calls still pending for siblings return here one after
    // another without asking the application anything.
    if (state.counter >= state.limit || depth > deepestWalkLevel || state.reader.isHung(ref))
        return;
    AccessibleElement element(state.reader, ref);
    const QString role = isWindow ? QStringLiteral("AXWindow") : element.role();
    // The menu bar is read by the menu tree, as it is where menus stand apart.
    if (element.atspiRole() == MacControl::atspiMenuBar || state.reader.isHung(ref))
        return;
    const QString indent(2 * depth, QLatin1Char(' '));
    if (actionableRoles().contains(role)) {
        const QString label = element.label();
        // Reading the label may be the very call that goes unanswered, so this is checked before a
        // number is used up.
        if (state.reader.isHung(ref))
            return;
        // Numbers start at a1, and the role loses its "AX": the first button, labelled Save and
        // one level deep, becomes "  a1 Button Save".
        const QString reference = QStringLiteral("a%1").arg(++state.counter);
        state.elements.insert(reference, ref);
        state.lines << indent + reference + QLatin1Char(' ') + role.mid(2) + QLatin1Char(' ') + label;
    } else if (role == QLatin1String("AXStaticText")) {
        const QString text = shownText(element).trimmed();
        if (!text.isEmpty())
            state.lines << indent + QStringLiteral("“") + clipped(text, 60) + QStringLiteral("”");
    } else if (role == QLatin1String("AXWindow")) {
        state.lines << QStringLiteral("window ") + element.label();
    } else {
        const QString label = transparentRoles().contains(role) ? QString() : element.label();
        // Cancels the + 1 of the recursion below: a container at level 3 without a line passes 3 -
        // 1 + 1 = 3 to its children.
        if (label.isEmpty())
            --depth;
        else
            state.lines << indent + role.mid(2) + QLatin1Char(' ') + label;
    }
    for (const AccessibleRef& child : element.children())
        walk(state, child, depth + 1);
}

QString takeSnapshot(const std::optional<QString>& name, int limit)
{
    AccessibleReader reader = trustedReader();
    const MacControl::RegisteredApp app = resolve(reader, name);
    const QString shown = app.info.name.isEmpty() ? QStringLiteral("app") : app.info.name;
    References& shared = references();
    // Emptied only after the application was found, so a name that isn't running leaves the
    // earlier references usable.
    shared.elements.clear();
    shared.owner = shown;
    Walk state { reader, limit };
    const QList<AccessibleRef> windows = reader.children(app.root);
    for (const AccessibleRef& window : windows) {
        if (state.counter >= limit)
            break;
        walk(state, window, 0, true);
    }
    // An application that lists no windows is read from its root, this time with the role the root
    // itself reports.
    if (windows.isEmpty())
        walk(state, app.root, 0);
    shared.elements = state.elements;
    QString heading = shown + QStringLiteral(" — %1 elements").arg(state.counter);
    // The walk stops at the limit without looking further, so an interface with exactly that many
    // elements is called truncated too.
    if (state.counter >= limit)
        heading += QStringLiteral(" (truncated at %1)").arg(limit);
    return (QStringList { heading } + state.lines).join(QLatin1Char('\n'));
}

// The first menu bar under the application, nearest first.
std::optional<AccessibleRef> findMenuBar(AccessibleReader& reader, const AccessibleRef& root)
{
    // Goes breadth first: level holds one whole generation of elements and is replaced by all
    // their children, until a menu bar turns up or a generation has no children.
    QList<AccessibleRef> level = reader.children(root);
    while (!level.isEmpty()) {
        QList<AccessibleRef> next;
        for (const AccessibleRef& ref : level) {
            AccessibleElement element(reader, ref);
            if (element.atspiRole() == MacControl::atspiMenuBar)
                return ref;
            next << element.children();
        }
        level = next;
    }
    return std::nullopt;
}

// A menu item's shortcut as this desktop writes it ("Ctrl+N"); toolkits
// give it either so or as "<Control>n", after a mnemonic and a path.
QString shortcutText(AccessibleReader& reader, const AccessibleRef& ref)
{
    const std::optional<QVariantList> reply
        = reader.call(ref, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetKeyBinding"), { 0 });
    if (!reply || reply->isEmpty())
        return {};
    // The shortcut is the last of the parts between semicolons: "n;<Alt>f:n;<Control>n" leaves
    // "<Control>n", which becomes "Ctrl+n" and, through QKeySequence, "Ctrl+N". A binding without
    // semicolons is taken whole, and an empty last part gives an empty text, for which walkMenu()
    // adds nothing.
    QString keys = reply->first().toString().split(QLatin1Char(';')).last();
    keys.replace(QStringLiteral("<Control>"), QStringLiteral("Ctrl+"))
        .replace(QStringLiteral("<Primary>"), QStringLiteral("Ctrl+"))
        .replace(QStringLiteral("<Shift>"), QStringLiteral("Shift+"))
        .replace(QStringLiteral("<Alt>"), QStringLiteral("Alt+"))
        .replace(QStringLiteral("<Super>"), QStringLiteral("Meta+"));
    return QKeySequence::fromString(keys, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

// What one menu tree gathers. Unlike Walk, it refers to the shared map itself, so references are
// stored there as they are given.
struct MenuWalk {
    AccessibleReader& reader;
    int maxDepth;
    QStringList lines;
    int counter;
    QHash<QString, AccessibleRef>& elements;
};

// What stands right under the menu bar are its titles, not items.
void walkMenu(MenuWalk& state, const AccessibleRef& ref, int depth, bool underBar)
{
    // Titles are at level 0, so a maxDepth of 0 shows the titles alone and 1 adds the entries of
    // each menu.
    if (depth > state.maxDepth || state.counter >= mostMenuReferences || state.reader.isHung(ref))
        return;
    AccessibleElement element(state.reader, ref);
    const uint role = element.atspiRole();
    const QString title = element.title();
    if (state.reader.isHung(ref))
        return;
    const QString indent(2 * depth, QLatin1Char(' '));
    // A submenu has the menu role and gets a reference like an item; other titled elements are
    // written without one.
    const bool item = role == MacControl::atspiMenuItem || role == MacControl::atspiCheckMenuItem
        || role == MacControl::atspiRadioMenuItem || role == MacControl::atspiMenu;
    if (!title.isEmpty() && item && !underBar) {
        const QString reference = QStringLiteral("a%1").arg(++state.counter);
        state.elements.insert(reference, ref);
        QString line = indent + reference + QLatin1Char(' ') + title;
        if (const QString keys = shortcutText(state.reader, ref); !keys.isEmpty())
            line += QLatin1Char(' ') + keys;
        // The state is optional, and only a known false matches; an item that doesn't tell its
        // state gets no mark.
        if (element.enabled() == false)
            line += QStringLiteral(" [disabled]");
        state.lines << line;
    } else if (!title.isEmpty()) {
        state.lines << indent + title;
    }
    // An element without a title uses up no level: an untitled popup between a title at level 0
    // and its items is at level 1, and so are the items.
    for (const AccessibleRef& child : element.children())
        walkMenu(state, child, title.isEmpty() ? depth : depth + 1, false);
}

QString takeMenuTree(const std::optional<QString>& name, int depth)
{
    AccessibleReader reader = trustedReader();
    const MacControl::RegisteredApp app = resolve(reader, name);
    const QString shown = app.info.name.isEmpty() ? QStringLiteral("app") : app.info.name;
    const std::optional<AccessibleRef> bar = findMenuBar(reader, app.root);
    if (!bar)
        throw MacError(shown + QStringLiteral(" exposes no menu bar."));
    References& shared = references();
    // References of the same application are kept and added to; those of another would mix two
    // interfaces under one owner, so they go.
    if (shared.owner != shown) {
        shared.elements.clear();
        shared.owner = shown;
    }
    // References are numbered without gaps, so the map's size is the last number given: after a
    // snapshot with 12 elements the first menu item is a13, and no earlier reference is
    // overwritten.
    MenuWalk state { reader, depth, {}, int(shared.elements.size()), shared.elements };
    for (const AccessibleRef& title : reader.children(*bar))
        walkMenu(state, title, 0, true);
    return (QStringList { shown + QStringLiteral(" menus") } + state.lines).join(QLatin1Char('\n'));
}

// Looks a reference up for the operations that act on one element, with the lock already held by
// offTheGuiThread(). The two errors tell an empty map from a reference it doesn't hold.
AccessibleRef elementFor(const QString& reference)
{
    const References& shared = references();
    const auto found = shared.elements.constFind(reference);
    if (found != shared.elements.constEnd())
        return *found;
    if (shared.elements.isEmpty())
        throw MacError(QStringLiteral("No snapshot yet — run `mac ui` first."));
    throw MacError(QStringLiteral("“%1” isn't in the current snapshot of %2. Snapshot again.").arg(reference, shared.owner));
}

QString pressNow(const QString& reference)
{
    AccessibleReader reader = trustedReader();
    AccessibleElement element(reader, elementFor(reference));
    // Read before pressing, because a press can close the window the element is in, and the answer
    // still needs its label.
    const QString label = element.label();
    const QStringList actions = element.actions();
    // The outer loop makes this list's order count, not the element's: with the actions "activate"
    // and "click", "click" is tried first. An action that fails lets the search go on, down to the
    // click below.
    for (const char* press : { "press", "click", "activate", "toggle", "open" }) {
        for (int i = 0; i < actions.size(); ++i) {
            if (actions[i].compare(QLatin1String(press), Qt::CaseInsensitive) == 0 && element.doAction(i))
                return QStringLiteral("Pressed %1 %2.").arg(reference, label);
        }
    }
    const std::optional<QPoint> centre = element.centre();
    if (!centre)
        throw MacError(reference + QStringLiteral(" has no press action and no position to click."));
    onGuiThread([&] { MacControl::click(centre->x(), centre->y(), 1); });
    return QStringLiteral("Clicked %1 %2 at its centre.").arg(reference, label);
}

QString setValueNow(const QString& reference, const QString& value)
{
    AccessibleReader reader = trustedReader();
    AccessibleElement element(reader, elementFor(reference));
    if (element.setText(value))
        return QStringLiteral("Set %1 to “%2”.").arg(reference, clipped(value, 60));
    // Keystrokes go to whatever has the keyboard focus, so the element has to ask for it before
    // the text is typed.
    element.grabFocus();
    onGuiThread([&] { MacControl::type(value); });
    return QStringLiteral("Typed “%1” into %2.").arg(clipped(value, 60), reference);
}

QString focusNow(const QString& reference)
{
    AccessibleReader reader = trustedReader();
    AccessibleElement element(reader, elementFor(reference));
    if (!element.grabFocus())
        throw MacError(reference + QStringLiteral(" can't take focus."));
    return QStringLiteral("Focused %1.").arg(reference);
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString inspectNow(const QString& reference)
{
    AccessibleReader reader = trustedReader();
    AccessibleElement element(reader, elementFor(reference));
    // The element's own attributes go in first, so a fact inserted below replaces an attribute of
    // the same key. The map is sorted, which puts the lines in order of their keys.
    QMap<QString, QString> facts = element.attributes();
    facts.insert(QStringLiteral("AXRole"), element.role());
    if (const QString title = element.title(); !title.isEmpty())
        facts.insert(QStringLiteral("AXTitle"), title);
    if (const QString description = element.description(); !description.isEmpty())
        facts.insert(QStringLiteral("AXDescription"), description);
    // Text wins over a checked state; without text, a ticked box shows "AXValue: 1" and an
    // unticked one "AXValue: 0". The condition on the checked state tests whether it is known, not
    // whether it is true.
    if (const std::optional<QString> value = element.value(); value && !value->isEmpty())
        facts.insert(QStringLiteral("AXValue"), *value);
    else if (const std::optional<bool> on = element.checked())
        facts.insert(QStringLiteral("AXValue"), *on ? QStringLiteral("1") : QStringLiteral("0"));
    // A state the element doesn't tell is left out, not written as false.
    if (const std::optional<bool> enabled = element.enabled())
        facts.insert(QStringLiteral("AXEnabled"), yesNo(*enabled));
    if (const std::optional<bool> focused = element.focused())
        facts.insert(QStringLiteral("AXFocused"), yesNo(*focused));
    if (const std::optional<QRect> box = element.extents()) {
        facts.insert(QStringLiteral("AXPosition"), QStringLiteral("(%1, %2)").arg(box->x()).arg(box->y()));
        facts.insert(QStringLiteral("AXSize"), QStringLiteral("(%1, %2)").arg(box->width()).arg(box->height()));
    }
    QStringList lines;
    for (auto fact = facts.cbegin(); fact != facts.cend(); ++fact)
        lines << fact.key() + QStringLiteral(": ") + clipped(fact.value(), 120);
    if (const QStringList actions = element.actions(); !actions.isEmpty())
        lines << QStringLiteral("actions: ") + actions.join(QStringLiteral(", "));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The arguments are captured by value, here and below, because the caller's may be gone when a
// pool thread gets to the operation.
QFuture<QString> snapshot(const std::optional<QString>& app, int limit)
{
    return offTheGuiThread([app, limit] { return takeSnapshot(app, limit); });
}

QFuture<QString> menuTree(const std::optional<QString>& app, int depth)
{
    return offTheGuiThread([app, depth] { return takeMenuTree(app, depth); });
}

QFuture<QString> inspect(const QString& reference)
{
    return offTheGuiThread([reference] { return inspectNow(reference); });
}

QFuture<QString> press(const QString& reference)
{
    return offTheGuiThread([reference] { return pressNow(reference); });
}

QFuture<QString> setValue(const QString& reference, const QString& value)
{
    return offTheGuiThread([reference, value] { return setValueNow(reference, value); });
}

QFuture<QString> focus(const QString& reference)
{
    return offTheGuiThread([reference] { return focusNow(reference); });
}

} // namespace mirovanti::MacAccessibility
