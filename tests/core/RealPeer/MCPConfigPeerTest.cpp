// The real claude and codex take the MCP configuration the adapters write:
// our own stdio server and a server whose secret is only a reference connect,
// and codex lists the servers of a rewritten config.toml and of -c overrides.

#include "tests/core/Agent/MCPTestSupport.h"
#include "core/Agent/ClaudeMCPAdapter.h"
#include "core/Agent/CodexMCPAdapter.h"
#include "core/Agent/CodexMCPConfig.h"
#include "core/Agent/MCPCatalog.h"
#include "core/Net/LoopbackHttpServer.h"
#include "tests/support/RealPeer.h"

#include <QDir>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Server = ClaudeMCPServers::Server;

// An MCP server over streamable HTTP that answers only with the right bearer token.
class GuardedMCPServer {
public:
    // The request handler captures this, so the object must stay where it was built. Listening
    // begins in the body, when all the members exist, and url() is of use only from then on.
    explicit GuardedMCPServer(QString token)
        : m_token(std::move(token))
        , m_server([this](const HttpRequest& request, const HttpReply& reply) { answer(request, reply); },
              HttpHeadVerdict::readOn)
    {
        m_server.listen();
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/mcp").arg(m_server.port()); }
    // One entry for each request in order of arrival, refused ones included; a request without the
    // header leaves an empty string.
    QStringList authorizations;

private:
    void answer(const HttpRequest& request, const HttpReply& reply)
    {
        // Recorded before any check, so that a request refused below can still be seen in a
        // failure message.
        authorizations << request.header(QStringLiteral("authorization")).value_or(QString());
        // In streamable HTTP a GET asks for an event stream from the server. This server offers
        // none, and 405 tells the client to go on with POST alone.
        if (request.method != QLatin1String("POST")) {
            reply.send({405, "Method Not Allowed", {{"Content-Length", "0"}}, {}});
            return;
        }
        // The whole header has to match. An absent header, a wrong token or a reference sent
        // without being expanded all end in 401, and then the client cannot connect.
        if (request.header(QStringLiteral("authorization")) != QStringLiteral("Bearer ") + m_token) {
            reply.send({401, "Unauthorized", {{"Content-Length", "0"}}, {}});
            return;
        }
        const Json message = request.jsonObject();
        // A JSON-RPC message without an id is a notification, for example
        // notifications/initialized. It must not get a JSON-RPC response, so 202 with an empty
        // body is the full answer.
        if (!message.contains("id")) {
            reply.send({202, "Accepted", {{"Content-Length", "0"}}, {}});
            return;
        }
        // The id goes back unchanged, because the client matches the answer to its request by it.
        Json answer = {{"jsonrpc", "2.0"}, {"id", message["id"]}};
        const std::string method = message.value("method", "");
        // The result is fixed, whatever protocol version the client proposed. It announces tools,
        // so a client may go on to tools/list and gets an empty list. Any other method, or a
        // missing one, gets the JSON-RPC error -32601, still under HTTP status 200.
        if (method == "initialize")
            answer["result"] = Json::parse(R"({"protocolVersion": "2025-06-18", "capabilities": {"tools": {}},
                                               "serverInfo": {"name": "guarded", "version": "1"}})");
        else if (method == "tools/list")
            answer["result"] = Json::parse(R"({"tools": []})");
        else
            answer["error"] = Json::parse(R"({"code": -32601, "message": "Method not found"})");
        const QByteArray body = dumpJson(answer);
        reply.send({200, "OK", {{"Content-Type", "application/json"}, {"Content-Length", QByteArray::number(body.size())}},
                    body});
    }

    QString m_token;
    // Declared last and so destroyed first: the handler uses the token and the authorizations,
    // which must outlive the server.
    LoopbackHttpServer m_server;
};

// The two tests need different CLIs, so each names its own through useCLI() as its first step; cli
// and project are empty until then.
class MCPConfigPeer : public ::testing::Test {
protected:
    // A skip in here leaves only this helper, not the test that called it. Each caller therefore
    // has to check IsSkipped() and return, or it would go on with an empty cli.
    void useCLI(const QString& name)
    {
        cli = realPeerCLI(name);
        if (cli.isEmpty())
            SKIP_MISSING(realPeerMissing(name));
        isolateRealPeers();
        project = home() + QStringLiteral("/project");
        QDir().mkpath(project);
    }

