// The real claude, launched by the broker with its production command line,
// answering through the model API stand-in; every line it prints goes through
// the session core.

#include "tests/core/RealPeer/RealPeerFixture.h"

#include <QRegularExpression>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class ClaudePeer : public RealPeerFixture {
protected:
    ClaudePeer()
        : RealPeerFixture(QStringLiteral("claude"), HarnessProvider::claude)
    {
    }

    void startClaude() { conversation->start(claudeLaunch(cli, project, standIn->url())); }

    // The requests the scripted replies answered, in order.
    std::vector<Json> conversationRequests() const
    {
        return standIn->conversationRequests(QStringLiteral("/v1/messages"));
    }

    // The messages a request sent, as JSON text.
    static QString messagesOf(const Json& request)
    {
        return QString::fromStdString(request.at("body").value("messages", Json::array()).dump());
    }
};

TEST_F(ClaudePeer, TextTurn)
{
    ASSERT_TRUE(script(Json::array({ { { "text", "Hello from the stand-in." } } })));
    startClaude();
    ASSERT_TRUE(conversation->send(QStringLiteral("Say hello")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1)) << conversation->printed();

    expectLines(rows(), { "user-1|user|Say hello", "h1|assistant|Hello from the stand-in." });
    EXPECT_EQ(conversation->turnEnds(), QStringList { "completed" });
    EXPECT_TRUE(conversation->host.claudeSession.has_value());
    // claude echoed the message with the turn's id, and the turn was acknowledged.
    EXPECT_TRUE(conversation->host.calls.contains("ack " + uuidText(conversation->turns[0])));
    const auto requests = conversationRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(messagesOf(requests[0]).contains("Say hello"));
    // The token reached claude through its environment, as a bearer token.
    EXPECT_EQ(requests[0].at("auth"), "authorization");
    // The conversation's process stays for the next turn.
    EXPECT_TRUE(conversation->broker.isRunning(conversation->process));
}

TEST_F(ClaudePeer, ToolTurn)
{
    ASSERT_TRUE(script(Json::array(
        { { { "tool",
              { { "name", "Bash" },
                  { "input", { { "command", "echo tool-ran-$((6*7))" }, { "description", "Print the answer" } } } } } },
            { { "text", "The tool printed tool-ran-42." } } })));
    startClaude();
    ASSERT_TRUE(conversation->send(QStringLiteral("Run the tool")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1)) << conversation->printed();

    const auto& rowList = conversation->host.rows;
    ASSERT_EQ(rowList.size(), 3u) << rows().join("\n").toStdString();
    const QString tool = rowList[1].id();
    expectLines(rows(),
        { "user-1|user|Run the tool", tool + "|tool||Bash|echo tool-ran-$((6*7))|ok|tool-ran-42",
            "h1|assistant|The tool printed tool-ran-42." });
    EXPECT_TRUE(conversation->host.calls.contains("ran " + tool + " ok"));
    EXPECT_EQ(conversation->turnEnds(), QStringList { "completed" });
    // The command's output went back to the model with the tool's id.
    const auto requests = conversationRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(messagesOf(requests[1]).contains(tool));
    EXPECT_TRUE(messagesOf(requests[1]).contains("tool-ran-42"));
}

TEST_F(ClaudePeer, TwoTurnsInOneProcess)
{
    ASSERT_TRUE(script(Json::array({ { { "text", "First answer." } }, { { "text", "Second answer." } } })));
    startClaude();
    ASSERT_TRUE(conversation->send(QStringLiteral("First question")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1));
    ASSERT_TRUE(conversation->send(QStringLiteral("Second question")));
    ASSERT_TRUE(conversation->waitForTurnEnds(2)) << conversation->printed();

    expectLines(rows(),
        { "user-1|user|First question", "h1|assistant|First answer.", "user-2|user|Second question",
            "h2|assistant|Second answer." });
    EXPECT_EQ(conversation->turnEnds(), (QStringList { "completed", "completed" }));
    // One engine session throughout, still running.
    EXPECT_EQ(conversation->host.calls.filter(QRegularExpression("^session ")).size(), 1);
    EXPECT_FALSE(conversation->host.calls.contains("closed"));
    EXPECT_TRUE(conversation->broker.isRunning(conversation->process));
    const auto requests = conversationRequests();
    ASSERT_EQ(requests.size(), 2u);
    const QString second = messagesOf(requests[1]);
    for (const char* text : { "First question", "First answer.", "Second question" })
        EXPECT_TRUE(second.contains(text)) << text;
}

