#include "app/Harness/RemoteSessionBinding.h"

#include "app/Harness/HarnessSessionRegistry.h"
#include "core/Harness/HarnessWire.h"
#include "core/Host/HostError.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Harness/RemoteSessionLink.h"
#include "app/Harness/RemoteSessionLoading.h"
#include "core/Host/SessionRuntimeError.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti {

namespace {

// The newest rows a mirror is filled with.
constexpr int latestPageSize = 200;

std::vector<Project> storedProjects()
{
    const ProjectStore* store = ProjectStore::current();
    return store ? store->projects() : std::vector<Project>();
}

std::vector<HarnessItem> pageRows(const Json& page)
{
    std::vector<HarnessItem> rows;
    const auto items = page.find("items");
    if (items == page.end() || !items->is_array())
        return rows;
    for (const Json& object : *items)
        if (object.is_object())
            if (auto row = HarnessWire::itemFromWire(object))
                rows.push_back(std::move(*row));
    return rows;
}

// Whether the host holds rows older than the page's.
bool pageHasMore(const Json& page)
{
    const auto more = page.find("hasMore");
    return more != page.end() && more->is_boolean() && more->get<bool>();
}

// How many of the session's rows the host archived, when the page says.
void notePageArchive(const Json& page, HarnessSession& session)
{
    if (const auto archived = page.find("archivedRows"); archived != page.end() && archived->is_number())
        if (session.remoteLink)
            session.remoteLink->archivedRows = archived->get<qint64>();
}

// What a page of the newest rows says of the rows before it; the earlier
// rows shown start over.
void applyLatestPage(const Json& page, HarnessSession& session)
{
    notePageArchive(page, session);
    if (!session.archive().earlierItems.empty())
        session.dropEarlier(0);
    if (session.archive().hasMoreEarlier != pageHasMore(page))
        session.setHasMoreEarlier(pageHasMore(page));
}

} // namespace

// Announcing a folder comes with reading the project's conversation list,
// which the binding does not do yet.
RemoteSessionBinding* RemoteSessionBinding::of(const QString& hostID)
{
    return qobject_cast<RemoteSessionBinding*>(HostRegistry::shared().sessionBindings.value(hostID).data());
}

void RemoteSessionBinding::registerProject(const Project&) { }

QFuture<RemoteSessionBinding::EarlierPage> RemoteSessionBinding::earlierPage(HarnessSession& session,
                                                                               const QString& before, int limit)
{
    if (!client)
        return QtFuture::makeExceptionalFuture<EarlierPage>(std::make_exception_ptr(HostError::notConnected()));
    const QPointer<HarnessSession> mirror(&session);
    return client->items(session.id, before, limit).then(this, [mirror](const Json& page) {
        if (mirror)
            notePageArchive(page, *mirror);
        return EarlierPage {pageRows(page), pageHasMore(page)};
    });
}

QFuture<void> RemoteSessionBinding::readItems(HarnessSession& session)
{
    if (!client)
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(HostError::notConnected()));
    const QPointer<HarnessSession> mirror(&session);
    const QUuid id = session.id;
    return client->items(id, std::nullopt, latestPageSize).then(this, [this, mirror, id](const Json& page) {
        // The page is for the mirror that asked, while it is still the registered one.
        if (!active || !mirror || HarnessSession::thread(id) != mirror)
            return;
        mirror->restoreTranscript(pageRows(page));
        mirror->applyRemote(page);
        applyLatestPage(page, *mirror);
    });
}

QFuture<void> RemoteSessionBinding::loadItems(HarnessSession& session)
{
    if (!active || (session.remoteLink && session.remoteLink->closed))
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(HostError::cancelled()));
    return readItems(session);
}

bool RemoteSessionBinding::isLive() const
{
    return active && client && client->events().state().phase == HostdEventStream::Phase::open;
}

std::vector<Project> RemoteSessionBinding::remoteProjects() const
{
    std::vector<Project> out = projects ? projects() : storedProjects();
    std::erase_if(out, [this](const Project& project) { return project.hostID != hostID; });
    return out;
}

// ---- Capabilities ---------------------------------------------------------------------------

QFuture<RemoteSessionBinding::CapabilityState> RemoteSessionBinding::readCapabilities(bool allowInactive)
{
    if (m_readingCapabilities)
        return m_capabilityWaiters.wait();
    if ((!active && !allowInactive) || m_capabilities.kind != CapabilityState::Kind::unknown || !client)
        return QtFuture::makeReadyFuture(m_capabilities);
    m_readingCapabilities = true;
    QFuture<CapabilityState> answer = m_capabilityWaiters.wait();
    const auto settle = [this](const CapabilityState& state) {
        m_readingCapabilities = false;
        settleCapabilities(state);
        m_capabilityWaiters.finish(m_capabilities);
    };
    client->info()
        .then(this,
              [settle](QFuture<HostdInfo> read) {
                  CapabilityState state;
                  try {
                      const HostdInfo info = read.result();
                      state.kind = info.capabilities ? CapabilityState::Kind::known : CapabilityState::Kind::absent;
                      if (info.capabilities)
                          state.names = QSet<QString>(info.capabilities->begin(), info.capabilities->end());
                  } catch (...) {
                      // A failed read leaves them unknown; the next one who asks reads again.
                  }
                  settle(state);
              })
        .onCanceled(this, [settle] { settle({}); });
    return answer;
}

