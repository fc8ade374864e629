// The usage probes and the Codex compaction against the real claude and
// codex: codex's app-server started as the probe and the compaction start
// it, its model provider the stand-in; claude's /usage in print mode.

#include "core/Agent/ShellEnvironment.h"
#include "core/Engines/CodexAppServer.h"
#include "core/Engines/CodexCompact.h"
#include "core/Engines/EngineUsage.h"
#include "core/Host/LocalHost.h"
#include "core/Host/ProjectHost.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// No CLI is looked up in SetUp(), since the tests use different ones. Each test does it in its own
// body, where a skip ends the test at once.
class UsageAndCompactionPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        project = home() + QStringLiteral("/project");
        QDir().mkpath(project);
    }

    void TearDown() override
    {
        standIn.reset();
        EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test";
    }

    [[nodiscard]] bool script(const Json& replies)
    {
        standIn = std::make_unique<ModelStandIn>(replies);
        return standIn->port() != 0;
    }

    // codex's own configuration in its home: the stand-in is its model provider.
    Environment codexEnvironment()
    {
        QFile config(codexHome.filePath(QStringLiteral("config.toml")));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("model = \"gpt-test\"\nmodel_provider = \"standin\"\n"
                                    "[model_providers.standin]\nname = \"standin\"\nbase_url = \"%1/v1\"\n"
                                    "wire_api = \"responses\"\nenv_key = \"STANDIN_KEY\"\n")
                         .arg(standIn->url())
                         .toUtf8());
        Environment environment = processEnvironment();
        environment.insert(QStringLiteral("CODEX_HOME"), codexHome.path());
        const QString temporary = codexHome.filePath(QStringLiteral("tmp"));
        QDir().mkpath(temporary);
        environment.insert(QStringLiteral("TMPDIR"), temporary);
        environment.insert(QStringLiteral("STANDIN_KEY"), QStringLiteral("stand-in-key"));
        return environment;
    }

    // Every request the stand-in saw, as "METHOD path".
    QStringList seenByStandIn() const
    {
        QStringList out;
        for (const Json& request : standIn->requests(QStringLiteral("/")))
            out << QString::fromStdString(request.value("method", "") + " " + request.value("path", ""));
        return out;
    }

    // Runs blocking work on a pool thread while the test thread waits, for up to three minutes.
    // After a timeout the failure is recorded, but result() still waits for the work to end, so a
    // lambda may capture the test's locals by reference.
    template <class Work>
    static auto onPool(Work work)
    {
        auto future = QtConcurrent::run(std::move(work));
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 180000));
        return future.result();
    }

    QString project;
    std::unique_ptr<ModelStandIn> standIn;
    // codex keeps helper files in its home and will not keep them under the
    // system temporary folder.
    QTemporaryDir codexHome {QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/codex-home-XXXXXX")};
};

TEST_F(UsageAndCompactionPeer, CodexAnswersTheHandshakeAndTheRateLimitRead)
{
    const QString cli = realPeerCLI(QStringLiteral("codex"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("codex")));
    // No replies are scripted, because nothing here should ask the model; the end of the test
    // checks that.
    ASSERT_TRUE(script(Json::array()));
    const Environment environment = codexEnvironment();

    // The handshake as the probe and the compaction write it.
    const Json initialized = onPool([&] {
        // A copy, because settling the path changes the environment and the probe below is to get
        // the original.
        Environment settled = environment;
        ShellEnvironment::settleEnginePath(settled, cli);
        const auto process = LocalHost::shared()
                                 .spawn(CodexAppServer::spec(cli, settled, project, std::chrono::seconds(60)))
                                 .result();
        CodexAppServer::OutputLines output(process->stdout());
        // The handshake is written out in full before the first answer is read.
        process->writeStdin(CodexAppServer::lines(CodexAppServer::handshake(QStringLiteral("1.2.3")))).waitForFinished();
        Json answer;
        // Stops at the answer or at the first thing that is not a line. In the second case the
        // answer stays null, and the assertion after the pool run fails because there is no
        // result.
        for (auto next = output.next(); next.kind == CodexAppServer::OutputLines::Next::Kind::line; next = output.next()) {
            // With exceptions turned off, a line that is not JSON gives a discarded value. It is
            // no object, so the loop passes over it.
            const Json line = Json::parse(next.line.toStdString(), nullptr, false);
            // A message without an id counts as 0 and is skipped, so notifications that arrive
            // before the answer do no harm.
            if (line.is_object() && line.value("id", 0) == 1) {
                answer = line;
                break;
            }
        }
        // Reached on both ways out of the loop, so the server is shut down even when no answer
        // came.
        CodexAppServer::shutDown(*process);
        return answer;
    });
    ASSERT_TRUE(initialized.contains("result")) << initialized.dump();
    EXPECT_TRUE(QString::fromStdString(initialized["result"].value("userAgent", "")).startsWith("mirovanti/"))
        << initialized.dump();
    // codex answers the folder with its links resolved, and the build folder may be reached through one.
    EXPECT_EQ(initialized["result"].value("codexHome", ""), QFileInfo(codexHome.path()).canonicalFilePath().toStdString());

    // Without a ChatGPT sign-in the server declines the rate-limit read.
    const EngineUsageReport report = onPool([&] {
        return EngineUsageProbe::codex(cli, environment, QStringLiteral("1.2.3"), LocalHost::shared());
    });
    // The whole report is compared, so the wording of codex's refusal has to come through the
    // probe unchanged.
    EXPECT_EQ(report,
              EngineUsageReport::unavailable(QStringLiteral("codex account authentication required to read rate limits")));
    // Neither the handshake nor the declined read reaches the model API.
    const QStringList seen = seenByStandIn();
    std::cout << "requests the stand-in saw: [" << seen.join(", ").toStdString() << "]\n";
    EXPECT_TRUE(seen.isEmpty()) << seen.join(", ").toStdString();
}

