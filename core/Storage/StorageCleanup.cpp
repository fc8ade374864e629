/*
 * Checks a cleanup action and carries it out, either by moving paths to the Trash or by running a
 * command that matches a fixed table. perform() passes the whole action to validate() and then to
 * run(), which fills one CleanupOutcome as it goes. Both walk the action by its kind and recurse
 * through a Sequence, so a refusal of any step comes before the first step has run. run() checks
 * nothing itself, so whoever calls it directly must validate first.
 */
#include "core/Storage/StorageCleanup.h"

#include "core/Foundation/Overloaded.h"
#include "core/Storage/StorageCatalog.h"
#include "core/System/ChildProcess.h"
#include "core/System/DeadlineRun.h"
#include "core/System/Trash.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace mirovanti {

StorageCleanupError StorageCleanupError::refused(const QString& message)
{
    return { Kind::refused, message };
}

// Puts each failed item on its own line, then a sentence about the rest. With moved = 3 the text
// ends in "3 other items were moved to the Trash."; with 0 nothing is added.
StorageCleanupError StorageCleanupError::trashFailed(const QStringList& lines, int moved)
{
    QString text = QStringLiteral("Some items could not be moved to the Trash:\n") + lines.join(QLatin1Char('\n'));
    if (moved == 1)
        text += QStringLiteral("\n1 other item was moved to the Trash.");
    else if (moved > 1)
        text += QStringLiteral("\n%1 other items were moved to the Trash.").arg(moved);
    return { Kind::trashFailed, text };
}

StorageCleanupError StorageCleanupError::commandFailed(int status, const QString& output)
{
    // The status is filled in before the output is joined on, so a "%1" printed by the command
    // stays as it was.
    return { Kind::commandFailed, QStringLiteral("The command exited with status %1.\n").arg(status) + output };
}

StorageCleanupError StorageCleanupError::timedOut(const QString& output)
{
    return { Kind::timedOut, QStringLiteral("The command did not finish within 10 minutes and was stopped.\n") + output };
}

