// The browser agent's sessions over the real claude, with the model API
// stand-in answering: a session answers a turn, the store is closed and
// opened again, and the session shows the same rows and resumes the same
// Claude session.

#include "app/Harness/Workspaces/BrowserAgentSessions.h"
#include "app/Web/BrowserAgentActivity.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "core/Session/SessionCore.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// With every core busy a real turn takes many times its quiet seconds.
constexpr int browserPeerTurnLimit = 120000;

QStringList browserPeerRows(const HarnessSession& session)
{
    QStringList out;
    for (const HarnessItem& row : session.items())
        out << toString(row.kind()) + ":" + row.text();
    return out;
}

// Settled when nothing runs or waits and the last row is the assistant's. The empty check must
// come before back(), which is undefined on an empty list. An earlier answer also satisfies this,
// so the second turn's wait counts rows as well.
bool browserPeerSettled(const HarnessSession& session)
{
    return !session.isBusy() && session.queuedTurns().empty() && !session.items().empty()
        && session.items().back().kind() == HarnessItem::Kind::assistant;
}

class BrowserAgentPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = 1.0;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 1.0;
    }

    void TearDown() override
    {
        BrisentaAgent::shared().terminateAll();
        BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
        standIn.reset();
        EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test";
    }

    std::unique_ptr<ModelStandIn> standIn;
};

} // namespace

TEST_F(BrowserAgentPeer, AReopenedStoreShowsTheSameRowsAndResumesTheSameClaudeSession)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    standIn = std::make_unique<ModelStandIn>(
        Json::parse(R"([{"text": "The page says hello."}, {"text": "Still here."}])"));
    ASSERT_NE(standIn->port(), 0);
    const QString folder = home() + QStringLiteral("/browser-agent");
    // Nothing is spawned from this launch; it supplies the variables that the hook below adds when
    // the session starts claude.
    const SpawnArgs launch = claudeLaunch(cli, folder, standIn->url());
    // The launch is captured by value because the agent keeps the hook until TearDown, after this
    // test's locals are gone.
    BrisentaAgent::environmentHooks().claude = [launch](const auto&, const auto&, Environment& environment) {
        environment.insert(launch.extraEnvironment);
        environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
        environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
    };

    auto store = std::make_unique<BrowserAgentSessions>(folder);
    // A reference into the store, dead once the store is reset. That is why the id, the rows and
    // the Claude session are copied out before the close.
    HarnessSession& first = *store->current();
    first.claudeCommand = cli;
    first.send(QStringLiteral("What does the page say?"), false, false);
    ASSERT_TRUE(waitUntil([&] { return browserPeerSettled(first); }, browserPeerTurnLimit))
        << browserPeerRows(first).join('\n').toStdString();
    const QUuid id = first.id;
    const QStringList rows = browserPeerRows(first);
    const std::optional<QString> claudeSession = first.claudeSessionID();
    ASSERT_TRUE(claudeSession);
    EXPECT_EQ(withoutNotes(browserPeerRows(first)),
              (QStringList {"user:What does the page say?", "assistant:The page says hello."}));
    EXPECT_EQ(first.browserActivity->currentTurn(), 1) << "the busy period was journal turn 1";
    EXPECT_EQ(store->entries()[0].id, id);

    // Closed: the conversations and their engine processes are gone.
    store.reset();
    // With no engine left alive, the next turn has to start a new claude and resume from what the
    // folder holds.
    BrisentaAgent::shared().terminateAll();

    store = std::make_unique<BrowserAgentSessions>(folder);
    HarnessSession& again = *store->current();
    ASSERT_EQ(again.id, id);
    // The whole list is compared, notes included, since a reopened session must show just what was
    // there before.
    EXPECT_EQ(browserPeerRows(again), rows);
    EXPECT_EQ(again.claudeSessionID(), claudeSession);
    EXPECT_EQ(again.browserActivity->turns().size(), 1u);
    // The command was set on the closed session object, so it is set again on the new one before
    // its first send.
    again.claudeCommand = cli;
    again.send(QStringLiteral("Are you still there?"), false, false);
    // The reopened session is settled from the start, so the wait also needs four rows: two
    // prompts and two answers.
    ASSERT_TRUE(waitUntil(
        [&] { return browserPeerSettled(again) && withoutNotes(browserPeerRows(again)).size() == 4; },
        browserPeerTurnLimit))
        << browserPeerRows(again).join('\n').toStdString();
    EXPECT_EQ(again.claudeSessionID(), claudeSession) << "the same Claude session went on";
    // The journal came back with one turn and goes on to 2; a journal begun anew would say 1.
    EXPECT_EQ(again.browserActivity->currentTurn(), 2);
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    ASSERT_EQ(requests.size(), 2u);
    // The second request must hold the first turn's prompt and answer, which a fresh conversation
    // would not.
    const QString resumed = QString::fromStdString(requests[1].at("body").at("messages").dump());
    EXPECT_TRUE(resumed.contains("What does the page say?")) << resumed.toStdString();
    EXPECT_TRUE(resumed.contains("The page says hello.")) << resumed.toStdString();
    store.reset();
}
