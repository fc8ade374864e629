/*
 * Keeps at most one inbox per project and replaces it when its team, token, path or repository id
 * changes. A refresh lists the hand-offs, filters them, reads each one again and publishes the
 * result only when all reads succeeded. Accepting is a chain of asynchronous steps: read again,
 * fetch the branch, compare the commit, save a transcript if there is one, start the thread,
 * report to the service. The sets of opening, opened, dismissed and seen ids link the two paths,
 * so a refresh and an accept can overlap.
 */
#include "app/Handoff/HandoffInbox.h"

#include "app/Handoff/HandoffSender.h"
#include "app/Harness/Parts/FutureOutcome.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Store/ProjectStore.h"
#include "app/Team/HandoffClient.h"
#include "app/Team/HandoffGit.h"
#include "app/Team/RepoIdentity.h"
#include "app/Team/TeamPresence.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/System/DesktopNotifications.h"
#include "core/Workspace/WorktreeFailure.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent>

namespace mirovanti {

namespace {

const QString pendingHandoffStatus = QStringLiteral("pending");

// The token is kept beside the inbox so that a later lookup can tell whether the client was built
// with one that has since changed.
struct RegisteredInbox {
    HandoffInbox* inbox = nullptr;
    QString token;
};

// Owns the inboxes: they are made without a QObject parent, so an entry must leave through
// `releaseInbox` to be freed.
QHash<QUuid, RegisteredInbox>& inboxInstances()
{
    static QHash<QUuid, RegisteredInbox> registry;
    return registry;
}

// Paths with a resolve under way, so that repeated lookups for one folder do not each start
// another.
QSet<QString>& inboxResolvingFolders()
{
    static QSet<QString> folders;
    return folders;
}

// For an unknown id `take` gives an entry with a null inbox, and deleting null does nothing, so
// callers need not check first.
void releaseInbox(const QUuid& projectID)
{
    delete inboxInstances().take(projectID).inbox;
}

// The ampersand must be replaced first; done last, it would escape the ampersands of the entities
// just made for the angle brackets.
QString notificationEscaped(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&amp;"))
        .replace(QLatin1Char('<'), QLatin1String("&lt;"))
        .replace(QLatin1Char('>'), QLatin1String("&gt;"));
}

// The new thread goes through the agents' own thread-start command, which
// makes its worktree at the commit and sends the prompt as its first turn;
// an inbox gone before the worktree is made gets none.
QFuture<void> startHandoffThread(HandoffInbox* inbox, const QUuid& projectID, const Handoff& handoff,
                                 const QString& commit, const QString& prompt)
{
    // A refusal is returned as a failed future, not thrown, so `open` handles it in the same
    // continuation as a failed start.
    const auto refused = [](const QString& sentence) {
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(WorktreeFailure(sentence)));
    };
    ProjectStore* store = ProjectStore::current();
    if (!store)
        return refused(QStringLiteral("The app is not ready."));
    const Json body {{"project", uuidText(projectID)},
                     {"name", handoff.threadName},
                     {"kind", handoff.kind},
                     {"prompt", prompt}};
    const ManagerCommands::Resolved resolved = ManagerCommands::resolve(uuidText(projectID), *store);
    if (const auto* failed = std::get_if<ManagerCommands::Failed>(&resolved))
        return refused(failed->error);
    ManagerCommands::ThreadStartHooks hooks;
    hooks.atCommit = commit;
    hooks.awaited = [inbox = QPointer(inbox)] { return !inbox.isNull(); };
    // A refusal arrives as an `error` string inside the outcome; throwing it here makes it the
    // future's exception. An outcome without that string counts as started.
    return ManagerCommands::threadStart(body, std::get<Project>(resolved), hooks).then([](const Json& outcome) {
        if (const auto error = outcome.find("error"); error != outcome.end() && error->is_string())
            throw WorktreeFailure(QString::fromStdString(error->get<std::string>()));
    });
}

} // namespace

// One accept's state, shared by the continuations of its steps. The promise must be finished once,
// by `report` or `acceptFailed`; if the last reference goes before that, QPromise cancels the
// future.
struct HandoffInbox::AcceptRun {
    QString id;
    QPromise<void> promise;
};

