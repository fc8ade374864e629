/*
 * Supplies the host registry with two functions: one builds a host's bridge, whose requests go to
 * the control server's handler, and one lists the projects on a host. The bridge also carries a
 * stage lookup that reads the current project store at each call.
 */
#include "app/Agent/HostBridgeRouting.h"

#include "app/Agent/BrowserControlServer.h"
#include "app/Host/BridgeClient.h"
#include "app/Host/HostRegistry.h"
#include "app/Store/ProjectStore.h"

namespace mirovanti::HostBridgeRouting {

std::optional<QString> stageHost(const QString& stage)
{
    const QString text = stage.startsWith(QLatin1String("project:")) ? stage.mid(8) : stage;
    const std::optional<QUuid> id = parseUuid(text);
    const ProjectStore* store = ProjectStore::current();
    if (!id || !store)
        return std::nullopt;
    const std::optional<Project> project = store->project(*id);
    if (!project)
        return std::nullopt;
    return project->hostID.value_or(QString());
}

QSet<QString> projectIDs(const QString& hostID)
{
    QSet<QString> ids;
    if (const ProjectStore* store = ProjectStore::current())
        for (const Project& project : store->projects())
            if (project.hostID == hostID)
                ids.insert(project.id.toString(QUuid::WithoutBraces).toLower());
    return ids;
}

std::unique_ptr<BridgeClient> makeBridge(const QUrl& baseURL, const QString& token, const QString& hostID)
{
    // Asked at each request: the control server gets its handler at launch.
    auto handler = [](const QString& path, const Json& body) {
        const BrowserControlServer::Handler& serve = BrowserControlServer::shared().handler();
        // Without a handler the bridge still gets a finished answer; calling an empty function
        // would throw.
        return serve ? serve(path, body) : QtFuture::makeReadyFuture(Json {{"error", "no handler"}});
    };
    auto bridge = std::make_unique<BridgeClient>(baseURL, token, hostID, BridgeClient::HostLookup {}, handler);
    bridge->stageHost = &stageHost;
    return bridge;
}

void install(HostRegistry& registry)
{
    registry.makeBridge = &makeBridge;
    registry.projectIDs = &projectIDs;
}

} // namespace mirovanti::HostBridgeRouting
