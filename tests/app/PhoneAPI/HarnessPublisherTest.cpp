// The conversation feed of the phone: what reaches the event stream as the
// conversations of the projects change, on a clock the test steps by hand.

#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Models/Project.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "tests/app/PhoneAPI/HeldPushCenter.h"
#include "app/Store/ProjectStore.h"
#include "core/Harness/EngineTurnQueue.h"

#include "tests/support/RawHttpClient.h"
#include "tests/support/SteppedClock.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// One frame of the event stream, taken apart into its event name and its parsed data line.
struct Event {
    QString name;
    Json payload;
};

// The bridge under test sweeps and publishes on the stepped clock, so nothing it has timed happens
// until a test advances the time. Member order matters: the token needs auth, the server takes
// auth, and the bridge is declared after the server, push center and clock it reaches, so it is
// destroyed before them.
class HarnessPublisherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shop.name = QStringLiteral("Shop");
        shop.path = QDir::homePath() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        store.setProjects({ shop });
        // The registry takes ownership, so main is a borrowed pointer that stays good until
        // TearDown closes all sessions.
        main = &HarnessSession::add(std::make_unique<HarnessSession>(shop.id, shop.path));
        server.start();
        ASSERT_TRUE(server.isRunning());
    }

    // The sessions belong to a static registry, not to the fixture. Left open, they would still be
    // there when the next test starts its bridge.
    void TearDown() override { HarnessSession::closeAll(); }

    // Adds a conversation below main in the same project. The parent is set before the session is
    // registered, so a sweep never sees it without one. The registry owns it, and the returned
    // reference ends with HarnessSession::close or closeAll.
    HarnessSession& addThread(const QString& title)
    {
        auto thread = std::make_unique<HarnessSession>(shop.id, shop.path);
        thread->parentID = main->id;
        thread->setName(title);
        return HarnessSession::add(std::move(thread));
    }

    // Every event broadcast since the last call.
    std::vector<Event> events()
    {
        std::vector<Event> out;
        // Replays what the log holds after the last event already read. std::get throws if the log
        // answers with the other alternative instead of frames, which fails the test rather than
        // passing as no events.
        const auto frames = std::get<std::vector<QByteArray>>(server.log().replay(m_read));
        for (const QByteArray& frame : frames) {
            Event event;
            // Lines with another prefix are skipped. The cuts at 7 and 6 are the lengths of the
            // two prefixes with their space.
            for (const QByteArray& line : frame.split('\n')) {
                if (line.startsWith("event: "))
                    event.name = QString::fromUtf8(line.mid(7));
                else if (line.startsWith("data: "))
                    event.payload = Json::parse(line.mid(6).toStdString());
            }
            out.push_back(std::move(event));
        }
        // Moving the mark makes a call drain the log, so a test can also call this just to drop
        // what came before.
        m_read = server.log().latest();
        return out;
    }

    // Reads through events(), so the events it filters out are used up too. Asking for one
    // conversation and then another without a publish between finds nothing the second time.
    std::vector<Event> changesOf(const HarnessSession& conversation)
    {
        std::vector<Event> out;
        for (Event& event : events())
            if (event.name == "harness.changed" && event.payload["conversation"] == uuidText(conversation.id).toStdString())
                out.push_back(std::move(event));
        return out;
    }

    // Opens a stream that follows `conversation` and waits for its hello.
    std::unique_ptr<test::RawHttpClient> follow(const QUuid& conversation)
    {
        auto client = std::make_unique<test::RawHttpClient>(server.port());
        // Taken before the request goes out, so the wait below can tell this stream from those
        // already open.
        const int before = server.streamCount();
        EXPECT_TRUE(client->send("GET /phone/events?conversation=" + uuidText(conversation).toUtf8()
            + " HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n"));
        // Waits for both ends: the server counts the stream and the client holds its hello. A
        // publish made after this returns cannot slip past the stream.
        EXPECT_TRUE(test::waitUntil([&] {
            client->readAvailable();
            return server.streamCount() == before + 1 && client->received.contains("event: hello");
        }));
        return client;
    }

    // Leaves an idle conversation with two waiting messages, which is what a stalled queue looks
    // like. The refresh comes after both, so that the session takes notice of the pair.
    void queueTwo(HarnessSession& conversation)
    {
        conversation.queue().enqueue("first", {}, false, std::nullopt, std::nullopt, false);
        conversation.queue().enqueue("second", {}, false, std::nullopt, std::nullopt, false);
        conversation.refreshQueue();
    }

    ProjectStore store { test::home() + QStringLiteral("/projects.json") };
    Project shop;
    HarnessSession* main = nullptr;
    PhoneAuth auth;
    QString token = auth.mint(QStringLiteral("Test phone")).token;
    // Port 0 lets the system pick a free port, so runs side by side do not collide.
    PhoneServer server { auth, { .port = 0 } };
    std::unique_ptr<test::HeldPushCenter> push = std::make_unique<test::HeldPushCenter>();
    test::SteppedClock time;
    // Server and push center are given as functions and looked up at the time of the call, which
    // lets a test put another push center in place while the bridge runs.
    HarnessBridge bridge { { [this]() -> PhoneServer& { return server; }, [this]() -> PushCenter& { return *push; },
                             time.clock() } };
    quint64 m_read = 0;
};

