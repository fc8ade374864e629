/*
 * Plays an engine whose commands finish at once with results the test set beforehand. add() and
 * run() log their arguments in ran and, when the scripted status is 0, change listed as the real
 * command would. parseList() ignores the output text and returns listed, so a later list shows
 * that change. With holdLists set, list commands stay pending in heldLists until the test finishes
 * their promises.
 */
#pragma once

// An engine adapter for the MCP settings tests: its commands answer from a
// script, the list commands each when the test releases them.

#include "core/Agent/EngineMCPServers.h"

#include <QPromise>

namespace mirovanti::test {

using MCPServer = ClaudeMCPServers::Server;

inline MCPServer mcpServer(const QString& name,
                           ClaudeMCPServers::Transport transport = ClaudeMCPServers::Transport::stdio,
                           ClaudeMCPServers::Scope scope = ClaudeMCPServers::Scope::user)
{
    MCPServer server;
    server.name = name;
    server.transport = transport;
    server.scope = scope;
    return server;
}

// An engine whose commands answer from a script, each one when the test releases it.
class ScriptedMCPAdapter : public EngineMCPAdapter {
public:
    HarnessProvider engine = HarnessProvider::claude;
    std::vector<MCPServer> listed;
    QHash<QString, ClaudeMCPServers::Status> listedStatuses;
    EngineMCPCommandResult nextRun;
    EngineMCPCommandResult nextAdd;
    bool holdLists = false;
    bool readsConfiguration = false;
    // One started, unfinished promise for each held list command, in call order. They are shared
    // because QPromise can't be copied and both run() and the test need it.
    std::vector<std::shared_ptr<QPromise<EngineMCPCommandResult>>> heldLists;
    QList<QStringList> ran;

    HarnessProvider provider() const override { return engine; }
    QString program() const override { return engine == HarnessProvider::codex ? "codex" : "claude"; }
    QString location() const override { return "~/.claude (shared)"; }
    QList<ClaudeMCPServers::Scope> scopeList {ClaudeMCPServers::Scope::user};
    QList<ClaudeMCPServers::Transport> transportList {ClaudeMCPServers::Transport::stdio,
                                                      ClaudeMCPServers::Transport::http};
    QStringList limitationList;

    QList<ClaudeMCPServers::Scope> scopes() const override { return scopeList; }
    QList<ClaudeMCPServers::Transport> transports() const override { return transportList; }
    QStringList limitations() const override { return limitationList; }
    Arguments addArguments(const MCPServer& server) const override { return QStringList {"add", server.name}; }
    QStringList listArguments() const override { return {"mcp", "list"}; }
    EngineMCPServers::Listing parseList(const QString&) const override { return {listed, listedStatuses, std::nullopt}; }
    QFuture<EngineMCPCommandResult> add(const MCPServer& server) override
    {
        ran << QStringList {"add", server.name};
        // A failed add leaves listed as it was. Names aren't compared, so adding the same server
        // twice lists it twice.
        if (nextAdd.status == 0)
            listed.push_back(server);
        return QtFuture::makeReadyFuture(nextAdd);
    }
    QStringList removeArguments(const MCPServer& server) const override
    {
        // run() reads this layout by position: the verb at index 1, the scope at index 3 and the
        // name last.
        return {"mcp", "remove", "-s", toString(server.scope), server.name};
    }
    QFuture<EngineMCPCommandResult> run(const QStringList& arguments) override
    {
        ran << arguments;
        if (arguments == listArguments() && holdLists) {
            auto promise = std::make_shared<QPromise<EngineMCPCommandResult>>();
            promise->start();
            heldLists.push_back(promise);
            return promise->future();
        }
        // value(1) gives an empty string for a shorter command, where at(1) would assert. Name and
        // scope must both match, so a server of the same name in another scope stays.
        if (arguments.value(1) == "remove" && nextRun.status == 0)
            std::erase_if(listed, [&](const MCPServer& s) {
                return s.name == arguments.last() && toString(s.scope) == arguments.value(3);
            });
        // A list never answers with nextRun, so a scripted failure hits only the other commands.
        return QtFuture::makeReadyFuture(arguments == listArguments() ? EngineMCPCommandResult {} : nextRun);
    }
    std::optional<QString> loginLine; // the login command instead of codex's
    std::optional<QString> loginCommand(const QString& name) const override
    {
        // There is always a login command here, whichever engine is set.
        return loginLine.value_or("codex mcp login " + name);
    }
    std::optional<std::vector<MCPServer>> configuredServers() const override
    {
        // No value means the configuration can't be read, which differs from an empty list of
        // servers.
        return readsConfiguration ? std::optional(listed) : std::nullopt;
    }
};

} // namespace mirovanti::test