HandoffInbox* HandoffInbox::inbox(const Project& project, BrisentaCloud& account)
{
    // Every refusal also deletes the registered inbox, so a pointer kept from an earlier call may
    // no longer be valid.
    const auto drop = [&]() -> HandoffInbox* {
        releaseInbox(project.id);
        return nullptr;
    };
    if (!project.teamID)
        return drop();
    const TeamPresence::Hooks& presence = TeamPresence::hooks();
    const std::optional<QString> token = presence.token ? presence.token() : std::nullopt;
    if (!token)
        return drop();
    // Only the cache is asked, which lets the call return at once. On a miss the resolve is
    // started and the project has no inbox until a later call finds the id.
    const std::optional<QString> repo = RepoIdentity::cached(project.path, project.hostID);
    if (!repo) {
        if (!inboxResolvingFolders().contains(project.path)) {
            inboxResolvingFolders().insert(project.path);
            const QString folder = project.path;
            // Bound to the application object because there is no inbox to bind to. Taking the
            // QFuture itself makes the continuation run after a failed resolve too, so the folder
            // can be tried again.
            receivedBy(QCoreApplication::instance(), RepoIdentity::resolve(project.path, project.hostID))
                .then(QCoreApplication::instance(), [folder](QFuture<std::optional<QString>>) {
                    inboxResolvingFolders().remove(folder);
                });
        }
        return drop();
    }
    const QList<BrisentaTeam>& teams = account.teams();
    const auto team = std::find_if(teams.begin(), teams.end(),
                                   [&](const BrisentaTeam& team) { return team.id == *project.teamID; });
    // A team that is absent from the account's list passes; only a role known to be viewer
    // refuses.
    if (team != teams.end() && team->role == QLatin1String("viewer"))
        return drop();

    if (const auto found = inboxInstances().find(project.id); found != inboxInstances().end()) {
        HandoffInbox* kept = found->inbox;
        if (kept->m_project.teamID == project.teamID && kept->m_project.path == project.path && kept->m_repo == *repo
            && found->token == *token) {
            // The presence may not have existed when the inbox was made, or may have been deleted
            // since, so each lookup tries to attach again.
            kept->subscribe();
            return kept;
        }
    }
    // The replacement starts with empty sets: what was dismissed or announced in the former inbox
    // can appear again.
    releaseInbox(project.id);
    auto* made = new HandoffInbox(project, *repo,
                                  std::make_shared<HandoffClient>(*project.teamID, *token, TeamPresence::origin()),
                                  account);
    inboxInstances().insert(project.id, {made, *token});
    // Queued so that the caller can connect to the signals first; with `made` as context, the call
    // lapses if the inbox is deleted before it.
    QTimer::singleShot(0, made, &HandoffInbox::refresh);
    return made;
}

const QSet<QString>& HandoffInbox::resolving()
{
    return inboxResolvingFolders();
}

DesktopNotifications*& HandoffInbox::notifications()
{
    static DesktopNotifications* centre = nullptr;
    return centre;
}

QString HandoffInbox::announcement(const Handoff& handoff)
{
    return notificationEscaped(handoff.fromName) + QStringLiteral(" handed you \u201C") + notificationEscaped(handoff.threadName)
        + QStringLiteral("\u201D");
}

HandoffInbox::HandoffInbox(Project project, QString repo, std::shared_ptr<HandoffServing> client,
                           BrisentaCloud& account)
    : m_project(std::move(project))
    , m_repo(std::move(repo))
    , m_client(std::move(client))
{
    // The account is captured by reference and must outlive the inbox. Without a team the answer
    // is an empty map, and `reread` then shows user ids as names.
    memberNames = [teamID = m_project.teamID, &account](std::function<void(QHash<QString, QString>)> done) {
        if (!teamID)
            return done({});
        account.members(*teamID, [done](const QList<BrisentaMember>& members) {
            QHash<QString, QString> names;
            // The first entry for a user id wins; a missing name falls back to the email, then to
            // the id.
            for (const BrisentaMember& member : members)
                if (!names.contains(member.userID))
                    names.insert(member.userID, member.name.value_or(member.email.value_or(member.userID)));
            done(names);
        });
    };
    notify = [](const Handoff& handoff) {
        DesktopNotifications* replaced = notifications();
        (replaced ? *replaced : DesktopNotifications::shared()).notify(QStringLiteral("handoff-") + handoff.id, QStringLiteral("Thread handed off"),
                       announcement(handoff));
    };
    openThread = [this](const Handoff& handoff, const QString& commit, const QString& prompt) {
        return startHandoffThread(this, m_project.id, handoff, commit, prompt);
    };
    subscribe();
}

