// Changing a project's account: the conversation in use alone (asked
// first, moved natively or with a summary, on a server by its host), or the
// whole project, whose conversations move one after another (a busy one once
// its turn ends) with a report in the project's current conversation.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Host/HostdClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Models/EngineProfileStore.h"
#include "app/Sessions/EngineProfileHomes.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/HostFutures.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QTimer>

namespace mirovanti {

namespace {

using ProfileMoveResult = ProjectProfileSwitchReport::Result;

// One run of `moveEach`: the conversations still to handle and what the handled ones gave.
struct ProfileMoveRun {
    // Weak pointers, because a conversation may be closed while the ones before it are being
    // moved. A closed one reads as null and is passed over.
    std::vector<QPointer<HarnessSession>> conversations;
    // Index of the first conversation not yet started. It only grows, so no conversation is
    // handled twice.
    std::size_t next = 0;
    ProjectProfileSwitchReport report;
    std::function<QFuture<ProjectProfileSwitchReport::Result>(HarnessSession&)> step;
    // Finished once, after the last conversation. The callbacks hold the run by shared pointer,
    // which keeps this promise alive between steps.
    QPromise<ProjectProfileSwitchReport> done;
};

// Starts one step and returns; the step's continuation calls this function again. The
// conversations are therefore handled strictly one after another, without blocking the thread.
void moveNextConversation(const std::shared_ptr<ProfileMoveRun>& run)
{
    // Closed conversations are skipped at the moment their turn comes, not when the run begins.
    // With three conversations and the second closed, next goes from 1 to 2 here, and the report
    // ends with two entries.
    while (run->next < run->conversations.size() && !run->conversations[run->next])
        ++run->next;
    if (run->next == run->conversations.size()) {
        run->done.addResult(run->report);
        run->done.finish();
        return;
    }
    // The index moves on before the step starts, so whichever callback fires finds the next
    // conversation and does not repeat this one.
    HarnessSession& conversation = *run->conversations[run->next++];
    // The id and title are copied because the conversation may no longer exist when the result is
    // entered in the report.
    const QUuid id = conversation.id;
    const QString title = conversation.title();
    // The application outlives every conversation: a step whose conversation
    // closed ends cancelled, and the run goes on without it.
    QObject* context = QCoreApplication::instance();
    // A result adds a report entry and goes on; a cancelled step goes on without an entry. Both
    // use the application as context, so closing the conversation cannot break the chain.
    run->step(conversation)
        .then(context,
            [run, id, title](const ProfileMoveResult& result) {
                run->report.entries.push_back({ id, title, result });
                moveNextConversation(run);
            })
        .onCanceled(context, [run] { moveNextConversation(run); });
}

// An account home without a profile name is shown as "Default".
QString switchAccountName(const EngineSessionHome& home)
{
    return home.profileName.value_or(QStringLiteral("Default"));
}

// The host's account name the project would ask for with that account.
std::optional<QString> hostAccountName(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                       const Project& project)
{
    // The wanted account is set on a copy, so asking for its host name leaves the project's real
    // setting as it is.
    Project switched = project;
    switched.profileID(provider) = profileID;
    return RemoteEngineAccounts::profileName(provider, switched, QStringList {QStringLiteral("gemini-profiles")});
}

// The project's current conversation, when it runs the engine and its
// session was made on the project's host.
HarnessSession* hostedConversation(HarnessProvider provider, const Project& project)
{
    // Other code relies on a non-null result having a remote link whose session is created, and
    // reads remoteLink without testing it again.
    HarnessSession* current = HarnessSession::existing(project.id);
    if (!current || current->provider() != provider || !current->remoteLink || !current->remoteLink->created)
        return nullptr;
    return current;
}

} // namespace

// Projects whose current conversation is changing account. The set is shared by all sessions;
// changeProjectProfile adds a project before the switch starts and removes it when the switch's
// future ends. Whole-project changes use a set of their own.
QSet<QUuid>& HarnessSession::switchingProjects()
{
    static QSet<QUuid> projects;
    return projects;
}

// The account the project's current conversation runs on, as a local profile id. An empty result
// covers several cases: no suitable conversation, an account not known, or one without a matching
// local profile.
std::optional<QUuid> HarnessSession::shownProfileID(HarnessProvider provider, const Project& project)
{
    if (project.hostID) {
        const HarnessSession* hosted = hostedConversation(provider, project);
        // The outer optional tells whether the host's account is known at all, the inner one
        // whether it has a name. Neither an unknown nor an unnamed account can be matched to a
        // local profile, so both end empty.
        const std::optional<std::optional<QString>> known
            = hosted ? hosted->remoteLink->profile : std::optional<std::optional<QString>>();
        if (!known || !*known)
            return std::nullopt;
        // The local account whose host name is the one the session runs on.
        for (const EngineProfile& profile : EngineProfileStore::of(provider).profiles())
            if (hostAccountName(provider, profile.id, project) == **known)
                return profile.id;
        return std::nullopt;
    }
    const HarnessSession* current = existing(project.id);
    // A conversation with neither an engine session nor a pending summary has nothing tied to an
    // account yet, so none is shown for it.
    if (!current || current->provider() != provider || current->isBrowserAgent() || current->isDesignAgent
        || (!current->cliID(provider) && !current->profileState.pendingSummary))
        return std::nullopt;
    return current->launchProfileID(provider);
}

// Tells whether choosing this account would move the current conversation. Hosted projects compare
// host account names, local ones compare profile ids.
bool HarnessSession::needsProfileSwitch(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                        const Project& project)
{
    if (project.hostID) {
        const HarnessSession* hosted = hostedConversation(provider, project);
        if (!hosted)
            return false;
        const auto running = hosted->remoteLink->profile;
        const std::optional<QString> wanted = hostAccountName(provider, profileID, project);
        // An account not known yet counts as a difference here, unlike in
        // projectNeedsProfileSwitch, which leaves such sessions out.
        if (!running)
            return true;
        // Running on "Work" and wanting "Work" needs no switch. On an unnamed account, wanting
        // none needs no switch either, but wanting "Work" does.
        return *running ? wanted != *running : wanted.has_value();
    }
    if (!existing(project.id) || !shownProfileID(provider, project))
        return false;
    const auto shown = shownProfileID(provider, project);
    const auto target = EngineSessionHomes::home(provider, profileID).profileID;
    // An account is shown at this point, so a target without a profile id is a change by itself;
    // otherwise the two ids are compared.
    return !target || target != shown;
}

// Sends a whole-project change and a hosted project to their own methods. For a local project it
// checks the target first, then asks if needed, then switches, so a refusal comes before anything
// has changed. commitDefault is handed on as part of defaultStep and runs only when that step
// does.
void HarnessSession::changeProjectProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                          const Project& project, bool confirmed, EngineProfileSwitch::Scope scope,
                                          const std::function<void()>& commitDefault)
{
    if (scope == EngineProfileSwitch::Scope::project) {
        changeWholeProjectProfile(provider, profileID, project, commitDefault);
        return;
    }
    // A second request during a running switch is dropped without a message.
    if (switchingProjects().contains(project.id))
        return;
    const QUuid projectID = project.id;
    if (project.hostID) {
        changeRemoteProfile(provider, profileID, project, confirmed, commitDefault);
        return;
    }

    HarnessSession* current = existing(projectID);
    // A current conversation counts as in use only if it has rows, a running turn or queued turns.
    // An empty one has nothing to move, and only the default changes.
    HarnessSession* inUse = current && current->provider() == provider && !current->isBrowserAgent()
            && !current->isDesignAgent
            && (!current->m_items.empty() || current->m_isBusy || !current->m_queuedTurns.empty())
        ? current
        : nullptr;
    const SessionProfileSwitch::Target target = profileTarget(provider, profileID);
    const EngineSessionHome source = EngineSessionHomes::home(provider, project.profileID(provider));
    // Every other conversation keeps the account it runs on; only those
    // without a pin follow the new default.
    const auto defaultStep = [provider, projectID, source, commitDefault] {
        // The old account is pinned before commitDefault runs. source was resolved beforehand and
        // captured by value, so the pin names the account from before the change.
        for (HarnessSession* conversation : conversations(projectID))
            conversation->keepProfile(provider, source.profileID);
        commitDefault();
        persist(projectID, std::nullopt);
    };
    SessionProfileSwitch::Request check;
    check.provider = provider;
    // Without a conversation in use there is no engine session and no model to check, and the
    // project's own folder stands in for the session's.
    check.cliID = inUse ? inUse->cliID(provider) : std::nullopt;
    check.source = source;
    check.target = target;
    check.projectPath = inUse ? inUse->profileSessionPath() : project.path;
    if (inUse)
        if (const auto role = inUse->launchRole())
            check.model = role->model;
    check.isRunning = inUse && inUse->m_isBusy;
    // Set whatever the caller passed: the question to the user comes further down, and this check
    // should only find reasons to refuse.
    check.confirmed = true;
    try {
        SessionProfileSwitch::preflight(check);
    } catch (const SessionProfileSwitch::Failure& failure) {
        if (current)
            current->setStartupError(failure.message());
        EngineProfileSwitch::presentError(QStringLiteral("Cannot switch account"), failure.message());
        return;
    }
    if (!inUse) {
        defaultStep();
        return;
    }
    if (!confirmed) {
        const QString name = switchAccountName(target.home);
        EngineProfileSwitch::select(
            name, false, provider, [provider, &project] { return EngineProfileSwitchImpact::project(provider, project); },
            {}, [provider, profileID, projectID, commitDefault](EngineProfileSwitch::Scope answer) {
                // The answer may come much later, so the project is looked up again by id. If it
                // is gone, nothing happens. The answer also carries the scope, so the second call
                // may take the whole-project road.
                const ProjectStore* store = ProjectStore::current();
                const auto again = store ? store->project(projectID) : std::nullopt;
                if (again)
                    changeProjectProfile(provider, profileID, *again, true, answer, commitDefault);
            });
        return;
    }
    // Marked before the switch starts, so that a repeated request already finds the project busy.
    switchingProjects().insert(projectID);
    const QPointer<HarnessSession> moving(inUse);
    // The continuation takes the future itself and not its result, so it runs after a failed
    // switch too and the project's mark is removed. waitForFinished rethrows the stored exception,
    // which is shown if the conversation still exists.
    inUse->switchProfile(target, true, std::nullopt, defaultStep)
        .then(QCoreApplication::instance(), [moving, projectID](QFuture<SessionProfileSwitch::Outcome> done) {
            try {
                done.waitForFinished();
            } catch (const std::exception& error) {
                if (moving)
                    moving->setStartupError(QString::fromUtf8(error.what()));
            }
            switchingProjects().remove(projectID);
        });
}

