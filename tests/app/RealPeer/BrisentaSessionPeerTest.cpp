// A side chat over the real claude and codex, the model API stand-in answering:
// a turn gives its rows, an idle release resumes the same engine conversation,
// and stopping leaves no process behind.

#include "app/Agent/BrisentaAgentSession.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A real CLI's turn is awaited this long at most: with every core busy it takes many times its quiet 8 s.
constexpr int sideTurnLimit = 120000;

// The members' order counts: session is declared last, so it is built after now and destroyed
// before it, and its clock reads now through the fixture.
class BrisentaSessionPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = 1.0;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 1.0;
        QDir().mkpath(project());
        // The session's time stands still at now, so a moment idleRelease seconds later can be
        // handed in without waiting for it.
        session.clock = [this] { return now; };
    }

    void TearDown() override
    {
        session.stop();
        BrisentaAgent::shared().terminateAll();
        standIn.reset();
        EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test";
    }

    QString project() const { return home() + QStringLiteral("/side-project"); }

    [[nodiscard]] bool script(const Json& replies)
    {
        standIn = std::make_unique<ModelStandIn>(replies);
        return standIn->port() != 0;
    }

    // The resuming value shows that there is a conversation to go on with, which an idle session
    // alone would not. After a first turn both parts can already hold, so a later wait needs a row
    // count too.
    bool turnEnded() const { return !session.isBusy() && session.resuming().has_value(); }

    // Rows as "kind:text", tools as "tool:name:status:result".
    QStringList rows() const
    {
        QStringList out;
        for (const BrisentaItem& row : session.items())
            out << (row.kind == BrisentaItem::Kind::tool
                        ? "tool:" + row.name + ":" + toString(row.status) + ":" + row.result
                        : toString(row.kind) + ":" + row.text);
        return out;
    }

    QDateTime now = QDateTime::currentDateTimeUtc();
    std::unique_ptr<ModelStandIn> standIn;
    BrisentaAgentSession session;
};

} // namespace

TEST_F(BrisentaSessionPeer, AClaudeChatResumesItsConversationAfterAnIdleRelease)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ASSERT_TRUE(script(Json::parse(R"([{"text": "Side chat here."}, {"text": "Still the same chat."}])")));
    session.start(claudeLaunch(cli, project(), standIn->url()), "Hello side chat");
    ASSERT_TRUE(waitUntil([&] { return turnEnded(); }, sideTurnLimit)) << rows().join('\n').toStdString();
    EXPECT_EQ(withoutNotes(rows()), (QStringList {"userMessage:Hello side chat", "assistant:Side chat here."}));
    const auto conversation = session.claudeSessionID();
    ASSERT_TRUE(conversation);
    const QUuid first = *session.sessionID();

    // Exactly idleRelease seconds count as idle long enough. The call has to return true; the
    // engine's exit may come later and is waited for.
    ASSERT_TRUE(session.reclaimIdleProcess(now.addSecs(BrisentaAgentSession::idleRelease)));
    ASSERT_TRUE(waitUntil([&] { return !BrisentaAgent::shared().isRunning(first); }));
    EXPECT_FALSE(session.isRunning());

    session.send("And now?");
    // Two rows for each turn make four. Without the count, the state left by the first turn could
    // end the wait before the second answer.
    ASSERT_TRUE(waitUntil([&] { return turnEnded() && withoutNotes(rows()).size() == 4; }, sideTurnLimit))
        << rows().join('\n').toStdString();
    EXPECT_EQ(withoutNotes(rows()).mid(2),
              (QStringList {"userMessage:And now?", "assistant:Still the same chat."}));
    EXPECT_EQ(session.claudeSessionID(), conversation);
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // One request for each turn, so index 1 is the resumed one. A fresh conversation would send
    // just the new prompt; the older texts in its body prove the resume.
    ASSERT_EQ(requests.size(), 2u);
    const QString resumed = QString::fromStdString(requests[1].at("body").at("messages").dump());
    for (const char* text : {"Hello side chat", "Side chat here.", "And now?"})
        EXPECT_TRUE(resumed.contains(text)) << text;

    session.stop();
    EXPECT_FALSE(session.isRunning());
    EXPECT_TRUE(session.retiredProcessIDs().isEmpty());
    standIn.reset(); // the only other process the test started
    // Checked here, before TearDown calls terminateAll, so that an engine the stop failed to end
    // can't be hidden by the later clean-up.
    EXPECT_TRUE(leftoversGone()) << "the stop left " << leftoverProcesses().size() << " processes";
}

TEST_F(BrisentaSessionPeer, ACodexChatShowsItsToolCall)
{
    const QString cli = realPeerCLI(QStringLiteral("codex"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("codex")));
    // The literal needs its json delimiter because the command contains )" and would end a plain
    // raw string. The shell works out 6*7 itself, so 42 in the result shows that the command ran.
    ASSERT_TRUE(script(Json::parse(R"json([{"tool": {"name": "exec_command", "input": {"cmd": "echo side-ran-$((6*7))"}}},
                                           {"text": "It printed side-ran-42."}])json")));
    // codex keeps helper files in its home, never under the system temporary folder.
    QTemporaryDir codexHome(QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/codex-home-XXXXXX"));
    ASSERT_TRUE(codexHome.isValid());
    session.start(codexLaunch(cli, project(), codexHome.path(), standIn->url()), "Run the command");
    ASSERT_TRUE(waitUntil([&] { return turnEnded(); }, sideTurnLimit)) << rows().join('\n').toStdString();
    // codex's own notices (such as unknown model metadata) are notes beside these.
    const QStringList shown = rows().filter(QRegularExpression("^(userMessage|tool|assistant):"));
    ASSERT_EQ(shown.size(), 3) << rows().join('\n').toStdString();
    EXPECT_EQ(shown[0], "userMessage:Run the command");
    // codex's exec_command is shown under the name Bash. Just the start is compared, so output
    // after the number doesn't matter.
    EXPECT_TRUE(shown[1].startsWith("tool:Bash:ok:side-ran-42")) << shown[1].toStdString();
    EXPECT_EQ(shown[2], "assistant:It printed side-ran-42.");
    EXPECT_TRUE(session.claudeSessionID());
}
