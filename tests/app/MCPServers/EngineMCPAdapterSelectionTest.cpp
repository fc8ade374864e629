// Which adapter a project's engine gets, and the remote one behind it.
#include "core/Agent/ClaudeMCPAdapter.h"
#include "core/Agent/CodexMCPAdapter.h"
#include "app/Agent/EngineMCPAdapters.h"
#include "core/Agent/GeminiMCPAdapter.h"
#include "core/Host/HostError.h"
#include "app/Harness/Hooks/RemoteEngineAccountsLookups.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteHost.h"
#include "app/Host/RemoteEngineMCPAdapter.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/Project.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/HostdRouteLine.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Turns an asynchronous adapter call into a plain value. A timeout is recorded as a failure but
// does not stop the test, and result() then blocks until the future has a result.
template <typename T>
T selectionAwait(QFuture<T> future)
{
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
    return future.result();
}

// A project counts as local when hostID is empty and as a server project when it is set; the host
// need not exist. The id is new on each call, so a test that builds daemon routes must take them
// from the project it made.
Project selectionProject(std::optional<QString> host = std::nullopt)
{
    Project project;
    project.id = QUuid::createUuid();
    project.path = test::home() + QStringLiteral("/work/app");
    project.hostID = std::move(host);
    return project;
}

TEST(EngineMCPAdapterSelection, LocalProjectsGetTheirEnginesAdapterOverTheirAccount)
{
    const Project project = selectionProject();
    const auto claude = EngineMCPServers::adapter(HarnessProvider::claude, project);
    ASSERT_TRUE(std::dynamic_pointer_cast<ClaudeMCPAdapter>(claude));
    // Inside single quotes a quote cannot be escaped, so the argument is closed, an escaped quote
    // is added and the quotes open again: o'k becomes 'o'\''k'.
    EXPECT_EQ(claude->loginCommand("o'k"), QStringLiteral("claude mcp login 'o'\\''k'"));
    EXPECT_EQ(claude->location(), ClaudeProfiles::shared().displayDirectory(ClaudeProfiles::shared().profile(std::nullopt)));

    const auto codex = EngineMCPServers::adapter(HarnessProvider::codex, project);
    ASSERT_TRUE(std::dynamic_pointer_cast<CodexMCPAdapter>(codex));
    EXPECT_EQ(codex->loginCommand("docs"), QStringLiteral("codex mcp login 'docs'")) << "the shared home needs no prefix";
    EXPECT_EQ(std::dynamic_pointer_cast<CodexMCPAdapter>(codex)->configURL(), QDir::homePath() + "/.codex/config.toml");

    // A project bound to its own Codex profile differs from the default in two places that must
    // agree: the login command gets a CODEX_HOME prefix, and the config file is read from that
    // same folder instead of ~/.codex.
    Project profiled = project;
    const auto work = CodexProfiles::shared().addProfile(QStringLiteral("Work"));
    ASSERT_TRUE(work);
    profiled.codexProfileID = work->id;
    const QString folder = *work->resolvedDirectory();
    EXPECT_EQ(EngineMCPServers::adapter(HarnessProvider::codex, profiled)->loginCommand("docs"),
              QStringLiteral("CODEX_HOME='") + folder + QStringLiteral("' codex mcp login 'docs'"));
    EXPECT_EQ(std::dynamic_pointer_cast<CodexMCPAdapter>(EngineMCPServers::adapter(HarnessProvider::codex, profiled))
                  ->configURL(),
              folder + QStringLiteral("/config.toml"));

    const auto agy = EngineMCPServers::adapter(HarnessProvider::gemini, project);
    ASSERT_TRUE(std::dynamic_pointer_cast<GeminiMCPAdapter>(agy));
    // No login command at all is a valid answer, so callers have to handle nullopt and not only an
    // empty string.
    EXPECT_EQ(agy->loginCommand("x"), std::nullopt);
}

// No connection is registered for build-box, which shows that the host id alone picks the remote
// adapter. An unreachable host gives an error from list() and never falls back to the engine's
// adapter on this computer.
TEST(EngineMCPAdapterSelection, AProjectOnAServerGetsTheRemoteAdapterForEveryEngine)
{
    const Project project = selectionProject(QStringLiteral("build-box"));
    for (const HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
        const auto adapter = EngineMCPServers::adapter(provider, project);
        ASSERT_TRUE(std::dynamic_pointer_cast<RemoteEngineMCPAdapter>(adapter));
        EXPECT_EQ(adapter->configuredServers(), std::nullopt);
        EXPECT_EQ(selectionAwait(adapter->list()).error, QStringLiteral("This server is offline"));
    }
}

// "METHOD target" of each request the daemon has had.
QStringList selectionRequests(const test::FakeHostDaemon& daemon)
{
    QStringList lines;
    // Order of arrival is kept, and the tests below depend on it to tell a capability read from
    // the listing after it.
    for (const auto& received : daemon.received())
        lines << received.request.method + QLatin1Char(' ') + received.request.target;
    return lines;
}

