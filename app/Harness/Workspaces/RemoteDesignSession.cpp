/*
 * Builds the list of mirror conversations for one design whose project lives on a server. While
 * the host's binding is active and its event stream open, the project is registered, its session
 * records are fetched and those of the design are adopted; otherwise the list is rebuilt from ids
 * stored on this computer. Both ways ask DesignWorkspace for a live conversation of an id before
 * they make a new mirror. The session bindings reach the same adoption through a hook that
 * installAdoption() sets.
 */
#include "app/Harness/Workspaces/RemoteDesignSession.h"

#include "app/Harness/Workspaces/DesignAgentSessions.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLink.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteDesignMirror.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/SessionRuntimeError.h"


namespace mirovanti {

namespace {

using Sessions = std::vector<std::shared_ptr<HarnessSession>>;

// What a stored record tells about a conversation. Title and engine stay empty when only the id is
// known, as with the mirrored list.
struct OfflineEntry {
    QUuid id;
    std::optional<QString> title;
    std::optional<HarnessProvider> engine;
};

// A missing key, a value that is not a string and a string that is not a UUID all give none, so
// callers skip the record with one test.
std::optional<QUuid> uuidAt(const Json& record, const char* key)
{
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string())
        return std::nullopt;
    return parseUuid(QString::fromStdString(found->get<std::string>()));
}

// A missing file or a wrong shape gives an empty list, which sends offline() on to the mirrored
// list.
std::vector<OfflineEntry> indexEntries(const QString& path)
{
    std::vector<OfflineEntry> entries;
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return entries;
    try {
        const Json index = parseJson(*bytes);
        // A value that is not an object gets end() without a lookup, and the test below rules it
        // out before `sessions` is dereferenced.
        const auto sessions = index.is_object() ? index.find("sessions") : index.end();
        if (!index.is_object() || sessions == index.end() || !sessions->is_array())
            return entries;
        // An entry that does not decode is kept by the set; the others are listed.
        for (const Json& each : *sessions)
            try {
                const auto entry = JsonDecoder(each).decode<DesignAgentSessions::Entry>();
                entries.push_back({entry.id, entry.title, entry.provider});
            } catch (const DecodeError&) {
            }
    } catch (const DecodeError&) {
    }
    return entries;
}

// The ids of the server's own list, as the mirror copied it.
std::vector<OfflineEntry> mirroredEntries(const WorkDesignContext& context)
{
    std::vector<OfflineEntry> entries;
    // The design id is dereferenced unchecked, so callers test it first, as offline() does.
    const std::optional<QByteArray> bytes
        = readRegularFile(RemoteDesignMirror::designFolder(context, *context.designID) + QStringLiteral("/sessions/index.json"));
    if (!bytes)
        return entries;
    try {
        const Json list = parseJson(*bytes);
        const auto remote = list.is_object() ? list.find("remoteSessions") : list.end();
        if (!list.is_object() || remote == list.end() || !remote->is_array())
            return entries;
        for (const Json& each : *remote)
            if (each.is_string())
                if (const auto id = parseUuid(QString::fromStdString(each.get<std::string>())))
                    entries.push_back({*id, std::nullopt, std::nullopt});
    } catch (const std::exception&) {
    }
    return entries;
}

// The two sources are not merged: one usable entry in the index is enough to leave the mirrored
// list unread. With neither it throws instead of returning an empty list.
Sessions offline(const WorkDesignContext& context, const Project& project, const std::optional<QString>& indexPath)
{
    std::vector<OfflineEntry> entries = indexEntries(indexPath.value_or(DesignAgentSessions::remoteIndexPath(context)));
    if (entries.empty() && context.designID)
        entries = mirroredEntries(context);
    if (entries.empty())
        throw SessionRuntimeError::notConnected();
    Sessions out;
    for (const OfflineEntry& entry : entries) {
        // An open conversation is listed as it stands; the stored title and engine are not applied
        // over its present ones.
        if (auto open = DesignWorkspace::liveRemoteSession(entry.id)) {
            out.push_back(std::move(open));
            continue;
        }
        // There is no binding to give while offline. `created` is true because a listed id belongs
        // to a conversation the server already has.
        auto made = RemoteDesignSession::mirror(entry.id, project, nullptr, true, context);
        if (entry.engine)
            made->remoteLink->engine = *entry.engine;
        if (entry.title)
            made->applyRemote(Json {{"title", entry.title->toStdString()}});
        out.push_back(std::move(made));
    }
    return out;
}

} // namespace