void RemoteSessionBinding::settleCapabilities(const CapabilityState& state)
{
    const CapabilityState previous = std::exchange(m_capabilities, state);
    if (state.kind == CapabilityState::Kind::unknown) {
        m_capabilityReadFailed = true;
        return;
    }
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
    record.id = QStringLiteral("archive:")
        + (archived.sessionID ? uuidText(*archived.sessionID)
                              : archived.engine + QLatin1Char(':') + archived.home + QLatin1Char(':') + archived.cliID);
    record.engine = *engine;
    record.cliID = archived.cliID;
    record.title = archived.title;
    record.model = archived.model;
    record.account = archived.profile;
    record.origin = archived.origin ? enumFromString<SessionRecord::Origin>(*archived.origin).value_or(SessionRecord::Origin::app)
                                    : SessionRecord::Origin::app;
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
        archives.insert(projectID, std::move(records));
        Q_EMIT RemoteSessionLoading::state(projectID).changed();
    };
    return readCapabilities(false)
        .then(this,
              [this, projectID, store](const CapabilityState& capabilities) -> QFuture<void> {
                  if (!active || capabilities.kind == CapabilityState::Kind::unknown || !client)
                      return QtFuture::makeReadyFuture();
                  if (!capabilities.has(QStringLiteral("session-archive"))) {
                      store({});
                      return QtFuture::makeReadyFuture();
                  }
                  return client->archivedSessions(projectID)
                      .then(this,
                            [this, store](const std::vector<HostdArchivedSession>& listed) {
                                if (!active)
                                    return;
                                std::vector<SessionRecord> records;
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

// ---- Resuming -------------------------------------------------------------------------------

HarnessSession* RemoteSessionBinding::adopt(const Json& object, const Project& project)
{
    if (!object.is_object() || object.empty())
        return nullptr;
    // Design agents' sessions belong to their design's workspace.
    if (const auto design = object.find("designID"); design != object.end() && design->is_string())
        return nullptr;
    const auto conversation = object.find("conversation");
    const std::optional<QUuid> id = conversation != object.end() && conversation->is_string()
        ? parseUuid(QString::fromStdString(conversation->get<std::string>()))
        : std::nullopt;
    if (!id)
        return nullptr;
    HarnessSession* mirror = HarnessSession::thread(*id, project.id);
    if (mirror && mirror->remoteLink) {
        mirror->remoteLink->binding = this;
        mirror->remoteLink->created = true;
    } else {
        auto link = std::make_shared<RemoteSessionLink>(project, this, true);
        mirror = &HarnessSession::insertRemote(
            std::make_unique<HarnessSession>(*id, project, std::nullopt, std::move(link), std::nullopt), false);
        // A local conversation already holding the id keeps it.
        if (!mirror->remoteLink)
            return nullptr;
    }
    mirror->applyRemote(object);
    return mirror;
}

QFuture<QPointer<HarnessSession>> RemoteSessionBinding::resume(const SessionRecord& record, const Project& project,
                                                               const std::optional<ChosenProfile>& chosen)
{
    if (!isLive() || !record.cliID)
        return QtFuture::makeExceptionalFuture<QPointer<HarnessSession>>(
            std::make_exception_ptr(SessionRuntimeError::notConnected()));
    if (record.needsProfileChoice.value_or(false) && !chosen)
        return QtFuture::makeExceptionalFuture<QPointer<HarnessSession>>(
            std::make_exception_ptr(ArchiveError::profileRequired()));

    HostdSessionCreateRequest request;
    request.engine = toString(record.engine);
    request.id = record.hostdSessionID.value_or(QUuid::createUuid());
    request.name = record.title;
    request.model = record.model;
    HostdSessionResume continued {*record.cliID, record.hostdSessionID, std::nullopt};
    if (chosen) {
        request.profile = chosen->name;
        continued.profileConfirmed = true;
    } else if (record.provenance) {
        request.profile = record.provenance->profileName;
    }
    const QString recordID = record.id;
    return client->createSession(project.id, request, continued)
        .then(this,
              [this, project, recordID](const Json& reply) -> QFuture<QPointer<HarnessSession>> {
                  HarnessSession* mirror = active ? adopt(reply, project) : nullptr;
                  if (!mirror)
                      throw SessionRuntimeError::notConnected();
                  if (const auto entry = archives.find(project.id); entry != archives.end())
                      std::erase_if(*entry, [&](const SessionRecord& each) { return each.id == recordID; });
                  Q_EMIT RemoteSessionLoading::state(project.id).changed();
                  const QPointer<HarnessSession> held(mirror);
                  return loadItems(*mirror).then([held] { return held; });
              })
        .unwrap();
}

} // namespace mirovanti
