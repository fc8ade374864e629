/*
 * Runs the connected side of a host binding: start and stop, the capability read, the archive
 * lists, and turning the host's session objects into local mirrors. Starting chains capabilities,
 * project discovery and a first refresh, while stream events queue up for pump(). Replies arrive
 * long after they were asked for, so continuations test `active`, the run number or the capability
 * generation before they change shared state. stop() moves those counters on and settles whoever
 * still waits, which lets the same binding start again without old replies reaching the new run.
 */
#include "app/Harness/Session/RemoteSessionBinding.h"

#include "app/Harness/Parts/FutureOutcome.h"
#include "app/Harness/Session/HarnessSessionRegistry.h"
#include "core/Harness/HarnessWire.h"
#include "core/Host/HostError.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdProjectRecord.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "core/Host/SessionRuntimeError.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti {

namespace {

std::vector<Project> storedProjects()
{
    const ProjectStore* store = ProjectStore::current();
    return store ? store->projects() : std::vector<Project>();
}

} // namespace

RemoteSessionBinding::~RemoteSessionBinding()
{
    // Marked as stopped first, so a continuation that runs while the client is torn down sees
    // current() fail and gives up.
    active = false;
    ++m_run;
    m_subscription.cancel();
    // The stream may outlive the binding: its observer must not.
    if (m_observer && client)
        client->events().removeStateObserver(*m_observer);
    // A client going with the binding ends its requests now, while every
    // member their continuations reach still exists.
    client.reset();
}

RemoteSessionBinding* RemoteSessionBinding::of(const QString& hostID)
{
    // An unknown host gives a null entry and a binding of another class fails the cast; both come
    // back as null.
    return qobject_cast<RemoteSessionBinding*>(HostRegistry::shared().sessionBindings.value(hostID).data());
}

RemoteSessionBinding::DesignAdoption& RemoteSessionBinding::designAdoption()
{
    // One function shared by the whole app and returned by reference, so the design side installs
    // its handler by assigning to it.
    static DesignAdoption adoption;
    return adoption;
}

// ---- Lifecycle ------------------------------------------------------------------------------

void RemoteSessionBinding::start()
{
    if (active)
        return;
    active = true;
    for (const Project& project : remoteProjects()) {
        RemoteSessionLoading& loading = RemoteSessionLoading::state(project.id);
        // While this is false settleCapabilities() passes the project over, so a capability answer
        // doesn't reload an archive before the list is known.
        loading.knowsList = false;
        loading.setList(RemoteSessionLoading::Phase::loading());
        loading.clearTranscripts();
        Q_EMIT loading.changed();
    }
    if (!client)
        return;
    m_subscription = client->events().subscribe(this, [this](const HostdEvent& event) {
        m_events.push_back(event);
        pump();
    });
    // The observer may be called after the binding is gone, and the queued call may be delivered
    // later still, so the pointer is tested once when called and again on delivery.
    const QPointer<RemoteSessionBinding> self(this);
    m_observer = client->events().addStateObserver([self](const HostdEventStream::State& state) {
        // Handled later on the main thread, by a binding that still runs.
        if (self)
            QMetaObject::invokeMethod(
                self.data(), [self, state] {
                    if (self)
                        self->connectionChanged(state);
                },
                Qt::QueuedConnection);
    });

    // `active` alone can't tell one start from the next. If this chain took run 0, a stop and a
    // new start leave `active` true but m_run at 1, so current(0) fails and the old chain ends
    // with empty results.
    const quint64 run = m_run;
    // The order matters: discovery imports projects into the store, and the refresh after it then
    // announces the new ones along with the rest.
    readCapabilities(false)
        .then(this, [this, run](const CapabilityState&) { return current(run) ? discoverProjects() : QtFuture::makeReadyFuture(std::vector<Project>()); })
        .unwrap()
        .then(this, [this, run](const std::vector<Project>&) { return current(run) ? refreshAll(true) : QtFuture::makeReadyFuture(); })
        .unwrap()
        .onFailed([] {});
}