TEST(EngineMCPAdapterSelection, AServerProjectIsListedThroughItsLiveHostsDaemon)
{
    installRemoteEngineAccountsLookups();
    test::FakeHostDaemon daemon;
    const auto client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("tok"));
    const Project project = selectionProject(QStringLiteral("mcp-box"));
    const QString list = QStringLiteral("GET /projects/") + uuidText(project.id) + QStringLiteral("/mcp/claude");
    // mid(4) drops "GET " from the line, leaving the bare target the fake daemon is scripted by;
    // the whole line is used later to compare requests.
    daemon.answer(list.mid(4), {{200, R"({"servers": [{"name": "docs", "transport": "stdio", "command": "docs-mcp"}]})"}});
    const auto names = [](const EngineMCPServers::Listing& listing) {
        QStringList out;
        for (const auto& server : listing.servers)
            out << server.name;
        return out;
    };

    // Built before the host is registered. The refusal comes back as an ordinary command result
    // with exit code -1, so callers need no separate path for an offline host.
    const auto offline = EngineMCPServers::adapter(HarnessProvider::claude, project);
    EXPECT_EQ(selectionAwait(offline->run(offline->listArguments())),
              (EngineMCPCommandResult {-1, QStringLiteral("This server is offline")}));
    EXPECT_TRUE(daemon.received().empty()) << "a host that is not live is not asked";

    HostRegistry& hosts = HostRegistry::shared();
    // From here the registry has a live client for the host. A new adapter is asked for after each
    // change of the registry, so every step checks what the selection sees at that moment.
    hosts.setConnection(QStringLiteral("mcp-box"), {HostConnectionState::Kind::connected},
                        std::make_shared<RemoteHost>(QStringLiteral("mcp-box"), client, nullptr));
    daemon.capabilities(QStringList {QStringLiteral("project-mcp")});
    const auto live = EngineMCPServers::adapter(HarnessProvider::claude, project);
    EXPECT_EQ(names(selectionAwait(live->list())), QStringList {"docs"});
    EXPECT_EQ(selectionRequests(daemon), (QStringList {"GET /host/info", list}))
        << "without a binding's capabilities the daemon's are read first";

    // Capabilities the binding has read go with the adapter: no info read before the request.
    RemoteSessionBinding binding;
    // The binding shares the client with the registered host, so its requests land in the same
    // daemon log.
    binding.hostID = QStringLiteral("mcp-box");
    binding.client = client;
    daemon.capabilities(QStringList {QStringLiteral("project-mcp"), QStringLiteral("engine-sign-in")});
    // The init capture starts the read once, when the lambda is made; the predicate only polls
    // that future. Calling readCapabilities inside the body would ask again on every poll.
    ASSERT_TRUE(test::waitUntil([read = binding.readCapabilities(true)] { return read.isFinished(); }));
    // The registry gets a raw pointer to a local object, so the entry has to be removed before the
    // test returns.
    hosts.sessionBindings.insert(QStringLiteral("mcp-box"), &binding);
    const auto bound = EngineMCPServers::adapter(HarnessProvider::claude, project);
    EXPECT_EQ(names(selectionAwait(bound->list())), QStringList {"docs"});
    // The log now holds info, list, info, list. mid(2) skips the pair from the unbound adapter,
    // and one info in the rest proves that the bound adapter did not read the capabilities again.
    EXPECT_EQ(selectionRequests(daemon).mid(2), (QStringList {"GET /host/info", list}))
        << "the binding's own read, then the list alone";

    // Takes out both the binding and the connection, so that the shared registry keeps no pointer
    // to this test's objects and the next adapter is offline again.
    hosts.sessionBindings.remove(QStringLiteral("mcp-box"));
    hosts.setConnection(QStringLiteral("mcp-box"), {HostConnectionState::Kind::disconnected});
    EXPECT_EQ(selectionAwait(EngineMCPServers::adapter(HarnessProvider::claude, project)->list()).error,
              QStringLiteral("This server is offline"));
}

// A host daemon answering from a script, recording each request.
class ScriptedMCPHostd : public HostdClient {
public:
    // Put into the info reply when it is asked for, so a test can change it between calls. An
    // empty optional stands for a daemon that does not state its capabilities, which differs from
    // an empty list.
    std::optional<QStringList> capabilities;
    QByteArray listReply = R"({"servers": []})";
    QStringList requests;

    QFuture<HostdReply> perform(const HostdRoute& route) override
    {
        // Recorded before the reply is chosen, so info reads show up in the log as well.
        requests << test::routeLine(route);
        if (route == HostdRoutes::info()) {
            HostdInfo reply;
            reply.capabilities = capabilities;
            return QtFuture::makeReadyFuture(HostdReply {200, "OK", HostdWire::encode(reply.toJson())});
        }
        // Other requests succeed with status 200. Only a GET carries the scripted list; a POST or
        // DELETE gets an empty body, which the adapter must accept as success.
        return QtFuture::makeReadyFuture(HostdReply {200, "OK", route.method == "GET" ? listReply : QByteArray()});
    }
};

