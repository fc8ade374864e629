#pragma once

// What an agent does on this computer's desktop: run tools with a time limit,
// list, open and quit applications, send input and take screenshots. Each
// operation answers with a short sentence (or the tool's output) or throws
// MacError. Input and screenshots need an X11 session; what exists only on
// macOS (AppleScript, Shortcuts, System Settings panes) is refused plainly.

#include <QFuture>
#include <QRectF>
#include <QString>
#include <QList>
#include <QStringList>
#include <optional>

namespace mirovanti::MacControl {

struct Permissions {
    bool accessibility = false; // the accessibility bus answers and is enabled
    bool screenRecording = false; // an X11 session, whose screen can be read
};

struct AppInfo {
    QString name;
    QString bundleID; // its desktop entry id, empty when not known
    bool isFrontmost = false; // one of its frames is active
    bool isHidden = false;
};

enum class ScriptLanguage { appleScript, javaScript };

Permissions permissions();

// The applications on the accessibility bus, by name (case-insensitive).
QList<AppInfo> runningApps();
std::optional<AppInfo> frontmostApp();
// Starts the application of a desktop entry (an absolute path, or an id or
// name in the XDG application folders) with gio and waits up to 2 s for it
// to come forward: "Activated <name>.".
QFuture<QString> openApp(const QString& name);
// Asks every application named so (case-insensitive) to quit: its windows are
// sent WM_DELETE_WINDOW, or, having none, its process SIGTERM. It is not
// waited for.
QString quitApp(const QString& name);

// Runs the executable with its output and error in one pipe, on a thread of
// its own. The future fails with MacError: the trimmed output, or "Exited with
// status N." when there is none, on a non-zero exit; "Timed out after Ns." at
// the limit, when the child is sent SIGTERM, and SIGKILL 2 s later if it is
// still there. A child that cannot start fails with the system's reason.
QFuture<QString> shellAsync(const QString& executable, const QStringList& arguments, double timeoutSeconds);

// Left-button clicks at a point of the screen; a count below 1 is one click.
void click(double x, double y, int count);
// Types the text in pieces of 20 characters; a character without a key in
// the keymap is typed through a spare keycode, emptied again afterwards.
void type(const QString& text);
// One key with modifiers, as "cmd+shift+t": cmd and ctrl both press Control,
// opt and alt press Alt, fn adds nothing.
void pressKey(const QString& combination);
// Scrolls by the amounts in pixels (positive: up, and left), each at most a
// hundred notches of 40 px, at the pointer, and says how far it went. A window
// of this program gets the amounts as asked; any other the nearest number of
// wheel notches along each axis whose amount is not zero, at least one.
QString scroll(int dx, int dy);

// A PNG of the screen, or of a region of it, scaled to at most 1512 px on its
// longer side, in "shots" of the private runtime folder (0700), created
// afresh with mode 0600; answers its path.
QFuture<QString> screenshot(const std::optional<QRectF>& region = std::nullopt);

// The text in pieces of `size` user-perceived characters, the last possibly
// shorter; a text that fits, the empty one too, is its only piece.
QStringList chunked(const QString& text, int size);

QFuture<QString> runScript(const QString& source, ScriptLanguage language, double timeoutSeconds);
QFuture<QString> runShortcut(const QString& name, const QString& input = {});
void openPrivacySettings(const QString& anchor);

} // namespace mirovanti::MacControl
