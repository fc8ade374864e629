// A panel chat over the real claude, the model API stand-in answering: the
// computer chat's launch request runs a turn with a shell step and an answer,
// and the next engine process resumes the same conversation.

#include "app/Agent/BrisentaAgentSession.h"
#include "app/PanelChat/AgentChat.h"
#include "app/PanelChat/AgentChatArchive.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A real CLI's turn is awaited this long at most: with every core busy it takes many times its quiet 8 s.
constexpr int panelTurnLimit = 120000;

class PanelChatPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = 1.0;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 1.0;
        AgentChat::forgetAll();
        // Live chats and the saved archive both have to go, or a conversation from an earlier run
        // could be picked up again.
        QFile::remove(AgentChatArchive::path());
    }

    void TearDown() override
    {
        // Chats are dropped while the fixture still exists, because their spawner holds a pointer
        // to it.
        AgentChat::forgetAll();
        BrisentaAgent::shared().terminateAll();
        standIn.reset();
        EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test";
    }

    // The chat's own launch request, pointed at the real claude and the stand-in.
    void runOnRealClaude(AgentChat& chat, const QString& cli)
    {
        // Only the command, address, token and environment change. The session id, the resume id
        // and the folder stay as the chat chose them, so the test can check them. The chat must
        // have set a folder, since it is read without a check.
        chat.transcript().spawner = [this, cli](SpawnArgs args, BrisentaAgent::Receiver onEvent) {
            const SpawnArgs real = claudeLaunch(cli, *args.cwd, standIn->url());
            args.command = real.command;
            args.baseURL = real.baseURL;
            args.authToken = real.authToken;
            // Merging one variable at a time keeps the chat's own variables; where both set the
            // same name, the value from the real launch wins.
            for (auto variable = real.extraEnvironment.begin(); variable != real.extraEnvironment.end(); ++variable)
                args.extraEnvironment.insert(variable.key(), variable.value());
            // One entry is added per engine process, so the count tells whether a turn started a
            // new one.
            started.push_back(args);
            return BrisentaAgent::shared().spawn(args, std::move(onEvent));
        };
    }

    // Flattens each message to "role:text" so a whole chat can be compared as a list. A steps
    // message joins its summaries instead, so two steps a and b read "steps:a|b".
    static QStringList shown(const AgentChat& chat)
    {
        QStringList out;
        for (const AgentMessage& message : chat.messages()) {
            QStringList steps;
            for (const AgentMessage::Step& step : message.steps)
                steps << step.summary;
            // Indexed by the role's numeric value, so the names must follow the order of the enum
            // and cover all its values.
            const char* roles[] = {"user", "assistant", "steps", "error"};
            out << QString::fromLatin1(roles[int(message.role)]) + ":"
                    + (message.role == AgentMessage::Role::steps ? steps.join('|') : message.text);
        }
        return out;
    }

    std::unique_ptr<ModelStandIn> standIn;
    std::vector<SpawnArgs> started;
};

} // namespace

TEST_F(PanelChatPeer, AComputerChatTurnShowsItsStepThenItsAnswerAndTheNextTurnResumes)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    // The first turn uses two replies, the tool call and the answer; the third is kept for the
    // turn after the restart.
    standIn = std::make_unique<ModelStandIn>(Json::parse(R"([
        {"tool": {"name": "Bash", "input": {"command": "git status"}}},
        {"text": "Nothing here is under git."},
        {"text": "Same conversation."}])"));
    ASSERT_NE(standIn->port(), 0);

    AgentChat& chat = AgentChat::chat(AgentChat::Context::computer());
    runOnRealClaude(chat, cli);
    int ended = 0;
    chat.onTurnEnded = [&] { ++ended; };
    chat.ask(QStringLiteral("What is the state of git here?"));
    // The chat must count as running as soon as ask returns, before any event is processed.
    ASSERT_TRUE(chat.isRunning());
    ASSERT_TRUE(waitUntil([&] { return ended == 1; }, panelTurnLimit)) << shown(chat).join('\n').toStdString();
    // Of the four roles this drops only error rows from the comparison; the failure text still
    // prints them.
    const QStringList first = shown(chat).filter(QRegularExpression("^(user|steps|assistant):"));
    // The step appears by its summary: the command git status is shown as "checking git".
    EXPECT_EQ(first, (QStringList {"user:What is the state of git here?", "steps:checking git",
                                   "assistant:Nothing here is under git."}))
        << shown(chat).join('\n').toStdString();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].cwd, AgentChat::workspace());
    ASSERT_TRUE(chat.sessionID());
    EXPECT_EQ(started[0].sessionID, uuidText(*chat.sessionID()).toLower()) << "claude took the id it was given";
    // Copied before the stop, so the id can be compared with what the chat holds after the second
    // turn.
    const QUuid conversation = *chat.sessionID();

    // A new engine process (the old one stopped) continues the saved conversation.
    chat.stop();
    ASSERT_TRUE(waitUntil([] { return leftoverProcesses().size() <= 1; })) << "only the stand-in is left";
    chat.ask(QStringLiteral("Still there?"));
    ASSERT_TRUE(waitUntil([&] { return ended == 2; }, panelTurnLimit)) << shown(chat).join('\n').toStdString();
    ASSERT_EQ(started.size(), 2u);
    // The second launch names the conversation as one to resume, not as a new session id.
    EXPECT_EQ(started[1].resume, uuidText(conversation).toLower());
    EXPECT_EQ(shown(chat).last(), "assistant:Same conversation.") << shown(chat).join('\n').toStdString();
    EXPECT_EQ(chat.sessionID(), conversation);
    const std::vector<Json> requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // Two requests belong to the first turn and one to the second; the CLI may send more.
    ASSERT_GE(requests.size(), 3u);
    // Each model request carries the history, so finding the first question and answer in the last
    // one shows that the new process loaded the saved conversation.
    const QString resumed = QString::fromStdString(requests.back().at("body").at("messages").dump());
    for (const char* text : {"What is the state of git here?", "Nothing here is under git.", "Still there?"})
        EXPECT_TRUE(resumed.contains(text)) << text;
}
