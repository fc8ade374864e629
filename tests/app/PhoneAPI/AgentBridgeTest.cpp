// The panel agent chats as the phone is told of them, with their engine
// session started through a spawner the test speaks for.

#include "app/Models/Project.h"
#include "app/PanelChat/AgentChat.h"
#include "app/PhoneAPI/AgentBridge.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "tests/app/PhoneAPI/HeldPushCenter.h"
#include "app/Store/ProjectStore.h"

#include "tests/support/ScriptedPanelChat.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs agent chats against a bridge and checks what the phone would be told. A test starts the
// bridge, changes a chat by scripted engine turns, a draft or a stop, then looks at two outlets:
// the agent.changed frames in the server's log, read through changes(), and the alerts pending in
// the push center. The bridge hears of a chat through posted Qt events, so a test delivers them
// between steps; without that a short-lived state such as running could pass unseen.
class AgentBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineAvailability::install(panelChatEngines({ HarnessProvider::claude }));
        shop.name = QStringLiteral("Shop");
        shop.path = home() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        projects.setProjects({ shop });
    }

    void TearDown() override
    {
        // Chats come from a static lookup rather than from the fixture, so they are dropped here,
        // while the bridge and server members still exist.
        AgentChat::forgetAll();
        // Qt holds deferred deletions back until control returns to an event loop; naming the
        // event type carries them out now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::installSignedInEngines();
    }

    // Delivers waiting events first, then returns the body of each agent.changed frame logged
    // since the previous call. Some tests call it only for the delivery and drop the result.
    std::vector<Json> changes()
    {
        QCoreApplication::sendPostedEvents();
        std::vector<Json> out;
        const auto frames = std::get<std::vector<QByteArray>>(server.log().replay(read));
        // A frame is server-sent event text, so the JSON starts six characters after the start of
        // "data: ", and trimming takes off the line ends that close the frame.
        for (const QByteArray& frame : frames)
            if (frame.contains("event: agent.changed\n"))
                out.push_back(Json::parse(frame.mid(frame.indexOf("data: ") + 6).trimmed().toStdString()));
        // Moving the mark to the newest entry keeps a frame from being returned twice.
        read = server.log().latest();
        return out;
    }

    // A turn of the chat that ends on `reply`.
    void turn(AgentChat& chat, ScriptedTurns& turns, const QString& reply)
    {
        // A failed assertion in this helper leaves only the helper; the calling test goes on.
        chat.ask(QStringLiteral("go"));
        ASSERT_TRUE(chat.isRunning());
        QCoreApplication::sendPostedEvents(); // the bridge sees it working
        turns.feed(ClaudeLines::init(uuidText(QUuid::createUuid()).toLower()));
        turns.feed(ClaudeLines::says(QStringLiteral("m1"), reply));
        turns.feed(ClaudeLines::done());
        ASSERT_TRUE(waitUntil([&] { return !chat.isRunning(); }));
    }

    Project shop;
    ProjectStore projects { home() + QStringLiteral("/projects.json") };
    PhoneAuth auth;
    // Holds a reference to auth, so auth has to be declared before it.
    PhoneServer server { auth, { .port = 0 } };
    std::unique_ptr<test::HeldPushCenter> push = std::make_unique<test::HeldPushCenter>();
    // The second function dereferences push on every call, so a test may swap in a new push center
    // while the bridge is running.
    AgentBridge bridge { { [this]() -> PhoneServer& { return server; }, [this]() -> PushCenter& { return *push; } } };
    quint64 read = 0;
};

TEST_F(AgentBridgeTest, AChatOpenedLaterIsFollowedAndEachChangeIsSaid)
{
    bridge.start();
    EXPECT_TRUE(changes().empty()) << "nothing is said at start";
    AgentChat& manager = AgentChat::chat(AgentChat::Context::manager());
    QCoreApplication::sendPostedEvents(); // its opening reaches the bridge
    manager.setDraft(QStringLiteral("half"));
    // Covers both the opening and the draft, so a single frame means the opening added none of its
    // own. The exact match below also shows that the draft's text is not sent.
    const std::vector<Json> said = changes();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], Json::parse(R"({"agent":"manager","running":false,"messages":0})"));
}