// Projects with a whole-project change under way, kept apart from switchingProjects: neither set
// blocks the other kind of change.
QSet<QUuid>& HarnessSession::wholeProjectSwitches()
{
    static QSet<QUuid> projects;
    return projects;
}

// Decides which conversations a whole-project change takes along. Browser and design agents stay
// out, a mirror counts once its session exists on the host, and a local one needs a session, a
// pending summary, rows or turns.
bool HarnessSession::movesWithProject(HarnessProvider engine) const
{
    if (browserStateURL || isDesignAgent || provider() != engine)
        return false;
    if (remoteLink)
        return remoteLink->created;
    return cliID(engine) || profileState.pendingSummary || !m_items.empty() || m_isBusy || !m_queuedTurns.empty();
}

// Returns plain pointers that are good for immediate use only. Work that goes on later must hold
// them as QPointer, as changeWholeProjectProfile does when it calls moveProfile.
std::vector<HarnessSession*> HarnessSession::profileMoveCandidates(HarnessProvider provider, const Project& project)
{
    std::vector<HarnessSession*> out;
    for (HarnessSession* conversation : conversations(project.id))
        if (conversation->movesWithProject(provider))
            out.push_back(conversation);
    return out;
}

bool HarnessSession::projectNeedsProfileSwitch(
    HarnessProvider provider, const std::optional<QUuid>& profileID, const Project& project)
{
    const std::vector<HarnessSession*> candidates = profileMoveCandidates(provider, project);
    if (project.hostID) {
        Project switched = project;
        switched.profileID(provider) = profileID;
        const auto name = RemoteEngineAccounts::profileName(provider, switched, QStringList { "gemini-profiles" });
        // A session whose host account is not known yet does not count.
        return std::any_of(candidates.begin(), candidates.end(), [&](const HarnessSession* conversation) {
            const auto known = conversation->remoteLink ? conversation->remoteLink->profile : std::nullopt;
            // Both sides may lack a name: two unnamed accounts are equal and need no switch, while
            // a named and an unnamed one differ.
            return known && *known != name;
        });
    }
    const QString target = EngineSessionHomes::home(provider, profileID).path;
    // Accounts are compared by home path, not by profile id. A candidate with only rows or queued
    // turns does not count here, since no session or summary ties it to an account.
    return std::any_of(candidates.begin(), candidates.end(), [&](const HarnessSession* conversation) {
        return (conversation->cliID(provider) || conversation->profileState.pendingSummary)
            && EngineSessionHomes::home(provider, conversation->launchProfileID(provider)).path != target;
    });
}

