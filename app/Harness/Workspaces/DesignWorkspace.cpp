/*
 * Switches between designs and owns a session set for each design opened. With a catalog, which
 * holds the designs of a Work project, the steps are futures that meet in prepareWorkProject();
 * without one the app-level designs go through showCurrentProject(), mostly at once. Both hide the
 * selected set, find or make the next one in m_cached, point m_selectedSessions at it, observe it,
 * put it on screen and emit changed(). Mirrors of server conversations are also held in
 * m_remoteSessions, whether or not their design has been opened. The static methods search a
 * registry of workspaces, keyed by host and Work project, to find live sessions and to pass
 * mirrors on or drop them.
 */
#include "app/Harness/Workspaces/DesignWorkspace.h"

#include "app/Agent/DesignTeamRunner.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Design/WorkDesignStudioController.h"
#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "core/Host/ProjectHost.h"

#include <QHash>
#include <QPointer>
#include <QPromise>
#include <algorithm>

namespace mirovanti {

namespace {

// The host's id and the Work project's.
using DesignWorkspaceKey = std::pair<QString, QUuid>;

using DesignMirrors = std::vector<std::shared_ptr<HarnessSession>>;

// The Work projects' workspaces; an entry is only ever added or replaced.
std::map<DesignWorkspaceKey, std::unique_ptr<DesignWorkspace>>& designWorkspaces()
{
    static std::map<DesignWorkspaceKey, std::unique_ptr<DesignWorkspace>> registry;
    return registry;
}

// Returns the pointer itself by reference, so shared() can fill it in while liveSessions() can
// look at it without making a workspace.
DesignWorkspace*& sharedDesignWorkspace()
{
    static DesignWorkspace* shared = nullptr;
    return shared;
}

// Works inside a catch block only, as std::current_exception() is null elsewhere. It turns a throw
// into a failed future, so callers have one kind of failure to handle.
template <typename T> QFuture<T> failedDesignStep()
{
    return QtFuture::makeExceptionalFuture<T>(std::current_exception());
}

// Rethrowing is how the type behind an exception_ptr is found, so `failure` must not be null.
// Something thrown that is not a std::exception gets the general text.
QString designFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Design operation unavailable on this host.");
    }
}

bool isMissingDesign(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const WorkDesignCatalog::Failure& error) {
        return error.kind() == WorkDesignCatalog::Failure::Kind::missing;
    } catch (...) {
        return false;
    }
}

// Runs `done` with the step's failure, or none, on the context's thread.
template <typename T>
void whenDesignStepEnds(QFuture<T> step, QObject* context, std::function<void(std::exception_ptr)> done)
{
    // The continuation takes the future rather than its value, so it also runs when the step
    // failed, and waitForFinished() throws the stored exception again. The success call stands
    // outside the try block: an exception thrown by `done` is not mistaken for a failure of the
    // step, and `done` is not called a second time.
    step.then(context, [done](QFuture<T> ended) {
        try {
            ended.waitForFinished();
        } catch (...) {
            done(std::current_exception());
            return;
        }
        done(nullptr);
    });
}

} // namespace

DesignWorkspace::DesignWorkspace(DesignProjectStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    // The registry finds the design chats of every workspace through this.
    [[maybe_unused]] static const bool sourced = (HarnessSession::addLiveSource(&DesignWorkspace::liveSessions), true);
    // An app-level store has its current design opened at once, on screen. With a catalog there is
    // no selected set until selectWorkProject() or preparePresentation() has run.
    if (!m_store.catalog()) {
        const QUuid current = m_store.currentID();
        auto sessions = std::make_unique<DesignAgentSessions>(m_store.root(current), true,
                                                              m_store.current().linkedFolders, std::nullopt);
        // Taken before the next line moves the owning pointer into the cache.
        m_selectedSessions = sessions.get();
        m_cached[current] = std::move(sessions);
        observeSessions();
    }
    // The error is reset directly, because setServiceError() would emit changed() a second time.
    connect(&m_store, &DesignProjectStore::changed, this, [this] {
        // A catalog that answers again clears the failure it caused.
        if (!m_store.catalogError() && m_serviceError)
            m_serviceError.reset();
        Q_EMIT changed();
    });
}

