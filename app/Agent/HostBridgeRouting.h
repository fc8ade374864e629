#pragma once

// What connecting a host needs of the agent services and the project store,
// which stand above the host registry: a host's reverse bridge answered by the
// agent control server's handler, with each request's stage checked against
// the project store, and the ids of the projects on a host.

#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace mirovanti {

class BridgeClient;
class HostRegistry;

namespace HostBridgeRouting {

// Where the project a stage ("project:<id>" or a bare id) names lives: ""
// for this computer, else its host id; none when it names no project.
std::optional<QString> stageHost(const QString& stage);
// The lower-case ids of the current store's projects on the host.
QSet<QString> projectIDs(const QString& hostID);
std::unique_ptr<BridgeClient> makeBridge(const QUrl& baseURL, const QString& token, const QString& hostID);
// Gives the registry the bridge factory and the project source above.
void install(HostRegistry& registry);

} // namespace HostBridgeRouting

} // namespace mirovanti
