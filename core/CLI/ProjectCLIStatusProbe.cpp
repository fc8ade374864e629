/*
 * Finds out whether a project's tool is installed and signed in. The status function goes from
 * cheap checks to costly ones: isolation, executable, token variables, and last the tool's own
 * status command, whose exit code and text parse turns into a status. Each check that settles the
 * matter returns at once, so the command is started only when the earlier ones leave the answer
 * open. A default-constructed status, written {}, means Unknown without a warning.
 */
#include "core/CLI/ProjectCLIStatusProbe.h"

#include "core/CLI/CLICatalog.h"
#include "core/CLI/ProjectCLIEnvironment.h"
#include "core/Foundation/CLIWarnings.h"
#include "core/System/DeadlineRun.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace mirovanti::ProjectCLIStatusProbe {

namespace {

constexpr double killGraceMs = 2000;
// What a child of the command that holds the output open still writes is read for this long.
constexpr double readAfterExitMs = 500;

bool isExecutableFile(const QString& path)
{
    // A folder can carry the executable bit too, hence isFile. QFileInfo follows symbolic links,
    // so a link to an executable counts.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

ProjectCLIStatus signedIn(const QString& account, std::optional<QString> detail = std::nullopt)
{
    return {ProjectCLIStatus::SignedIn {account, std::move(detail)}};
}

} // namespace

bool installed(const QString& command, const QString& path)
{
    // A command with a slash is taken as a path and not searched for; a relative one is resolved
    // against this process's working directory.
    if (command.contains(QLatin1Char('/')))
        return isExecutableFile(command);
    if (command.isEmpty())
        return false;
    // Empty entries are skipped rather than read as the current folder: "/usr/bin::/bin" searches
    // two folders.
    for (const QString& folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (isExecutableFile(folder + QLatin1Char('/') + command))
            return true;
    return false;
}

Output run(const QStringList& arguments, const Environment& environment, std::chrono::milliseconds timeout)
{
    // The default Output has code 1, which parse reads as signed out.
    if (arguments.isEmpty())
        return {};
    ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/env");
    // The "--" ends env's own options, so a first argument that starts with "-" isn't taken for
    // one.
    options.arguments = QStringList {QStringLiteral("--")} + arguments;
    options.environment = environment;
    const DeadlineRun::Result result =
        DeadlineRun::run(options, {double(timeout.count()), killGraceMs, readAfterExitMs});
    return {result.status.code, QString::fromUtf8(result.output)};
}

ProjectCLIStatus parse(const QString& id, const Output& output)
{
    // Comes before the catalog lookup, so a failing exit means signed out even for an id the
    // catalog lacks.
    if (output.code != 0)
        return {ProjectCLIStatus::SignedOut {}};
    const CLIWarnings::Output lines = CLIWarnings::split(output.text);
    const CLICatalogEntry* entry = CLICatalog::entry(id);
    if (!entry)
        return {};
    // Warnings with no answer say nothing about the login, so they are passed on as the reason for
    // Unknown.
    if (lines.answer.isEmpty() && !lines.warnings.isEmpty())
        return {ProjectCLIStatus::Unknown {lines.warnings.join(QLatin1Char('\n'))}};
    // vercel prints a banner before the account.
    const QString text = id == QLatin1String("vercel") ? lines.answer.value(lines.answer.size() - 1).trimmed()
                                                        : lines.answer.join(QLatin1Char('\n')).trimmed();
    // Without a pattern to find an account, exit code 0 alone proves the login.
    if (!entry->accountPattern)
        return signedIn(QStringLiteral("Signed in"));
    const QRegularExpression pattern(*entry->accountPattern);
    const QRegularExpressionMatch match = pattern.isValid() ? pattern.match(text) : QRegularExpressionMatch();
    // The start of group 1 is -1 when the pattern has no such group or it took no part in the
    // match; an empty capture still counts as an account.
    if (match.hasMatch() && match.capturedStart(1) >= 0)
        return signedIn(match.captured(1));
    // After exit code 0 with no account found, the meaning depends on the tool: wrangler counts as
    // signed in, firebase as signed out, and the others stay Unknown.
    if (id == QLatin1String("wrangler"))
        return signedIn(QStringLiteral("Signed in"));
    if (id == QLatin1String("firebase"))
        return {ProjectCLIStatus::SignedOut {}};
    return {};
}

ProjectCLIStatus status(const ProjectCLIRecord& record, const Environment& environment)
{
    const CLIIsolation isolation = record.isolation();
    if (isolation.unsupportedReason)
        return {ProjectCLIStatus::Unsupported {*isolation.unsupportedReason}};
    const CLICatalogEntry* entry = record.custom ? nullptr : CLICatalog::entry(record.id);
    const QString command = record.custom ? record.custom->command : entry ? entry->command : QString();
    // Searches the PATH of the environment passed in, not that of this process, so the result fits
    // what a launch with it would find.
    if (!installed(command, environment.value(QStringLiteral("PATH"))))
        return {ProjectCLIStatus::NotInstalled {}};
    // Only custom tools get here without an entry, as an unknown catalog id has already returned
    // as Unsupported. They have no status command to ask, so being installed leads to Unknown.
    if (!entry)
        return {};
    const QStringList tokenVariables = entry->isolation.tokenVariables();
    // Every token variable must hold a real value: with two variables, one of them empty or set to
    // the placeholder, the tool is signed out and its command isn't run.
    for (const QString& name : tokenVariables) {
        const QString value = environment.value(name);
        if (value.isEmpty() || value == ProjectCLIEnvironment::signedOutToken)
            return {ProjectCLIStatus::SignedOut {}};
    }
    if (entry->statusCommand) {
        // A command that can't be started tells nothing about the login, so the exception becomes
        // Unknown and doesn't reach the caller.
        try {
            return parse(record.id, run(*entry->statusCommand, environment, statusTimeLimit));
        } catch (const std::exception&) {
            return {};
        }
    }
    // With no command to ask, token variables that passed the loop above are the only evidence. A
    // tool with neither ends as Unknown.
    if (!tokenVariables.isEmpty())
        return signedIn(QStringLiteral("Signed in"), QStringLiteral("key saved"));
    return {};
}

} // namespace mirovanti::ProjectCLIStatusProbe
