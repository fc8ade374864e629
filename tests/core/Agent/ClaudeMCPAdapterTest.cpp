/*
 * Drives the adapter's listing, adding and sign-in command against a fake claude executable. A
 * test installs a scenario with useMCPFakes before the call it should shape, awaits the result,
 * and then looks at what was left behind: the configuration in the home folder, the secrets in the
 * vault and the recorded starts of the command. Adapters are made afresh where needed, while the
 * vault and project ID belong to the fixture and last for the whole test.
 */
#include "core/Agent/ClaudeMCPAdapter.h"

#include "tests/core/Agent/MCPTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class ClaudeMCPAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = folder.path() + QStringLiteral("/project");
        QDir().mkpath(project);
        // The scenario is empty by default; a test that needs particular answers calls this again
        // with its own.
        useMCPFakes(folder.path(), scenario);
    }

    // Passing no executable stands for a claude that could not be found. All adapters of one test
    // share the project ID and vault, so a secret saved through a temporary adapter can still be
    // looked up afterwards.
    std::shared_ptr<ClaudeMCPAdapter> adapter(std::optional<QString> executable = fake(QStringLiteral("claude")),
                                              Environment environment = {})
    {
        return std::make_shared<ClaudeMCPAdapter>(executable, project, home() + QStringLiteral("/.claude.json"),
                                                  QStringLiteral("~/.claude (shared)"), environment, projectID,
                                                  &vault.tokens);
    }

    QTemporaryDir folder;
    QString project;
    Json scenario = Json::object();
    QUuid projectID = QUuid::createUuid();
    TokenVault vault;
};

TEST_F(ClaudeMCPAdapterTest, ListingReadsTheConfigurationAndEachServersState)
{
    // Only "broken" is given a state; "docs" has none in the scenario and is reported as
    // connected.
    useMCPFakes(folder.path(), Json::parse(R"({"claude": {"mcpStatus": {"broken": "failed"}}})"));
    auto claude = adapter();
    for (const QString& name : {QStringLiteral("docs"), QStringLiteral("broken")})
        ASSERT_EQ(awaitMCP(claude->add({name, ClaudeMCPServers::Scope::local, ClaudeMCPServers::Transport::stdio,
                                        QStringLiteral("/bin/") + name}))
                      .status,
                  0);
    const EngineMCPServers::Listing listing = awaitMCP(claude->list());
    ASSERT_FALSE(listing.error) << listing.error->toStdString();
    ASSERT_EQ(listing.servers.size(), 2u);
    // "docs" was added first, yet "broken" leads the listing, so the order is not that of adding.
    EXPECT_EQ(listing.servers[0].id(), QStringLiteral("local:broken"));
    EXPECT_EQ(listing.statuses.value(QStringLiteral("docs")).kind, ClaudeMCPServers::Status::Kind::connected);
    EXPECT_EQ(listing.statuses.value(QStringLiteral("broken")).kind, ClaudeMCPServers::Status::Kind::failed);
    EXPECT_EQ(claude->configuredServers()->size(), 2u);
}

TEST_F(ClaudeMCPAdapterTest, FailuresOfTheCommandBecomeItsOwnTexts)
{
    // 127 is the status a shell gives for a command it cannot find; here no process is started to
    // get it.
    EXPECT_EQ(awaitMCP(adapter(std::nullopt)->run({QStringLiteral("mcp"), QStringLiteral("list")})),
              (EngineMCPCommandResult {127, QStringLiteral("claude was not found")}));
    // With no output there is nothing to quote, so the message is made from the exit status.
    useMCPFakes(folder.path(), Json::parse(R"({"claude": {"commands": {"mcp list": [{"exit": 3}]}}})"));
    EXPECT_EQ(awaitMCP(adapter()->list()).error, QStringLiteral("claude exited with status 3"));
    // When the command printed something before failing, that text becomes the error, with the
    // surrounding blanks and line end trimmed off.
    useMCPFakes(folder.path(), Json::parse(R"({"claude": {"commands": {"mcp list": [{"stdout": "  not now \n"}, {"exit": 1}]}}})"));
    const auto listing = awaitMCP(adapter()->list());
    EXPECT_EQ(listing.error, QStringLiteral("not now"));
    EXPECT_TRUE(listing.servers.empty());
}