TEST_F(ClaudePeer, InterruptMidTurn)
{
    ASSERT_TRUE(script(
        Json::array({ { { "text", QStringLiteral("slow words ").repeated(12).toStdString() }, { "chunk_delay", 1.0 } },
            { { "text", "After the stop." } } })));
    startClaude();
    ASSERT_TRUE(conversation->send(QStringLiteral("Talk slowly")));
    // The reply's words have begun to arrive. Its row comes empty at the block's start, and an interrupt
    // before the first words can leave claude nothing to keep: it abandons the block, and the row goes.
    ASSERT_TRUE(waitUntil([&] {
        const auto& rows = conversation->host.rows;
        return rows.size() == 2 && rows[1].text().startsWith("slow words");
    }, 30000));
    conversation->interrupt();
    ASSERT_TRUE(conversation->waitForTurnEnds(1, 15000)) << conversation->printed();

    // claude ends the turn itself, as an error; the stop request makes the
    // conversation count it as cancelled.
    EXPECT_EQ(conversation->turnEnds(), QStringList { "failed" });
    EXPECT_TRUE(conversation->host.stopRequested());
    const QString partial = conversation->host.rows[1].text();
    EXPECT_TRUE(partial.startsWith("slow words")) << partial.toStdString();
    EXPECT_LT(partial.size(), QStringLiteral("slow words ").repeated(12).size());
    // The process keeps the conversation and takes the next turn.
    EXPECT_TRUE(conversation->broker.isRunning(conversation->process));
    EXPECT_FALSE(conversation->host.calls.contains("closed"));
    ASSERT_TRUE(conversation->send(QStringLiteral("Again")));
    ASSERT_TRUE(conversation->waitForTurnEnds(2));
    EXPECT_EQ(conversation->turnEnds(), (QStringList { "failed", "completed" }));
    EXPECT_EQ(conversation->host.rows.back().text(), "After the stop.");
    const auto requests = conversationRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(messagesOf(requests[1]).contains("Talk slowly"));
}

TEST_F(ClaudePeer, WithoutCredentialsTheSignInFailureEndsTheTurn)
{
    // No stand-in, no token, and a home without any sign-in.
    conversation->start(claudeLaunch(cli, project, std::nullopt));
    ASSERT_TRUE(conversation->send(QStringLiteral("Hello")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1)) << conversation->printed();

    // claude's own words for the failed call are the turn's error.
    expectLines(rows(), { "user-1|user|Hello",
        "h1|note|Not signed in — sign in to the CLI, then send again: Not logged in · Please run /login|error" });
    EXPECT_EQ(conversation->turnEnds(), QStringList { "failed" });
}

} // namespace

TEST_F(ClaudePeer, ACutStreamEndsWithTheCompleteAnswer)
{
    const QString answer = QStringLiteral("Reply to: Say hello <reply> This is the complete answer, with more words.");
    // Two streams cut mid-answer; claude then asks without a stream.
    Json replies = Json::parse(R"([{"cut_after": 40, "times": 2}, {}])");
    replies[0]["text"] = answer.toStdString();
    replies[1]["text"] = answer.toStdString();
    ASSERT_TRUE(script(replies));
    startClaude();
    ASSERT_TRUE(conversation->send(QStringLiteral("Say hello")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1, 90000)) << conversation->printed();

    expectLines(rows().filter(QStringLiteral("|assistant|")), {QStringLiteral("h3|assistant|") + answer});
    EXPECT_EQ(conversation->turnEnds(), QStringList {"completed"});
}

TEST_F(ClaudePeer, ARateLimitIsARetryWithItsWait)
{
    ASSERT_TRUE(script(Json::parse(R"([{"status": 429, "retry_after": 4}, {"text": "Answer after the wait."}])")));
    startClaude();
    ASSERT_TRUE(conversation->send(QStringLiteral("Say hello")));
    ASSERT_TRUE(waitUntil([&] { return conversation->host.phase == SessionEnginePhase::retrying; }, 60000))
        << conversation->printed();
    ASSERT_TRUE(conversation->host.retry);
    EXPECT_EQ(conversation->host.retry->attempt, 1);
    EXPECT_EQ(conversation->host.retry->status, 429);
    EXPECT_GE(conversation->host.retry->delayMs.value_or(0), 3000);
    ASSERT_TRUE(conversation->waitForTurnEnds(1, 90000)) << conversation->printed();
    EXPECT_EQ(conversation->host.phase, SessionEnginePhase::running);
    expectLines(rows().filter(QStringLiteral("|assistant|")), {"h1|assistant|Answer after the wait."});
}