void RemoteSessionBinding::stop()
{
    active = false;
    ++m_run;
    m_subscription.cancel();
    m_events.clear();
    // A reply still on its way now fails the generation test in beginCapabilityRead() and won't
    // finish its waiters, so they are answered here with the unknown state.
    ++m_capabilityGeneration;
    if (std::exchange(m_readingCapabilities, false))
        m_capabilityWaiters.finish(CapabilityState {});
    m_capabilities = {};
    m_capabilityReadFailed = false;
    serverInfo.reset();
    // Whoever waits for a load ends as cancelled; late pages check the run.
    const auto loads = std::exchange(m_itemLoads, {});
    for (const auto& load : loads)
        load->fail(std::make_exception_ptr(HostError::cancelled()));
    m_pendingEvents.clear();
    for (const Project& project : remoteProjects())
        RemoteSessionLoading::state(project.id).setList(RemoteSessionLoading::Phase::failed(QStringLiteral("Host disconnected")));
    if (m_observer && client)
        client->events().removeStateObserver(*m_observer);
    // Forgotten once removed, so the destructor doesn't remove the same observer a second time.
    m_observer.reset();
    // The mirrors stay registered but no longer count as loaded, so isLoaded() answers no until
    // their rows are read again.
    loaded.clear();
}

void RemoteSessionBinding::connectionChanged(const HostdEventStream::State& state)
{
    if (!active)
        return;
    const bool open = state.phase == HostdEventStream::Phase::open;
    // Each opening asks again even when the capabilities are known, since the daemon behind the
    // stream may have changed. readCapabilities() would just return the known state, so the read
    // is begun directly, unless one is already under way.
    if (open && !m_readingCapabilities && client)
        beginCapabilityRead();
    for (const Project& project : remoteProjects())
        for (HarnessSession* conversation : HarnessSession::conversations(project.id)) {
            if (open) {
                // Works on a copy and writes it back only if the offline row was really there;
                // otherwise the rows stay untouched and just the signal below goes out.
                std::vector<HarnessItem> rows = conversation->items();
                if (std::erase_if(rows, [](const HarnessItem& row) { return row.id() == QLatin1String("remote-offline"); })) {
                    conversation->setItems(std::move(rows));
                    continue; // the assignment told its views
                }
            }
            Q_EMIT conversation->changed();
        }
}

QFuture<void> RemoteSessionBinding::announce(const Project& project)
{
    // A project without a host or on another one is skipped quietly; the caller gets a finished
    // future, not an error.
    if (!active || !project.hostID || *project.hostID != hostID || !client)
        return QtFuture::makeReadyFuture();
    const quint64 run = m_run;
    const QUuid projectID = project.id;
    RemoteSessionLoading::state(projectID).setList(RemoteSessionLoading::Phase::loading());
    const HostdProjectRegisterRequest request {project.path, project.name, QStringLiteral("project")};
    return client->send(HostdRoutes::registerProject(projectID, request))
        .then(this, [this, project, run](const QByteArray&) { return current(run) ? refresh(project) : QtFuture::makeReadyFuture(); })
        .unwrap()
        .then(this, [this, projectID, run](QFuture<void> done) {
            // This step takes the future itself rather than its value, so it runs after a failure
            // too and turns it into the list's phase. After a stop the phase is left alone, which
            // keeps the "Host disconnected" that stop() wrote.
            if (const std::exception_ptr failure = futureFailure(done); failure && current(run))
                RemoteSessionLoading::state(projectID).setList(RemoteSessionLoading::Phase::failed(failureText(failure)));
        });
}

void RemoteSessionBinding::registerProject(const Project& project)
{
    // The future can be dropped because announce() already shows its failure in the list's phase.
    announce(project);
}

std::optional<Project> RemoteSessionBinding::project(const QUuid& id) const
{
    for (const Project& each : remoteProjects())
        if (each.id == id)
            return each;
    return std::nullopt;
}

std::optional<Project> RemoteSessionBinding::projectFor(const Json& data) const
{
    // For anything but an object end() stands in for the lookup, so the one test below covers both
    // wrong data and a missing key. The value is read as a project id, and a project of another
    // host gives none.
    const auto harness = data.is_object() ? data.find("harness") : data.end();
    if (harness == data.end() || !harness->is_string())
        return std::nullopt;
    const std::optional<QUuid> id = parseUuid(QString::fromStdString(harness->get<std::string>()));
    return id ? project(*id) : std::nullopt;
}