DesignWorkspace::~DesignWorkspace() = default;

DesignWorkspace& DesignWorkspace::shared()
{
    DesignWorkspace*& shared = sharedDesignWorkspace();
    if (!shared)
        shared = new DesignWorkspace(DesignProjectStore::shared());
    return *shared;
}

DesignWorkspace& DesignWorkspace::workspace(const QString& workRoot, const std::shared_ptr<ProjectHost>& host,
                                            const QUuid& workProjectID)
{
    // The index operator makes an empty slot for a new key, and `held` refers to that slot. A
    // matching key is not enough for reuse: when the host object behind it is not the same host, a
    // new workspace takes the slot.
    std::unique_ptr<DesignWorkspace>& held = designWorkspaces()[{host->id(), workProjectID}];
    if (held && isSameProjectHost(held->store().host().get(), host.get()))
        return *held;
    // The workspace keeps a reference to the store and then becomes its parent. Qt deletes
    // children in the QObject destructor, after the workspace's own members, so the session sets
    // are gone before the store is.
    auto* store = new DesignProjectStore(workRoot, host, workProjectID);
    auto made = std::make_unique<DesignWorkspace>(*store);
    store->setParent(made.get());
    // The replaced workspace is not told; views holding it let it go later.
    if (held)
        held.release()->deleteLater();
    held = std::move(made);
    return *held;
}

// Installs two hooks for code that does not go through this class: one builds design sessions for
// the workspace services, the other shows design moves which conversations are live and lets them
// wait for a turn to end.
void DesignWorkspace::installSessionMaker()
{
    DesignWorkspaceServiceFactory::sessionMaker() = [](const QString& stateFile, const QString& workingDirectory,
                                                      const QUuid& id, const WorkDesignContext& context) {
        return std::shared_ptr<HarnessSession>(HarnessSession::designAgent(stateFile, workingDirectory, id, {}, context));
    };
    // Design moves wait for, or refuse, a turn in the design they move.
    DesignMigration::liveSessions() = [] {
        std::vector<DesignMigration::Session> out;
        for (HarnessSession* session : liveSessions()) {
            DesignMigration::Session seen;
            // A session with a design context reports the folder of its design. Others report
            // where they work: the isolated workspace when they have one, else the project path.
            if (session->designContext) {
                seen.designID = session->designContext->designID;
                seen.designHostID = session->designContext->hostID;
                seen.folder = session->designContext->designRoot;
            } else {
                seen.folder = session->isolatedWorkspace() ? session->isolatedWorkspace()->workingPath()
                                                           : session->projectPath;
            }
            seen.busy = session->isBusy();
            // The conversation is held weakly, since the move may ask long after this list was
            // made. One that is gone or not busy gives a finished future at once.
            seen.idle = [conversation = QPointer(session)] {
                if (!conversation || !conversation->isBusy())
                    return QtFuture::makeReadyFuture();
                auto promise = std::make_shared<QPromise<void>>();
                promise->start();
                // The handler has to disconnect itself, but its handle exists only once connect()
                // has returned. The shared slot is made first and filled by the assignment below.
                auto connection = std::make_shared<QMetaObject::Connection>();
                // Can be reached from both signals, so a promise already finished is left alone.
                const auto finish = [promise, connection] {
                    QObject::disconnect(*connection);
                    if (!promise->future().isFinished())
                        promise->finish();
                };
                *connection = QObject::connect(conversation, &HarnessSession::changed, conversation, [conversation, finish] {
                    if (!conversation->isBusy())
                        finish();
                });
                // A conversation destroyed in the middle of a turn ends the wait too; otherwise
                // the move would wait for a change that never comes.
                QObject::connect(conversation, &QObject::destroyed, finish);
                return promise->future();
            };
            out.push_back(std::move(seen));
        }
        return out;
    };
}

