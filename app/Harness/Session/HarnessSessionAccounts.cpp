// The account each launch uses, pins of engine sessions to their accounts,
// moving a conversation to another account and the hand-off retry after it.

#include "app/Harness/Session/HarnessSession.h"

#include "core/Brisenta/BrisentaAgent.h"
#include "app/Brisenta/ClaudePrewarm.h"
#include "core/Foundation/Defaults.h"
#include "core/Engines/CodexModels.h"
#include "app/Engines/GeminiModels.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Models/EngineProfiles.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFutures.h"
#include "core/Sessions/EngineSessionDiscovery.h"
#include "app/Sessions/EngineProfileHomes.h"
#include "core/Sessions/SessionArchive.h"
#include "core/Sessions/SessionHandoffSummary.h"
#include "app/Store/ProjectStore.h"
#include "core/System/ChildProcess.h"

#include <QPromise>

namespace mirovanti {

namespace {

// Engine session ids remembered per project.
constexpr qsizetype rememberedSessionLimit = 300;

// What the account's last sign-in check said; none before one ended.
template <class Account>
std::optional<bool> knownSignIn(const SignInProfileStore<Account>& store, const QUuid& id)
{
    using Kind = typename EngineSignInState<Account>::Kind;
    // A missing entry and any kind other than signedIn or signedOut both give nullopt, so callers
    // can tell an unknown state from a signed-out one.
    const auto state = store.signInState().constFind(id);
    if (state == store.signInState().cend() || (state->kind != Kind::signedIn && state->kind != Kind::signedOut))
        return std::nullopt;
    return state->kind == Kind::signedIn;
}

// The list runs from oldest to newest by first sighting. An id that is already stored returns
// early and keeps its place, so using a session again does not protect it from being dropped.
void rememberSessionID(const QString& key, const QString& id)
{
    Defaults& defaults = Defaults::standard();
    QStringList ids = defaults.value(key).toStringList();
    if (ids.contains(id))
        return;
    ids << id;
    // With 300 ids stored, adding one more makes 301 and the first is dropped. The loop also cuts
    // a longer stored list down to the limit in one go.
    while (ids.size() > rememberedSessionLimit)
        ids.removeFirst();
    defaults.setValue(key, ids);
}

} // namespace

// Sources are tried from the most specific to the most general, and the first that applies
// decides. An empty result is a valid answer: profileTarget reads it as the store's default
// account.
std::optional<QUuid> HarnessSession::launchProfileID(HarnessProvider provider) const
{
    const QString key = toString(provider);
    // A pin counts only while there is something to continue: an engine session id, or a summary
    // waiting to be handed over. The second case matters after commitSwitch or retryProfileHandoff
    // has cleared the id, because the next launch must still reach the pinned account.
    if ((!isBrowserAgent() || isDesignAgent) && !remoteLink && (cliID(provider) || profileState.pendingSummary))
        if (const auto pin = profileState.profiles.constFind(key); pin != profileState.profiles.cend())
            return *pin;
    // A design agent stops here even when the result is empty, so the selections below never apply
    // to it.
    if (isDesignAgent)
        return designProfileID(provider);
    // A selection made for another engine is passed over. Asking for codex while launchSelection
    // holds a claude role falls through to the next source.
    if (launchSelection && launchSelection->role.provider == provider)
        return launchSelection->profileID;
    if (const auto selection = engineResolution().selection; selection && selection->role.provider == provider)
        return selection->profileID;
    if (isBrowserAgent())
        return browserProfileID(provider);
    if (const auto project = storedProject())
        return project->profileID(provider);
    return std::nullopt;
}

// Gathers what is known about an account before a switch. Facts that could not be established stay
// unset instead of being reported as negative: signedIn without a finished check, models without a
// usable list.
SessionProfileSwitch::Target HarnessSession::profileTarget(HarnessProvider provider,
                                                           const std::optional<QUuid>& profileID)
{
    const EngineProfileStore& store = EngineProfileStore::of(provider);
    SessionProfileSwitch::Target target;
    target.home = EngineSessionHomes::home(provider, profileID);
    // No id and the default account's id both count as existing without a search. Any other id
    // must still be in the store's list.
    target.exists = !profileID || *profileID == store.defaultProfileID()
        || std::any_of(store.profiles().begin(), store.profiles().end(),
                       [&](const EngineProfile& profile) { return profile.id == *profileID; });
    // A removed account falls back to the Default home; naming it "Default"
    // would tell the person the wrong account is gone.
    if (!target.exists)
        target.home.profileName.reset();
    // Sign-in states are keyed by a concrete id, so an empty profileID has to be turned into the
    // default account's id first.
    const QUuid account = profileID.value_or(store.defaultProfileID());
    if (provider == HarnessProvider::claude)
        target.signedIn = knownSignIn(ClaudeProfiles::shared(), account);
    if (provider == HarnessProvider::codex) {
        target.signedIn = knownSignIn(CodexProfiles::shared(), account);
        // When nothing has been discovered for this home, models stays unset, which differs from
        // an empty set: unknown, not "offers no models".
        if (const auto models = CodexModels::discovered(target.home.path)) {
            QSet<QString> slugs;
            for (const CodexModels::Model& model : *models)
                slugs.insert(model.slug);
            target.models = slugs;
        }
    } else if (provider == HarnessProvider::gemini) {
        // The catalog is looked up under the HOME of the account's own environment. The path of
        // the target home serves only when that variable is not set.
        const Environment environment = GeminiProfiles::shared().environment(profileID);
        const GeminiModels::Catalog catalog =
            GeminiModels::catalog(environment.value(QStringLiteral("HOME"), target.home.path), environment);
        // In any other discovery state the catalog's models are ignored and target.models stays
        // unset.
        if (catalog.discovery.state == GeminiModels::Discovery::State::listed) {
            QSet<QString> slugs;
            for (const GeminiModels::Model& model : catalog.models)
                slugs.insert(model.slug);
            target.models = slugs;
        }
    }
    return target;
}

// Records a pin only where the engine has a session id and no pin yet, so an existing pin is never
// replaced here. pinNewSession, by contrast, overwrites. An empty profileID leaves the session
// without a pin.
void HarnessSession::keepProfile(HarnessProvider provider, const std::optional<QUuid>& profileID)
{
    const QString key = toString(provider);
    if (browserStateURL || isDesignAgent || remoteLink || !cliID(provider) || profileState.profiles.contains(key))
        return;
    if (profileID)
        profileState.profiles.insert(key, *profileID);
}

// Ties a newly reported engine session to the account it runs under. Nothing happens when the id
// is absent or unchanged, so a resumed session keeps its pin.
void HarnessSession::pinNewSession(HarnessProvider provider, const std::optional<QString>& previousID,
                                   const std::optional<QString>& newID)
{
    // commitSwitch raises restoringProfileState while it puts an old session id back. Without this
    // check that could count as a new session and overwrite the pins just restored.
    if (restoringProfileState || (isBrowserAgent() && !isDesignAgent) || remoteLink || !newID || newID == previousID)
        return;
    const QString key = toString(provider);
    // The stored path belongs to the previous session's transcript and must not be carried over to
    // the new id.
    if (profileState.transcriptPaths)
        profileState.transcriptPaths->remove(key);
    std::optional<QUuid> pin;
    // The account noted for the launch comes first, then the existing pin, and only then what
    // launchProfileID picks now. Settings may have changed since the process started, so the
    // current choice is the weakest evidence.
    if (launchingProfiles.contains(provider))
        pin = launchingProfiles.value(provider);
    else if (profileState.profiles.contains(key))
        pin = profileState.profiles.value(key);
    else
        pin = EngineSessionHomes::home(provider, launchProfileID(provider)).profileID;
    // Without an account an old pin has to go, or launchProfileID would return it for the new
    // session.
    if (pin)
        profileState.profiles.insert(key, *pin);
    else
        profileState.profiles.remove(key);
}

// A session with a parent is entered in both lists, so the general list covers worker sessions
// too. Each list has its own limit.
void HarnessSession::remember(const QString& sessionID)
{
    const QString project = uuidText(projectID);
    if (parentID)
        rememberSessionID(QStringLiteral("harnessThreadSessionIDs.") + project, sessionID);
    rememberSessionID(QStringLiteral("harnessSessionIDs.") + project, sessionID);
}

QString HarnessSession::profileSessionPath() const
{
    if (!parentID || m_isolatedWorkspace)
        return workingPath();
    // A worker whose worktree is not loaded yet keeps its sessions there all the same.
    if (const std::optional<QByteArray> record = readRegularFile(engineFolder() + QStringLiteral("/workspace/workspace.json"))) {
        // A record that fails to decode is treated like a missing one, and the path falls back to
        // workingPath().
        try {
            return JsonDecoder(parseJson(*record)).decode<EngineWorkspace>().workingPath();
        } catch (const DecodeError&) {
        }
    }
    return workingPath();
}

std::optional<Project> HarnessSession::designWorkProject() const
{
    if (!designContext)
        return std::nullopt;
    const ProjectStore* store = ProjectStore::current();
    // The local store is asked first. The remote link is used only when the store is absent or
    // does not know the project.
    if (auto project = store ? store->project(designContext->workProjectID) : std::nullopt)
        return project;
    // A design on a server works on the project its host link names.
    if (remoteLink)
        return remoteLink->currentProject();
    return std::nullopt;
}

std::optional<QUuid> HarnessSession::designProfileID(HarnessProvider provider) const
{
    const auto project = designWorkProject();
    return project ? project->profileID(provider) : std::nullopt;
}

// ---- Moving to another account ----------------------------------------------------------------

SessionProfileSwitch::Request HarnessSession::switchRequest(const SessionProfileSwitch::Target& target,
                                                            bool confirmed,
                                                            const std::optional<EngineSessionHome>& source) const
{
    // Collects everything the switch needs into one value up front, so later steps work from the
    // same account, model and text even if the session changes meanwhile.
    const HarnessProvider engine = provider();
    SessionProfileSwitch::Request request;
    request.provider = engine;
    request.cliID = cliID(engine);
    // A caller may name the source home itself. Otherwise it is the home of the account the next
    // launch would use.
    request.source = source.value_or(EngineSessionHomes::home(engine, launchProfileID(engine)));
    request.target = target;
    request.projectPath = profileSessionPath();
    const auto role = launchRole();
    request.model = role ? role->model : QString();
    // The summary is built for every switch, even one that ends up copying the session, because
    // commitSwitch keeps the same text for a later retryProfileHandoff.
    request.summary = SessionHandoffSummary::text(m_items, title(), engine, request.source.profileName,
                                                  target.home.profileName.value_or(QStringLiteral("Default")),
                                                  SessionHandoffSummary::byteLimit);
    request.isRunning = m_isBusy;
    request.confirmed = confirmed;
    return request;
}

// Passes SessionProfileSwitch::run the callbacks to stop the engine, archive the conversation and
// commit the new account. Failures reach the caller through the returned future, including those
// thrown before run starts.
QFuture<SessionProfileSwitch::Outcome> HarnessSession::switchProfile(const SessionProfileSwitch::Target& target,
                                                                    bool confirmed,
                                                                    const std::optional<EngineSessionHome>& source,
                                                                    const std::function<void()>& commitDefault)
{
    using Outcome = SessionProfileSwitch::Outcome;
    try {
        if (switchingProfile)
            throw SessionProfileSwitch::Failure::inProgress();
        const SessionProfileSwitch::Request request = switchRequest(target, confirmed, source);
        SessionProfileSwitch::preflight(request);
        // Raised only after preflight has passed. A preflight failure goes straight to the catch
        // below and never reaches the continuation that lowers the flag.
        switchingProfile = true;
        auto relay = std::make_shared<QPromise<Outcome>>();
        relay->start();
        // The callbacks can be called after the session is gone. Then stopping counts as done at
        // once, and archiving and committing do nothing.
        QPointer<HarnessSession> self(this);
        SessionProfileSwitch::run(
            request, [self] { return self ? self->stopForSwitch() : QtFuture::makeReadyFuture(); },
            [self] {
                if (self)
                    self->archiveForSwitch();
            },
            [self, request, commitDefault](const Outcome& outcome) {
                if (self)
                    self->commitSwitch(outcome, request, commitDefault);
            },
            this)
            .then(this, [this, relay](const QFuture<Outcome>& done) {
                // This continuation takes the future itself, not its value, so it also runs after
                // a failed switch. The flag is lowered before drainTurns so that queued turns no
                // longer meet a switch in progress.
                switchingProfile = false;
                drainTurns();
                try {
                    // Reading the result rethrows a failure of the switch, which the catch passes
                    // on to the relay.
                    relay->addResult(awaitHostResult(done));
                } catch (...) {
                    relay->setException(std::current_exception());
                }
                relay->finish();
            });
        return relay->future();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<Outcome>(std::current_exception());
    }
}

// The returned future finishes once both the prewarmed process and the one used for turns have
// exited, not merely when they have been told to stop.
QFuture<void> HarnessSession::stopForSwitch()
{
    std::vector<QPointer<ChildProcess>> stopped;
    if (m_prewarm && m_prewarm->processID())
        stopped.push_back(BrisentaAgent::shared().kill(*m_prewarm->processID(), false));
    stopped.push_back(stop(false));
    return processesExited(stopped);
}

// Writes the conversation to disk before the switch goes on. The flush comes before the error
// check so that a failed write shows up here and is thrown as archiveFailed.
void HarnessSession::archiveForSwitch()
{
    archiveSession(true);
    SessionArchive& archive = SessionArchive::store(projectID, projectPath);
    archive.flush();
    if (archive.storageError())
        throw SessionProfileSwitch::Failure::archiveFailed(*archive.storageError());
}

// Changes the state in memory first, then calls commitDefault, and persists only after that
// succeeds. A throw from commitDefault therefore needs only the fields saved at the top to be put
// back.
void HarnessSession::commitSwitch(const SessionProfileSwitch::Outcome& outcome,
                                  const SessionProfileSwitch::Request& request,
                                  const std::function<void()>& commitDefault)
{
    const SessionProfileSwitch::State previousState = profileState;
    const auto previousSelection = launchSelection;
    const std::optional<QString> previousID = cliID(request.provider);
    const std::optional<QString> previousResuming = m_geminiResuming;
    const QString key = toString(request.provider);
    const EngineSessionHome& home = request.target.home;
    if (home.profileID)
        profileState.profiles.insert(key, *home.profileID);
    else
        profileState.profiles.remove(key);
    // pinNewSession prefers this entry to the pin, so a leftover from the old account would undo
    // the switch at the next new session id.
    launchingProfiles.remove(request.provider);
    const auto role = launchRole();
    // Keeps launchProfileID on the new account where no pin applies. The current role is kept, or
    // a bare one for this engine is made. A home without a profile id clears the selection.
    launchSelection = home.profileID ? std::optional(EngineAvailability::Selection {
                                           role.value_or(ThreadRole {request.provider, {}, {}}), home.profileID})
                                     : std::nullopt;
    const QString name = home.profileName.value_or(QStringLiteral("Default"));
    // With a summary the conversation continues in a fresh engine session, so the old id and
    // transcript path are dropped and the text waits in pendingSummary. No retry is kept, as the
    // summary is already the fallback.
    if (outcome.kind == SessionProfileSwitch::Outcome::Kind::summary) {
        if (profileState.transcriptPaths)
            profileState.transcriptPaths->remove(key);
        clearSessionID(request.provider);
        profileState.pendingSummary = outcome.summary;
        profileState.nativeRetry.reset();
    } else {
        // Here the session id is kept, and the transcript is looked up again in the new home. If
        // it is not found the entry is removed, so the path in the old account's home is not used
        // by mistake.
        const auto copied = request.cliID ? EngineSessionDiscovery::locate(request.provider, *request.cliID, home,
                                                                           request.projectPath)
                                          : std::nullopt;
        QMap<QString, QString> paths = profileState.transcriptPaths.value_or(QMap<QString, QString> {});
        if (copied)
            paths.insert(key, copied->transcript);
        else
            paths.remove(key);
        profileState.transcriptPaths = paths;
        profileState.pendingSummary.reset();
        // Should the engine refuse the copied session, retryProfileHandoff uses this text to
        // continue in a fresh one.
        profileState.nativeRetry = SessionProfileSwitch::NativeRetry {request.provider, request.summary, name};
    }
    try {
        commitDefault();
    } catch (...) {
        profileState = previousState;
        launchSelection = previousSelection;
        // Keeps pinNewSession from acting on the id set below, which would alter the pins restored
        // just above.
        restoringProfileState = true;
        switch (request.provider) {
        case HarnessProvider::claude:
            setClaudeSessionID(previousID);
            break;
        case HarnessProvider::codex:
            setCodexThreadID(previousID);
            break;
        case HarnessProvider::gemini:
            setGeminiThreadID(previousID);
            // Set after the thread id, so the saved value stands whatever the setter did to it.
            m_geminiResuming = previousResuming;
            break;
        }
        restoringProfileState = false;
        throw;
    }
    // Reached only when commitDefault returned normally, so a switch that was rolled back is
    // neither saved nor noted in the conversation.
    persistSession();
    appendNote(outcome.note(name), false);
    archiveSession(true);
}

// Replaces a copied session the engine would not continue with a fresh one that starts from the
// summary. True means the retry is under way; false means the conditions did not hold or the
// journal failed.
bool HarnessSession::retryProfileHandoff(HarnessProvider engine)
{
    const auto active = activeTurn();
    // Retrying is allowed only while this turn has produced no output, since otherwise work could
    // be repeated. The start index is capped at the item count: index 12 with 10 items gives an
    // empty range, not an iterator past the end.
    if (switchingProfile || m_stopRequested || !active || !profileState.nativeRetry
        || profileState.nativeRetry->provider != engine
        || SessionProfileSwitch::hasOutput(std::vector<HarnessItem>(
            m_items.begin() + std::min<std::size_t>(m_turnStartIndex, m_items.size()), m_items.end())))
        return false;
    // Taking the value out also clears it, so one switch leads to at most one such retry.
    const SessionProfileSwitch::NativeRetry retry = *std::exchange(profileState.nativeRetry, std::nullopt);
    // Archived while the old session id is still set, before clearSessionID drops it.
    archiveSession(true);
    profileState.pendingSummary = retry.summary;
    clearSessionID(engine);
    renewProcessGeneration();
    QPointer<ChildProcess> stopped;
    if (const auto old = std::exchange(m_processID, std::nullopt))
        stopped = BrisentaAgent::shared().kill(*old, false);
    try {
        // A throw from either journal call is reported through engineFailure and ends the retry,
        // so it does not escape to the caller.
        m_journal->transition(active->id, EngineTurn::State::sent);
        m_journal->rejectedResume(active->id);
    } catch (const std::exception& error) {
        engineFailure(QString::fromUtf8(error.what()));
        return false;
    }
    appendNote(SessionProfileSwitch::Outcome::withSummary(retry.summary).note(retry.profileName), false);
    // Raised before the session stops being busy and held until the killed process has exited.
    // Meanwhile switchProfile refuses with inProgress, and turns are drained only at the end.
    switchingProfile = true;
    setBusy(false);
    m_completing = false;
    refreshQueue();
    persistSession();
    processesExited({stopped}).then(this, [this] {
        switchingProfile = false;
        drainTurns();
    });
    return true;
}

// Finishes when every given process has ended. Null pointers and processes with an exit status are
// skipped, so an empty list or one of ended processes finishes at once.
QFuture<void> HarnessSession::processesExited(const std::vector<QPointer<ChildProcess>>& processes)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // The count starts at 1 for this function itself, which the final one() gives back, so the
    // promise cannot finish while the loop is still connecting. With two live processes it goes to
    // 3, drops to 2 after the loop, and reaches 0 at the second exit.
    auto waiting = std::make_shared<int>(1);
    const auto one = [promise, waiting] {
        if (--*waiting == 0)
            promise->finish();
    };
    for (const QPointer<ChildProcess>& process : processes) {
        if (!process || process->exitStatus())
            continue;
        ++*waiting;
        // A process can send both finished and destroyed. The flag makes it count once, whichever
        // comes first.
        auto ended = std::make_shared<bool>(false);
        const auto end = [one, ended] {
            if (!std::exchange(*ended, true))
                one();
        };
        QObject::connect(process, &ChildProcess::finished, process, end);
        // Covers a process object deleted before it reported finished, which would otherwise leave
        // the future waiting forever.
        QObject::connect(process, &QObject::destroyed, end);
    }
    one();
    return promise->future();
}

} // namespace mirovanti
