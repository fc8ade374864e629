#pragma once

// What an agent does on this computer's desktop: run tools with a time limit,
// list, open and quit applications, send input and take screenshots. Each
// operation answers with a short sentence (or the tool's output) or throws
// MacError. Input and screenshots need an X11 session; what exists only on
// macOS (AppleScript, Shortcuts, System Settings panes) is refused plainly.

#include <QFuture>
#include <QString>
#include <QStringList>

namespace mirovanti::MacControl {

struct Permissions {
    bool accessibility = false; // the accessibility bus answers and is enabled
    bool screenRecording = false; // an X11 session, whose screen can be read
};

enum class ScriptLanguage { appleScript, javaScript };

Permissions permissions();

// Runs the executable with its output and error in one pipe, on a thread of
// its own. The future fails with MacError: the trimmed output, or "Exited with
// status N." when there is none, on a non-zero exit; "Timed out after Ns." at
// the limit, when the child is sent SIGTERM, and SIGKILL 2 s later if it is
// still there. A child that cannot start fails with the system's reason.
QFuture<QString> shellAsync(const QString& executable, const QStringList& arguments, double timeoutSeconds);

QFuture<QString> runScript(const QString& source, ScriptLanguage language, double timeoutSeconds);
QFuture<QString> runShortcut(const QString& name, const QString& input = {});
void openPrivacySettings(const QString& anchor);

} // namespace mirovanti::MacControl