// Gathers from the registered workspaces and from the shared one if it exists. A mirror can be in
// a cached set and in m_remoteSessions at once, so pointers already taken are skipped. The result
// holds plain pointers and keeps no session alive.
std::vector<HarnessSession*> DesignWorkspace::liveSessions()
{
    std::vector<const DesignWorkspace*> workspaces;
    for (const auto& [key, workspace] : designWorkspaces())
        workspaces.push_back(workspace.get());
    if (const DesignWorkspace* shared = sharedDesignWorkspace())
        workspaces.push_back(shared);
    std::vector<HarnessSession*> out;
    const auto take = [&out](HarnessSession* session) {
        if (std::find(out.begin(), out.end(), session) == out.end())
            out.push_back(session);
    };
    for (const DesignWorkspace* workspace : workspaces) {
        for (const auto& [id, sessions] : workspace->m_cached)
            for (const auto& [sessionID, session] : sessions->loaded())
                take(session.get());
        for (const auto& [id, remote] : workspace->m_remoteSessions)
            for (const std::shared_ptr<HarnessSession>& session : remote)
                take(session.get());
    }
    return out;
}

// Host id and Work project id together identify the workspace. When none is open for them, the
// call does nothing.
void DesignWorkspace::registerRemote(const std::shared_ptr<HarnessSession>& session, const QUuid& designID,
                                     const WorkDesignContext& context)
{
    for (const auto& [key, workspace] : designWorkspaces()) {
        const std::optional<WorkDesignContext>& work = workspace->store().workContext();
        if (workspace->store().host()->id() == context.hostID && work && work->workProjectID == context.workProjectID) {
            workspace->adoptRemote(session, designID);
            return;
        }
    }
}

// Looks in m_remoteSessions rather than in the session sets, so a mirror is found even before its
// design has been opened.
std::shared_ptr<HarnessSession> DesignWorkspace::liveRemoteSession(const QUuid& id)
{
    for (const auto& [key, workspace] : designWorkspaces())
        for (const auto& [designID, remote] : workspace->m_remoteSessions)
            for (const std::shared_ptr<HarnessSession>& session : remote)
                if (session->id == id)
                    return session;
    return nullptr;
}

// A context known to an open store is preferred. The one built from the arguments is the fallback
// for a design that no registered workspace can describe, and `workRoot` is used for that alone.
WorkDesignContext DesignWorkspace::remoteContext(const QString& hostID, const QUuid& workProjectID,
                                                 const QString& workRoot, const QUuid& designID)
{
    for (const auto& [key, workspace] : designWorkspaces()) {
        const std::optional<WorkDesignContext>& work = workspace->store().workContext();
        if (workspace->store().host()->id() == hostID && work && work->workProjectID == workProjectID)
            if (std::optional<WorkDesignContext> known = workspace->store().context(designID))
                return *known;
    }
    return WorkDesignContext(workProjectID, hostID, workRoot, designID, std::nullopt);
}

void DesignWorkspace::removeRemote(HarnessSession& session)
{
    for (const auto& [key, workspace] : designWorkspaces()) {
        for (auto& [designID, remote] : workspace->m_remoteSessions) {
            // Compared by address, so another mirror with the same id is not removed.
            const auto held = [&session](const std::shared_ptr<HarnessSession>& s) { return s.get() == &session; };
            if (std::none_of(remote.begin(), remote.end(), held))
                continue;
            // Taken out before the set is told. forgetRemote() may make a replacement, which comes
            // back through registerRemote() into this same list.
            std::erase_if(remote, held);
            if (const auto cached = workspace->m_cached.find(designID); cached != workspace->m_cached.end())
                cached->second->forgetRemote(session);
            Q_EMIT workspace->changed();
        }
    }
}