// `created` is true for conversations listed or adopted and false for the fresh id that sessions()
// makes up. `binding` may be null, as it is offline.
std::shared_ptr<HarnessSession> RemoteDesignSession::mirror(const QUuid& id, const Project& project,
    RemoteSessionBinding* binding, bool created, const WorkDesignContext& context)
{
    auto link = std::make_shared<RemoteSessionLink>(project, binding, created);
    return std::make_shared<HarnessSession>(id, project, std::nullopt, std::move(link), context);
}

std::shared_ptr<HarnessSession> RemoteDesignSession::adopt(const Json& record, const WorkDesignContext& context,
    const Project& project, RemoteSessionBinding* binding, HostRegistry& registry)
{
    if (!record.is_object() || record.empty())
        return nullptr;
    const std::optional<QUuid> id = uuidAt(record, "conversation");
    if (!id)
        return nullptr;
    std::shared_ptr<HarnessSession> session = DesignWorkspace::liveRemoteSession(*id);
    if (!session)
        session = RemoteDesignSession::mirror(*id, project, binding, true, context);
    // A conversation found live may still carry another binding, or none if it was made offline,
    // so its link is pointed at the given one.
    if (session->remoteLink) {
        session->remoteLink->binding = binding;
        session->remoteLink->created = true;
    }
    session->applyRemote(record);
    // Without a bound host or a design id no workspace takes the conversation, yet it is still
    // returned to the caller.
    if (const std::shared_ptr<ProjectHost> host = registry.boundHost(context.hostID); host && context.designID)
        DesignWorkspace::workspace(context.workRoot, host, context.workProjectID).adoptRemote(session, *context.designID);
    return session;
}

void RemoteDesignSession::installAdoption()
{
    RemoteSessionBinding::designAdoption() = [](const Json& object, const QUuid& designID, const Project& project,
                                                RemoteSessionBinding& binding) -> HarnessSession* {
        const WorkDesignContext context
            = DesignWorkspace::remoteContext(binding.hostID, project.id, project.path, designID);
        // The hook returns a raw pointer while this shared one ends with the call, hence the test
        // below that the live conversation of that id is this very object.
        const std::shared_ptr<HarnessSession> adopted = adopt(object, context, project, &binding, HostRegistry::shared());
        // Only a workspace keeps a design conversation; one it did not take is not handed out.
        return adopted && DesignWorkspace::liveRemoteSession(adopted->id) == adopted ? adopted.get() : nullptr;
    };
}

QFuture<Sessions> RemoteDesignSession::sessions(
    const WorkDesignContext& context, HostRegistry& registry, const std::optional<QString>& indexPath)
{
    const auto refused = [] {
        return QtFuture::makeExceptionalFuture<Sessions>(std::make_exception_ptr(SessionRuntimeError::notConnected()));
    };
    ProjectStore* store = ProjectStore::current();
    const std::optional<Project> project = store ? store->project(context.workProjectID) : std::nullopt;
    // The project must be known here and belong to the context's host; a matching project id on
    // another host is refused.
    if (!context.designID || !project || !project->hostID || *project->hostID != context.hostID)
        return refused();
    // A host without a binding gives null here and is treated as not connected.
    auto* binding = qobject_cast<RemoteSessionBinding*>(registry.sessionBindings.value(context.hostID).data());
    if (!binding || !binding->active || !binding->client
        || binding->client->events().state().phase != HostdEventStream::Phase::open) {
        // offline() throws when nothing is known; the exception is put into the future so that
        // callers see failures in one form.
        try {
            return QtFuture::makeReadyFuture(offline(context, *project, indexPath));
        } catch (...) {
            return QtFuture::makeExceptionalFuture<Sessions>(std::current_exception());
        }
    }
    // Holds the client through both requests, even if the binding lets go of it meanwhile.
    const std::shared_ptr<HostdClient> client = binding->client;
    const HostdProjectRegisterRequest request {project->path, project->name, QStringLiteral("project")};
    const QPointer<RemoteSessionBinding> held(binding);
    // The list is asked for only after the registration succeeded; a failure of either skips the
    // remaining steps and reaches the caller. The binding is the context, so they do not run once
    // it is destroyed.
    return client->send(HostdRoutes::registerProject(project->id, request))
        .then(binding, [client, project = *project](const QByteArray&) { return client->sessions(project.id); })
        .unwrap()
        .then(binding, [held, context, project = *project, &registry](const std::vector<Json>& records) {
            Sessions out;
            for (const Json& record : records)
                if (uuidAt(record, "designID") == context.designID)
                    if (auto session = adopt(record, context, project, held.data(), registry))
                        out.push_back(std::move(session));
            // A connected design gets at least one conversation: if three records all name other
            // designs, the result is one new mirror with `created` false.
            if (out.empty())
                out.push_back(RemoteDesignSession::mirror(QUuid::createUuid(), project, held.data(), false, context));
            return out;
        });
}

} // namespace mirovanti
