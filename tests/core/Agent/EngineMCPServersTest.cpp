/*
 * Checks the helpers shared by the engines' MCP commands: the wording of a failure, the cache of
 * listings, the environment given to a child process, and the local run itself. The runs start a
 * fake engine that records its start events, so the tests can see which folder a process really
 * began in.
 */
#include "core/Agent/EngineMCPServers.h"

#include "tests/core/Agent/MCPTestSupport.h"

#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

TEST(EngineMCPServers, FailureIsTheEnginesWordsOrItsStatus)
{
    // Output is trimmed first; if nothing is left, the message is built from the name and the
    // status.
    EXPECT_EQ(EngineMCPServers::failure("codex", 2, " \n \n"), QStringLiteral("codex exited with status 2"));
    EXPECT_EQ(EngineMCPServers::failure("codex", 2, "  refused \n"), QStringLiteral("refused"));
    EXPECT_EQ(EngineMCPServers::failure("agy", -1, ""), QStringLiteral("agy exited with status -1"));
}

TEST(EngineMCPServers, ListingCacheIsKeyedByEngineLocationAndProject)
{
    const QUuid project = QUuid::fromString(u"{1b4e28ba-2fa1-11d2-883f-0016d3cca427}");
    const QString key = EngineMCPServers::ListingCache::key(HarnessProvider::claude, "~/.claude (shared)", project);
    EXPECT_EQ(key, QStringLiteral("claude|~/.claude (shared)|1B4E28BA-2FA1-11D2-883F-0016D3CCA427"));
    // The cache is reached through static calls and outlives this test, so the first lookup misses
    // only while nothing else in the process has stored under this key.
    EXPECT_FALSE(EngineMCPServers::ListingCache::listing(key));
    EngineMCPServers::ListingCache::store({{{"a"}}, {}, std::nullopt}, key);
    EXPECT_EQ(EngineMCPServers::ListingCache::listing(key)->servers.front().name, QStringLiteral("a"));
    // Location and project are the same here, so the provider alone keeps the two listings apart.
    EXPECT_FALSE(EngineMCPServers::ListingCache::listing(
        EngineMCPServers::ListingCache::key(HarnessProvider::codex, "~/.claude (shared)", project)));
}

TEST(EngineMCPServers, OwnServerNames)
{
    EXPECT_EQ(EngineMCPServers::ownNames(), (QSet<QString> {"mirovanti-browser", "tasks", "memory", "design-knowledge",
                                                            "design-studio"}));
}

TEST(EngineMCPServers, MergedEnvironmentUnsetsOnlyWhatTheGivenOneLacks)
{
    qputenv("CLAUDE_CONFIG_DIR", "/the/apps/own");
    qputenv("KEPT_FROM_THE_APP", "yes");
    // The result starts from the process's own environment, the given values are laid over it, and
    // the listed names are removed unless they were given. The variable must be absent, not just
    // empty.
    const Environment lacking = EngineMCPServers::mergedEnvironment({{"A", "1"}}, {"CLAUDE_CONFIG_DIR"});
    EXPECT_FALSE(lacking.contains("CLAUDE_CONFIG_DIR"));
    EXPECT_EQ(lacking.value("KEPT_FROM_THE_APP"), QStringLiteral("yes"));
    EXPECT_EQ(lacking.value("A"), QStringLiteral("1"));
    EXPECT_FALSE(lacking.value("PATH").isEmpty());
    const Environment given
        = EngineMCPServers::mergedEnvironment({{"CLAUDE_CONFIG_DIR", "/profile"}, {"PATH", "/mine"}}, {"CLAUDE_CONFIG_DIR"});
    EXPECT_EQ(given.value("CLAUDE_CONFIG_DIR"), QStringLiteral("/profile"));
    EXPECT_EQ(given.value("PATH"), QStringLiteral("/mine"));
    // The environment belongs to the whole test process, so later tests would inherit these
    // values.
    qunsetenv("CLAUDE_CONFIG_DIR");
    qunsetenv("KEPT_FROM_THE_APP");
}

TEST(EngineMCPServers, ARunInAMissingFolderRunsWithoutOne)
{
    QTemporaryDir folder;
    useMCPFakes(folder.path(), Json::object());
    const EngineMCPServers::LocalRun run {"agy", fake("agy"), {"mcp", "list"}, {}, {}, folder.path() + "/gone"};
    // The blocking and the non-blocking run must agree: both succeed and start in the same folder,
    // which is not the missing one.
    EXPECT_EQ(awaitMCP(EngineMCPServers::runLocal(run)).status, 0);
    EXPECT_EQ(EngineMCPServers::runLocalBlocking(run).status, 0);
    const auto starts = fakeEvents(folder.path(), "start");
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(starts[0]["cwd"], starts[1]["cwd"]);
    EXPECT_NE(starts[0]["cwd"].get<std::string>(), (folder.path() + "/gone").toStdString());
    const EngineMCPServers::LocalRun missing {"agy", fake("no-such-engine"), {}, {}, {}, {}};
    // An engine that cannot be started is reported through the result, with status -1.
    EXPECT_EQ(awaitMCP(EngineMCPServers::runLocal(missing)).status, -1);
}

} // namespace