// Ends with a finished future and no change when the workspace, the session or its design id is
// not found. The workspace is looked up by Work project id alone, without the host.
QFuture<void> DesignWorkspace::openLiveSession(const QUuid& sessionID, const QUuid& workProjectID)
{
    DesignWorkspace* found = nullptr;
    for (const auto& [key, workspace] : designWorkspaces()) {
        const std::optional<WorkDesignContext>& work = workspace->store().workContext();
        if (work && work->workProjectID == workProjectID) {
            found = workspace.get();
            break;
        }
    }
    if (!found)
        return QtFuture::makeReadyFuture();
    const std::vector<HarnessSession*> live = liveSessions();
    const auto session = std::find_if(live.begin(), live.end(),
                                      [&sessionID](const HarnessSession* s) { return s->id == sessionID; });
    if (session == live.end() || !(*session)->designContext || !(*session)->designContext->designID)
        return QtFuture::makeReadyFuture();
    const QUuid designID = *(*session)->designContext->designID;
    WorkDesignStudioController& studio = WorkDesignStudioController::shared();
    // The selection is stored before the studio is marked open, so whoever reacts to isOpen finds
    // this design selected. The state is read again between the two saves, and the second one
    // changes isOpen alone.
    WorkDesignStudioController::Saved saved = studio.state(workProjectID);
    saved.selectedID = designID;
    studio.save(saved, workProjectID);
    saved = studio.state(workProjectID);
    saved.isOpen = true;
    studio.save(saved, workProjectID);
    QPromise<void> promise;
    QFuture<void> opened = promise.future();
    promise.start();
    const QPointer<DesignWorkspace> workspace(found);
    // The session can be selected only after the design is, because m_selectedSessions then is the
    // set that holds it. The returned future finishes without an exception even when selecting the
    // design failed.
    whenDesignStepEnds(found->selectWorkProject(designID), found,
                       [workspace, sessionID, promise = std::make_shared<QPromise<void>>(std::move(promise))](
                           std::exception_ptr failure) {
                           // The failure is already the workspace's service error.
                           if (workspace && !failure && workspace->m_selectedSessions)
                               workspace->m_selectedSessions->select(sessionID);
                           promise->finish();
                       });
    return opened;
}

// The root is compared with m_presentationRoot, so the picker is found for the design a registered
// workspace presents now, not for others it has open.
DesignPicker* DesignWorkspace::picker(const QString& root)
{
    for (const auto& [key, workspace] : designWorkspaces())
        if (workspace->m_presentationRoot && *workspace->m_presentationRoot == root)
            return &workspace->m_picker;
    return nullptr;
}

HarnessSession* DesignWorkspace::selectedSession() const
{
    return m_selectedSessions ? m_selectedSessions->current() : nullptr;
}

void DesignWorkspace::setSelectedArtboard(const std::optional<QString>& artboard)
{
    if (m_selectedArtboard == artboard)
        return;
    m_selectedArtboard = artboard;
    Q_EMIT changed();
}

// Repeats are ignored, so perform(), which clears the error after each success, does not cause a
// changed() each time.
void DesignWorkspace::setServiceError(const std::optional<QString>& error)
{
    if (m_serviceError == error)
        return;
    m_serviceError = error;
    Q_EMIT changed();
}

// Has to be called whenever m_selectedSessions changes. The two old connections are cut first, so
// one set at a time drives changed(); with no selected set nothing is connected again.
void DesignWorkspace::observeSessions()
{
    for (QMetaObject::Connection& connection : m_sessionChanges)
        disconnect(connection);
    if (!m_selectedSessions)
        return;
    m_sessionChanges[0] = connect(m_selectedSessions, &DesignAgentSessions::entriesChanged, this, &DesignWorkspace::changed);
    m_sessionChanges[1] = connect(m_selectedSessions, &DesignAgentSessions::currentChanged, this, &DesignWorkspace::changed);
}

// For callers that do not wait for the result: a failure ends up as the service error, and a
// success clears an earlier one.
void DesignWorkspace::perform(std::function<QFuture<void>()> operation)
{
    QFuture<void> step;
    // An operation may throw before it has a future to return. Both kinds of failure then reach
    // the same handler below.
    try {
        step = operation();
    } catch (...) {
        step = failedDesignStep<void>();
    }
    whenDesignStepEnds(step, this, [self = QPointer(this)](std::exception_ptr failure) {
        if (self)
            self->setServiceError(failure ? std::optional(designFailureText(failure)) : std::nullopt);
    });
}

void DesignWorkspace::dropSessions(const QUuid& designID)
{
    const auto found = m_cached.find(designID);
    if (found == m_cached.end())
        return;
    // Leaves the cache before shutdown(), so a cache lookup made while its sessions stop no longer
    // finds this set.
    std::unique_ptr<DesignAgentSessions> gone = std::move(found->second);
    m_cached.erase(found);
    gone->shutdown();
    if (m_selectedSessions == gone.get()) {
        // Dropping the selected set leaves the workspace without one until a caller selects again.
        // The set itself is deleted later, as views may still hold it.
        m_selectedSessions = nullptr;
        observeSessions();
    }
    gone.release()->deleteLater();
}