TEST_F(HarnessPublisherTest, ANewThreadIsAnnouncedOnceAndAFirstSightIsNot)
{
    bridge.start();
    // Advancing by nothing runs what is due now, here the first sweep.
    time.advance(0);
    EXPECT_TRUE(events().empty()) << "a project's first sweep only learns its conversations";

    // Opening a thread raises the registry's change: the sweep runs at once.
    HarnessSession& thread = addThread(QStringLiteral("Fix login"));
    HarnessThreads::shared().bump();
    time.advance(0);
    std::vector<Event> seen = events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "harness.threads");
    EXPECT_EQ(seen[0].payload, Json({ { "harness", uuidText(shop.id).toStdString() } }));
    time.advance(1000);
    EXPECT_TRUE(events().empty()) << "unchanged sets announce nothing, and a new thread is not published";

    // Without that change, the next sweep within the second finds it.
    addThread(QStringLiteral("Quiet"));
    time.advance(1000);
    seen = events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "harness.threads");

    // A thread that leaves the registry with a publish pending sends nothing more.
    thread.appendItem(HarnessItem("u1", HarnessItem::Kind::user, "hello"));
    // Lets the change be noticed while its publish is still an eighth of a second away. The close
    // then comes before that publish, so the changed set of threads is all that is announced.
    time.advance(0);
    HarnessSession::close(thread.id, shop.id);
    time.advance(1000);
    seen = events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "harness.threads");
}

TEST_F(HarnessPublisherTest, ABurstOfChangesIsOnePublishAnEighthOfASecondAfterItsFirst)
{
    bridge.start();
    time.advance(0);
    const qint64 first = time.elapsed();
    // The ten changes fall at 0 to 45 ms after the first. A delay restarted by each change would
    // end at 170 ms, so the publish at exactly 125 shows that the first one sets the time.
    for (int i = 0; i < 10; ++i) {
        main->appendItem(HarnessItem(QStringLiteral("u%1").arg(i), HarnessItem::Kind::user, "more"));
        time.advance(5);
    }
    time.advanceTo(first + 124);
    EXPECT_TRUE(changesOf(*main).empty());
    time.advanceTo(first + 125);
    std::vector<Event> changes = changesOf(*main);
    ASSERT_EQ(changes.size(), 1u);
    // The first publish carries the whole state, empty lists included. Ten user rows give 10 items
    // and turn 10, and the latest row is u9.
    EXPECT_EQ(changes[0].payload,
              Json::parse(QStringLiteral(R"({"harness":"%1","conversation":"%2","parent":null,"busy":false,
                  "queueNeedsContinuation":false,"items":10,"latest":"u9","streamingText":false,"turn":10,
                  "queued":[],"userQuestions":[]})")
                              .arg(uuidText(shop.id), uuidText(main->id))
                              .toStdString()));

    // Busy with a reply growing: the text streams, and what did not change stays out.
    main->setBusy(true);
    main->appendItem(HarnessItem("a1", HarnessItem::Kind::assistant, "Work"));
    time.advance(125);
    changes = changesOf(*main);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].payload.contains("queued"));
    EXPECT_FALSE(changes[0].payload.contains("userQuestions"));
    EXPECT_EQ(changes[0].payload["streamingText"], true);
    EXPECT_EQ(changes[0].payload["latest"], "a1");

    main->appendItem(HarnessItem("t1", HarnessItem::Kind::tool, "ls"));
    time.advance(125);
    changes = changesOf(*main);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].payload["streamingText"], false) << "a tool row is not streamed text";

    // A new question is sent once, and no text streams while it waits.
    UserQuestionRequest request;
    request.id = QStringLiteral("q-1");
    request.questions = { { QStringLiteral("Which database?"), QStringLiteral("DB"), {}, false } };
    // The newest row is an assistant row and the conversation is still busy, which alone would
    // mean streamed text. That makes the waiting question the reason for the false below.
    main->appendItem(HarnessItem("a2", HarnessItem::Kind::assistant, "One question"));
    main->setUserQuestions({ request });
    time.advance(125);
    changes = changesOf(*main);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].payload["userQuestions"].size(), 1u);
    EXPECT_EQ(changes[0].payload["streamingText"], false);
}

