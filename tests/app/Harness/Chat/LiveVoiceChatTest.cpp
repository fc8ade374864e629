// The voice front end of an agent chat: one voice session per chat, its
// requests delivered into the chat, its status answers and the chat's turns
// mirrored into the session.

#include "tests/app/Harness/HarnessFixture.h"
#include "app/Harness/Chat/LiveVoiceChat.h"
#include "app/Models/HarnessPaneTab.h"
#include "app/Voice/LiveVoiceSession.h"
#include "core/Session/SessionCore.h"
#include "tests/support/FakeVoiceAudio.h"
#include "tests/support/GeminiLiveStandIn.h"
#include "tests/support/TestEnvironment.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class LiveVoiceChatTest : public HarnessFixture {
protected:
    void SetUp() override
    {
        HarnessFixture::SetUp();
        project.id = projectID;
        project.name = QStringLiteral("web");
        project.path = projectPath();
        // connection() hands out the shared setting itself, so a copy is kept before it is
        // overwritten; without it later suites would talk to this fixture's server.
        saved = LiveVoiceChat::connection();
        LiveVoiceChat::connection() = {[] { return std::optional<QString>(QStringLiteral("AIza-chat-key")); },
                                       [] { return std::make_shared<FakeVoiceAudio>(); }, server.url()};
    }
    void TearDown() override
    {
        HarnessFixture::TearDown();
        LiveVoiceChat::connection() = saved;
    }

    static QString call(const LiveVoiceToolset& tools, const QString& name, const Json& arguments = Json::object())
    {
        return tools.handle(name, arguments).result();
    }
    static QString request(LiveVoiceSession& voice, const QString& text)
    {
        return call(voice.toolset(), QStringLiteral("send_to_chat"), {{"text", text}});
    }
    static QString status(LiveVoiceSession& voice) { return call(voice.toolset(), QStringLiteral("chat_status")); }

    Project project;
    LiveVoiceChat::Connection saved;
    GeminiLiveStandIn server;
};

} // namespace

TEST_F(LiveVoiceChatTest, EachChatHasOneVoiceSession)
{
    HarnessSession& chat = make();
    HarnessSession& other = make();
    LiveVoiceSession& voice = LiveVoiceChat::voice(chat);
    // Addresses are compared, so an equal copy would fail. Passing a project to a later look-up
    // must not replace the session either.
    EXPECT_EQ(&LiveVoiceChat::voice(chat), &voice);
    EXPECT_EQ(&LiveVoiceChat::voice(chat, project), &voice);
    EXPECT_NE(&LiveVoiceChat::voice(other), &voice);
}

TEST_F(LiveVoiceChatTest, RequestsReachTheChatOnlyOnceAskedWithAProject)
{
    HarnessSession& chat = make();
    scenario(slowClaudeScenario(0));
    // Starts on another pane tab, so that a refused request can be seen to leave it alone and an
    // accepted one to switch to the chat.
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::trajectory);
    LiveVoiceSession& voice = LiveVoiceChat::voice(chat);
    EXPECT_EQ(request(voice, QStringLiteral("fix the login")), "The chat is not available.");
    EXPECT_TRUE(chat.queue().turns().empty());
    EXPECT_EQ(HarnessPaneTabSetting::shared().value(), HarnessPaneTab::trajectory);

    LiveVoiceChat::voice(chat, project);
    // A later look-up without a project keeps the binding.
    LiveVoiceChat::voice(chat);
    EXPECT_EQ(request(voice, QStringLiteral("fix the login")), "Request sent to the chat agent.");
    ASSERT_FALSE(chat.queue().turns().empty());
    EXPECT_EQ(chat.queue().turns().front().prompt, "fix the login");
    EXPECT_FALSE(chat.queue().turns().front().resume.has_value());
    EXPECT_EQ(HarnessPaneTabSetting::shared().value(), HarnessPaneTab::chat);
    ASSERT_TRUE(waitUntil([&] { return idle(chat); }, turnGuard));
}