HandoffInbox::~HandoffInbox() = default;

void HandoffInbox::subscribe()
{
    if (m_subscription)
        return;
    TeamPresence* presence = TeamPresence::existing(m_project.id);
    if (!presence)
        return;
    m_subscription = presence;
    // Forgetting the former list makes a non-empty list from the new presence count as a change,
    // even if it holds the same ids.
    m_announced.clear();
    connect(presence, &TeamPresence::changed, this, &HandoffInbox::presenceChanged);
    presenceChanged();
}

void HandoffInbox::presenceChanged()
{
    if (!m_subscription)
        return;
    // The order counts in this comparison. An emptied list is remembered but starts no refresh.
    const QStringList announced = m_subscription->pendingHandoffIDs();
    if (announced == m_announced)
        return;
    m_announced = announced;
    if (!announced.isEmpty())
        QTimer::singleShot(0, this, &HandoffInbox::refresh);
}

void HandoffInbox::refresh()
{
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    // Each run must end in `refreshEnded`; otherwise this flag stays set and later calls only ask
    // for a run that never comes.
    m_refreshing = true;
    m_client->list().then(this, [this](QFuture<QList<Handoff>> listed) {
        if (const std::exception_ptr error = futureFailure(listed))
            return refreshFailed(failureText(error));
        QList<Handoff> kept;
        for (const Handoff& handoff : awaitHostResult(listed))
            if (handoff.repo == m_repo && handoff.status == pendingHandoffStatus && !m_dismissed.contains(handoff.id))
                kept << handoff;
        // The names may arrive after the inbox is gone, and this callback has no context object to
        // stop it, hence the guarded pointer.
        memberNames([self = QPointer(this), kept](QHash<QString, QString> names) {
            if (self)
                self->reread(kept, names, {});
        });
    });
}

// Each kept hand-off is read again in turn, since the list may be older than the record.
void HandoffInbox::reread(QList<Handoff> kept, QHash<QString, QString> names, QList<Handoff> fresh)
{
    // The lists travel by value through the recursion, so `m_pending` keeps its former content
    // until the last read is done, and one failed read discards the whole run.
    if (kept.isEmpty()) {
        // Checked again because the person may have dismissed a hand-off while the reads were
        // going on.
        fresh.erase(std::remove_if(fresh.begin(), fresh.end(),
                                   [this](const Handoff& handoff) { return m_dismissed.contains(handoff.id); }),
                    fresh.end());
        m_pending = fresh;
        m_failure.reset();
        Q_EMIT changed();
        return refreshEnded();
    }
    const QString id = kept.takeFirst().id;
    m_client->get(id).then(this, [this, kept, names, fresh](QFuture<Handoff> read) mutable {
        if (const std::exception_ptr error = futureFailure(read))
            return refreshFailed(failureText(error));
        Handoff handoff = awaitHostResult(read);
        if (handoff.status == pendingHandoffStatus) {
            handoff.fromName = names.value(handoff.fromUser, handoff.fromUser);
            fresh << handoff;
            // The seen ids outlast the run, so later refreshes do not announce the same hand-off
            // again.
            if (!m_seen.contains(handoff.id)) {
                m_seen.insert(handoff.id);
                notify(handoff);
            }
        }
        reread(kept, names, fresh);
    });
}

void HandoffInbox::refreshFailed(const QString& description)
{
    m_failure = description;
    Q_EMIT changed();
    refreshEnded();
}

void HandoffInbox::refreshEnded()
{
    m_refreshing = false;
    // The next run is queued, so `refreshed` is emitted for this one before another begins.
    if (std::exchange(m_refreshAgain, false))
        QTimer::singleShot(0, this, &HandoffInbox::refresh);
    Q_EMIT refreshed();
}

void HandoffInbox::dismiss(const Handoff& handoff)
{
    // Remembered because the service still lists it as pending, and the next refresh would bring
    // it back.
    m_dismissed.insert(handoff.id);
    m_pending.removeIf([&](const Handoff& shown) { return shown.id == handoff.id; });
    Q_EMIT changed();
}

