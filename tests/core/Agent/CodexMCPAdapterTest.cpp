/*
 * Exercises the adapter that lists, adds and runs MCP servers through the codex command line, with
 * a fake codex in a temporary folder. Parsing, preparing and the config.toml edits are checked
 * directly on values and strings. The add tests follow the whole path: secrets are split off the
 * server, codex mcp add runs, config.toml is completed, and the secrets are stored under the
 * project's ID for later runs. Each call of adapter() builds a new adapter, so whatever one step
 * leaves for the next must be in config.toml or the token vault. The fake records its starts, and
 * the tests read them back as events.
 */
#include "core/Agent/CodexMCPAdapter.h"

#include "core/Agent/MCPCatalog.h"
#include "core/Foundation/StoredFile.h"
#include "tests/core/Agent/MCPTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Server = ClaudeMCPServers::Server;
using Kind = ClaudeMCPServers::Status::Kind;

// A server with only its name and transport set. Each test fills in the fields it is about, so an
// expected result never depends on a hidden default.
Server codexServer(const QString& name, ClaudeMCPServers::Transport transport)
{
    Server server;
    server.name = name;
    server.transport = transport;
    return server;
}

// Gives each test its own folder, codex home, project ID and vault, so no configuration or token
// passes from one test to another.
class CodexMCPAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        codexHome = folder.path() + QStringLiteral("/codex-home");
        QDir().mkpath(codexHome);
        // An empty object leaves the fake codex at its default behaviour. A test that needs
        // another behaviour calls this again before it runs the adapter.
        useMCPFakes(folder.path(), Json::object());
    }

    // The home reaches the adapter as CODEX_HOME in its environment and decides which config.toml
    // it works on. Adapters with different homes still share the project ID and the vault, and
    // therefore the tokens.
    std::shared_ptr<CodexMCPAdapter> adapter(const QString& home)
    {
        return std::make_shared<CodexMCPAdapter>(fake(QStringLiteral("codex")), folder.path(), QStringLiteral("~/x"),
                                                 Environment {{"CODEX_HOME", home}}, QString(), projectID,
                                                 &vault.tokens);
    }
    std::shared_ptr<CodexMCPAdapter> adapter() { return adapter(codexHome); }

    QString configText() const { return QString::fromUtf8(readAllOf(codexHome + QStringLiteral("/config.toml"))); }
    void writeConfig(const QByteArray& text) const
    {
        QFile file(codexHome + QStringLiteral("/config.toml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QTemporaryDir folder;
    QString codexHome;
    QUuid projectID = QUuid::createUuid();
    TokenVault vault;
};

TEST_F(CodexMCPAdapterTest, ListingIsReadFromTheFirstBracket)
{
    const QString output = QStringLiteral(R"(WARNING: helper binaries unavailable
[{"name": "web", "transport": {"type": "streamable_http", "url": "https://w/mcp", "command": "kept",
                                "http_headers": {"X": "1"}}, "auth_status": "not_logged_in"},
 {"name": "off", "enabled": false, "transport": {"command": "c"}, "auth_status": "o_auth"},
 {"name": "docs", "transport": {"command": "npx", "args": ["-y", 2], "env": {"A": "1"}}},
 {"name": "oauth", "transport": {"url": "https://o"}, "auth_status": "oauth"},
 {"name": "other", "transport": {"url": "https://p"}, "auth_status": "something_new"},
 {"transport": {"command": "nameless"}}])");
    // The warning before the first bracket is skipped and the rest is read as JSON.
    const auto listing = adapter()->parseList(output);
    ASSERT_FALSE(listing.error);
    QStringList names;
    for (const Server& server : listing.servers)
        names << server.name;
    // Sorted by name, so the indexes below are not those of the output: "docs" is 0 and "web" is
    // 4. The entry without a name is dropped.
    EXPECT_EQ(names, (QStringList {"docs", "oauth", "off", "other", "web"}));
    EXPECT_EQ(listing.servers[4].transport, ClaudeMCPServers::Transport::http);
    // A command is kept even where the transport is HTTP.
    EXPECT_EQ(listing.servers[4].command, QStringLiteral("kept"));
    EXPECT_EQ(listing.servers[4].headers, (QMap<QString, QString> {{"X", "1"}}));
    EXPECT_TRUE(listing.servers[0].args.isEmpty()) << "an array that is not all text reads as empty";
    // Only "not_logged_in" asks for a sign-in. Being disabled outranks the sign-in state, as "off"
    // shows, and an unknown state such as "something_new" reads as plainly configured.
    EXPECT_EQ(listing.statuses.value("web"), (ClaudeMCPServers::Status {Kind::needsAuth, {}}));
    EXPECT_EQ(listing.statuses.value("off"), (ClaudeMCPServers::Status {Kind::unknown, "Disabled in config.toml"}));
    EXPECT_EQ(listing.statuses.value("docs"), (ClaudeMCPServers::Status {Kind::unknown, "Configured"}));
    EXPECT_EQ(listing.statuses.value("oauth"), (ClaudeMCPServers::Status {Kind::unknown, "Signed in"}));
    EXPECT_EQ(listing.statuses.value("other"), (ClaudeMCPServers::Status {Kind::unknown, "Configured"}));

    // In the first text the bracket of the warning is taken for the start of the list, and what
    // follows is not JSON. "[1]" is valid JSON but holds no server object. All of them must give
    // the same error rather than an empty list, which would look like a project without servers.
    for (const QString& bad : {QStringLiteral("warning [x]\n[]"), QStringLiteral("no list"), QStringLiteral("[1]"),
                               QStringLiteral("{\"a\": [1]}")})
        EXPECT_EQ(adapter()->parseList(bad).error, QStringLiteral("codex mcp list returned no list.")) << bad.toStdString();
}

TEST_F(CodexMCPAdapterTest, AddArgumentsOrARefusal)
{
    Server docs = codexServer("docs", ClaudeMCPServers::Transport::stdio);
    docs.command = QStringLiteral("npx");
    docs.args = {"-y", "pkg"};
    docs.env = {{"B", "2"}, {"A", "1"}};
    // The variables come out in key order, A before B, because a QMap is sorted. The "--" ends the
    // options of codex, so "-y" goes to npx and is not read by codex itself.
    EXPECT_EQ(std::get<QStringList>(adapter()->addArguments(docs)),
              (QStringList {"mcp", "add", "--env", "A=1", "--env", "B=2", "docs", "--", "npx", "-y", "pkg"}));
    Server web = codexServer("web", ClaudeMCPServers::Transport::http);
    web.url = QStringLiteral("https://w/mcp");
    EXPECT_EQ(std::get<QStringList>(adapter()->addArguments(web)), (QStringList {"mcp", "add", "web", "--url", "https://w/mcp"}));
    // The same server is refused once it has a header. An add therefore has to take the headers
    // off first, as prepare does.
    web.headers = {{"X", "1"}};
    EXPECT_EQ(std::get<EngineMCPServers::Refusal>(adapter()->addArguments(web)).message(),
              QStringLiteral("codex mcp add cannot store headers. Add the server without them, then set a bearer token "
                             "variable in config.toml."));
    EXPECT_EQ(std::get<EngineMCPServers::Refusal>(adapter()->addArguments(codexServer("s", ClaudeMCPServers::Transport::sse)))
                  .message(),
              QStringLiteral("Codex supports stdio and streamable HTTP servers, not SSE."));
    // A single quote cannot be escaped inside single quotes in a shell. The quoting is closed, an
    // escaped quote is added, and the quoting opens again.
    EXPECT_EQ(adapter()->loginCommand("o'k"), QStringLiteral("codex mcp login 'o'\\''k'"));
    // The prefix is put in front unchanged, so it must bring its own trailing space. The command
    // is only text to show, so it needs no codex program.
    const CodexMCPAdapter profiled(std::nullopt, "/", "~/p", {}, QStringLiteral("CODEX_HOME='/h/p' "), projectID);
    EXPECT_EQ(profiled.loginCommand("linear"), QStringLiteral("CODEX_HOME='/h/p' codex mcp login 'linear'"));
}

TEST_F(CodexMCPAdapterTest, ConfiguredServersOfAConfigToml)
{
    const QString toml = QStringLiteral(R"(model = "gpt"
[mcp_servers.docs]
command = "/bin/do\u0063s"
args = ["-y", "pkg"]
[mcp_servers.docs.env]
B = "2"
"A" = '1'
[mcp_servers."a.b"]
  url = 'https://ab/mcp'
  http_headers = { "X" = "1", Y = "2" }
[mcp_servers.inline]
command = "c"
env = { "K" = "v" }
# a comment = ignored
[mcp_servers.nothing]
enabled = true
[mcp_servers.ghost.env]
[[mcp_servers.array]]
command = "x"
[other]
command = "y"
[mcp_servers.trailing]
command = "c" # comment
)");
    const auto servers = CodexMCPAdapter::configuredServers(toml);
    QStringList names;
    for (const Server& server : servers)
        names << server.name;
    // A table counts only with a command or a URL of its own: "nothing" has neither, and "ghost"
    // is known only by its env table. An array of tables and a table outside mcp_servers do not
    // count either. The quoted "a.b" is one name, not a table within a table.
    EXPECT_EQ(names, (QStringList {"a.b", "docs", "inline"}));
    EXPECT_EQ(servers[0].url, QStringLiteral("https://ab/mcp"));
    EXPECT_EQ(servers[0].headers, (QMap<QString, QString> {{"X", "1"}, {"Y", "2"}}));
    EXPECT_EQ(servers[1].command, QStringLiteral("/bin/docs"));
    EXPECT_EQ(servers[1].args, (QStringList {"-y", "pkg"}));
    // The variables may stand in a table of their own, as here, or inline, as for "inline" below.
    // Quoted and bare keys read alike.
    EXPECT_EQ(servers[1].env, (QMap<QString, QString> {{"A", "1"}, {"B", "2"}}));
    EXPECT_EQ(servers[2].env, (QMap<QString, QString> {{"K", "v"}}));
    EXPECT_TRUE(adapter()->configuredServers()->empty()) << "no config.toml: no servers";
}

TEST_F(CodexMCPAdapterTest, PreparingSplitsTheSecretsOff)
{
    Server linear = codexServer("linear", ClaudeMCPServers::Transport::http);
    // The header name is matched in any case, and the variable is derived from the name as it is
    // spelled here.
    linear.headers = {{"authorization", "Bearer tok"}, {"X-B", "b"}, {"X-A", "a"}};
    auto prepared = CodexMCPAdapter::prepare(linear);
    const QString bearer = ProjectMCPTokens::variable("linear", "authorization");
    EXPECT_EQ(prepared.bearer, bearer);
    EXPECT_TRUE(prepared.server.headers.isEmpty());
    // The other headers now map to the names of variables. The real values are only in
    // prepared.values, where the bearer token has lost its "Bearer " prefix.
    EXPECT_EQ(prepared.headers, (QMap<QString, QString> {{"X-A", ProjectMCPTokens::variable("linear", "X-A")},
                                                         {"X-B", ProjectMCPTokens::variable("linear", "X-B")}}));
    EXPECT_EQ(prepared.values.value(bearer), QStringLiteral("tok"));
    // With a small "b" the value is treated like any other header and kept whole, prefix included.
    linear.headers = {{"Authorization", "bearer tok"}};
    prepared = CodexMCPAdapter::prepare(linear);
    EXPECT_FALSE(prepared.bearer) << "only \"Bearer \" marks a bearer token";
    EXPECT_EQ(prepared.values.value(ProjectMCPTokens::variable("linear", "Authorization")), QStringLiteral("bearer tok"));

    // A catalog server's key keeps its own variable name. It leaves the server's env, is stored as
    // a value for the project, and is named for codex to forward.
    Server brave = MCPCatalog::entry("brave-search")->server(HarnessProvider::codex, "key", {});
    prepared = CodexMCPAdapter::prepare(brave);
    EXPECT_FALSE(prepared.server.env.contains("BRAVE_API_KEY"));
    EXPECT_EQ(prepared.values, (Environment {{"BRAVE_API_KEY", "key"}}));
    EXPECT_EQ(prepared.forwardedEnvironment, QStringList {"BRAVE_API_KEY"});
    // Without the variable on the server there is nothing to forward, even though the catalog
    // entry is the same.
    brave.env.clear();
    EXPECT_TRUE(CodexMCPAdapter::prepare(brave).forwardedEnvironment.isEmpty());

    // A custom server's variables are its own: none is kept for the project's processes.
    Server tool = codexServer("tool", ClaudeMCPServers::Transport::stdio);
    tool.env = {{"API_KEY", "T"}, {"PATH", "/opt/tool/bin"}};
    prepared = CodexMCPAdapter::prepare(tool);
    EXPECT_TRUE(prepared.server.env.isEmpty()) << "nothing on the command line";
    EXPECT_TRUE(prepared.values.isEmpty());
    EXPECT_TRUE(prepared.forwardedEnvironment.isEmpty());
    // The variables are handed over separately, for the server's own table in config.toml.
    EXPECT_EQ(prepared.environment, (QMap<QString, QString> {{"API_KEY", "T"}, {"PATH", "/opt/tool/bin"}}));
}

TEST_F(CodexMCPAdapterTest, ACustomServersVariablesGoToItsTableAloneInAPrivateFile)
{
    QFile::setPermissions(codexHome, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString path = codexHome + QStringLiteral("/config.toml");
    // The file starts out readable by everyone, so the check below proves that adding values
    // narrows its permissions. A plain rewrite keeps them as they are.
    writeFileAtomically(path, "model = \"m\"\n", 0644);
    Server tool = codexServer("tool", ClaudeMCPServers::Transport::stdio);
    tool.command = QStringLiteral("/bin/tool");
    tool.env = {{"API_KEY", "T-1"}, {"PATH", "/opt/tool/bin"}};
    ASSERT_EQ(awaitMCP(adapter()->add(tool)).status, 0);
    EXPECT_TRUE(vault.tokens.environment(projectID).isEmpty()) << "no variable reaches the project's codex";
    EXPECT_TRUE(configText().contains("[mcp_servers.\"tool\".env]\n\"API_KEY\" = \"T-1\"\n\"PATH\" = \"/opt/tool/bin\"\n"))
        << configText().toStdString();
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions {})
        << "the values are readable by their owner alone";
    // Reading the file back must give the variables exactly as they were added, so writer and
    // reader agree on the quoting.
    const auto servers = adapter()->configuredServers();
    ASSERT_TRUE(servers);
    const auto added = std::find_if(servers->begin(), servers->end(), [](const Server& s) { return s.name == "tool"; });
    ASSERT_NE(added, servers->end());
    EXPECT_EQ(added->env, tool.env);

    // A later run of the project's codex keeps its own search path.
    ASSERT_EQ(awaitMCP(adapter()->run({"mcp", "list", "--json"})).status, 0);
    EXPECT_NE(fakeEvents(folder.path(), "start").back()["env"].value("PATH", ""), "/opt/tool/bin");

    // Works on the text alone and leaves the file as it is. Without a table for the server it
    // throws, since there is nothing the variables could belong to.
    const QString rewritten = CodexMCPAdapter::writeEnvironment("tool", {{"K", "v"}}, configText());
    EXPECT_TRUE(rewritten.contains("[mcp_servers.\"tool\".env]\n\"K\" = \"v\"\n")) << "an earlier table is replaced";
    EXPECT_FALSE(rewritten.contains("API_KEY"));
    EXPECT_THROW(CodexMCPAdapter::writeEnvironment("missing", {{"K", "v"}}, configText()), EngineMCPServers::Refusal);
}

TEST_F(CodexMCPAdapterTest, RewritesNameVariablesOnceAndOnlyUnderTheServersTable)
{
    // The table of another server comes first, and the wanted header is indented, quoted and
    // followed by spaces. It must still be found, and the surrounding text kept as it is.
    const QString config = QStringLiteral("[mcp_servers.other]\ncommand = \"o\"\n\n  [mcp_servers.\"brave\"]  \ncommand = \"npx\"\n");
    const QString forwarded = CodexMCPAdapter::forwardEnvironment({"BRAVE_API_KEY"}, "brave", config);
    // The line goes directly under the header, before the command. Further down it could end up in
    // the table of another server.
    EXPECT_EQ(forwarded, QStringLiteral("[mcp_servers.other]\ncommand = \"o\"\n\n  [mcp_servers.\"brave\"]  \n"
                                        "env_vars = [\"BRAVE_API_KEY\"]\ncommand = \"npx\"\n"));
    EXPECT_EQ(CodexMCPAdapter::forwardEnvironment({"K2"}, "brave", forwarded),
              QString(forwarded).replace("[\"BRAVE_API_KEY\"]", "[\"K2\"]"))
        << "an env_vars line of the table is replaced, not repeated";
    EXPECT_THROW(CodexMCPAdapter::forwardEnvironment({"K"}, "missing", config), EngineMCPServers::Refusal);

    // The table written here maps header names to variable names, in key order, so no header value
    // gets into the text.
    const QString referenced = CodexMCPAdapter::referenceHeaders("brave", {{"X-B", "VB"}, {"X-A", "VA"}}, config);
    EXPECT_EQ(referenced, config + QStringLiteral("\n[mcp_servers.\"brave\".env_http_headers]\n\"X-A\" = \"VA\"\n\"X-B\" = \"VB\"\n"));
    const QString again = CodexMCPAdapter::referenceHeaders("brave", {{"X-C", "VC"}}, referenced + "[after]\nk = 1\n");
    // The second call replaces the whole table: "X-A" and "X-B" are gone, the new table stands in
    // the same place, and the table "after" follows it untouched.
    EXPECT_EQ(again, config + QStringLiteral("\n[mcp_servers.\"brave\".env_http_headers]\n\"X-C\" = \"VC\"\n[after]\nk = 1\n"));
    EXPECT_THROW(CodexMCPAdapter::referenceHeaders("missing", {{"X", "V"}}, config), EngineMCPServers::Refusal);
}

TEST_F(CodexMCPAdapterTest, RewriteKeepsPermissionsAndNeverWritesInvalidToml)
{
    const QString path = codexHome + QStringLiteral("/config.toml");
    CodexMCPAdapter::rewriteConfig(path, [](const QString&) { return QStringLiteral("a = 1\n"); });
    // A file created here is for its owner alone. Qt also reports the rights of the current user,
    // who is the owner, so both sets of flags appear.
    EXPECT_EQ(QFileInfo(path).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser
                                    | QFile::ReadGroup | QFile::ReadOther);
    CodexMCPAdapter::rewriteConfig(path, [](const QString& old) { return old + QStringLiteral("b = 2\n"); });
    EXPECT_TRUE(QFileInfo(path).permissions().testFlag(QFile::ReadOther)) << "a 0644 file stays 0644";
    EXPECT_EQ(configText(), QStringLiteral("a = 1\nb = 2\n"));
    // A second "a" is a duplicate key, which TOML forbids. The new text is checked before it
    // replaces the old, so the file keeps its two lines.
    EXPECT_THROW(CodexMCPAdapter::rewriteConfig(path, [](const QString& old) { return old + QStringLiteral("a = 3\n"); }),
                 Error);
    // A refusal thrown by the edit reaches the caller with its own type, and nothing is written.
    EXPECT_THROW(CodexMCPAdapter::rewriteConfig(path, [](const QString&) -> QString { throw EngineMCPServers::Refusal("no"); }),
                 EngineMCPServers::Refusal);
    EXPECT_EQ(configText(), QStringLiteral("a = 1\nb = 2\n"));
    // Hidden files are listed too, so that a leftover temporary file whose name starts with a dot
    // would show.
    EXPECT_EQ(QDir(codexHome).entryList(QDir::Files | QDir::Hidden), QStringList {"config.toml"}) << "no temporary file is left";
}

TEST_F(CodexMCPAdapterTest, AddedBearerTokenIsAVariableAndStaysInTheKeychain)
{
    // A random token cannot be in the file by chance, so finding it there would mean that it was
    // written.
    const QString token = QStringLiteral("T-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Server github = MCPCatalog::entry("github")->server(HarnessProvider::codex, token, {});
    ASSERT_EQ(awaitMCP(adapter()->add(github)).status, 0);
    const QString variable = ProjectMCPTokens::variable("github", "Authorization");
    // The name has a fixed shape of capitals, digits and underscores, which is valid for an
    // environment variable whatever the server is called.
    EXPECT_TRUE(QRegularExpression("^MIROVANTI_MCP_[0-9A-F]{64}$").match(variable).hasMatch());
    const auto starts = fakeEvents(folder.path(), "start");
    ASSERT_EQ(starts.size(), 1u);
    // The command line carries the name of the variable, never the token, because other processes
    // can see the arguments of a program.
    EXPECT_EQ(starts[0]["argv"], Json::parse("[\"mcp\", \"add\", \"github\", \"--url\", \"" + github.url->toStdString()
                                             + "\", \"--bearer-token-env-var\", \"" + variable.toStdString() + "\"]"));
    EXPECT_EQ(vault.tokens.environment(projectID), (Environment {{variable, token}}));
    EXPECT_FALSE(configText().contains(token));

    // The later runs of the project's codex carry the token in their environment.
    ASSERT_EQ(awaitMCP(adapter()->run({"mcp", "list", "--json"})).status, 0);
    EXPECT_EQ(fakeEvents(folder.path(), "start").back()["env"].value(variable.toStdString(), ""), token.toStdString());
}

TEST_F(CodexMCPAdapterTest, AnAddThatFailsHalfWayLeavesNothingBehind)
{
    // The fake now ends its add without writing a table, so the step that completes config.toml
    // finds nothing to edit.
    useMCPFakes(folder.path(), Json::parse(R"({"codex": {"mcpWritesTable": false}})"));
    const Server brave = MCPCatalog::entry("brave-search")->server(HarnessProvider::codex, "key", {});
    EXPECT_EQ(awaitMCP(adapter()->add(brave)),
              (EngineMCPCommandResult {-1, QStringLiteral("Could not save MCP credentials: Codex did not write the "
                                                          "expected MCP table.")}));
    QStringList commands;
    for (const Json& start : fakeEvents(folder.path(), "start"))
        commands << QString::fromStdString(start["argv"][1].get<std::string>());
    // The failed add is undone with a remove, and neither a stored key nor a line in the file may
    // be left.
    EXPECT_EQ(commands, (QStringList {"add", "remove"}));
    EXPECT_TRUE(vault.items.isEmpty());
    EXPECT_FALSE(configText().contains("brave"));

    // With its table written, the variable is forwarded from the environment.
    useMCPFakes(folder.path(), Json::object());
    ASSERT_EQ(awaitMCP(adapter()->add(brave)).status, 0);
    EXPECT_TRUE(configText().contains("env_vars = [\"BRAVE_API_KEY\"]")) << configText().toStdString();
    // A written value would end in key" here. The variable name ends in KEY" and does not match,
    // because the search is case-sensitive.
    EXPECT_FALSE(configText().contains("key\""));
    EXPECT_EQ(vault.tokens.environment(projectID), (Environment {{"BRAVE_API_KEY", "key"}}));
    const auto listed = adapter()->configuredServers();
    ASSERT_EQ(listed->size(), 1u);
    // env_vars only names the variable, so the server read back has no value for it.
    EXPECT_FALSE(listed->front().env.contains("BRAVE_API_KEY"));
}

TEST_F(CodexMCPAdapterTest, AddsToOneConfigFileRunOneAtATime)
{
    // The first add ends only once the other profile's has begun: were that one queued
    // behind it, it would begin after the first ended.
    useMCPFakes(folder.path(), Json::parse(R"({"codex": {"mcpAddDelay": 0.4, "mcpAddAwaits": {"one": "three"}}})"));
    const QString otherHome = folder.path() + QStringLiteral("/other-home");
    QDir().mkpath(otherHome);
    Server one = codexServer("one", ClaudeMCPServers::Transport::http);
    one.url = QStringLiteral("https://one");
    // "two" and "three" copy the URL as well, so only the names and the homes can make a
    // difference.
    Server two = one;
    two.name = QStringLiteral("two");
    Server three = one;
    three.name = QStringLiteral("three");
    // Each add comes from an adapter of its own, so the waiting must be tied to the config file
    // and not to one adapter. The caller also drops the adapter at once, while the add is still
    // running.
    auto first = adapter()->add(one);
    auto second = adapter()->add(two);
    auto elsewhere = adapter(otherHome)->add(three);
    EXPECT_EQ(awaitMCP(second).status, 0);
    EXPECT_EQ(awaitMCP(first).status, 0);
    EXPECT_EQ(awaitMCP(elsewhere).status, 0);
    std::map<std::string, std::pair<double, double>> spans;
    // Gathers the start and the end time of each add under the server's name, whatever the order
    // of the events.
    for (const Json& event : fakeEvents(folder.path(), "mcp-add"))
        (event["phase"] == "start" ? spans[event["name"]].first : spans[event["name"]].second) = event["time"].get<double>();
    EXPECT_GE(spans["two"].first, spans["one"].second) << "the second add starts after the first has ended";
    EXPECT_LT(spans["three"].first, spans["one"].second) << "another profile's file does not wait";
    // "three" went to the other home, so only "one" and "two" are in this file. Had they run
    // together, one could have overwritten the other's table.
    EXPECT_EQ(adapter()->configuredServers()->size(), 2u);
}

TEST_F(CodexMCPAdapterTest, RunsGetTheProfileAndTheProjectNeverTheProgramsOwn)
{
    // These stand for what the program may have inherited itself: another codex home, a token
    // variable, and a key that a catalog server uses.
    qputenv("CODEX_HOME", "/program/own/codex");
    qputenv("MIROVANTI_MCP_LEAKED", "leak");
    qputenv("BRAVE_API_KEY", "program-key");
    // Saved for this project, so this variable must reach the run although it has the same prefix
    // as the leaked one.
    vault.tokens.save({{"MIROVANTI_MCP_MINE", "mine"}}, "s", projectID);
    ASSERT_EQ(awaitMCP(adapter()->run({"mcp", "list", "--json"})).status, 0);
    // The variables belong to the whole test process and are removed before the checks, so that
    // later tests do not inherit them.
    qunsetenv("CODEX_HOME");
    qunsetenv("MIROVANTI_MCP_LEAKED");
    qunsetenv("BRAVE_API_KEY");
    const Json env = fakeEvents(folder.path(), "start").back()["env"];
    EXPECT_EQ(env.value("CODEX_HOME", ""), codexHome.toStdString());
    EXPECT_EQ(env.value("MIROVANTI_MCP_MINE", ""), "mine");
    EXPECT_FALSE(env.contains("MIROVANTI_MCP_LEAKED"));
    EXPECT_FALSE(env.contains("BRAVE_API_KEY"));

    const auto missing = std::make_shared<CodexMCPAdapter>(std::nullopt, "/", "~", Environment(), QString(), projectID,
                                                           &vault.tokens);
    // Without a codex program the result is 127, the status a shell gives for a command it cannot
    // find, and the caller gets a normal result instead of an exception.
    EXPECT_EQ(awaitMCP(missing->run({"mcp", "list"})), (EngineMCPCommandResult {127, QStringLiteral("codex was not found")}));
}

} // namespace