void DesignWorkspace::hideSelected()
{
    if (m_selectedSessions)
        m_selectedSessions->setOnScreen(false);
}

// ---- Work catalog ----------------------------------------------------------------------------

QFuture<void> DesignWorkspace::selectWorkProject(const QUuid& designID)
{
    // An error from an earlier step is cleared first, so what is shown afterwards belongs to this
    // selection.
    setServiceError(std::nullopt);
    // The future is taken now because the promise is moved away below: QPromise cannot be copied,
    // and std::function needs a callable that can, so a shared pointer carries it.
    QPromise<void> promise;
    QFuture<void> selected = promise.future();
    promise.start();
    const QString root = m_store.root(designID);
    whenDesignStepEnds(prepareWorkProject(designID), this,
                       [self = QPointer(this), root, promise = std::make_shared<QPromise<void>>(std::move(promise))](
                           std::exception_ptr failure) {
                           // Settles the caller's future. The failure is passed on even where it
                           // has also been shown as the service error.
                           const auto ended = [promise, failure] {
                               if (failure)
                                   promise->setException(failure);
                               promise->finish();
                           };
                           // After a success, or once the workspace is gone, there is nothing to
                           // report here.
                           if (!failure || !self) {
                               ended();
                               return;
                           }
                           // A failure other than a missing design says nothing against the list,
                           // so it is shown without reading the catalog again.
                           if (!isMissingDesign(failure)) {
                               self->setServiceError(designFailureText(failure));
                               ended();
                               return;
                           }
                           // The list showed a design the catalog no longer lists: read it again, so its
                           // card goes, and where the list now says why, that says it.
                           whenDesignStepEnds(self->m_store.reload(), self,
                                              [self, root, failure, ended](std::exception_ptr) {
                                                  const auto& leftOut = self->m_store.leftOut();
                                                  if (std::none_of(leftOut.begin(), leftOut.end(),
                                                                   [&](const WorkDesignCatalog::LeftOut& folder) {
                                                                       return folder.folder == root;
                                                                   }))
                                                      self->setServiceError(designFailureText(failure));
                                                  ended();
                                              });
                       });
    return selected;
}

// Selects nothing until its last continuation runs. A failure in the steps before that leaves the
// present design selected and its set on screen.
QFuture<void> DesignWorkspace::prepareWorkProject(const QUuid& designID)
{
    // A design the store has no context for is turned into the missing failure, which
    // selectWorkProject() answers by reading the catalog again.
    const std::optional<WorkDesignContext> context = m_store.context(designID);
    std::shared_ptr<DesignWorkspaceServices> services;
    try {
        if (!context)
            throw WorkDesignCatalog::Failure::missing(designID);
        services = DesignWorkspaceServiceFactory::services(m_store.host());
    } catch (...) {
        return failedDesignStep<void>();
    }
    const bool remote = m_store.host()->isRemote();
    // A server design's conversations as its services listed them; none while its open set is reused.
    auto listed = std::make_shared<std::optional<DesignMirrors>>();
    // `listed` carries the mirrors from the listing step to the last one. Left empty it means that
    // no listing was made, which differs from a listing that found nothing.
    QFuture<QString> prepared = services->preparePresentation(*context);
    if (remote && !reusableRemoteSessions(designID, *context)) {
        prepared = prepared
                       .then(this,
                             [this, services, context, designID, listed](const QString& root) {
                                 // This step returns a future itself, which is why the chain ends
                                 // in unwrap(): the last continuation then waits for the listing
                                 // and receives the root as plain text.
                                 return services->sessions(*context).then(
                                     this, [this, designID, root, listed](const DesignMirrors& sessions) {
                                         for (const std::shared_ptr<HarnessSession>& session : sessions)
                                             adoptRemote(session, designID);
                                         // Repeats the adopted ones; the set keeps the first of each id.
                                         DesignMirrors all = sessions;
                                         // Holds the mirrors adopted just now and also earlier
                                         // ones the services did not list, such as a conversation
                                         // not yet created on the host. Adding them keeps those in
                                         // the new set.
                                         const DesignMirrors& known = m_remoteSessions[designID];
                                         all.insert(all.end(), known.begin(), known.end());
                                         *listed = std::move(all);
                                         return root;
                                     });
                             })
                       .unwrap();
    }
    return prepared.then(this, [this, services, context, designID, remote, listed](const QString& root) {
        // One step, so no view sees a half-switched workspace.
        hideSelected();
        m_store.select(designID);
        m_presentationRoot = root;
        // Asked again, because time has passed since the first test and the set may have been
        // dropped or replaced meanwhile. Without a new listing the mirrors known so far are used.
        if (remote && (*listed || !reusableRemoteSessions(designID, *context))) {
            // A set of an older context lets go of its conversations; views may still hold it.
            dropSessions(designID);
            // Made off screen and shown by setOnScreen() below, the same way as a set taken from
            // the cache.
            m_cached[designID] = std::make_unique<DesignAgentSessions>(
                *context, root, listed->value_or(m_remoteSessions[designID]), false);
        }
        // A server design has its set by now, so the fallback makes a local one, without linked
        // folders of its own because the context is given.
        std::unique_ptr<DesignAgentSessions>& cached = m_cached[designID];
        if (!cached)
            cached = std::make_unique<DesignAgentSessions>(root, true, QStringList(), context);
        m_selectedSessions = cached.get();
        observeSessions();
        m_selectedSessions->setOnScreen(true);
        if (HarnessSession* shown = m_selectedSessions->current(); shown->remoteLink)
            shown->remoteLink->prioritize(*shown);
        Q_EMIT changed();
    });
}

