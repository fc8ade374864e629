#pragma once

#include "core/Agent/ClaudeMCPServers.h"
#include "core/Foundation/Environment.h"
#include "core/Foundation/Error.h"
#include "core/Harness/HarnessProvider.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

namespace EngineMCPServers {

// One listing of an engine account's MCP servers; with an error, both lists are empty.
struct Listing {
    std::vector<ClaudeMCPServers::Server> servers;
    QHash<QString, ClaudeMCPServers::Status> statuses;
    std::optional<QString> error;
};

// Why an engine cannot take a server; the message is shown as it stands.
class Refusal : public Error {
public:
    using Error::Error;
    bool operator==(const Refusal& other) const { return message() == other.message(); }
};

} // namespace EngineMCPServers

// What an engine command answered: its exit status (0 for success) and output.
struct EngineMCPCommandResult {
    qint32 status = 0;
    QString output;

    bool operator==(const EngineMCPCommandResult&) const = default;
};

// One engine's MCP servers for one project and configuration home: how they
// are listed, added, removed and signed in. Adapters are made for one use and
// held by shared pointer; a command keeps its adapter alive until it ends.
class EngineMCPAdapter : public std::enable_shared_from_this<EngineMCPAdapter> {
public:
    using Server = ClaudeMCPServers::Server;
    using Arguments = std::variant<QStringList, EngineMCPServers::Refusal>;

    virtual ~EngineMCPAdapter() = default;

    virtual HarnessProvider provider() const = 0;
    // The command name failure texts use.
    virtual QString program() const = 0;
    // Where the configuration lives, as the person is shown it.
    virtual QString location() const = 0;
    virtual QList<ClaudeMCPServers::Scope> scopes() const = 0;
    virtual QList<ClaudeMCPServers::Transport> transports() const = 0;
    // What this engine's server management cannot do, in sentences.
    virtual QStringList limitations() const = 0;
    // The listing of a successful list command's output.
    virtual EngineMCPServers::Listing parseList(const QString& output) const = 0;
    virtual QStringList listArguments() const = 0;
    virtual Arguments addArguments(const Server& server) const = 0;
    // A refusal comes back as status -1 with its message, and nothing runs.
    virtual QFuture<EngineMCPCommandResult> add(const Server& server) = 0;
    virtual QStringList removeArguments(const Server& server) const = 0;
    // The terminal command that signs the named server in; none when the engine has none.
    virtual std::optional<QString> loginCommand(const QString& name) const = 0;
    virtual QFuture<EngineMCPCommandResult> run(const QStringList& arguments) = 0;
    // The servers read straight from the configuration; none when that cannot be done here.
    virtual std::optional<std::vector<Server>> configuredServers() const = 0;

    // Runs the list command: a failed run gives a listing with its failure as error.
    QFuture<EngineMCPServers::Listing> list();

protected:
    // add() of adapters that run their add arguments as they are.
    QFuture<EngineMCPCommandResult> runAddArguments(const Server& server);
};

namespace EngineMCPServers {

// The names under which the app's own servers appear in engine configurations.
const QSet<QString>& ownNames();
// The engine's own words when it printed any, else "<program> exited with status <n>".
QString failure(const QString& program, qint32 status, const QString& output);

// The environment of an engine CLI that an adapter runs: the program's own,
// with the login shell's search path, less each `unset` name that `given`
// lacks, with `given` laid over it.
Environment mergedEnvironment(const Environment& given, const QStringList& unset);

// One run of an engine CLI on this machine, as every local adapter runs it:
// merged output, no input, in `cwd` when that exists, the environment of
// `mergedEnvironment`. Without an executable: 127 and "<program> was not found".
struct LocalRun {
    QString program;
    std::optional<QString> executable;
    QStringList arguments;
    Environment environment;
    QStringList unset;
    QString cwd;
};
QFuture<EngineMCPCommandResult> runLocal(const LocalRun& run);
// The same on the calling thread.
EngineMCPCommandResult runLocalBlocking(const LocalRun& run);

// The names an engine process must never inherit from the program: every
// MCP token variable of its environment and the catalog's sign-in variables.
QStringList tokenVariablesToUnset();

// The last good listing of each engine account and project, for this run of the app.
namespace ListingCache {
QString key(HarnessProvider provider, const QString& location, const QUuid& project);
std::optional<Listing> listing(const QString& key);
void store(const Listing& listing, const QString& key);
} // namespace ListingCache

} // namespace EngineMCPServers
} // namespace mirovanti
