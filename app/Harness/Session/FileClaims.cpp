/*
 * Notices when two active conversations write the same file within a short time, and tells them. A
 * local write goes through claim(), which replaces the file's last claim and compares the writer
 * with the one before; a teammate's write goes through remoteClaim(), which is matched against the
 * local claims by relative path. Both end in messages to the sessions involved and to an
 * orchestrator that shares a parent with one of them. The claims and the times of past notices sit
 * in one set of tables shared by the whole process, and reset() empties it.
 */
#include "app/Harness/Session/FileClaims.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Team/TeamPresence.h"

#include <QDir>
#include <QHash>

namespace mirovanti {

namespace {

// A claim counts this long; a notice for one pair and file is not repeated sooner.
constexpr qint64 claimSeconds = 900;
// Shorter than `claimSeconds`, so by the time dropExpired() discards a local notice, it has long
// stopped holding back a repeat.
constexpr qint64 repeatSeconds = 600;
// Names from teammates are cut to this many characters.

struct Claim {
    QUuid conversation;
    QDateTime at;
    // Empty for a file outside the writer's roots. Such a claim can still clash with a local one
    // through its absolute path, but it never equals the path of a remote claim.
    std::optional<QString> relative;
};

struct Tables {
    // Keyed by FileClaims::key(). There is one claim for each file, the latest, so a new writer is
    // compared only with the one directly before it.
    QHash<QString, Claim> claims;
    // Keyed by claim key and the two conversation ids; the value is the time of the last notice.
    QHash<QString, QDateTime> warned;
    // Keyed by path, teammate id and local thread id, so two teammates on the same file cause
    // separate notices.
    QHash<QString, QDateTime> warnedRemote;
};

Tables& tables()
{
    static Tables shared;
    return shared;
}

QString standardized(const QString& path, const QString& base)
{
    // The cleaning works on the text alone: "src/../a.txt" under "/p" becomes "/p/a.txt", and
    // symbolic links are not followed.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : base + QLatin1Char('/') + path);
}

std::optional<QString> relativePath(const QString& path, const QStringList& roots)
{
    for (const QString& root : roots) {
        const QString standardRoot = QDir::cleanPath(root);
        // The added slash keeps a root from matching a longer folder name: "/work/app" does not
        // hold "/work/app2/x".
        if (!path.startsWith(standardRoot + QLatin1Char('/')))
            continue;
        QString rest = path.mid(standardRoot.size());
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        return PresenceEvent::relative(rest);
    }
    return std::nullopt;
}

// Finds the first orchestrator opened by the same parent in the same project. A thread without a
// parent has none, and an orchestrator is not returned as its own.
HarnessSession* orchestratorBeside(const HarnessSession& thread)
{
    if (!thread.parentID)
        return nullptr;
    for (HarnessSession* sibling : HarnessSession::children(*thread.parentID, thread.projectID))
        if (sibling->kind == ThreadKind::orchestrate && sibling->id != thread.id)
            return sibling;
    return nullptr;
}

void announce(const QString& path, HarnessSession& writer, HarnessSession& other)
{
    QString shown = path;
    if (shown.startsWith(writer.projectPath)) {
        shown.remove(0, writer.projectPath.size());
        while (shown.startsWith(QLatin1Char('/')))
            shown.remove(0, 1);
    }
    // Both titles are read before any message goes out, so the three texts name the conversations
    // alike.
    const QString writerTitle = writer.title();
    const QString otherTitle = other.title();
    // Gives the receiver a context note and a message. The id of the other conversation goes
    // along, and the reply command in the text uses it too, so each side is pointed at the other.
    const auto tell = [&](HarnessSession& receiver, const HarnessSession& about, const QString& aboutTitle) {
        receiver.pendingContext << QStringLiteral("editing ") + shown + QStringLiteral(" at the same time as “")
                + aboutTitle + QStringLiteral("”");
        receiver.receive(
            QStringLiteral("Mirovanti"), about.id,
            QStringLiteral("Both you and “") + aboutTitle + QStringLiteral("” are editing `") + shown
                + QStringLiteral("` right now. Whoever writes second lands on a file the other has already changed, "
                                 "and neither of you will see it.\n\nSort it out before you write again:\n\n"
                                 "    thread say ")
                + uuidText(about.id)
                + QStringLiteral(" \"I have <file>. …\"\n\nAgree which of you owns this file. The other takes what "
                                 "it needs from the first one's result rather than writing it again. If an "
                                 "orchestrator opened you, it has been told too — the order is its call."));
    };
    tell(writer, other, otherTitle);
    tell(other, writer, writerTitle);
    // Only one orchestrator is told, the writer's if it has one. Two deciding about the same file
    // could contradict each other.
    HarnessSession* orchestrator = orchestratorBeside(writer);
    if (!orchestrator)
        orchestrator = orchestratorBeside(other);
    if (orchestrator)
        orchestrator->receive(
            QStringLiteral("Mirovanti"), orchestrator->id,
            QStringLiteral("“") + writerTitle + QStringLiteral("” and “") + otherTitle
                + QStringLiteral("” are both editing `") + shown
                + QStringLiteral("`. Decide which of them owns it, tell that one to carry on and the other to stop "
                                 "and take the result, and say in what order the rest should land.\n\n"
                                 "    thread say ")
                + uuidText(writer.id) + QStringLiteral(" \"…\"\n    thread say ") + uuidText(other.id)
                + QStringLiteral(" \"…\"\n\nThey have both been told that this is happening. The decision is yours."));
}

// The one-sided form of announce(): only the local thread and its orchestrator are told. The
// teammate's thread has no session here, so the message carries the receiver's own id and no
// command for reaching the other side.
void announceRemote(const QString& path, const PresenceUser& user, const PresenceEvent::Thread& thread,
                    HarnessSession& local)
{
    QString teammate = presenceName(user.name);
    if (teammate.isEmpty())
        teammate = QStringLiteral("A teammate");
    const QString label = teammate + QStringLiteral("'s thread “") + presenceName(thread.name)
        + QStringLiteral("” (on another computer)");
    const QString title = local.title();
    local.pendingContext << QStringLiteral("editing ") + path + QStringLiteral(" at the same time as ") + label;
    local.receive(QStringLiteral("Mirovanti"), local.id,
                  QStringLiteral("Both you and ") + label + QStringLiteral(" are editing `") + path
                      + QStringLiteral("` right now. Whoever lands second lands on a file the other has already "
                                       "changed, and neither of you will see it until the merge.\n\nStop before you "
                                       "write again and ask the person to settle it with them directly — there is no "
                                       "thread to message across computers. If an orchestrator opened you, it has "
                                       "been told too."));
    if (HarnessSession* orchestrator = orchestratorBeside(local))
        orchestrator->receive(QStringLiteral("Mirovanti"), orchestrator->id,
                              QStringLiteral("“") + title + QStringLiteral("” and ") + label
                                  + QStringLiteral(" are both editing `") + path + QStringLiteral("`. Decide whether “")
                                  + title + QStringLiteral("” waits or moves on to something else, and ask the person "
                                                           "to settle it with ")
                                  + teammate + QStringLiteral(" directly.\n\n    thread say ") + uuidText(local.id)
                                  + QStringLiteral(" \"…\""));
}

// Keeps the tables from growing without end. An entry goes once it is exactly `claimSeconds` old,
// which is the same limit the comparisons in claim() and remoteClaim() use.
void dropExpired(const QDateTime& now)
{
    Tables& table = tables();
    table.claims.removeIf([&](const auto& entry) { return entry.value().at.secsTo(now) >= claimSeconds; });
    const auto expired = [&](const auto& entry) { return entry.value().secsTo(now) >= claimSeconds; };
    table.warned.removeIf(expired);
    table.warnedRemote.removeIf(expired);
}

bool active(const HarnessSession& thread)
{
    return thread.isRunning() || thread.isBusy();
}

} // namespace

std::function<QDateTime()>& FileClaims::clock()
{
    // Handed out by reference so that it can be replaced. In `clock()()` the first pair of
    // parentheses fetches the function and the second one calls it.
    static std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
    return now;
}

void FileClaims::reset()
{
    tables() = {};
}

// Two checkouts of one project share a key: with the roots "/w/copy" and "/p", both
// "/w/copy/src/a.cpp" and "/p/src/a.cpp" are reduced to what follows the root. That is how threads
// in separate working folders are found on the same file. A relative path is resolved against the
// first root, or the current folder when there are no roots.
QString FileClaims::key(const QString& path, const QStringList& roots, const QUuid& projectID)
{
    const QString standard = standardized(path, roots.value(0, QDir::currentPath()));
    if (const std::optional<QString> relative = relativePath(standard, roots))
        return uuidText(projectID) + QLatin1Char(':') + *relative;
    return standard;
}

void FileClaims::claim(const QString& path, HarnessSession& writer)
{
    // The working path has to come first: relative paths are resolved against it, and it decides
    // when both roots hold the file.
    const QStringList roots = {writer.workingPath(), writer.projectPath};
    const QString standard = standardized(path, roots.first());
    const std::optional<QString> relative = relativePath(standard, roots);
    // Team presence hears of the write before the local checks, so it is told even when nobody
    // here is in the way. A file without a relative path is not reported.
    if (relative)
        if (TeamPresence* presence = TeamPresence::existing(writer.projectID))
            presence->claim(*relative, writer.id, writer.name().value_or(QString()),
                            writer.kind ? toString(*writer.kind) : QString());
    const QDateTime now = clock()();
    dropExpired(now);
    Tables& table = tables();
    const QString claimKey = key(standard, roots, writer.projectID);
    // Copied out before the insert below overwrites the entry.
    const std::optional<Claim> previous =
        table.claims.contains(claimKey) ? std::optional<Claim>(table.claims.value(claimKey)) : std::nullopt;
    // Stored before the early returns, so the newest writer holds the file even when no notice
    // follows.
    table.claims.insert(claimKey, {writer.id, now, relative});
    if (!previous || previous->conversation == writer.id || previous->at.secsTo(now) >= claimSeconds)
        return;
    HarnessSession* other = HarnessSession::thread(previous->conversation);
    // The earlier writer may be gone, belong to another project or have finished; an idle
    // conversation is not in anyone's way.
    if (!other || other->projectID != writer.projectID || !active(*other))
        return;
    QStringList pair = {uuidText(writer.id), uuidText(other->id)};
    // Sorted so that A writing after B and B writing after A give the same key. Unsorted, each
    // direction would have its own waiting time and the pair would be told twice.
    pair.sort();
    const QString warnedKey = claimKey + QLatin1Char('|') + pair.join(QString());
    const QDateTime warnedAt = clock()();
    // After a notice at second 0, a clash at second 599 stays silent and one at second 600 is
    // announced again.
    if (table.warned.contains(warnedKey) && table.warned.value(warnedKey).secsTo(warnedAt) < repeatSeconds)
        return;
    table.warned.insert(warnedKey, warnedAt);
    announce(relative.value_or(standard), writer, *other);
}

void FileClaims::remoteClaim(const QString& path, const RemoteClaim& claim, const QUuid& projectID)
{
    const QDateTime now = clock()();
    Tables& table = tables();
    // Copied out first, so that the table is not being walked while the notices below call into
    // the sessions.
    std::vector<Claim> matching;
    for (const Claim& local : std::as_const(table.claims))
        if (local.relative == path && local.at.secsTo(now) < claimSeconds)
            matching.push_back(local);
    for (const Claim& local : matching) {
        HarnessSession* thread = HarnessSession::thread(local.conversation);
        if (!thread || thread->projectID != projectID || !active(*thread))
            continue;
        const QString warnedKey =
            path + QLatin1Char('|') + claim.user.id + QLatin1Char('|') + uuidText(thread->id);
        if (table.warnedRemote.contains(warnedKey) && table.warnedRemote.value(warnedKey).secsTo(now) < repeatSeconds)
            continue;
        table.warnedRemote.insert(warnedKey, now);
        announceRemote(path, claim.user, claim.thread, *thread);
    }
}

} // namespace mirovanti
