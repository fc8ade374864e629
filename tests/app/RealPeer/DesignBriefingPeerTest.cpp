// A Work design chat's turn on the real claude against the model stand-in:
// the system prompt claude sends is the design agent's briefing, scoped to
// the design's folder, and nothing of the browser agent's.

#include "app/Harness/Session/HarnessSession.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

TEST(DesignBriefingPeer, ClaudeIsBriefedAsTheDesignAgentOfItsDesign)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    isolateRealPeers();
    auto launcher = std::make_shared<FoundationEngineLauncher>();
    launcher->terminationGrace = 1.0;
    BrisentaAgent::shared().setLauncher(launcher);
    BrisentaAgent::shared().terminationGrace = 1.0;
    const QString work = home() + QStringLiteral("/work");
    const QString root = work + QStringLiteral("/.mirovanti/design/landing");
    // mkpath creates the Work folder along with the design folder inside it.
    QDir().mkpath(root);

    auto standIn = std::make_unique<ModelStandIn>(Json::parse(R"([{"text": "Ready to design."}])"));
    ASSERT_NE(standIn->port(), 0);
    const SpawnArgs launch = claudeLaunch(cli, root, standIn->url());
    // The hook lives in the shared agent, so launch is copied in and the hook is emptied before
    // the test ends.
    BrisentaAgent::environmentHooks().claude = [launch](const auto&, const auto&, Environment& environment) {
        environment.insert(launch.extraEnvironment);
        environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
        environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
    };
    // The context takes the Work folder and the design's root separately; the briefing must be
    // scoped to the second.
    const WorkDesignContext context(QUuid::createUuid(), QStringLiteral("local"), work, QUuid::createUuid(), root);
    std::unique_ptr<HarnessSession> session = HarnessSession::designAgent(
        root + QStringLiteral("/sessions/peer.json"), root, std::nullopt, {}, context);
    session->claudeCommand = cli;
    session->send(QStringLiteral("Hello"), false, false);
    // The empty check guards back(). A last row from the assistant shows that the single scripted
    // reply arrived, not just that the session is idle.
    ASSERT_TRUE(waitUntil([&] {
        return !session->isBusy() && !session->items().empty()
            && session->items().back().kind() == HarnessItem::Kind::assistant;
    }, 120000));

    const std::vector<Json> requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    ASSERT_FALSE(requests.empty());
    // The prompt is searched as dumped JSON, which works whether it is a string or a list of
    // blocks, as the sentences looked for contain nothing that JSON escapes.
    const QString system = QString::fromStdString(requests.front().at("body").at("system").dump());
    EXPECT_TRUE(system.contains(QStringLiteral("You are Mirovanti's design agent."))) << system.toStdString();
    // The full stop straight after the root matters: the Work folder above it, or a folder below,
    // would not match.
    EXPECT_TRUE(system.contains(QStringLiteral("Work only inside ") + root
                                + QStringLiteral(". Refuse requests to write outside this root.")))
        << system.toStdString();
    EXPECT_FALSE(system.contains(QStringLiteral("browser agent"))) << system.toStdString();

    session.reset();
    BrisentaAgent::shared().terminateAll();
    BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
    standIn.reset();
    EXPECT_TRUE(leftoversGone());
}