TEST_F(UsageAndCompactionPeer, CodexCompactsAThreadThroughTheAppServer)
{
    const QString cli = realPeerCLI(QStringLiteral("codex"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("codex")));
    // The order matters: the first reply answers the turn that makes the thread, the second is the
    // summary for the compaction.
    ASSERT_TRUE(script(Json::array({{{"text", "Hello from the stand-in."}}, {{"text", "The conversation so far: a greeting."}}})));
    const Environment environment = codexEnvironment();

    // One turn makes the thread.
    HostProcessSpec turn(cli);
    // With --json codex prints one event per line, which is how the thread id is found below. The
    // project is a plain folder made by SetUp() and no git repository, so that check has to be
    // skipped.
    turn.arguments = {QStringLiteral("exec"), QStringLiteral("--json"), QStringLiteral("--skip-git-repo-check"),
                      QStringLiteral("Say hi")};
    turn.environment = environment;
    // The child gets only the environment given here. It was built from the environment of this
    // process, so PATH and the like are still in it.
    turn.inheritEnvironment = false;
    turn.workingDirectory = project;
    turn.timeout = std::chrono::seconds(120);
    const HostProcessResult made = LocalHost::shared().runBlocking(turn);
    ASSERT_EQ(made.status.code, 0) << made.stderr.toStdString();
    QString thread;
    // Splitting after the last line break leaves an empty piece. It does not parse to an object
    // and is ignored, like any other line that is not an event.
    for (const QByteArray& line : made.stdout.split('\n')) {
        const Json event = Json::parse(line.toStdString(), nullptr, false);
        if (event.is_object() && event.value("type", "") == "thread.started")
            thread = QString::fromStdString(event.value("thread_id", ""));
    }
    ASSERT_FALSE(thread.isEmpty()) << made.stdout.toStdString();

    // The run has its own limit of 120 seconds and the wait lasts 180, so a slow compaction
    // normally ends by its own limit and yields an outcome instead of a failed wait.
    const auto compact = [&](const QString& id) {
        QFuture<CodexCompact::Outcome> future = CodexCompact::run(cli, environment, id, project, QStringLiteral("1.2.3"),
                                                                  std::chrono::seconds(120), LocalHost::shared());
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 180000));
        return future.result();
    };
    EXPECT_EQ(compact(thread), CodexCompact::Outcome::compacted());
    // The compaction asked the model for the summary of what the thread held.
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/responses"));
    // Request 0 is the turn from codex exec and request 1 the compaction. The first message in the
    // input of request 1 shows that the thread was loaded again from its rollout by another
    // process.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(QString::fromStdString(requests[1].at("body").value("input", Json::array()).dump()).contains("Say hi"));
    std::cout << "requests the stand-in saw: [" << seenByStandIn().join(", ").toStdString() << "]\n";

    // A well-formed id for which this home has no rollout. The failure names the step that
    // stopped, thread/resume, followed by the server's own message with the id.
    const QString unknown = QStringLiteral("0199a000-0000-7000-8000-000000000000");
    EXPECT_EQ(compact(unknown),
              CodexCompact::Outcome::failed(QStringLiteral("Codex thread/resume failed: no rollout found for thread id ")
                                            + unknown));
}

TEST_F(UsageAndCompactionPeer, ClaudeWithoutPlanLimitsReportsItsSpending)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ASSERT_TRUE(script(Json::array()));
    Environment environment = processEnvironment();
    // A configuration folder of its own inside the private home, so the API key below is what
    // claude has to sign in with.
    environment.insert(QStringLiteral("CLAUDE_CONFIG_DIR"), home() + QStringLiteral("/claude-config"));
    environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), standIn->url());
    environment.insert(QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("stand-in-key"));
    environment.insert(QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1"));
    if (::geteuid() == 0)
        environment.insert(QStringLiteral("IS_SANDBOX"), QStringLiteral("1"));
    const EngineUsageReport report = onPool([&] {
        return EngineUsageProbe::claude(cli, environment, project, LocalHost::shared());
    });
    // Signed in with a key: spending, no plan limits to show.
    EXPECT_EQ(report, EngineUsageReport::unavailable(QStringLiteral("no plan limits")))
        << report.message.value_or("").toStdString();
    std::cout << "requests the stand-in saw: [" << seenByStandIn().join(", ").toStdString() << "]\n";
    EXPECT_TRUE(standIn->conversationRequests(QStringLiteral("/v1/messages")).empty());
}

} // namespace