QFuture<void> HandoffInbox::accept(const Handoff& handoff)
{
    // This ready future says nothing about how the running accept will end.
    if (m_opening.contains(handoff.id))
        return QtFuture::makeReadyFuture();
    auto run = std::make_shared<AcceptRun>();
    run->id = handoff.id;
    run->promise.start();
    QFuture<void> outcome = run->promise.future();
    m_opening.insert(handoff.id);
    Q_EMIT changed();
    // The thread was opened earlier but the report failed. Only the report is repeated, since
    // going through the steps again would make a second thread.
    if (m_opened.contains(handoff.id)) {
        report(run);
        return outcome;
    }
    m_client->get(handoff.id).then(this, [this, run](QFuture<Handoff> read) {
        if (const std::exception_ptr error = futureFailure(read))
            return acceptFailed(run, error);
        const Handoff fresh = awaitHostResult(read);
        // Judged on the record just read, since the caller's copy may be older.
        if (fresh.repo != m_repo || fresh.status != pendingHandoffStatus)
            return acceptFailed(run, std::make_exception_ptr(WorktreeFailure(
                                         QStringLiteral("This hand-off is no longer pending for this repository."))));
        fetch(fresh, run);
    });
    return outcome;
}

void HandoffInbox::fetch(const Handoff& fresh, std::shared_ptr<AcceptRun> run)
{
    // git blocks, so the fetch runs on the pool; its refusal comes back as it was thrown.
    using Fetched = std::pair<QString, std::exception_ptr>;
    // The path and branch are copied into the task, which touches no member, because it can still
    // be running when the inbox is deleted.
    receivedBy(this, QtConcurrent::run([repository = m_project.path, branch = fresh.branch]() -> Fetched {
        try {
            return {HandoffGit::fetch(repository, branch), {}};
        } catch (...) {
            return {{}, std::current_exception()};
        }
    })).then(this, [this, fresh, run](const Fetched& fetched) {
        if (fetched.second)
            return acceptFailed(run, fetched.second);
        const QString commit = fetched.first;
        // The tip of the fetched branch must be the commit the sender recorded; a later push to
        // the branch ends the accept before any thread exists.
        if (commit != fresh.head)
            return acceptFailed(run, std::make_exception_ptr(WorktreeFailure(
                                         QStringLiteral("The hand-off branch changed after it was sent."))));
        if (!fresh.hasTranscript)
            return open(fresh, commit, fresh.summary, run);
        m_client->transcript(fresh.id).then(this, [this, fresh, commit, run](QFuture<QByteArray> downloaded) {
            if (const std::exception_ptr error = futureFailure(downloaded))
                return acceptFailed(run, error);
            // `save` throws when the file cannot be written. Uncaught here, that would leave the
            // promise unfinished and the id in `m_opening`, blocking another try.
            try {
                const QString path = HandoffSender::save(awaitHostResult(downloaded));
                open(fresh, commit,
                     fresh.summary + QStringLiteral("\n\nThe previous owner's transcript is at ") + path, run);
            } catch (...) {
                acceptFailed(run, std::current_exception());
            }
        });
    });
}

void HandoffInbox::open(const Handoff& fresh, const QString& commit, const QString& prompt,
                        std::shared_ptr<AcceptRun> run)
{
    receivedBy(this, openThread(fresh, commit, prompt)).then(this, [this, run](QFuture<void> started) {
        if (const std::exception_ptr error = futureFailure(started))
            return acceptFailed(run, error);
        // Recorded before the report, so that a failed report leads the next accept straight back
        // to it.
        m_opened.insert(run->id);
        report(run);
    });
}

void HandoffInbox::report(std::shared_ptr<AcceptRun> run)
{
    m_client->accept(run->id).then(this, [this, run](QFuture<void> reported) {
        if (const std::exception_ptr error = futureFailure(reported))
            return acceptFailed(run, error);
        // A refresh that read this hand-off as pending before the report drops it by this id.
        m_dismissed.insert(run->id);
        m_pending.removeIf([&](const Handoff& shown) { return shown.id == run->id; });
        m_failure.reset();
        m_opening.remove(run->id);
        Q_EMIT changed();
        // Finished last, so whoever waits on the future finds the lists already updated.
        run->promise.finish();
    });
}

void HandoffInbox::acceptFailed(const std::shared_ptr<AcceptRun>& run, const std::exception_ptr& error)
{
    m_failure = failureText(error);
    // Clearing the id allows another try; the hand-off itself stays in `m_pending`.
    m_opening.remove(run->id);
    Q_EMIT changed();
    run->promise.setException(error);
    run->promise.finish();
}

} // namespace mirovanti
