/*
 * Checks the adapter that lists and adds MCP servers for agy. Adding takes one of two routes: a
 * server carrying a token is written straight into mcp_config.json, and one without goes through
 * the agy command line. Listing turns agy's table into servers and statuses, while
 * configuredServers reads the JSON file itself. A fake agy records its starts, so the tests can
 * tell which route was taken.
 */
#include "core/Agent/GeminiMCPAdapter.h"

#include "core/Agent/MCPCatalog.h"
#include "tests/core/Agent/MCPTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Server = ClaudeMCPServers::Server;

// Gives each test its own temporary folder with a home for agy inside it; the folder is deleted
// together with the fixture.
class GeminiMCPAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        agyHome = folder.path() + QStringLiteral("/agy-home");
        QDir().mkpath(agyHome);
        useMCPFakes(folder.path(), Json::object());
    }

    // Each call builds a new adapter on the same home, so a later one finds what an earlier one
    // wrote to the file. Passing nullopt stands for an agy that was not found.
    std::shared_ptr<GeminiMCPAdapter> adapter(std::optional<QString> executable = fake(QStringLiteral("agy")))
    {
        return std::make_shared<GeminiMCPAdapter>(executable, folder.path(), QStringLiteral("~/.gemini-profiles/a"),
                                                  Environment {{"HOME", agyHome}});
    }
    // This must be the path the adapter derives from HOME, since tests write the file here for it
    // to read and inspect here what it wrote.
    QString configPath() const { return agyHome + QStringLiteral("/.gemini/config/mcp_config.json"); }

    QTemporaryDir folder;
    QString agyHome;
};

TEST_F(GeminiMCPAdapterTest, AddArgumentsByTransport)
{
    Server stdio {"files", ClaudeMCPServers::Scope::user, ClaudeMCPServers::Transport::stdio, std::nullopt, {"a b", "c"},
                  {{"B", "2"}, {"A", "1"}}};
    // Options come sorted by name, A before B. The "--" keeps the server's own arguments from
    // being read as agy's options, and a missing command still fills its place with an empty
    // string. std::get throws if addArguments returned something other than arguments.
    EXPECT_EQ(std::get<QStringList>(adapter()->addArguments(stdio)),
              (QStringList {"mcp", "add", "-e", "A=1", "-e", "B=2", "files", "--", "", "a b", "c"}));
    Server http {"web", ClaudeMCPServers::Scope::user, ClaudeMCPServers::Transport::http, std::nullopt, {}, {},
                 QStringLiteral("https://w/mcp"), {{"Y", "2"}, {"X", "1"}}};
    EXPECT_EQ(std::get<QStringList>(adapter()->addArguments(http)),
              (QStringList {"mcp", "add", "-H", "X: 1", "-H", "Y: 2", "web", "https://w/mcp"}));
}

TEST_F(GeminiMCPAdapterTest, SSEIsRefusedWithoutStartingAgy)
{
    const Server sse {"s", ClaudeMCPServers::Scope::user, ClaudeMCPServers::Transport::sse, std::nullopt, {}, {},
                      QStringLiteral("https://s/sse")};
    // The refusal comes back as an ordinary result with status -1, and the missing start event
    // shows that agy was never run. Without an executable the status is 127, as a shell reports an
    // unknown command.
    EXPECT_EQ(awaitMCP(adapter()->add(sse)),
              (EngineMCPCommandResult {-1, QStringLiteral("agy supports stdio and HTTP servers, not SSE.")}));
    EXPECT_TRUE(fakeEvents(folder.path(), "start").empty());
    EXPECT_EQ(awaitMCP(adapter(std::nullopt)->add({"x", ClaudeMCPServers::Scope::user})),
              (EngineMCPCommandResult {127, QStringLiteral("agy was not found")}));
}

TEST_F(GeminiMCPAdapterTest, ListingThroughAgyShowsWhatIsSwitchedOff)
{
    // Opening a file for writing does not create its parent folders.
    QDir().mkpath(QFileInfo(configPath()).path());
    QFile file(configPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"mcpServers": {"zed": {"command": "node", "args": ["server.js", "--flag"]},
                                  "off": {"serverUrl": "https://off/mcp", "disabled": true}}})");
    file.close();
    const auto listing = awaitMCP(adapter()->list());
    ASSERT_FALSE(listing.error);
    ASSERT_EQ(listing.servers.size(), 2u);
    EXPECT_EQ(listing.servers[0].name, QStringLiteral("off"));
    EXPECT_EQ(listing.servers[0].url, QStringLiteral("https://off/mcp"));
    // The command and its arguments are joined by blanks into one text.
    EXPECT_EQ(listing.servers[1].command, QStringLiteral("node server.js --flag"));
    EXPECT_EQ(listing.statuses.value("off").text, QStringLiteral("Disabled in mcp_config.json"));
    EXPECT_EQ(listing.statuses.value("zed").text, QStringLiteral("Enabled"));
}