bool RemoteSessionBinding::isLive() const
{
    return active && client && client->events().state().phase == HostdEventStream::Phase::open;
}

bool RemoteSessionBinding::isLoaded(const HarnessSession& session) const
{
    const auto entry = loaded.constFind(session.id);
    // The address is compared as well as the id: a new mirror made for the same conversation
    // counts as not loaded, because the rows were read into the old object.
    return entry != loaded.cend() && entry->data() == &session;
}

std::vector<Project> RemoteSessionBinding::remoteProjects() const
{
    // An installed `projects` function replaces the store entirely. Projects with no host are
    // dropped too, as an empty optional never equals an id.
    std::vector<Project> out = projects ? projects() : storedProjects();
    std::erase_if(out, [this](const Project& project) { return project.hostID != hostID; });
    return out;
}

// ---- Capabilities ---------------------------------------------------------------------------

QFuture<RemoteSessionBinding::CapabilityState> RemoteSessionBinding::readCapabilities(bool allowInactive)
{
    if (m_readingCapabilities)
        return m_capabilityWaiters.wait();
    // Known and absent are both final answers here and return at once; only unknown leads to a
    // read, which is how a failed read gets retried by the next caller.
    if ((!active && !allowInactive) || m_capabilities.kind != CapabilityState::Kind::unknown || !client)
        return QtFuture::makeReadyFuture(m_capabilities);
    // The waiter joins before the read begins, so it is in place however soon the answer comes.
    QFuture<CapabilityState> answer = m_capabilityWaiters.wait();
    beginCapabilityRead();
    return answer;
}

void RemoteSessionBinding::beginCapabilityRead()
{
    // Each read keeps its own number. A read numbered 1, a stop (2) and a new read (3) mean the
    // late reply of the first finds 3 and is ignored.
    const int generation = ++m_capabilityGeneration;
    m_readingCapabilities = true;
    const auto settle = [this, generation](const CapabilityState& state, std::optional<HostInfo> host) {
        // A read outdated by a newer one or by stop() leaves the binding alone.
        if (generation != m_capabilityGeneration)
            return;
        // Cleared before settleCapabilities(), because that may call refreshArchive(), which asks
        // readCapabilities() again: it must get the new state at once and not queue behind this
        // read.
        m_readingCapabilities = false;
        serverInfo = std::move(host);
        settleCapabilities(state);
        m_capabilityWaiters.finish(m_capabilities);
    };
    client->info()
        .then(this,
              [settle](QFuture<HostdInfo> read) {
                  CapabilityState state;
                  std::optional<HostInfo> host;
                  try {
                      const HostdInfo info = awaitHostResult(read);
                      // A missing list means absent, while an empty list is known and simply
                      // offers nothing. has() answers no in both cases.
                      state.kind = info.capabilities ? CapabilityState::Kind::known : CapabilityState::Kind::absent;
                      if (info.capabilities)
                          state.names = QSet<QString>(info.capabilities->begin(), info.capabilities->end());
                      host = info.host;
                  } catch (...) {
                      // A failed read leaves them unknown; the next one who asks reads again.
                  }
                  settle(state, host);
              })
        .onCanceled(this, [settle] { settle({}, std::nullopt); });
}

void RemoteSessionBinding::settleCapabilities(const CapabilityState& state)
{
    // The new state is stored before any archive is reloaded, since refreshArchive() decides by
    // it.
    const CapabilityState previous = std::exchange(m_capabilities, state);
    if (state.kind == CapabilityState::Kind::unknown) {
        m_capabilityReadFailed = true;
        return;
    }
    // Unknown to known reloads only after a failed read, because an archive refresh in that time
    // left its list as it was. Between two answers, {a} to {a, b} reloads and {a} to {a} doesn't.
    const bool failedBefore = std::exchange(m_capabilityReadFailed, false);
    // The first answer of a connection changes nothing the list reads would not.
    const bool changed = previous.kind == CapabilityState::Kind::unknown ? failedBefore : previous != state;
    if (!changed)
        return;
    for (const Project& project : remoteProjects()) {
        RemoteSessionLoading& loading = RemoteSessionLoading::state(project.id);
        if (!loading.knowsList)
            continue;
        refreshArchive(project);
        Q_EMIT loading.changed();
    }
}

// ---- Archived sessions ----------------------------------------------------------------------