TEST_F(ClaudeMCPAdapterTest, SecretsBecomeReferencesAndStayInTheKeychain)
{
    // The random part keeps the search through the recorded arguments from matching by chance.
    const QString token = QStringLiteral("Bearer t0ken-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const ClaudeMCPServers::Server github {"github", ClaudeMCPServers::Scope::user, ClaudeMCPServers::Transport::http,
                                           std::nullopt, {}, {}, QStringLiteral("https://api.example/mcp/"),
                                           {{"Authorization", token}}};
    ASSERT_EQ(awaitMCP(adapter()->add(github)).status, 0);
    // The variable's name is derived from the server and header names, so the test can work it out
    // without asking the adapter.
    const QString variable = ProjectMCPTokens::variable(QStringLiteral("github"), QStringLiteral("Authorization"));
    const Json config = Json::parse(readAllOf(home() + QStringLiteral("/.claude.json")).toStdString());
    // The configuration holds only "${variable}", and the vault gives the real value under the
    // same variable name for this project. Both halves must agree, or the reference would resolve
    // to nothing.
    EXPECT_EQ(config["mcpServers"]["github"]["headers"]["Authorization"], "${" + variable.toStdString() + "}");
    EXPECT_EQ(vault.tokens.environment(projectID).value(variable), token);
    // Other processes can often read a command line, so the token must not appear in any argument;
    // the whole list is searched as one text.
    for (const Json& start : fakeEvents(folder.path(), "start"))
        EXPECT_EQ(start["argv"].dump().find(token.toStdString()), std::string::npos) << start["argv"].dump();

    // Every environment value is a reference too: the catalog's sign-in
    // variable and whatever the person typed alike.
    const ClaudeMCPServers::Server brave {"brave-search", ClaudeMCPServers::Scope::user,
                                          ClaudeMCPServers::Transport::stdio, QStringLiteral("npx"), {"-y", "x"},
                                          {{"BRAVE_API_KEY", "key"}, {"MODE", "plain"}}};
    // This splits a server in two without running anything: a copy whose values are references,
    // and the values to store under those same variable names.
    const auto referenced = ClaudeMCPAdapter::referenceSecrets(brave);
    const QString braveVariable = ProjectMCPTokens::variable(QStringLiteral("brave-search"), QStringLiteral("BRAVE_API_KEY"));
    const QString modeVariable = ProjectMCPTokens::variable(QStringLiteral("brave-search"), QStringLiteral("MODE"));
    EXPECT_EQ(referenced.server.env, (QMap<QString, QString> {{"BRAVE_API_KEY", "${" + braveVariable + "}"},
                                                              {"MODE", "${" + modeVariable + "}"}}));
    EXPECT_EQ(referenced.values, (Environment {{braveVariable, "key"}, {modeVariable, "plain"}}));
}

TEST_F(ClaudeMCPAdapterTest, AFailedAddLeavesNoSecretBehind)
{
    useMCPFakes(folder.path(), Json::parse(R"({"claude": {"mcpFail": {"add": "MCP server s already exists"}}})"));
    const ClaudeMCPServers::Server server {"s", ClaudeMCPServers::Scope::user, ClaudeMCPServers::Transport::http,
                                           std::nullopt, {}, {}, QStringLiteral("https://x"), {{"X-Key", "v"}}};
    auto claude = adapter();
    // The output is passed on as printed, line end included, unlike the trimmed error of a
    // listing.
    EXPECT_EQ(awaitMCP(claude->add(server)), (EngineMCPCommandResult {1, QStringLiteral("MCP server s already exists\n")}));
    // Secrets are stored before claude runs, so a failed add has to take them out again.
    EXPECT_TRUE(vault.items.isEmpty());

    // Now storing itself fails. The status of -1 comes from the adapter, and the number of starts
    // stays at the one made by the first add.
    vault.failWrites = true;
    const auto locked = awaitMCP(claude->add(server));
    EXPECT_EQ(locked, (EngineMCPCommandResult {-1, QStringLiteral("Could not save MCP credentials: The keychain is locked.")}));
    EXPECT_TRUE(fakeEvents(folder.path(), "start").size() == 1u) << "claude does not run without its secrets stored";
}

TEST_F(ClaudeMCPAdapterTest, SignInCommandNamesTheAccountAndQuotesTheName)
{
    // The server name is quoted even when it is a plain word. Inside the quotes, o'k becomes
    // o'\''k: close, escaped quote, open again.
    EXPECT_EQ(adapter()->loginCommand(QStringLiteral("o'k")), QStringLiteral("claude mcp login 'o'\\''k'"));
    // A configuration folder set in the environment is put in front as an assignment, so the
    // command pasted into another shell signs in to the same account.
    EXPECT_EQ(adapter(fake(QStringLiteral("claude")), {{"CLAUDE_CONFIG_DIR", "/h/a b"}})->loginCommand("linear"),
              QStringLiteral("CLAUDE_CONFIG_DIR='/h/a b' claude mcp login 'linear'"));
}

} // namespace
