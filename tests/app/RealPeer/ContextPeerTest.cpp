// The real claude in a project conversation with automatic code retrieval:
// its user turn carries the retrieved code, and a shell call of `ctx` reaches
// the app's context tool through the control server.

#include "app/Agent/BrowserBridge.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Harness/Session/ContextBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Store/ProjectStore.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

constexpr int contextTurnLimit = 120000;

class ContextPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = 1.0;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 1.0;
        QDir().mkpath(projectPath());
        // Retrieval is switched on through a shared setting; TearDown removes it so that other
        // tests find it unset.
        Defaults::standard().setValue(QStringLiteral("automaticCodeRetrieval"), true);
    }
    void TearDown() override
    {
        session.reset();
        BrisentaAgent::shared().terminateAll();
        BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
        standIn.reset();
        Defaults::standard().remove(QStringLiteral("automaticCodeRetrieval"));
        ContextBridge::clearCache();
        EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test";
    }
    QString projectPath() const { return home() + QStringLiteral("/project"); }

    std::unique_ptr<ModelStandIn> standIn;
    std::unique_ptr<HarnessSession> session;
};

} // namespace

TEST_F(ContextPeer, ATurnCarriesRetrievedCodeAndCtxAnswersFromTheShell)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    QFile source(projectPath() + QStringLiteral("/Parser.swift"));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    // Three line breaks split this text into four lines, the last one empty, which agrees with the
    // range 1-4 expected in the prompt.
    source.write("func parseRequest(_ body: String) -> Request {\n    decodeBody(body)\n}\n");
    source.close();

    ProjectStore store(home() + QStringLiteral("/projects.json"));
    const Project project = store.addProject(projectPath());
    BrowserBridge::install();
    ContextBridge::install();
    BrowserControlServer::shared().start();
    const QString ctx = BrowserControlServer::shared().stageToolDirectory(project.id) + QStringLiteral("/ctx");
    // The first search builds the indexes; the turn's budget is for a warm one.
    QFuture<QString> warm = ContextBridge::retrievedContext(QStringLiteral("warm up parse"), project.path);
    ASSERT_TRUE(waitUntil([&] { return warm.isFinished(); }, 60000));

    // The first two replies serve one turn: the Bash call, then the answer once its result is
    // back. The third is for the short prompt. The path is spliced into JSON text unescaped, so it
    // may hold no quote or backslash.
    standIn = std::make_unique<ModelStandIn>(Json::parse(R"([
        {"tool": {"name": "Bash", "input": {"command": ")"
        + ctx.toStdString() + R"( grep parseRequest", "description": "Ask ctx"}}},
        {"text": "Found it."},
        {"text": "Hello."}])"));
    ASSERT_NE(standIn->port(), 0);
    const SpawnArgs launch = claudeLaunch(cli, projectPath(), standIn->url());
    // The agent holds this hook past the end of the test body, hence the copy of launch instead of
    // a reference.
    BrisentaAgent::environmentHooks().claude = [launch](const auto&, const auto&, Environment& environment) {
        environment.insert(launch.extraEnvironment);
        environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
        environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
    };
    session = std::make_unique<HarnessSession>(project.id, project.path, QUuid::createUuid());
    session->claudeCommand = cli;

    session->send(QStringLiteral("Where is parseRequest decoded?"), false, false);
    ASSERT_TRUE(
        waitUntil([&] { return !session->isBusy() && session->queue().turns().size() == 1; }, contextTurnLimit));
    auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // At least two: the prompt, then the tool's result. More are allowed, so the later check takes
    // the last request rather than a fixed index.
    ASSERT_GE(requests.size(), 2u);
    const QString first = QString::fromStdString(requests[0].at("body").at("messages").dump());
    // The body is dumped as JSON, so quotes inside a message appear with a backslash; the search
    // texts here and below are written in that escaped form.
    EXPECT_TRUE(first.contains("<retrieved-codebase-context source=\\\"local-rag\\\"")) << first.toStdString();
    EXPECT_TRUE(first.contains("Parser.swift:1-4")) << first.toStdString();
    // The shell's ctx call came back to the model as the app's answer.
    const QString second = QString::fromStdString(requests[1].at("body").at("messages").dump());
    EXPECT_TRUE(second.contains(R"(\"pattern\":\"parseRequest\")")) << second.toStdString();
    EXPECT_TRUE(second.contains(R"(\"path\":\"Parser.swift\")")) << second.toStdString();

    // A prompt under three characters adds nothing.
    session->send(QStringLiteral(" ab "), false, false);
    // The prompt has four characters as typed but two without its spaces, so the spaces must not
    // count towards the limit. The queue's second turn marks the end of this one.
    ASSERT_TRUE(
        waitUntil([&] { return !session->isBusy() && session->queue().turns().size() == 2; }, contextTurnLimit));
    requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // Just the newest message is searched: the request resends the conversation, and the first
    // prompt in it still carries retrieved code.
    const QString last = QString::fromStdString(requests.back().at("body").at("messages").back().dump());
    EXPECT_FALSE(last.contains("retrieved-codebase-context")) << last.toStdString();
}
