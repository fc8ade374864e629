#pragma once

#include "Agent/ClaudeMCPServers.h"
#include "Harness/HarnessProvider.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

// One listing of an engine account's MCP servers; with an error, both lists are empty.
struct EngineMCPListing {
    std::vector<ClaudeMCPServers::Server> servers;
    QHash<QString, ClaudeMCPServers::Status> statuses;
    std::optional<QString> error;
};

// What an engine command answered: its exit status (0 for success) and output.
struct EngineMCPCommandResult {
    qint32 status = 0;
    QString output;
};

// One engine's MCP servers for one project and configuration home: how they
// are listed, added, removed and signed in.
class EngineMCPAdapter {
public:
    virtual ~EngineMCPAdapter() = default;

    virtual HarnessProvider provider() const = 0;
    // The command name failure texts use.
    virtual QString program() const = 0;
    // Where the configuration lives, as the person is shown it.
    virtual QString location() const = 0;
    virtual QStringList listArguments() const = 0;
    // The listing of a successful list command's output.
    virtual EngineMCPListing parseList(const QString& output) const = 0;
    virtual QFuture<EngineMCPCommandResult> add(const ClaudeMCPServers::Server& server) = 0;
    virtual QStringList removeArguments(const ClaudeMCPServers::Server& server) const = 0;
    virtual QFuture<EngineMCPCommandResult> run(const QStringList& arguments) = 0;
    // The terminal command that signs the named server in; none when the engine has none.
    virtual std::optional<QString> loginCommand(const QString& name) const = 0;
    // The servers read straight from the configuration; none when that cannot be done here.
    virtual std::optional<std::vector<ClaudeMCPServers::Server>> configuredServers() const = 0;

    // Runs the list command: a failed run gives a listing with its failure as error.
    QFuture<EngineMCPListing> list();
};

namespace EngineMCPServers {

// The names under which the app's own servers appear in engine configurations.
const QSet<QString>& ownNames();
// The engine's own words when it printed any, else "<program> exited with status <n>".
QString failure(const QString& program, qint32 status, const QString& output);

// The last good listing of each engine account and project, for this run of the app.
namespace ListingCache {
QString key(HarnessProvider provider, const QString& location, const QUuid& project);
std::optional<EngineMCPListing> listing(const QString& key);
void store(const EngineMCPListing& listing, const QString& key);
} // namespace ListingCache

} // namespace EngineMCPServers
} // namespace mirovanti