// The order matters: check the target, note each conversation's present account, pin it, commit
// the new default, save, and only then start moving. Resolving the accounts after the commit could
// yield the new default for conversations without a pin.
void HarnessSession::changeWholeProjectProfile(HarnessProvider provider, const std::optional<QUuid>& profileID,
    const Project& project, const std::function<void()>& commitDefault)
{
    if (project.hostID) {
        changeWholeRemoteProfile(provider, profileID, project, commitDefault);
        return;
    }
    const QString refusal = QStringLiteral("Cannot switch account");
    if (wholeProjectSwitches().contains(project.id)) {
        EngineProfileSwitch::presentError(refusal, SessionProfileSwitch::Failure::inProgress().message());
        return;
    }
    const SessionProfileSwitch::Target target = profileTarget(provider, profileID);
    // Only the account itself is checked here: that it exists and is not signed out.
    SessionProfileSwitch::Request check;
    check.provider = provider;
    // Giving the target's home as source as well leaves no move between two accounts to judge.
    check.source = target.home;
    check.target = target;
    check.projectPath = project.path;
    try {
        SessionProfileSwitch::preflight(check);
    } catch (const SessionProfileSwitch::Failure& failure) {
        if (HarnessSession* current = existing(project.id))
            current->setStartupError(failure.message());
        EngineProfileSwitch::presentError(refusal, failure.message());
        return;
    }
    const std::vector<HarnessSession*> moving = profileMoveCandidates(provider, project);
    // Each conversation's account as it is before the default changes.
    QHash<QUuid, EngineSessionHome> sources;
    for (const HarnessSession* conversation : moving)
        sources.insert(conversation->id, EngineSessionHomes::home(provider, conversation->launchProfileID(provider)));
    // A conversation that stays keeps the named account it runs on.
    for (HarnessSession* conversation : conversations(project.id)) {
        // Moving conversations are pinned as well. One whose move waits or fails thus stays on its
        // old account although the default has already changed.
        const auto source = sources.constFind(conversation->id);
        conversation->keepProfile(provider,
            source != sources.cend()
                ? source->profileID
                : EngineSessionHomes::home(provider, conversation->launchProfileID(provider)).profileID);
    }
    commitDefault();
    // Saved after both the pins and the default are set, and before the moves begin.
    for (HarnessSession* conversation : conversations(project.id))
        conversation->persistSession();
    wholeProjectSwitches().insert(project.id);
    // The report goes to the conversation that is current now, even if another becomes current
    // during the run. If it has closed, the note is dropped but the project's mark is still
    // removed.
    const QPointer<HarnessSession> current = existing(project.id);
    const QUuid projectID = project.id;
    moveProfile({ moving.begin(), moving.end() }, target, [sources](const HarnessSession& conversation) {
        return sources.value(conversation.id);
    }).then(QCoreApplication::instance(), [current, projectID](const ProjectProfileSwitchReport& report) {
        if (current)
            current->appendNote(report.text(), !report.failures().empty());
        wholeProjectSwitches().remove(projectID);
    });
}