TEST_F(HarnessPublisherTest, StreamedTextGoesOnlyToTheStreamsFollowingItsConversation)
{
    HarnessSession& other = addThread(QStringLiteral("Other"));
    bridge.start();
    time.advance(0);
    // Drops whatever the start wrote to the log, so the counts below begin from nothing.
    events();
    const auto mine = follow(main->id);
    const auto theirs = follow(other.id);

    main->setBusy(true);
    main->appendItem(HarnessItem("a1", HarnessItem::Kind::assistant, "Hel"));
    time.advance(125);
    // Grows the row from "Hel" to "Hello". The second delta should hold just the added "lo", at
    // offset 3, where the first one ended.
    main->updateItem(0, [](HarnessItem& row) { row.setText("Hello"); });
    time.advance(125);
    ASSERT_EQ(changesOf(*main).size(), 2u);

    // Each publish's deltas come before its change event.
    ASSERT_TRUE(test::waitUntil([&] {
        mine->readAvailable();
        return mine->received.count("event: harness.changed") == 2;
    }));
    std::vector<Json> deltas;
    qsizetype at = 0;
    const QByteArray marker = "event: item.delta\ndata: ";
    while ((at = mine->received.indexOf(marker, at)) >= 0) {
        // Steps past the marker, so at is the start of the JSON, which runs to the line's end, and
        // the next search cannot find the same event again.
        at += marker.size();
        deltas.push_back(Json::parse(mine->received.mid(at, mine->received.indexOf('\n', at) - at).toStdString()));
    }
    ASSERT_EQ(deltas.size(), 2u);
    EXPECT_EQ(deltas[0]["text"], "Hel");
    EXPECT_EQ(deltas[0]["offset"], 0);
    EXPECT_EQ(deltas[1]["text"], "lo");
    EXPECT_EQ(deltas[1]["offset"], 3);
    EXPECT_GT(deltas[1]["rev"].get<quint64>(), deltas[0]["rev"].get<quint64>());
    EXPECT_LT(mine->received.indexOf("event: item.delta"), mine->received.indexOf("event: harness.changed"));

    // Waiting for both change events gives the missing delta its meaning: one sent to this stream
    // would have arrived before them.
    ASSERT_TRUE(test::waitUntil([&] {
        theirs->readAvailable();
        return theirs->received.count("event: harness.changed") == 2;
    }));
    EXPECT_FALSE(theirs->received.contains("item.delta"));
}

TEST_F(HarnessPublisherTest, AStalledQueueIsAnnouncedASecondAfterItWasFirstSeen)
{
    queueTwo(*main);
    bridge.start();
    time.advance(0);
    const qint64 seen = time.elapsed();
    // The first sweep has just seen the queue, so the second of grace starts here and the answer
    // is still no.
    EXPECT_FALSE(bridge.queueNeedsContinuation(*main, time.clock().now()));
    time.advanceTo(seen + 999);
    EXPECT_TRUE(events().empty());
    time.advanceTo(seen + 1000);
    const std::vector<Event> announced = events();
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].name, "harness.changed");
    const Json& payload = announced[0].payload;
    // A stall announcement has four keys: conversation, busy, queueNeedsContinuation and queued.
    // It leaves out the harness key that an ordinary publish has.
    EXPECT_EQ(payload.size(), 4u);
    EXPECT_EQ(payload["conversation"], uuidText(main->id).toStdString());
    EXPECT_EQ(payload["busy"], false);
    EXPECT_EQ(payload["queueNeedsContinuation"], true);
    ASSERT_EQ(payload["queued"].size(), 2u);
    EXPECT_EQ(payload["queued"][0]["text"], "first");
    EXPECT_TRUE(bridge.queueNeedsContinuation(*main, time.clock().now()));
    time.advance(5000);
    EXPECT_TRUE(events().empty()) << "one announcement per stall";
}