    // gtest runs this after a fatal assertion or a skip too, so a test that stopped half way is
    // still checked for processes it left.
    void TearDown() override { EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test"; }

    // Needs the project path, so useCLI() has to come first.
    Server ownTasksServer(ClaudeMCPServers::Scope scope) const
    {
        return {"tasks", scope, ClaudeMCPServers::Transport::stdio, mirovantiExecutable(),
                {QStringLiteral("--mcp"), QStringLiteral("--project"), project}};
    }

    QString cli;
    QString project;
    QUuid projectID = QUuid::createUuid();
    // The adapters are given the address of vault.tokens. As a fixture member it lives through the
    // whole test body, and the test can look up by projectID what an adapter stored.
    TokenVault vault;
};

// Both servers go in through the adapter, and the listing then tells whether claude reached them.
// For the guarded one, connected means that claude turned the reference in its profile back into
// the full token, since nothing else passes the 401 check.
TEST_F(MCPConfigPeer, ClaudeConnectsOurServerAndExpandsAReferencedSecret)
{
    useCLI(QStringLiteral("claude"));
    if (IsSkipped())
        return;
    const QString profile = home() + QStringLiteral("/claude-profile");
    QDir().mkpath(profile);
    Environment environment {{"CLAUDE_CONFIG_DIR", profile}, {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"}};
    auto claude = std::make_shared<ClaudeMCPAdapter>(cli, project, profile + QStringLiteral("/.claude.json"),
                                                     QStringLiteral("~/claude-profile"), environment, projectID,
                                                     &vault.tokens);
    // A fresh UUID makes the token unique, so the search of the profile file below cannot find it
    // by chance.
    const QString token = QStringLiteral("s3cret-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    GuardedMCPServer guarded(token);
    const Server secured {"guarded", ClaudeMCPServers::Scope::user, ClaudeMCPServers::Transport::http, std::nullopt,
                          {}, {}, guarded.url(), {{"Authorization", "Bearer " + token}}};

    // One server is added in local scope and one in user scope, so the listing has to gather both.
    const auto addedTasks = awaitMCP(claude->add(ownTasksServer(ClaudeMCPServers::Scope::local)), 60000);
    ASSERT_EQ(addedTasks.status, 0) << addedTasks.output.toStdString();
    const auto addedGuarded = awaitMCP(claude->add(secured), 60000);
    ASSERT_EQ(addedGuarded.status, 0) << addedGuarded.output.toStdString();
    // Only half of the check: the token must not be on disk. The connected status further down
    // shows that what was written instead still leads to it.
    EXPECT_FALSE(readAllOf(profile + QStringLiteral("/.claude.json")).contains(token.toUtf8()));

    const auto listing = awaitMCP(claude->list(), 120000);
    ASSERT_FALSE(listing.error) << listing.error->toStdString();
    EXPECT_EQ(listing.servers.size(), 2u);
    EXPECT_EQ(listing.statuses.value("tasks").kind, ClaudeMCPServers::Status::Kind::connected);
    EXPECT_EQ(listing.statuses.value("guarded").kind, ClaudeMCPServers::Status::Kind::connected)
        << guarded.authorizations.join(", ").toStdString();

    // The record from the listing is passed, not the one built above, so what was read back must
    // be enough for claude to find the server. Two servers less one leaves one.
    ASSERT_EQ(awaitMCP(claude->run(claude->removeArguments(listing.servers.front())), 60000).status, 0);
    EXPECT_EQ(claude->configuredServers()->size(), 1u);
}

TEST_F(MCPConfigPeer, CodexListsRewrittenTablesAndOverrides)
{
    useCLI(QStringLiteral("codex"));
    if (IsSkipped())
        return;
    // codex keeps helper files in its home and will not keep them under the
    // system temporary folder.
    QTemporaryDir codexHome(QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/codex-home-XXXXXX"));
    ASSERT_TRUE(codexHome.isValid());
    auto codex = std::make_shared<CodexMCPAdapter>(cli, project, QStringLiteral("~/codex"),
                                                   Environment {{"CODEX_HOME", codexHome.path()}}, QString(),
                                                   projectID, &vault.tokens);
    const Server github = MCPCatalog::entry("github")->server(HarnessProvider::codex, "T", {});
    const Server brave = MCPCatalog::entry("brave-search")->server(HarnessProvider::codex, "K", {});
    const Server headed {"headed", ClaudeMCPServers::Scope::user, ClaudeMCPServers::Transport::http, std::nullopt,
                         {}, {}, QStringLiteral("https://headed.example/mcp"), {{"X-Key", "H"}}};
    // The adds run one after another, each awaited, because they all change the same config.toml.
    for (const Server& server : {github, brave, headed}) {
        const auto added = awaitMCP(codex->add(server), 60000);
        ASSERT_EQ(added.status, 0) << server.name.toStdString() << ": " << added.output.toStdString();
    }
    const QString config = QString::fromUtf8(readAllOf(codexHome.path() + QStringLiteral("/config.toml")));
    // The quotes are part of the search: a bare T or K could turn up in any word, while "T"
    // matches only a whole string value.
    for (const char* secret : {"\"T\"", "\"K\"", "\"H\""})
        EXPECT_FALSE(config.contains(QLatin1String(secret))) << config.toStdString();

    const auto listing = awaitMCP(codex->list(), 60000);
    ASSERT_FALSE(listing.error) << listing.error->toStdString();
    QStringList names;
    for (const Server& server : listing.servers)
        names << server.name;
    // The list comes back ordered by name, not in the order of the adds, which was github,
    // brave-search, headed.
    EXPECT_EQ(names, (QStringList {"brave-search", "github", "headed"}));
    EXPECT_EQ(listing.statuses.value("github").text, QStringLiteral("Signed in"));
    // Three servers with one secret each give three variables under this project's id.
    EXPECT_EQ(vault.tokens.environment(projectID).size(), 3);

    // Overrides of a launch: our own server, and a profile server switched off.
    const Json own = Json::parse(R"({"tasks": {"command": "", "args": ["--mcp"], "env": {"B": "2", "A": "1"}}})");
    Json servers = own;
    // The path of the executable is known only at run time, so it replaces the empty command in
    // the literal.
    servers["tasks"]["command"] = mirovantiExecutable().toStdString();
    QStringList arguments;
    // Each override becomes its own pair of arguments: two overrides a and b give -c a -c b. The
    // set names the servers to switch off, and the transports come from the config.toml written
    // above.
    for (const QString& override : CodexMCPConfig::codexMCPConfig(servers, {"headed"},
                                                                  CodexMCPConfig::codexProfileTransports(codexHome.path())))
        arguments << QStringLiteral("-c") << override;
    const auto overridden = awaitMCP(codex->run(arguments + codex->listArguments()), 60000);
    ASSERT_EQ(overridden.status, 0) << overridden.output.toStdString();
    const auto withOverrides = codex->parseList(overridden.output);
    ASSERT_FALSE(withOverrides.error) << overridden.output.toStdString();
    const auto tasks = std::find_if(withOverrides.servers.begin(), withOverrides.servers.end(),
                                    [](const Server& server) { return server.name == QLatin1String("tasks"); });
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(tasks, withOverrides.servers.end()) << overridden.output.toStdString();
    EXPECT_EQ(tasks->command, mirovantiExecutable());
    EXPECT_EQ(tasks->env, (QMap<QString, QString> {{"A", "1"}, {"B", "2"}}));
    EXPECT_EQ(withOverrides.statuses.value("headed").text, QStringLiteral("Disabled in config.toml"));

    ASSERT_EQ(awaitMCP(codex->run(codex->removeArguments(github)), 60000).status, 0);
    // Of the three added servers brave-search and headed remain. The tasks server is not counted:
    // it came through -c for one run and was never written to config.toml.
    EXPECT_EQ(codex->configuredServers()->size(), 2u);
}

} // namespace