// Runs the step for each conversation in turn and delivers a single report at the end. An empty
// list also finishes, with a report that has no entries.
QFuture<ProjectProfileSwitchReport> HarnessSession::moveEach(
    const std::vector<QPointer<HarnessSession>>& conversations, const QString& profileName, ProfileMoveStep step)
{
    auto run = std::make_shared<ProfileMoveRun>();
    run->conversations = conversations;
    run->report.profileName = profileName;
    run->step = std::move(step);
    run->done.start();
    // Taken before the first step is scheduled. The timer then starts the run from the event loop,
    // so even steps that finish at once cannot complete it before this method returns.
    QFuture<ProjectProfileSwitchReport> future = run->done.future();
    // A switch is under way when its caller gets it back.
    QTimer::singleShot(0, QCoreApplication::instance(), [run] { moveNextConversation(run); });
    return future;
}

// Supplies the step for moveEach: a conversation already on the target is left alone, an idle one
// moves now, and a busy one gets its move stored for later.
QFuture<ProjectProfileSwitchReport> HarnessSession::moveProfile(
    const std::vector<QPointer<HarnessSession>>& conversations, const SessionProfileSwitch::Target& target,
    const std::function<EngineSessionHome(const HarnessSession&)>& source)
{
    const QString name = switchAccountName(target.home);
    return moveEach(
        conversations, name, [target, source, name](HarnessSession& conversation) -> QFuture<ProfileMoveResult> {
            const EngineSessionHome current = source(conversation);
            // Equal home paths mean the same account, so the conversation is reported as unchanged
            // without a switch.
            if (current.path == target.home.path)
                return QtFuture::makeReadyFuture(ProfileMoveResult::of(ProfileMoveResult::Kind::unchanged));
            if (!conversation.isBusy())
                return conversation.applyProfileMove(target, current);
            // Its turn ends first; the move runs before the next queued turn.
            const QPointer<HarnessSession> self(&conversation);
            // The stored move must call moved on every path, because the queued turns wait for it;
            // that is why a closed conversation calls it too. Failures reach it as well, since
            // applyProfileMove turns them into results. Assigning here replaces a move that was
            // already waiting.
            conversation.pendingProfileMove = [self, target, current](std::function<void()> moved) {
                if (!self) {
                    moved();
                    return;
                }
                self->applyProfileMove(target, current).then(self, [moved](const ProfileMoveResult&) { moved(); });
            };
            conversation.appendNote(
                QStringLiteral("This conversation switches to %1 when its running turn ends.").arg(name), false);
            // Ready at once, so the run does not wait for the busy turn. The report, and the end
            // of the project's mark, can therefore come before this move has happened.
            return QtFuture::makeReadyFuture(ProfileMoveResult::of(ProfileMoveResult::Kind::queued));
        });
}