TEST_F(HarnessPublisherTest, AConversationThatTurnsBusyCancelsTheAnnouncement)
{
    queueTwo(*main);
    bridge.start();
    time.advance(500);
    // Half a second into the grace, so the announcement is still pending when the turn starts.
    main->setBusy(true);
    time.advance(2000);
    // Turning busy may cause an ordinary publish, so events as such are allowed. The loop looks
    // for the shape of a stall announcement, four keys and no harness.
    for (const Event& event : events())
        EXPECT_FALSE(event.payload.size() == 4u && !event.payload.contains("harness")) << event.payload.dump();
    EXPECT_FALSE(bridge.queueNeedsContinuation(*main, time.clock().now()));
}

TEST_F(HarnessPublisherTest, OnlyTheQueueOfThePersonWithNothingUncertainStalls)
{
    // The bridge is not started here. The test passes the times itself, and the first question
    // about a conversation counts as its first sight.
    const QDateTime start = time.clock().now();
    // Peer messages alone wait for their own delivery.
    main->queue().enqueue("from a peer", {}, true, std::nullopt, QUuid::createUuid(), false);
    main->refreshQueue();
    EXPECT_FALSE(bridge.queueNeedsContinuation(*main, start));
    // Five seconds is well past the grace, so a no here comes from the kind of message and not
    // from the waiting time.
    EXPECT_FALSE(bridge.queueNeedsContinuation(*main, start.addSecs(5)));

    HarnessSession& thread = addThread(QStringLiteral("Unsure"));
    queueTwo(thread);
    // Two ordinary messages would stall on their own, so the one uncertain turn is what holds this
    // queue back. The second refresh is needed because queueTwo refreshed before that turn was
    // there.
    const EngineTurn unsure = thread.queue().enqueue("maybe sent", {}, false, std::nullopt, std::nullopt, false);
    thread.queue().transition(unsure.id, EngineTurn::State::uncertain);
    thread.refreshQueue();
    EXPECT_FALSE(bridge.queueNeedsContinuation(thread, start));
    EXPECT_FALSE(bridge.queueNeedsContinuation(thread, start.addSecs(5)));

    // The counterpart to the two cases above: the same two messages with nothing uncertain do
    // stall, at 1000 ms and not at 999.
    HarnessSession& stalled = addThread(QStringLiteral("Stalled"));
    queueTwo(stalled);
    EXPECT_FALSE(bridge.queueNeedsContinuation(stalled, start));
    EXPECT_FALSE(bridge.queueNeedsContinuation(stalled, start.addMSecs(999)));
    EXPECT_TRUE(bridge.queueNeedsContinuation(stalled, start.addMSecs(1000)));
}

TEST_F(HarnessPublisherTest, AFinishedTurnWithAReplyAlertsThePhone)
{
    HarnessSession& thread = addThread(QStringLiteral("Fix login"));
    HarnessSession& quiet = addThread(QStringLiteral("Quiet"));
    bridge.start();
    time.advance(0);
    const QString reply = QString(300, 'r');
    for (HarnessSession* conversation : { main, &thread, &quiet }) {
        conversation->setBusy(true);
        conversation->appendItem(HarnessItem("u1", HarnessItem::Kind::user, "go"));
    }
    // Lets the bridge see all three busy. An alert needs the step from busy to idle, so without
    // this there would be no turn end to find.
    time.advance(125);
    thread.appendItem(HarnessItem("a1", HarnessItem::Kind::assistant, reply));
    quiet.appendItem(HarnessItem("a1", HarnessItem::Kind::assistant, ""));
    thread.setBusy(false);
    quiet.setBusy(false);
    time.advance(125);
    const QString project = uuidText(shop.id);
    ASSERT_EQ(push->pending().size(), 1u) << "an empty reply alerts nobody";
    // The 300 letters are cut to 240. A thread's title is the project and its name joined by a
    // dot, while main's, further down, is the project alone.
    EXPECT_EQ(push->pending().value(project), (PushCenter::Alert { QStringLiteral("Shop · Fix login"), reply.left(240) }));

    // Main was still busy until now. Its alert is filed under the same project id, so it takes the
    // place of the thread's.
    main->appendItem(HarnessItem("a1", HarnessItem::Kind::assistant, "Done"));
    main->setBusy(false);
    time.advance(125);
    EXPECT_EQ(push->pending().value(project), (PushCenter::Alert { QStringLiteral("Shop"), QStringLiteral("Done") }));

    // Idle to idle is no turn end.
    push = std::make_unique<test::HeldPushCenter>();
    main->appendItem(HarnessItem("a2", HarnessItem::Kind::assistant, "Again"));
    time.advance(125);
    EXPECT_TRUE(push->pending().isEmpty());
}

} // namespace