// A set opened with a different context does not count. It still holds the old one, so
// prepareWorkProject() builds a new set instead.
bool DesignWorkspace::reusableRemoteSessions(const QUuid& designID, const WorkDesignContext& context) const
{
    const auto cached = m_cached.find(designID);
    return cached != m_cached.end() && cached->second->isRemote() && cached->second->designContext() == context;
}

// Reads the catalog again and then follows the store: its selected design is opened, or with none
// selected the workspace is emptied. Both branches return a future, which unwrap() flattens into
// one.
QFuture<void> DesignWorkspace::preparePresentation()
{
    return m_store.reload()
        .then(this,
              [this] {
                  if (const std::optional<QUuid> selected = m_store.selectedID())
                      return selectWorkProject(*selected);
                  // Hidden while m_selectedSessions still points at the set. The set stays cached
                  // and can be shown again later.
                  hideSelected();
                  m_selectedSessions = nullptr;
                  m_presentationRoot.reset();
                  observeSessions();
                  Q_EMIT changed();
                  return QtFuture::makeReadyFuture();
              })
        .unwrap();
}

// Throws at the first running turn instead of waiting for it. Mirrors are looked at separately,
// since a server conversation can be running while its design has no open set.
void DesignWorkspace::ensureIdle(const QUuid& designID) const
{
    if (const auto cached = m_cached.find(designID); cached != m_cached.end())
        for (const auto& [id, session] : cached->second->loaded())
            if (session->isBusy())
                throw WorkDesignCatalog::Failure::busy();
    if (const auto remote = m_remoteSessions.find(designID); remote != m_remoteSessions.end())
        for (const std::shared_ptr<HarnessSession>& session : remote->second)
            if (session->isBusy())
                throw WorkDesignCatalog::Failure::busy();
}