// Moves one conversation and reports how it went. A failed switch becomes a failed result, so that
// moveEach can enter it in the report and go on with the next conversation.
QFuture<ProfileMoveResult> HarnessSession::applyProfileMove(
    const SessionProfileSwitch::Target& target, const EngineSessionHome& source)
{
    // The project's default is committed by the whole-project change itself.
    return switchProfile(target, true, source, [] {
    }).then(this, [this, target, source](QFuture<SessionProfileSwitch::Outcome> done) {
        try {
            // awaitHostResult rethrows a failure into the catch below. An outcome other than
            // native is counted as a move with a summary.
            return ProfileMoveResult::of(awaitHostResult(done).kind == SessionProfileSwitch::Outcome::Kind::native
                    ? ProfileMoveResult::Kind::native
                    : ProfileMoveResult::Kind::summary);
        } catch (const std::exception& error) {
            const QString description = QString::fromUtf8(error.what());
            // The account names and the reason go in together, so a percent sign in the reason is
            // left alone. The result reads like "Could not move this conversation to Work:
            // (reason) It stays on Default."
            appendNote(QStringLiteral("Could not move this conversation to %1: %2 It stays on %3.")
                           .arg(switchAccountName(target.home), description, switchAccountName(source)),
                true);
            return ProfileMoveResult::failed(description);
        }
    });
}

} // namespace mirovanti
