#pragma once

#include "Agent/ClaudeMCPServers.h"
#include "Harness/HarnessProvider.h"

#include <QFuture>
#include <memory>

namespace mirovanti {

struct Project;

// What an engine's command answered: 0 is success; otherwise the output says why.
struct EngineMCPRun {
    qint32 status = 0;
    QString output;
};

// One engine's MCP servers for one project and account.
class EngineMCPAdapter {
public:
    virtual ~EngineMCPAdapter() = default;
    virtual HarnessProvider provider() const = 0;
    // The servers read straight from the engine's configuration, without
    // running anything; none when this adapter cannot read them here.
    virtual std::optional<std::vector<ClaudeMCPServers::Server>> configuredServers() const = 0;
    // The engine command's arguments that remove the server.
    virtual QStringList removeArguments(const ClaudeMCPServers::Server& server) const = 0;
    // Runs the engine's command in the project's folder and account; never fails.
    virtual QFuture<EngineMCPRun> run(const QStringList& arguments) const = 0;
};

namespace EngineMCPServers {

// The adapter of an engine for a project: over the project's account on this
// machine, or the host's for a project on a server. Never fails: an engine
// that is not installed answers 127 when run.
std::unique_ptr<EngineMCPAdapter> adapter(HarnessProvider provider, const Project& project);

} // namespace EngineMCPServers
} // namespace mirovanti