std::optional<SessionRecord> RemoteSessionBinding::archivedRecord(const HostdArchivedSession& archived,
                                                                  const QString& hostID)
{
    const auto engine = enumFromString<HarnessProvider>(archived.engine);
    if (!engine)
        return std::nullopt;
    SessionRecord record;
    // With a session id the record id is built from that; otherwise from engine, home and cliID,
    // so engine e, home /h and cliID 42 give "archive:e:/h:42". Home is part of it so that equal
    // cliIDs under two homes stay apart. resume() later finds the record by this id.
    record.id = QStringLiteral("archive:")
        + (archived.sessionID ? uuidText(*archived.sessionID)
                              : archived.engine + QLatin1Char(':') + archived.home + QLatin1Char(':') + archived.cliID);
    record.engine = *engine;
    record.cliID = archived.cliID;
    record.title = archived.title;
    record.model = archived.model;
    record.account = archived.profile;
    // A missing origin and one this app can't parse both count as app.
    record.origin = archived.origin ? enumFromString<SessionRecord::Origin>(*archived.origin).value_or(SessionRecord::Origin::app)
                                    : SessionRecord::Origin::app;
    // The host gives one time only, so creation and last activity are the same here.
    record.created = archived.modified;
    record.lastActivity = archived.modified;
    record.isClosed = archived.sessionID.has_value();
    record.hasCopy = archived.sessionID.has_value();
    record.provenance = SessionProvenance {std::nullopt, archived.profile, archived.home, hostID};
    record.hostdSessionID = archived.sessionID;
    record.needsProfileChoice = archived.needsProfileChoice;
    record.profileChoices = archived.profileChoices;
    return record;
}

QFuture<void> RemoteSessionBinding::refreshArchive(const Project& project)
{
    const QUuid projectID = project.id;
    const auto store = [this, projectID](std::vector<SessionRecord> records) {
        // Replaces the project's whole list; nothing is merged with the earlier one.
        archives.insert(projectID, std::move(records));
        Q_EMIT RemoteSessionLoading::state(projectID).changed();
    };
    return readCapabilities(false)
        .then(this,
              [this, projectID, store](const CapabilityState& capabilities) -> QFuture<void> {
                  // Unknown means the host couldn't be asked, so the earlier list stays. That
                  // differs from a host that answered without "session-archive", whose list is
                  // emptied below.
                  if (!active || capabilities.kind == CapabilityState::Kind::unknown || !client)
                      return QtFuture::makeReadyFuture();
                  if (!capabilities.has(QStringLiteral("session-archive"))) {
                      store({});
                      return QtFuture::makeReadyFuture();
                  }
                  // The typed handler sees HostdClient::Failure only, and the bare one after it
                  // takes any other exception, so the returned future doesn't fail for either.
                  return client->archivedSessions(projectID)
                      .then(this,
                            [this, store](const std::vector<HostdArchivedSession>& listed) {
                                if (!active)
                                    return;
                                std::vector<SessionRecord> records;
                                // Threads and sessions of an engine this app can't parse are left
                                // out of the list.
                                for (const HostdArchivedSession& archived : listed)
                                    if (!archived.isThread)
                                        if (auto record = archivedRecord(archived, hostID))
                                            records.push_back(std::move(*record));
                                store(std::move(records));
                            })
                      .onFailed(this, [store](const HostdClient::Failure& failure) {
                          // A daemon without the route keeps no archive; other failures keep the list.
                          if (failure.kind() == HostdClient::Failure::Kind::hostUpdateRequired)
                              store({});
                      })
                      .onFailed([] {});
              })
        .unwrap();
}

// ---- Resuming and adopting -------------------------------------------------------------------------------