TEST_F(LiveVoiceChatTest, AnIdleChatWithAClaudeSessionIsResumed)
{
    HarnessSession& chat = make();
    // The chat has a session ID before the request, so the queued turn must carry it in resume;
    // the test above, without one, expects none.
    chat.setClaudeSessionID(QStringLiteral("4c1e2a9b-0000-4000-8000-000000000003"));
    scenario(slowClaudeScenario(0));
    HarnessPaneTabSetting::shared().setValue(HarnessPaneTab::trajectory);
    LiveVoiceSession& voice = LiveVoiceChat::voice(chat, project);
    EXPECT_EQ(request(voice, QStringLiteral("carry on")), "Request sent to the chat agent.");
    ASSERT_FALSE(chat.queue().turns().empty());
    EXPECT_EQ(chat.queue().turns().back().prompt, "carry on");
    EXPECT_EQ(chat.queue().turns().back().resume, QString("4c1e2a9b-0000-4000-8000-000000000003"));
    EXPECT_EQ(HarnessPaneTabSetting::shared().value(), HarnessPaneTab::chat);
    ASSERT_TRUE(waitUntil([&] { return idle(chat); }, turnGuard));
}

TEST_F(LiveVoiceChatTest, TheStatusNamesTheStateAndTheLatestReply)
{
    const QString longReply(5000, QLatin1Char('a'));
    // An item that is not a reply. Put last in a case, it shows that the answer searches back past
    // it to the latest reply.
    HarnessItem tool("t1", HarnessItem::Kind::tool, QString());
    struct Case {
        const char* name;
        std::vector<HarnessItem> items;
        bool busy;
        QString answer;
    };
    // In the third case a2 is empty, so the answer falls back to a1 and reads First. In the last
    // one 5000 letters go in and 2000 come out after the state sentence, the cap on the quoted
    // reply.
    const std::vector<Case> cases = {
        {"busy without a reply", {HarnessItem("u1", HarnessItem::Kind::user, "go")}, true, "Agent is working. No reply yet."},
        {"a tool call after the reply", {assistant("a1", "Done."), tool}, false, "Agent is idle. Done."},
        {"an empty reply after a reply", {assistant("a1", "First."), assistant("a2", "")}, false, "Agent is idle. First."},
        {"a long reply", {assistant("a1", longReply)}, true, "Agent is working. " + QString(2000, QLatin1Char('a'))},
    };
    for (const Case& c : cases) {
        HarnessSession& chat = make();
        chat.setItems(c.items);
        chat.setBusy(c.busy);
        EXPECT_EQ(status(LiveVoiceChat::voice(chat)), c.answer) << c.name;
        chat.setBusy(false);
    }
}

TEST_F(LiveVoiceChatTest, ToolsKeptPastTheChatAnswerThatItIsGone)
{
    HarnessSession& chat = make();
    const LiveVoiceToolset tools = LiveVoiceChat::voice(chat, project).toolset();
    // Drops the fixture's pointer and with it the chat, so the reference chat must not be used
    // below. The copied toolset outlives the chat and has to notice by itself.
    std::erase_if(sessions, [&](const auto& s) { return s.get() == &chat; });
    EXPECT_EQ(call(tools, QStringLiteral("send_to_chat"), {{"text", "go"}}), "Voice conversation ended.");
    EXPECT_EQ(call(tools, QStringLiteral("chat_status")), "The chat is no longer open.");
}

TEST_F(LiveVoiceChatTest, TheSessionFollowsTheChatAndSumsUpAFinishedTurn)
{
    HarnessSession& chat = make();
    // Busy before the voice session exists: the session must take over the current state when it
    // is made, not just later changes.
    chat.setBusy(true);
    LiveVoiceSession& voice = LiveVoiceChat::voice(chat);
    EXPECT_TRUE(voice.agentBusy());
    voice.start();
    ASSERT_TRUE(waitUntil([&] { return voice.ready(); }));

    // The reply goes in while the chat is still busy, because the fall to idle is what triggers
    // the summary. The tool item after it must not hide the reply.
    chat.setItems({assistant("a1", "The login works again."), HarnessItem("t1", HarnessItem::Kind::tool, QString())});
    chat.setBusy(false);
    EXPECT_FALSE(voice.agentBusy());
    ASSERT_TRUE(server.waitFor("clientContent", 1));
    const Json turn = server.last().with("clientContent").back();
    EXPECT_EQ(turn["clientContent"]["turns"][0]["parts"][0]["text"].get<QString>(),
              "The chat agent finished. Briefly summarize this reply in the user's language. Reply data:\n"
              "The login works again.");
    voice.stop(QString());
}