TEST_F(GeminiMCPAdapterTest, ListingColumnsAreSplitAtTwoBlanks)
{
    // The heading and the line with only three columns give no server. The target is the rest of
    // its line, so the double blank before --x survives. Both lines named "a" stay in the list,
    // but statuses are kept by name, so the second replaces the first.
    const auto listing = adapter()->parseList(QStringLiteral("NAME  TRANSPORT  STATE  TARGET\n"
                                                             "a   stdio   DISABLED   npx -y pkg  --x\n"
                                                             "short  stdio  enabled\n"
                                                             "a  HTTP  enabled  https://a\n"));
    ASSERT_EQ(listing.servers.size(), 2u);
    EXPECT_EQ(listing.servers[0].command, QStringLiteral("npx -y pkg  --x"));
    EXPECT_EQ(listing.servers[1].transport, ClaudeMCPServers::Transport::http);
    EXPECT_EQ(listing.statuses.value("a").text, QStringLiteral("Enabled")) << "a later line of the same name wins";
}

TEST_F(GeminiMCPAdapterTest, ConfiguredServersOfTheFile)
{
    // An address wins over a command, and then the command is dropped. Either "serverUrl" or "url"
    // serves as the address. An entry with neither address nor command, or one that is no object,
    // is skipped without failing the rest.
    const auto servers = GeminiMCPAdapter::configuredServers(R"({"mcpServers": {
        "both": {"serverUrl": "https://b", "command": "c", "headers": {"H": "v"}},
        "numberUrl": {"serverUrl": 3, "command": "c", "args": ["x"], "env": {"E": "1"}},
        "plain": {"url": "https://p"},
        "none": {"args": []},
        "bad": 4}})");
    ASSERT_TRUE(servers);
    ASSERT_EQ(servers->size(), 3u);
    EXPECT_EQ((*servers)[0].name, QStringLiteral("both"));
    EXPECT_EQ((*servers)[0].transport, ClaudeMCPServers::Transport::http);
    EXPECT_EQ((*servers)[0].command, std::nullopt);
    EXPECT_EQ((*servers)[1].name, QStringLiteral("numberUrl"));
    EXPECT_EQ((*servers)[1].transport, ClaudeMCPServers::Transport::stdio) << "an address that is not text is none";
    EXPECT_EQ((*servers)[1].env, (QMap<QString, QString> {{"E", "1"}}));
    EXPECT_EQ((*servers)[2].name, QStringLiteral("plain"));
    // Blank text means no servers, while text that is not a JSON object gives nullopt, so a caller
    // can tell an empty file from an unusable one.
    EXPECT_EQ(GeminiMCPAdapter::configuredServers(" \n\t"), std::vector<Server>());
    EXPECT_EQ(GeminiMCPAdapter::configuredServers("[]"), std::nullopt);
    EXPECT_EQ(GeminiMCPAdapter::configuredServers("not json"), std::nullopt);
    EXPECT_EQ(adapter()->configuredServers(), std::vector<Server>()) << "no file: no servers";
}

TEST_F(GeminiMCPAdapterTest, ServersWithSecretsAreWrittenPrivatelyNotPassedOnTheCommandLine)
{
    const Server linear = MCPCatalog::entry("linear")->server(HarnessProvider::gemini, "tok", {});
    const auto written = awaitMCP(adapter()->add(linear));
    ASSERT_EQ(written.status, 0) << written.output.toStdString();
    EXPECT_TRUE(fakeEvents(folder.path(), "start").empty()) << "agy never sees the token on its command line";
    // Qt reports the current user's rights next to the owner's, so these four flags together mean
    // mode 0600.
    EXPECT_EQ(QFileInfo(configPath()).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const auto configured = adapter()->configuredServers();
    ASSERT_EQ(configured->size(), 1u);
    EXPECT_EQ(configured->front().headers, (QMap<QString, QString> {{"Authorization", "Bearer tok"}}));
    EXPECT_EQ(configured->front().url, QStringLiteral("https://mcp.linear.app/mcp"));

    // A server without secrets goes through agy, which keeps the other entries.
    const Server docs = MCPCatalog::entry("cloudflare-docs")->server(HarnessProvider::gemini, {}, {});
    ASSERT_EQ(awaitMCP(adapter()->add(docs)).status, 0);
    // The single start belongs to this second add, as the first ran no process. Two configured
    // servers show that the entry written directly was kept.
    EXPECT_EQ(fakeEvents(folder.path(), "start").size(), 1u);
    EXPECT_EQ(adapter()->configuredServers()->size(), 2u);
}

} // namespace