HarnessSession* RemoteSessionBinding::adopt(const Json& object, const Project& project)
{
    if (!object.is_object() || object.empty())
        return nullptr;
    // Design agents' sessions belong to their design's workspace.
    if (const auto design = object.find("designID"); design != object.end() && design->is_string()) {
        const std::optional<QUuid> designID = parseUuid(QString::fromStdString(design->get<std::string>()));
        if (!designID)
            return nullptr;
        // Design sessions never fall through to the ordinary path: with no handler installed, or
        // one that declines, the object is not adopted.
        const DesignAdoption& adoption = designAdoption();
        return adoption ? adoption(object, *designID, project, *this) : nullptr;
    }
    const auto conversation = object.find("conversation");
    const std::optional<QUuid> id = conversation != object.end() && conversation->is_string()
        ? parseUuid(QString::fromStdString(conversation->get<std::string>()))
        : std::nullopt;
    // A missing, non-text or malformed id all end here, before anything is registered.
    if (!id)
        return nullptr;
    // A local conversation already holding the id keeps it.
    if (const HarnessSession* holder = HarnessSession::thread(*id); holder && !holder->remoteLink) {
        qWarning("Mirovanti: remote conversation %s collides with a local one", qPrintable(uuidText(*id)));
        return nullptr;
    }
    HarnessSession* mirror = HarnessSession::thread(*id, project.id);
    if (mirror && mirror->remoteLink) {
        // A mirror can outlive the binding that made it, so the link is pointed at this one;
        // otherwise it would go on using the earlier binding.
        mirror->remoteLink->binding = this;
        mirror->remoteLink->created = true;
    } else {
        auto link = std::make_shared<RemoteSessionLink>(project, this, true);
        mirror = &HarnessSession::insertRemote(
            std::make_unique<HarnessSession>(*id, project, std::nullopt, std::move(link), std::nullopt), false);
        // Tests the session that insertRemote() handed back, not the one passed in: without a link
        // it isn't a mirror and must not receive the host's data.
        if (!mirror->remoteLink)
            return nullptr;
    }
    // New and reused mirrors both take the host's object here, so adopting the same conversation
    // twice updates it instead of adding a second.
    mirror->applyRemote(object);
    return mirror;
}

QFuture<QPointer<HarnessSession>> RemoteSessionBinding::resume(const SessionRecord& record, const Project& project,
                                                               const std::optional<ChosenProfile>& chosen)
{
    // Checked up front because cliID is dereferenced below when the request is built.
    if (!isLive() || !record.cliID)
        return QtFuture::makeExceptionalFuture<QPointer<HarnessSession>>(
            std::make_exception_ptr(SessionRuntimeError::notConnected()));
    if (record.needsProfileChoice.value_or(false) && !chosen)
        return QtFuture::makeExceptionalFuture<QPointer<HarnessSession>>(
            std::make_exception_ptr(ArchiveError::profileRequired()));

    HostdSessionCreateRequest request;
    request.engine = toString(record.engine);
    // A session the daemon already had keeps its id; one known only by its cliID gets a fresh one.
    request.id = record.hostdSessionID.value_or(QUuid::createUuid());
    request.name = record.title;
    request.model = record.model;
    HostdSessionResume continued {*record.cliID, record.hostdSessionID, std::nullopt};
    // A choice without a name still counts as a choice: the profile stays empty but is marked as
    // confirmed. The record's own account is sent without that mark.
    if (chosen) {
        request.profile = chosen->name;
        continued.profileConfirmed = true;
    } else if (record.provenance) {
        request.profile = record.provenance->profileName;
    }
    // Copied out because the reply comes after this call has returned, when the caller's record
    // may be gone.
    const QString recordID = record.id;
    return client->createSession(project.id, request, continued)
        .then(this,
              [this, project, recordID](const Json& reply) -> QFuture<QPointer<HarnessSession>> {
                  // The binding may have stopped while the host worked; then nothing is adopted
                  // and the caller gets the same error as for a host that isn't live.
                  HarnessSession* mirror = active ? adopt(reply, project) : nullptr;
                  if (!mirror)
                      throw SessionRuntimeError::notConnected();
                  // The resumed session leaves the archive list right away, without waiting for
                  // the next refreshArchive().
                  if (const auto entry = archives.find(project.id); entry != archives.end())
                      std::erase_if(*entry, [&](const SessionRecord& each) { return each.id == recordID; });
                  Q_EMIT RemoteSessionLoading::state(project.id).changed();
                  // The mirror may be removed while its rows load. The guarded pointer then turns
                  // null, so the caller gets an empty result and not a dangling one; a failed load
                  // fails the whole resume.
                  const QPointer<HarnessSession> held(mirror);
                  return loadItems(*mirror).then([held] { return held; });
              })
        .unwrap();
}

} // namespace mirovanti
