// Two conversations on the real claude, of one project, whose scripted turns
// write the same file through the Write tool: the second write tells both.

#include "app/Harness/Session/FileClaims.h"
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

namespace {

// Runs two conversations against one scripted model and waits until the journal of each holds a
// notice naming the other as an editor of the same file. The model's replies form a single list
// shared by both conversations, so the first must finish its turn before the second starts, or
// they would take each other's replies. The broker, its environment hooks and the file claims are
// process-wide, which is why the fixture sets them up and clears them around the test. The limit
// here bounds each wait for a turn or a notice.
constexpr int claimTurnLimit = 120000;

class FileClaimsPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = 1.0;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 1.0;
        QDir().mkpath(project() + QStringLiteral("/src"));
        FileClaims::reset();
    }

    void TearDown() override
    {
        HarnessSession::closeAll();
        BrisentaAgent::shared().terminateAll();
        BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
        standIn.reset();
        FileClaims::reset();
    }

    QString project() const { return home() + QStringLiteral("/project"); }

    std::unique_ptr<ModelStandIn> standIn;
};

} // namespace

TEST_F(FileClaimsPeer, TwoClaudeConversationsWritingOneFileAreBothTold)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    // The first write names the file by absolute path, with %1 replaced by the project folder, and
    // the second by the relative path `src/a.c`. Both must count as one file for the notices to
    // appear. The four "Noted." replies answer the turns that the notices themselves may start.
    const Json replies = Json::parse(QStringLiteral(R"json([
        {"tool": {"name": "Write", "input": {"file_path": "%1/src/a.c", "content": "int a;\n"}}},
        {"text": "Wrote it."},
        {"tool": {"name": "Write", "input": {"file_path": "src/a.c", "content": "int b;\n"}}},
        {"text": "Wrote it too."},
        {"text": "Noted."}, {"text": "Noted."}, {"text": "Noted."}, {"text": "Noted."}])json")
                                         .arg(project())
                                         .toStdString());
    standIn = std::make_unique<ModelStandIn>(replies);
    ASSERT_NE(standIn->port(), 0);
    const SpawnArgs launch = claudeLaunch(cli, project(), standIn->url());
    // The hook is static and is cleared in TearDown, after this body's locals are gone, so it
    // holds its own copy of `launch`.
    BrisentaAgent::environmentHooks().claude = [launch](const auto&, const auto&, Environment& environment) {
        environment.insert(launch.extraEnvironment);
        environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
        environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
    };
    // One project identifier and one folder for both conversations makes them neighbours on the
    // same files.
    const QUuid projectID = QUuid::createUuid();
    HarnessSession& first = HarnessSession::add(std::make_unique<HarnessSession>(projectID, project()));
    HarnessSession& second = HarnessSession::add(std::make_unique<HarnessSession>(projectID, project()));
    first.claudeCommand = cli;
    second.claudeCommand = cli;
    first.setName(QStringLiteral("First"));
    second.setName(QStringLiteral("Second"));

    first.send(QStringLiteral("Write src/a.c"), false, false);
    // The check for a non-empty journal keeps the wait from passing before the first turn is
    // recorded. Once it passes, the first two replies are used up and the next Write goes to the
    // second conversation.
    ASSERT_TRUE(waitUntil([&] { return !first.isBusy() && first.isRunning() && first.queuedTurns().empty()
                                    && !first.queue().turns().empty(); },
                          claimTurnLimit));
    second.send(QStringLiteral("Write src/a.c as well"), false, false);
    // Each is told in a message of its own (its pending note goes with the next turn).
    const auto told = [](HarnessSession& session, const QString& other) {
        // Searches the whole journal, since the notice is a turn of its own and may be followed by
        // others. The opening tag tells it from a typed prompt, and the other conversation's name
        // shows that the right pair was matched.
        for (const EngineTurn& turn : session.queue().turns())
            if (turn.prompt.startsWith(QStringLiteral("<thread-message from=\"Mirovanti\""))
                && turn.prompt.contains(QStringLiteral("Both you and “") + other + QStringLiteral("” are editing `src/a.c`")))
                return true;
        return false;
    };
    EXPECT_TRUE(waitUntil([&] { return told(first, QStringLiteral("Second")); }, claimTurnLimit));
    EXPECT_TRUE(waitUntil([&] { return told(second, QStringLiteral("First")); }, claimTurnLimit));
}