QFuture<void> DesignWorkspace::renameWorkProject(const QUuid& designID, const QString& name)
{
    // Checked before anything is dropped, so a refused rename leaves the conversations as they
    // were.
    try {
        ensureIdle(designID);
    } catch (...) {
        return failedDesignStep<void>();
    }
    // Made again under the new folder, the conversations keep when their last turn ended: the lists of
    // live ones (the sidebar's Active) go on holding them, named by the new folder.
    QHash<QUuid, QDateTime> finished;
    // Kept by session id: the ids stay the same across the rename, while the session objects are
    // made anew.
    for (const HarnessSession* live : liveSessions())
        if (live->designContext && live->designContext->designID == designID && live->finishedAt)
            finished.insert(live->id, *live->finishedAt);
    // The engines are stopped and the index is let go before the folder changes its name, so
    // nothing goes on writing to the old path.
    dropSessions(designID);
    // Read before the rename, as the store gives the new folder afterwards.
    const QString before = m_store.root(designID);
    return m_store.renameWorkProject(designID, name)
        .then(this,
              [this, designID, before] {
                  // Else the team's jobs would be saved again under the old folder's name.
                  DesignTeamRunner::shared().rename(before, m_store.root(designID));
                  // The set is made again at once for the selected design only; another design
                  // gets its set when it is next selected.
                  return m_store.selectedID() == designID ? selectWorkProject(designID) : QtFuture::makeReadyFuture();
              })
        .unwrap()
        .then(this, [finished] {
            // Conversations that have a finish time of their own keep it. When the rename fails
            // this step does not run, and the failure passes through to the returned future.
            for (HarnessSession* live : liveSessions())
                if (const auto at = finished.constFind(live->id); at != finished.cend() && !live->finishedAt)
                    live->finishedAt = *at;
            HarnessThreads::shared().bump();
        });
}

QFuture<void> DesignWorkspace::removeWorkProject(const QUuid& designID, bool trash)
{
    try {
        ensureIdle(designID);
    } catch (...) {
        return failedDesignStep<void>();
    }
    // Here the sets are dropped after the store has succeeded, so a removal that fails leaves the
    // conversations open.
    return m_store.removeWorkProject(designID, trash)
        .then(this,
              [this, designID] {
                  dropSessions(designID);
                  // dropSessions() clears the cache alone, so the mirrors are let go separately.
                  // preparePresentation() then shows whatever design the store has selected.
                  m_remoteSessions.erase(designID);
                  return preparePresentation();
              })
        .unwrap();
}

void DesignWorkspace::adoptRemote(const std::shared_ptr<HarnessSession>& session, const QUuid& designID)
{
    std::vector<std::shared_ptr<HarnessSession>>& remote = m_remoteSessions[designID];
    // The very same mirror again leaves the list unchanged. A different object with a known id
    // takes the older one's place, so the list holds one mirror for each id.
    if (std::find(remote.begin(), remote.end(), session) == remote.end()) {
        std::erase_if(remote, [&session](const std::shared_ptr<HarnessSession>& s) { return s->id == session->id; });
        remote.push_back(session);
    }
    // An open set is told as well. Without one the mirror waits in m_remoteSessions until
    // prepareWorkProject() hands it over.
    if (const auto cached = m_cached.find(designID); cached != m_cached.end())
        cached->second->adoptRemote(session);
    Q_EMIT changed();
}

// ---- Both modes ------------------------------------------------------------------------------

void DesignWorkspace::showCurrentProject()
{
    // The last step of a switch between app-level designs: it shows whatever the store holds as
    // current. Callers hide or drop the previous set first, because this method changes
    // m_selectedSessions without touching the old one.
    const QUuid current = m_store.currentID();
    std::unique_ptr<DesignAgentSessions>& cached = m_cached[current];
    if (!cached)
        cached = std::make_unique<DesignAgentSessions>(m_store.root(current), false, m_store.current().linkedFolders,
                                                       std::nullopt);
    m_selectedSessions = cached.get();
    // The artboard was chosen in the design shown before.
    m_selectedArtboard.reset();
    observeSessions();
    m_selectedSessions->setOnScreen(true);
    Q_EMIT changed();
}

void DesignWorkspace::selectProject(const QUuid& id)
{
    if (m_store.catalog()) {
        perform([this, id] { return selectWorkProject(id); });
        return;
    }
    // Unknown and missing designs are turned away before anything is hidden, so the design on
    // screen stays.
    const std::vector<DesignProject>& projects = m_store.projects();
    if (std::none_of(projects.begin(), projects.end(), [&id](const DesignProject& p) { return p.id == id; })
        || m_store.isMissing(id))
        return;
    hideSelected();
    m_store.select(id);
    showCurrentProject();
}

