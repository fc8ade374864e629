// The session pane over the real claude, its model API answered by the
// stand-in: a message typed into the pane's box runs a tool turn, and the
// transcript shows the tool's folded line and the reply.

#include "Brisenta/BrisentaAgent.h"
#include "Brisenta/FoundationEngineLauncher.h"
#include "Harness/HarnessSession.h"
#include "ModelStandIn.h"
#include "RealPeer.h"
#include "Store/ProjectStore.h"
#include "TestEnvironment.h"
#include "Views/FoldedLine.h"
#include "Views/HarnessChatView.h"
#include "Views/HarnessComposer.h"
#include "Views/HarnessComposerEditor.h"
#include "Views/HarnessPaneView.h"
#include "Views/HarnessThreadView.h"
#include "Views/TranscriptTurns.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class SessionPanePeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = 1.0;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 1.0;
        QDir().mkpath(folder());
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Peer");
        project.path = folder();
        store.setProjects({project});
    }

    void TearDown() override
    {
        // The pane goes before the sessions are closed, since its thread view works on one of
        // them.
        pane.reset();
        HarnessSession::closeAll();
        BrisentaAgent::shared().terminateAll();
        BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
        standIn.reset();
        EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test";
    }

    QString folder() const { return home() + QStringLiteral("/peer-project"); }

    // The declaration order matters: the store's path is built from this folder, so the folder
    // must be constructed first. Members are destroyed in reverse, which also lets the pane go
    // before the store it was given.
    QTemporaryDir storeDir;
    ProjectStore store {storeDir.filePath(QStringLiteral("projects.json"))};
    Project project;
    std::unique_ptr<ModelStandIn> standIn;
    std::unique_ptr<HarnessPaneView> pane;
};

} // namespace

TEST_F(SessionPanePeer, AToolTurnTypedInThePaneShowsItsFoldedToolLineAndTheReply)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        GTEST_SKIP() << realPeerMissing(QStringLiteral("claude"));
    // The json delimiter is needed because the command ends in ))" and a plain raw string would
    // stop there. The shell works out 6*7, so 42 in the tool's result can come only from a command
    // that really ran.
    standIn = std::make_unique<ModelStandIn>(Json::parse(R"json([
        {"tool": {"name": "Bash", "input": {"command": "echo pane-ran-$((6*7))", "description": "Print the answer"}}},
        {"text": "The command printed pane-ran-42."}])json"));
    ASSERT_NE(standIn->port(), 0);
    const SpawnArgs launch = claudeLaunch(cli, folder(), standIn->url());
    // Captured by value, as the shared agent keeps the hook beyond the end of the test body.
    BrisentaAgent::environmentHooks().claude = [launch](const auto&, const auto&, Environment& environment) {
        environment.insert(launch.extraEnvironment);
        environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
        environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
    };

    pane = std::make_unique<HarnessPaneView>(store, project, nullptr);
    pane->resize(1320, 800);
    pane->show();
    QApplication::setActiveWindow(pane.get());
    QApplication::processEvents();
    HarnessThreadView& thread = *pane->threadView();
    HarnessSession& session = *thread.session();
    // Set before anything is typed, so the turn that Return starts uses the CLI found above.
    session.claudeCommand = cli;

    QTest::keyClicks(thread.composer()->editor(), QStringLiteral("Run the answer"));
    QTest::keyClick(thread.composer()->editor(), Qt::Key_Return);
    // Three items stand for the question, the tool call and the reply. Without that count the wait
    // could end at once, as the session is idle before the message is taken up.
    ASSERT_TRUE(waitUntil([&] { return !session.isBusy() && session.queuedTurns().empty() && session.items().size() >= 3; },
                          60000));
    ASSERT_TRUE(thread.chatView());
    HarnessChatView& chat = *thread.chatView();
    // Flushed before the rows are read, so the checks below don't depend on when the view next
    // updates itself.
    chat.flush();

    FoldedLine* tool = nullptr;
    QString reply;
    // A row key may have no widget, so those rows are passed over. If several rows match, the last
    // one wins.
    for (const QString& key : chat.rowKeys()) {
        QWidget* row = chat.rowWidget(key);
        if (!row)
            continue;
        if (auto* line = row->findChild<FoldedLine*>())
            tool = line;
        // The row can be the turn itself or a wrapper around it. findChild looks only at
        // descendants, so the row is tested first.
        auto* turn = qobject_cast<AssistantTurn*>(row);
        if (!turn)
            turn = row->findChild<AssistantTurn*>();
        if (turn)
            reply = turn->text();
    }
    ASSERT_TRUE(tool) << chat.rowKeys().join(", ").toStdString();
    EXPECT_EQ(tool->model().header().title, "Bash") << tool->model().header().title.toStdString();
    // The step is optional; a missing one becomes an empty string and fails the check with a
    // message. The line shows the command as written, so only the part before the arithmetic is
    // matched.
    EXPECT_TRUE(tool->model().header().step.value_or(QString()).contains("echo pane-ran-"))
        << tool->model().header().step.value_or(QString()).toStdString();
    EXPECT_EQ(reply, "The command printed pane-ran-42.");
    const auto result = std::find_if(session.items().begin(), session.items().end(),
                                     [](const HarnessItem& row) { return row.kind() == HarnessItem::Kind::tool; });
    ASSERT_NE(result, session.items().end());
    // This is the proof that the shell ran: the reply's 42 is scripted, while this one comes from
    // the tool.
    EXPECT_TRUE(result->result().contains("pane-ran-42"));
}
