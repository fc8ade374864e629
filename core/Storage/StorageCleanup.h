#pragma once

// The one gate and the one runner of every cleanup of the Storage section,
// whoever proposed it. The section never deletes: items go to the Trash, and
// the only command it runs is a tool's own cleanup from a fixed table.

#include "core/Foundation/Error.h"
#include "core/Storage/CleanupAction.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace mirovanti {

struct CleanupOutcome {
    int64_t freedEstimate = 0; // the estimate the person confirmed, never measured
    QStringList trashedPaths;  // where each item went in the Trash
    QString output;            // the trimmed output of the commands that printed something
    bool operator==(const CleanupOutcome&) const = default;
};

class StorageCleanupError : public Error {
public:
    enum class Kind { refused, trashFailed, commandFailed, timedOut };

    static StorageCleanupError refused(const QString& message);
    // `moved`: how many other items of the step did reach the Trash.
    static StorageCleanupError trashFailed(const QStringList& lines, int moved);
    static StorageCleanupError commandFailed(int status, const QString& output);
    static StorageCleanupError timedOut(const QString& output);

    Kind kind() const { return m_kind; }

private:
    StorageCleanupError(Kind kind, const QString& description) : Error(description), m_kind(kind) { }
    Kind m_kind;
};

namespace StorageCleanup {

// A tool's own cleanup that the section may run: the executable is one of the
// candidates ("~" the home folder, compared with links resolved) and the arguments are exactly
// these; `stamp` stands for one snapshot stamp YYYY-MM-DD-HHMMSS.
struct AllowedCommand {
    QStringList candidates;
    QStringList arguments;
};
inline const QString stamp = QStringLiteral("<stamp>");
const std::vector<AllowedCommand>& allowedCommands();

// The deleting tools that are never run, whatever the table says.
const QStringList& forbiddenExecutables();

// Whether a tool's path is an executable file on this computer.
bool isInstalled(const QString& path);

// Throws StorageCleanupError (refused) with the sentence the person reads
// when the action may not run; changes nothing; any thread. A tool's cleanup
// is refused when the tool is not installed, so it is never offered to end in
// a failed start; `isExecutable` answers that for a path.
void validate(
    const CleanupAction& action, const QString& home, const std::function<bool(const QString&)>& isExecutable);
void validate(const CleanupAction& action, const QString& home);
void validate(const CleanupAction& action);

// How long a command may take, how long after the termination signal it is
// killed, and how long its output is still read once it exited while
// something it started holds the pipe.
struct Limits {
    int deadlineMs = 600 * 1000;
    int killGraceMs = 5000;
    int drainMs = 2000;
};

// Validates, then carries the action out; blocks, so it runs off the GUI
// thread. Throws StorageCleanupError, or ChildProcessError when a command
// cannot be started.
CleanupOutcome perform(const CleanupAction& action, int64_t estimatedBytes, const Limits& limits = {});
// Carries out an action that was already validated, adding to the outcome.
void run(const CleanupAction& action, CleanupOutcome& outcome, const Limits& limits = {});

} // namespace StorageCleanup

} // namespace mirovanti
