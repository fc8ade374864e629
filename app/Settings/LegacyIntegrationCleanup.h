#pragma once

#include <QFuture>
#include <QString>
#include <vector>

namespace mirovanti {

class Defaults;
class HostdClient;
class KeychainStore;
struct Project;

// Removes, once, what the retired Perplexity web-search integration left: its
// key in the keychain, the generated MCP configuration files that list its
// server, the server's tokens and entries in every local project's engines,
// and its key file in each remote host's home folder.
namespace LegacyIntegrationCleanup {

inline const QString doneKey = QStringLiteral("cleanup.perplexity.v1");
inline const QString hostDoneKeyPrefix = QStringLiteral("cleanup.perplexity.v1.host.");
inline const QString serverName = QStringLiteral("perplexity-api");

// On this machine, unless done: the keychain item and generated files at
// once, recorded as done, then the local projects' engines one after another
// on the main thread (the returned future).
QFuture<void> runIfNeeded(const std::vector<Project>& projects, const KeychainStore& store, Defaults& defaults,
                          const QString& mcpDirectory);
// Deletes the "agent-*.json" files of the folder that mention "perplexity".
void removeGeneratedConfigs(const QString& folder);
// The server's tokens, then the server in each engine of the project.
QFuture<void> removeCatalogEntry(const Project& project);
// The host's key file, once per host; a host that could not be asked is asked
// again at its next connection.
QFuture<void> removeRemoteKey(const QString& hostID, HostdClient& client, Defaults& defaults);

} // namespace LegacyIntegrationCleanup
} // namespace mirovanti