namespace StorageCleanup {

namespace {

QString resolvedExecutable(const QString& path)
{
    // canonicalFilePath() is empty for a path that does not exist, so such a path is compared by
    // its cleaned text instead.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

bool isStamp(const QString& argument)
{
    // Tests the shape and not the calendar: 2024-01-31-235959 matches, 2024-1-31-235959 does not.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{6}$"));
    return form.match(argument).hasMatch();
}

bool isAllowedCommand(const CleanupAction::Command& command, const QString& home)
{
    // The forbidden names are tested again here on the resolved path, because a link with a
    // harmless name can lead to one of those tools; validate() tests the name as written.
    const QString executable = resolvedExecutable(command.executable);
    if (forbiddenExecutables().contains(QFileInfo(executable).fileName()))
        return false;
    for (const AllowedCommand& form : allowedCommands()) {
        const bool candidate = std::any_of(form.candidates.begin(), form.candidates.end(), [&](const QString& c) {
            return resolvedExecutable(StorageCatalog::cleanedPath(c, home)) == executable;
        });
        // Equal lengths are needed before the loop below, which indexes both lists with the same
        // i.
        if (!candidate || form.arguments.size() != command.arguments.size())
            continue;
        bool same = true;
        // Arguments must agree position by position; only where the table holds `stamp` may the
        // value vary. So "deletelocalsnapshots" with "2024-01-31-235959" fits the tmutil row,
        // while an extra or reordered argument fits none.
        for (qsizetype i = 0; i < form.arguments.size(); ++i)
            same = same
                && (form.arguments[i] == stamp ? isStamp(command.arguments[i])
                                               : form.arguments[i] == command.arguments[i]);
        if (same)
            return true;
    }
    return false;
}

QStringList trashPaths(const QStringList& paths)
{
    QStringList locations;
    QStringList failures;
    for (const QString& path : paths) {
        // An item that is already gone counts neither as moved nor as failed, so a list of
        // vanished paths returns empty without an error.
        if (!QFileInfo::exists(path))
            continue;
        try {
            const QString location = Trash::moveToTrash(path);
            // The original path stands in when no location is reported, which keeps one entry per
            // moved item; the count given to trashFailed() relies on that.
            locations << (location.isEmpty() ? path : location);
        } catch (const SystemError& error) {
            // A failure is only noted here so that the remaining paths still get their turn; the
            // throw comes after the loop.
            failures << storageDisplayWord(StorageCatalog::displayPath(path)) + QStringLiteral(": ")
                    + systemErrorText(error.systemError());
        }
    }
    if (!failures.isEmpty())
        throw StorageCleanupError::trashFailed(failures, int(locations.size()));
    return locations;
}

QString executeCommand(const QString& executable, const QStringList& arguments, const Limits& limits)
{
    ChildProcess::Options options;
    options.executable = executable;
    options.arguments = arguments;
    options.environment = ChildProcess::currentEnvironment();
    // The casts are explicit because brace initialisation rejects an implicit int to double
    // conversion of a variable.
    const DeadlineRun::Result run = DeadlineRun::run(
        options, { double(limits.deadlineMs), double(limits.killGraceMs), double(limits.drainMs) });
    const QString text = QString::fromUtf8(run.output).trimmed();
    // The timeout is tested before the status, since a command stopped at its deadline may also
    // end by a signal and would then be reported as an ordinary failure.
    if (run.timedOut)
        throw StorageCleanupError::timedOut(text);
    if (run.status.signaled || run.status.code != 0)
        throw StorageCleanupError::commandFailed(run.status.code, text);
    return text;
}

} // namespace

const std::vector<AllowedCommand>& allowedCommands()
{
    // Each row pairs alternative paths of one tool with one full argument list. A command without
    // a row here is refused by validate(), so a new cleanup starts with a new row.
    static const std::vector<AllowedCommand> table {
        { { QStringLiteral("/usr/bin/xcrun") },
          { QStringLiteral("simctl"), QStringLiteral("delete"), QStringLiteral("unavailable") } },
        { { QStringLiteral("/opt/homebrew/bin/brew"), QStringLiteral("/usr/local/bin/brew"),
            QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew"), QStringLiteral("~/.linuxbrew/bin/brew") },
          { QStringLiteral("cleanup"), QStringLiteral("--prune=all") } },
        { { QStringLiteral("/usr/bin/docker"), QStringLiteral("/usr/local/bin/docker"),
            QStringLiteral("/opt/homebrew/bin/docker") },
          { QStringLiteral("system"), QStringLiteral("prune"), QStringLiteral("--force") } },
        { { QStringLiteral("/usr/bin/tmutil") }, { QStringLiteral("deletelocalsnapshots"), stamp } },
    };
    return table;
}

const QStringList& forbiddenExecutables()
{
    static const QStringList names { QStringLiteral("rm"), QStringLiteral("rmdir"), QStringLiteral("unlink"),
                                     QStringLiteral("srm"), QStringLiteral("shred") };
    return names;
}

bool isInstalled(const QString& path)
{
    // QFileInfo follows links, so a link to an executable file passes; isFile() rules out folders,
    // which usually carry the execute permission too.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

void validate(const CleanupAction& action)
{
    validate(action, StorageCatalog::homeFolder());
}

void validate(const CleanupAction& action, const QString& home)
{
    validate(action, home, isInstalled);
}

void validate(const CleanupAction& action, const QString& home, const std::function<bool(const QString&)>& isExecutable)
{
    // There is no catch-all handler, so a new kind of action does not compile until it is handled
    // here and in run().
    std::visit(Overloaded {
                   [&](const CleanupAction::MoveToTrash& trash) {
                       if (trash.paths.isEmpty())
                           throw StorageCleanupError::refused(QStringLiteral("Nothing to move to the Trash."));
                       // One protected path refuses the whole action; it is not dropped from the
                       // list to let the others through.
                       for (const QString& path : trash.paths)
                           if (StorageCatalog::isProtected(path, home))
                               throw StorageCleanupError::refused(
                                   storageDisplayWord(StorageCatalog::displayPath(path, home))
                                   + QStringLiteral(" is protected; Mirovanti never moves it to the Trash."));
                   },
                   [&](const CleanupAction::Command& command) {
                       const QString shown = storageDisplayWord(command.executable);
                       // The order of these four tests decides which sentence the person reads: a
                       // deleting tool is named as such before the table is consulted, and "not
                       // installed" is said only of a command the table allows.
                       if (!command.executable.startsWith(QLatin1Char('/')))
                           throw StorageCleanupError::refused(
                               QStringLiteral("Refused to run %1: the executable must be an absolute path.").arg(shown));
                       if (forbiddenExecutables().contains(QFileInfo(QDir::cleanPath(command.executable)).fileName()))
                           throw StorageCleanupError::refused(
                               QStringLiteral("Refused to run %1: Storage moves files to the Trash instead of deleting them.")
                                   .arg(shown));
                       if (!isAllowedCommand(command, home))
                           throw StorageCleanupError::refused(
                               QStringLiteral("Refused to run %1: Storage runs only a tool's own cleanup command.")
                                   .arg(shown));
                       if (!isExecutable(command.executable))
                           throw StorageCleanupError::refused(
                               QStringLiteral("Refused to run %1: %2 is not installed on this computer.")
                                   .arg(shown, QFileInfo(command.executable).fileName()));
                   },
                   [&](const CleanupAction::Sequence& sequence) {
                       if (sequence.steps.empty())
                           throw StorageCleanupError::refused(QStringLiteral("Nothing to run."));
                       // Steps are checked with the same home and isExecutable, nested sequences
                       // included, and the first refusal ends the check.
                       for (const CleanupAction& step : sequence.steps)
                           validate(step, home, isExecutable);
                   },
               },
               action.step);
}

CleanupOutcome perform(const CleanupAction& action, int64_t estimatedBytes, const Limits& limits)
{
    validate(action);
    // The estimate is passed through unchanged; nothing here measures what was freed.
    CleanupOutcome outcome { .freedEstimate = estimatedBytes };
    run(action, outcome, limits);
    return outcome;
}

// Steps run in order and the first exception ends the action without undoing earlier steps. When
// that happens under perform(), the partly filled outcome is lost with it.
void run(const CleanupAction& action, CleanupOutcome& outcome, const Limits& limits)
{
    std::visit(Overloaded {
                   [&](const CleanupAction::MoveToTrash& trash) { outcome.trashedPaths << trashPaths(trash.paths); },
                   [&](const CleanupAction::Command& command) {
                       const QString output = executeCommand(command.executable, command.arguments, limits);
                       // A silent command adds no blank line: outputs "a", "" and "b" are joined
                       // as "a", a line break and "b".
                       if (output.isEmpty())
                           return;
                       if (!outcome.output.isEmpty())
                           outcome.output += QLatin1Char('\n');
                       outcome.output += output;
                   },
                   [&](const CleanupAction::Sequence& sequence) {
                       for (const CleanupAction& step : sequence.steps)
                           run(step, outcome, limits);
                   },
               },
               action.step);
}

} // namespace StorageCleanup

} // namespace mirovanti