// A Work design is renamed through renameWorkProject(), which makes its conversations again. An
// app-level design keeps its open set.
void DesignWorkspace::renameProject(const QUuid& id, const QString& name)
{
    if (m_store.catalog())
        perform([this, id, name] { return renameWorkProject(id, name); });
    else
        m_store.rename(id, name);
}

void DesignWorkspace::removeProject(const QUuid& id)
{
    if (m_store.catalog()) {
        perform([this, id] { return removeWorkProject(id, false); });
        return;
    }
    // Dropped while the store still knows the design. If it was not the selected one, the set on
    // screen is hidden here and shown again by showCurrentProject().
    dropSessions(id);
    hideSelected();
    m_store.removeFromList(id);
    showCurrentProject();
}

void DesignWorkspace::deleteProject(const QUuid& id)
{
    if (m_store.catalog()) {
        // A Work design is never deleted outright.
        perform([this, id] { return removeWorkProject(id, true); });
        return;
    }
    const std::vector<DesignProject>& projects = m_store.projects();
    // An unknown id returns before any conversation is stopped.
    if (std::none_of(projects.begin(), projects.end(), [&id](const DesignProject& p) { return p.id == id; }))
        return;
    dropSessions(id);
    hideSelected();
    m_store.deleteProject(id);
    showCurrentProject();
}

QFuture<void> DesignWorkspace::trashProject(const QUuid& id)
{
    if (m_store.catalog())
        return removeWorkProject(id, true);
    // The conversations stop before their folder is moved, whatever the outcome of the move.
    dropSessions(id);
    hideSelected();
    const std::vector<DesignProject>& projects = m_store.projects();
    const auto project = std::find_if(projects.begin(), projects.end(), [&id](const DesignProject& p) { return p.id == id; });
    // A design without a location has no folder to move. The current design is shown again and the
    // future is already finished.
    if (project == projects.end() || !project->location) {
        showCurrentProject();
        return QtFuture::makeReadyFuture();
    }
    QPromise<void> promise;
    QFuture<void> trashed = promise.future();
    promise.start();
    // The store drops the entry once its folder is in the trash.
    whenDesignStepEnds(m_store.moveToTrash(id), this,
                       [self = QPointer(this), promise = std::make_shared<QPromise<void>>(std::move(promise))](
                           std::exception_ptr failure) {
                           // Done after a failure too, because the sessions were dropped or hidden
                           // at the start and something has to come back on screen.
                           if (self)
                               self->showCurrentProject();
                           if (failure)
                               promise->setException(failure);
                           promise->finish();
                       });
    return trashed;
}

void DesignWorkspace::linkFolder(const QString& path, const QUuid& id)
{
    m_store.linkFolder(path, id);
    refreshLinkedFolders(id);
}

void DesignWorkspace::unlinkFolder(const QString& path, const QUuid& id)
{
    m_store.unlinkFolder(path, id);
    refreshLinkedFolders(id);
}

// Takes the folders from the store rather than from the caller, so the sessions get the list as
// the store kept it. A design without an open set needs nothing now: showCurrentProject() passes
// the folders when it makes the set.
void DesignWorkspace::refreshLinkedFolders(const QUuid& id)
{
    const auto cached = m_cached.find(id);
    if (cached == m_cached.end())
        return;
    for (const DesignProject& project : m_store.projects())
        if (project.id == id) {
            cached->second->setLinkedFolders(project.linkedFolders);
            return;
        }
}

// ---- App-level -------------------------------------------------------------------------------

void DesignWorkspace::locateProject(const QUuid& id, const QString& folder)
{
    m_store.locate(id, folder);
    // Its sessions worked in the old folder.
    dropSessions(id);
    // Another design gets its set, with the new folder, when it is next shown; the current one has
    // just lost its set and needs a new one now.
    if (m_store.currentID() == id)
        showCurrentProject();
}

DesignProject DesignWorkspace::createProject(const QString& name, const QStringList& linkedFolders,
                                             const std::optional<QString>& parent,
                                             const std::optional<QString>& templateID, const QUuid& id)
{
    // Created before the present set is hidden, so an exception from the store leaves the design
    // on screen as it was.
    const DesignProject made = m_store.create(name, linkedFolders, parent, templateID, id);
    hideSelected();
    showCurrentProject();
    return made;
}

} // namespace mirovanti
