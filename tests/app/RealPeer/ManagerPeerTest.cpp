// The real claude in a project conversation runs the `mirovanti` helper from
// its shell, and the app's manager answers with the project list.

#include "app/Agent/BrowserBridge.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Store/ProjectStore.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class ManagerPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = 1.0;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 1.0;
        // The last folder name, shop, is the project name the test later looks for in the answer.
        QDir().mkpath(projectPath());
    }
    void TearDown() override
    {
        session.reset();
        BrisentaAgent::shared().terminateAll();
        // The hook sits in the shared agent and would hand this test's address and token to later
        // tests.
        BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
        standIn.reset();
        EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test";
    }
    QString projectPath() const { return home() + QStringLiteral("/shop"); }

    std::unique_ptr<ModelStandIn> standIn;
    std::unique_ptr<HarnessSession> session;
};

} // namespace

TEST_F(ManagerPeer, AShellCallOfMirovantiGetsTheProjectList)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ProjectStore store(home() + QStringLiteral("/projects.json"));
    const Project project = store.addProject(projectPath());
    BrowserBridge::install();
    ManagerCommands::install();
    BrowserControlServer::shared().start();
    // The helper is staged for this project's id and called by its full path, so the shell needs
    // no PATH entry for it.
    const QString tool = BrowserControlServer::shared().stageToolDirectory(project.id) + QStringLiteral("/mirovanti");

    // The replies are used in order: the first makes the CLI run the helper, the second ends the
    // turn. The raw string is closed and reopened around the path, which goes in unescaped, so it
    // must hold no quote or backslash.
    standIn = std::make_unique<ModelStandIn>(Json::parse(R"([
        {"tool": {"name": "Bash", "input": {"command": ")"
        + tool.toStdString() + R"( projects", "description": "List the projects"}}},
        {"text": "One project."}])"));
    ASSERT_NE(standIn->port(), 0);
    const SpawnArgs launch = claudeLaunch(cli, projectPath(), standIn->url());
    // The launch is captured by value because the hook stays installed after the test body has
    // returned, until TearDown clears it.
    BrisentaAgent::environmentHooks().claude = [launch](const auto&, const auto&, Environment& environment) {
        environment.insert(launch.extraEnvironment);
        environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
        environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
    };
    session = std::make_unique<HarnessSession>(project.id, project.path, QUuid::createUuid());
    session->claudeCommand = cli;

    session->send(QStringLiteral("Which projects are there?"), false, false);
    // Being idle is not enough, since a session can also be idle before its turn begins.
    ASSERT_TRUE(waitUntil([&] { return !session->isBusy() && session->queue().turns().size() == 1; }, 120000));
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // The first request carries the question and the second the tool result, which is read by
    // index below.
    ASSERT_GE(requests.size(), 2u);
    // The tool result the model got back is the app's answer.
    const QString result = QString::fromStdString(requests[1].at("body").at("messages").dump());
    // The helper prints JSON, which travels as a string inside the request's JSON. Dumping it
    // escapes the inner quotes, so "count":1 has to be searched for with its backslashes.
    EXPECT_TRUE(result.contains(R"(\"count\":1)")) << result.toStdString();
    EXPECT_TRUE(result.contains(R"(\"name\":\"shop\")")) << result.toStdString();
}