TEST_F(AgentBridgeTest, AChatThatStopsOnAReplyAlertsThePhoneOnce)
{
    // Opened before the bridge starts, unlike the manager chat above, so chats that already exist
    // must be followed too.
    AgentChat& planner = AgentChat::chat(AgentChat::Context::planner(shop.id));
    bridge.start();
    ScriptedTurns turns;
    turns.attach(planner);
    const QString reply = QString(300, 'r');
    turn(planner, turns, reply);
    const std::vector<Json> said = changes();
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back()["running"], false);
    const QString key = QStringLiteral("planner:") + uuidText(shop.id);
    EXPECT_EQ(said.back()["agent"], key.toStdString());
    // The reply has 300 characters and the alert carries the first 240; the card further down
    // keeps only 140.
    EXPECT_EQ(push->pending().value(key), (PushCenter::Alert { QStringLiteral("Shop - Planner"), reply.left(240) }));

    // A fresh center has nothing pending, so whatever appears in it comes from the draft change
    // alone.
    push = std::make_unique<test::HeldPushCenter>();
    planner.setDraft(QStringLiteral("next"));
    EXPECT_EQ(changes().size(), 1u);
    EXPECT_TRUE(push->pending().isEmpty()) << "still stopped: no second alert";

    const Json card = AgentBridge::summary(planner);
    EXPECT_EQ(card, Json::parse(QStringLiteral(R"({"id":"%1","title":"Planner","project":"Shop","running":false,
        "messages":%2,"last":"%3","available":true})")
                                    .arg(key)
                                    .arg(planner.messages().size())
                                    .arg(QString(140, 'r'))
                                    .toStdString()));
}

TEST_F(AgentBridgeTest, AChatStoppedOnThePersonsOwnMessageRaisesNoAlert)
{
    AgentChat& manager = AgentChat::chat(AgentChat::Context::manager());
    bridge.start();
    ScriptedTurns turns;
    turns.attach(manager);
    manager.ask(QStringLiteral("never mind"));
    ASSERT_TRUE(manager.isRunning());
    // Lets the bridge see the chat running; otherwise there would be no change from running to
    // stopped for it to judge.
    changes();
    manager.stop();
    ASSERT_FALSE(manager.isRunning());
    changes();
    ASSERT_FALSE(manager.messages().empty());
    // With no reply after it, the last message is still the person's, and that is the case that
    // must stay silent.
    EXPECT_EQ(manager.messages().back().role, AgentMessage::Role::user);
    EXPECT_TRUE(push->pending().isEmpty());
}

TEST(AgentBridgeMessage, StepsGoWithTheirSummariesAndStandInForAnEmptyText)
{
    // The text is empty, so the two step summaries are joined with a line break to fill it.
    AgentMessage stepped { QUuid::createUuid(), AgentMessage::Role::steps, QString(),
                           { { QUuid::createUuid(), QStringLiteral("Read login.swift"), QStringLiteral("Read") },
                             { QUuid::createUuid(), QStringLiteral("Ran the tests"), QStringLiteral("make test") } },
                           QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC) };
    EXPECT_EQ(AgentBridge::message(stepped), Json::parse(QStringLiteral(R"({"id":"%1","role":"steps",
        "text":"Read login.swift\nRan the tests","date":1700000000.0,
        "steps":[{"summary":"Read login.swift","detail":"Read"},{"summary":"Ran the tests","detail":"make test"}]})")
                                                            .arg(uuidText(stepped.id))
                                                            .toStdString()));
    // A text of its own wins over the summaries.
    stepped.text = QStringLiteral("Own words");
    EXPECT_EQ(AgentBridge::message(stepped)["text"], "Own words");
    // Without steps there is nothing to stand in for the text, and the "steps" key is left out
    // rather than sent as an empty list.
    const AgentMessage plain = AgentMessage::make(AgentMessage::Role::error, QString());
    const Json bare = AgentBridge::message(plain);
    EXPECT_EQ(bare["text"], "");
    EXPECT_FALSE(bare.contains("steps"));
    EXPECT_EQ(bare["role"], "error");
}

} // namespace