TEST(RemoteEngineMCPAdapter, VerbsBecomeDaemonRequests)
{
    const Project project = selectionProject(QStringLiteral("box"));
    const QString id = uuidText(project.id);
    auto daemon = std::make_shared<ScriptedMCPHostd>();
    daemon->capabilities = QStringList {"project-mcp"};
    // Each entry shows one rule of the parser: "ws" is dropped for its transport, "a" keeps an
    // unrecognised status as unknown with its text, and "c" has no status and so gets no entry in
    // statuses. The daemon's order stays, giving b, a, c.
    daemon->listReply = R"({"servers": [
        {"name": "b", "transport": "http", "url": "https://b", "status": "needsAuth"},
        {"name": "ws", "transport": "websocket", "status": "connected"},
        {"name": "a", "transport": "stdio", "command": "npx", "args": ["x"], "status": "weird"},
        {"name": "c", "transport": "sse"}]})";
    // Despite the variable's name this adapter is for gemini, hence the program agy and the route
    // ending in /mcp/gemini. The nullopt means that the capabilities are not known yet, so it has
    // to ask the daemon first.
    auto codex = std::make_shared<RemoteEngineMCPAdapter>(HarnessProvider::gemini, project, daemon, std::nullopt);
    EXPECT_EQ(codex->program(), QStringLiteral("agy"));
    EXPECT_EQ(codex->location(), QStringLiteral("Server \u00b7 Default profile"));
    const auto listing = selectionAwait(codex->list());
    ASSERT_FALSE(listing.error);
    QStringList names;
    for (const auto& server : listing.servers)
        names << server.name;
    EXPECT_EQ(names, (QStringList {"b", "a", "c"}));
    EXPECT_EQ(listing.statuses.value("b").kind, ClaudeMCPServers::Status::Kind::needsAuth);
    EXPECT_EQ(listing.statuses.value("a"), (ClaudeMCPServers::Status {ClaudeMCPServers::Status::Kind::unknown, "weird"}));
    EXPECT_FALSE(listing.statuses.contains("c"));
    EXPECT_EQ(daemon->requests, (QStringList {"GET /host/info", "GET /projects/" + id + "/mcp/gemini"}))
        << "unknown capabilities are read before the request";

    ClaudeMCPServers::Server sse {"s", ClaudeMCPServers::Scope::user, ClaudeMCPServers::Transport::sse};
    // The engine's limits hold for remote projects too: the same SSE server is refused for gemini
    // here and accepted for claude below.
    EXPECT_EQ(selectionAwait(codex->add(sse)), (EngineMCPCommandResult {-1, "agy does not support SSE"}));
    // Clears the log so that the exact comparison below covers the claude adapter alone. That
    // adapter is given its capabilities, so no info read may appear there.
    daemon->requests.clear();
    auto claude = std::make_shared<RemoteEngineMCPAdapter>(HarnessProvider::claude, project, daemon, QStringList {"project-mcp"});
    EXPECT_EQ(selectionAwait(claude->add(sse)), (EngineMCPCommandResult {0, ""}));
    // The name becomes one path segment: the space turns into %20 and the slash into %2F. An
    // unescaped slash would split the name and address another route.
    EXPECT_EQ(selectionAwait(claude->run({"remove", "a b/c"})), (EngineMCPCommandResult {0, ""}));
    // Arguments are matched as a whole, so "list" with an extra word is refused and does not pass
    // as a plain list. It adds nothing to the log compared next.
    EXPECT_EQ(selectionAwait(claude->run({"list", "extra"})), (EngineMCPCommandResult {-1, "Unsupported remote MCP operation"}));
    EXPECT_EQ(daemon->requests,
              (QStringList {"POST /projects/" + id + "/mcp/claude "
                                + R"({"server":{"args":[],"env":{},"headers":{},"name":"s","transport":"sse"}})",
                            "DELETE /projects/" + id + "/mcp/claude/a%20b%2Fc {}"}));

    // The adapter made without capabilities notices the change, so its earlier read was not kept
    // for good. The claude adapter above still goes by the list it was given.
    daemon->capabilities = QStringList {"other"};
    EXPECT_EQ(selectionAwait(codex->list()).error, QStringLiteral("This server's hostd needs an update for MCP servers"));
    // An empty list means known to offer nothing, unlike nullopt, so the refusal comes at once
    // from addArguments. std::get throws if the result holds arguments and no refusal.
    auto outdated = std::make_shared<RemoteEngineMCPAdapter>(HarnessProvider::claude, project, daemon, QStringList());
    EXPECT_EQ(std::get<EngineMCPServers::Refusal>(outdated->addArguments(sse)).message(),
              QStringLiteral("This server's hostd needs an update for MCP servers"));
    // A reply that is not JSON has to end in a readable error and not in an empty list, which
    // would look like a server with nothing configured.
    EXPECT_EQ(claude->parseList("not json").error, QStringLiteral("The server returned an invalid MCP list"));
}

} // namespace
