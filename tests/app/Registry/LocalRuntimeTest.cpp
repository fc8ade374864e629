// A client driving this machine's conversations through the session runtime,
// and following them through its numbered event feed.

#include "tests/app/Registry/RegistryFixture.h"

#include "core/Harness/HarnessWire.h"
#include "app/Harness/Phone/LocalSessionRuntime.h"
#include "core/Host/SessionRuntimeError.h"
#include "app/Store/ProjectStore.h"
#include "core/Host/HostFiles.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TextFiles.h"

#include <QCoreApplication>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The tests act as a client of LocalSessionRuntime: requests come back as futures, changes as
// frames on a stream, and the effect is checked on the HarnessSession registry behind both. A
// future may need the event loop to finish, so value and failure turn the loop until it is done,
// and frames lets it settle before draining the stream. Changes made straight on a session,
// without a request, reach the streams too. The runtime is built on a reference to the store, so
// the store has to come first and go last.
class LocalRuntime : public RegistryFixture {
protected:
    void SetUp() override
    {
        RegistryFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        project = store->addProject(projectPath());
        runtime = std::make_unique<LocalSessionRuntime>(*store);
    }
    void TearDown() override
    {
        // The base cleans up while the store and the runtime still stand; then the runtime goes
        // before the store it refers to.
        RegistryFixture::TearDown();
        runtime.reset();
        store.reset();
    }

    template <typename T>
    static T value(QFuture<T> future)
    {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        // A failed request throws its error again here, so an unexpected failure ends the test
        // instead of yielding a made-up value.
        return future.result();
    }
    // The error a request ends with; empty when it succeeded.
    template <typename T>
    static QString failure(QFuture<T> future)
    {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        try {
            // This throws the stored error without asking for a result, so it also serves requests
            // that return nothing, such as say and stop.
            future.waitForFinished();
            return {};
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    }
    // Every frame the stream holds once the loop has turned.
    static std::vector<RuntimeFrame> frames(RuntimeFrameStream& stream)
    {
        settle(50);
        // Taking empties the stream: each call returns just the frames that came since the one
        // before, and some tests call it only to throw frames away.
        return stream.takeAll();
    }
    static QStringList names(const std::vector<RuntimeFrame>& list)
    {
        QStringList out;
        for (const RuntimeFrame& frame : list)
            out << frame.event;
        return out;
    }
    Project addServerProject() const
    {
        Project server;
        server.name = "server";
        server.path = "/srv/app";
        server.hostID = "h1";
        // setProjects replaces the whole list, so the server is added to a copy that keeps the
        // projects already there.
        std::vector<Project> projects = store->projects();
        projects.push_back(server);
        store->setProjects(projects);
        return server;
    }
    // A numbered frame for each turn of the loop: the conversation changes.
    void changeTimes(HarnessSession& session, int times)
    {
        for (int i = 0; i < times; ++i) {
            session.setDraft(QString::number(i));
            // Without a turn of the loop after each draft the changes would be folded into one
            // frame, and the sequence number would not rise by `times`.
            QCoreApplication::processEvents();
        }
    }

    std::unique_ptr<ProjectStore> store;
    Project project;
    std::unique_ptr<LocalSessionRuntime> runtime;
};

} // namespace

TEST_F(LocalRuntime, ListsFollowTheProjectsGeneralIncluded)
{
    // Asking for a list opens nothing: the project is known but has no conversation yet, which is
    // an empty list, while an unknown id is an error.
    EXPECT_TRUE(value(runtime->list(std::nullopt)).empty());
    EXPECT_TRUE(value(runtime->list(project.id)).empty());
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(failure(runtime->list(unknown)), "No such project: " + uuidText(unknown));

    const QUuid general = store->general().id;
    EXPECT_TRUE(value(runtime->list(general)).empty());
    const SessionSummary made = value(runtime->create({general, std::nullopt, std::nullopt, "Notes", std::nullopt}));
    // The project's own conversation came first, as for every opened one.
    const std::vector<SessionSummary> listed = value(runtime->list(general));
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].id, made.id);
    // Without a project the list spans all of them. It is still two, because the listing above
    // opened nothing in the other project.
    EXPECT_EQ(value(runtime->list(std::nullopt)).size(), 2u);
    const Json card = parseJson(listed[1].json);
    // This pins the number of fields on a card, so adding or dropping one has to be matched here.
    EXPECT_EQ(card.size(), 16u);
    EXPECT_EQ(card["title"], "Notes");
    EXPECT_EQ(card["conversation"], uuidText(made.id).toStdString());
    // The key has to be present with a null value; reading a missing key from a const Json is not
    // defined.
    EXPECT_TRUE(card["parent"].is_null());
}

TEST_F(LocalRuntime, CreatingOpensConversationsAndThreads)
{
    // The prompt is an optional that holds an empty text, not nullopt, so having a value is not
    // enough reason to send a turn. The kind is given without a parent, which is the case where it
    // is dropped.
    const SessionSummary top
        = value(runtime->create({project.id, std::nullopt, ThreadKind::research, "Plan", QString()}));
    HarnessSession* made = HarnessSession::thread(top.id, project.id);
    ASSERT_TRUE(made);
    EXPECT_FALSE(made->kind) << "a top-level conversation takes no kind";
    EXPECT_EQ(top.title, "Plan");
    EXPECT_TRUE(made->queue().turns().empty()) << "an empty prompt sends nothing";
    EXPECT_NE(HarnessSession::selectedThreadID(project.id), top.id) << "not selected";

    const SessionSummary child = value(runtime->create({project.id, top.id, ThreadKind::build, std::nullopt, std::nullopt}));
    HarnessSession* thread = HarnessSession::thread(child.id, project.id);
    EXPECT_EQ(thread->kind, ThreadKind::build);
    // The request has no field for this; a child gets the shared context by itself.
    EXPECT_TRUE(thread->sharesContext);
    EXPECT_EQ(child.parentID, top.id);

    const Project other = store->addProject(localProject("other").path);
    // The parent exists, but in the first project. It is looked up within the project of the
    // request, so here it counts as no session at all.
    EXPECT_EQ(failure(runtime->create({other.id, top.id, std::nullopt, std::nullopt, std::nullopt})),
              "No such session: " + uuidText(top.id));
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(failure(runtime->create({unknown, std::nullopt, std::nullopt, std::nullopt, std::nullopt})),
              "No such project: " + uuidText(unknown));

    // A server project whose list is not known yet gives its current conversation.
    const Project server = addServerProject();
    const SessionSummary current = value(runtime->create({server.id, std::nullopt, std::nullopt, "Remote", std::nullopt}));
    EXPECT_EQ(current.id, HarnessSession::session(server).id);
    // The title of the request goes to the conversation that is already there: the id is that of
    // session(server), and the count below stays at one.
    EXPECT_EQ(HarnessSession::session(server).name(), "Remote");
    EXPECT_EQ(HarnessSession::conversations(server.id).size(), 1u);
}

TEST_F(LocalRuntime, PagesOfItemsCarryTheConversation)
{
    const SessionSummary made = value(runtime->create({project.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    SessionPage page = value(runtime->items(made.id, std::nullopt, 40));
    EXPECT_EQ(page.count, 0);
    EXPECT_FALSE(page.hasMore);
    Json object = parseJson(page.json);
    EXPECT_TRUE(object["parent"].is_null());
    EXPECT_EQ(object["conversation"], uuidText(made.id).toStdString());
    // In a page `id` is the project, and the conversation has a key of its own; a client must not
    // mix them up.
    EXPECT_EQ(object["id"], uuidText(project.id).toStdString());

    HarnessSession& session = *HarnessSession::thread(made.id);
    std::vector<HarnessItem> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(HarnessItem("r" + QString::number(i), HarnessItem::Kind::assistant, "row"));
    session.setItems(rows);
    // The named row is the end of the page and not part of it. Before r4 lie r0 to r3, and the
    // last two of them are r2 and r3. So r0 and r1 remain, hasMore is true, and total still counts
    // all five rows.
    page = value(runtime->items(made.id, "r4", 2));
    EXPECT_EQ(page.count, 2);
    EXPECT_TRUE(page.hasMore);
    object = parseJson(page.json);
    EXPECT_EQ(object["items"][0]["id"], "r2");
    EXPECT_EQ(object["total"], 5);
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(failure(runtime->items(unknown, std::nullopt, 10)), "No such session: " + uuidText(unknown));
}

TEST_F(LocalRuntime, SayingIsCheckedInOrderAndATakenTurnIsNotSentTwice)
{
    const QUuid unknown = QUuid::createUuid();
    // The first two requests break two rules at once, so the error tells which check comes first:
    // attachments, then the session, then the text. An unknown session with an attachment hears
    // about the attachment; an unknown session with empty text hears about the session.
    EXPECT_EQ(failure(runtime->say(unknown, "hi", {{"u1", "/tmp/a"}}, QUuid::createUuid())),
              "this computer's session runtime takes no attachments; send it from the conversation on the computer");
    EXPECT_EQ(failure(runtime->say(unknown, "", {}, QUuid::createUuid())), "No such session: " + uuidText(unknown));
    const SessionSummary made = value(runtime->create({project.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(failure(runtime->say(made.id, "", {}, QUuid::createUuid())), "text is required");

    // A client drives the conversation: say, follow, stop.
    scenario(slowClaudeScenario(30));
    // Subscribed before the turn is sent, so that the change to busy can't be missed.
    const auto stream = runtime->events(std::nullopt, std::nullopt);
    EXPECT_EQ(names(frames(*stream)), (QStringList {"hello", "session.snapshot"}));
    const QUuid turn = QUuid::createUuid();
    EXPECT_EQ(failure(runtime->say(made.id, "count the files", {}, turn)), QString());
    // The repeat is recognised by its turn id and answered as a success, so a client that lost the
    // first answer may simply send again.
    EXPECT_EQ(failure(runtime->say(made.id, "count the files", {}, turn)), QString()) << "taken, not sent again";
    HarnessSession& session = *HarnessSession::thread(made.id);
    EXPECT_EQ(session.queue().turns().size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return session.isBusy(); }));
    // takeAll drains the stream, so a frame is looked at once, and whatever came with the match is
    // dropped as well. The wait for busy false further down therefore starts from newer frames.
    ASSERT_TRUE(waitUntil([&] {
        for (const RuntimeFrame& frame : stream->takeAll())
            if (frame.event == "harness.changed" && parseJson(frame.json)["busy"] == true)
                return true;
        return false;
    }));
    // The engine starts once its prompt's files are read: the stop comes after it has the turn.
    ASSERT_TRUE(waitUntil([&] { return !userLines().empty(); }));
    EXPECT_EQ(failure(runtime->stop(made.id)), QString());
    // The answer to a stop doesn't by itself show that the turn has ended, so the test waits for
    // the idle state separately and gives it more time.
    ASSERT_TRUE(waitUntil([&] { return !session.isBusy(); }, 20000));
    ASSERT_TRUE(waitUntil([&] {
        for (const RuntimeFrame& frame : stream->takeAll())
            if (frame.event == "harness.changed" && parseJson(frame.json)["busy"] == false)
                return true;
        return false;
    }));
    EXPECT_EQ(userLines().size(), 1u) << "one delivery to the engine";
}

TEST_F(LocalRuntime, ATurnThatWasNotTakenMayComeAgain)
{
    const Project server = addServerProject();
    // A server project's conversation that lost its link.
    HarnessSession& stranded = HarnessSession::add(std::make_unique<HarnessSession>(server.id, server.path));
    const QUuid turn = QUuid::createUuid();
    const QString refused = "This project runs on a server; it can't start an agent on this computer. Reconnect the host "
                            "and try again.";
    // A refused turn doesn't use up its id. If it did, the second call would be answered as a
    // success, like the repeat of a taken turn, and the client would think it delivered.
    EXPECT_EQ(failure(runtime->say(stranded.id, "hello", {}, turn)), refused);
    EXPECT_EQ(failure(runtime->say(stranded.id, "hello", {}, turn)), refused) << "refused again, not taken";
    // Each refusal also leaves its note in the conversation, hence two of them for one turn id.
    EXPECT_EQ(rows(stranded), (QStringList {"note:" + refused, "note:" + refused}));
}

// A restored conversation holds a turn until its defined agent is read: the client is answered once the turn's
// outcome is known, and a turn refused then is not counted as delivered.
TEST_F(LocalRuntime, ATurnHeldForARestoredAgentIsAnsweredWithItsOutcome)
{
    // Held for the whole test: the agent below has a codex role, so its turn has to be refused,
    // but that can be known only after the agent's file has been read.
    const CodexSwitchedOff codexOff;
    test::writeText(project.path + "/.mirovanti/agents/reviewer.md",
                    "---\nname: Reviewer\nrole: codex/gpt-5\n---\nRead every hunk twice.\n");
    const QUuid id = QUuid::createUuid();
    // The conversation exists only as a stored record here. It is restored by the sessions call
    // below, which starts while the pool is held.
    storeList(project.id, list({record(id, R"("agent":"reviewer","titleAttempted":true)")}));
    const QUuid turn = QUuid::createUuid();
    QFuture<void> said;
    {
        // With the pool held, the read of the agent can't finish, which keeps the turn in its
        // waiting state for as long as this block lasts.
        ThreadPoolHold held(HostFiles::waitingPool());
        HarnessSession::sessions(project);
        said = runtime->say(id, "hello", {}, turn);
        // The queued calls have to run first. Otherwise an unfinished future would prove nothing,
        // since say might not have had its chance to answer too early.
        ASSERT_TRUE(waitForQueuedCalls());
        EXPECT_FALSE(said.isFinished()) << "answered before the agent was in";
    }
    // The block has ended and the pool runs again, so the agent comes in and the held turn gets
    // its outcome.
    const QString refused = failure(said);
    EXPECT_TRUE(refused.contains("Codex")) << refused.toStdString();
    HarnessSession* restored = HarnessSession::thread(id);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->startupError(), refused);
    // By now the agent is known and nothing is held, so this takes the direct way and must end
    // with the same refusal.
    EXPECT_EQ(failure(runtime->say(id, "hello", {}, turn)), refused) << "refused again, not taken";
    EXPECT_TRUE(restored->queue().turns().empty());
}

TEST_F(LocalRuntime, AnswersAreCheckedAgainstTheOpenQuestion)
{
    const SessionSummary made = value(runtime->create({project.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    HarnessSession& session = *HarnessSession::thread(made.id);
    session.setUserQuestions({*HarnessWire::questionFromWire(
        Json::parse(R"({"id": "q1", "questions": [{"question": "Which one?", "options": [{"label": "A"}]}]})"))});
    // The question id is checked before the answers, and the session before both: further down an
    // unknown session with the same empty answers hears only that there is no such session.
    EXPECT_EQ(failure(runtime->answer(made.id, "q2", {{"Which one?", "A"}})), "No such question: q2");
    EXPECT_EQ(failure(runtime->answer(made.id, "q1", {})), "Answer every question.");
    // A refused answer must leave the question as it was, or the person could no longer answer it.
    EXPECT_EQ(session.userQuestions().size(), 1u) << "still open";
    const QUuid unknown = QUuid::createUuid();
    EXPECT_EQ(failure(runtime->answer(unknown, "q1", {})), "No such session: " + uuidText(unknown));
    // An open question doesn't keep a conversation from being closed.
    EXPECT_EQ(failure(runtime->close(made.id)), QString());
    EXPECT_FALSE(HarnessSession::thread(made.id, project.id));
}

TEST_F(LocalRuntime, AResumingSubscriberGetsWhatItMissedOrIsToldToStartOver)
{
    const SessionSummary made = value(runtime->create({project.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    HarnessSession& session = *HarnessSession::thread(made.id);
    const auto first = runtime->events(std::nullopt, std::nullopt);
    const std::vector<RuntimeFrame> greeting = frames(*first);
    ASSERT_EQ(names(greeting), (QStringList {"hello", "session.snapshot"}));
    // Both greeting frames carry the current number without raising it, so a client that has read
    // them can resume from that number.
    EXPECT_EQ(greeting[0].seq, runtime->seq());
    EXPECT_EQ(greeting[1].seq, runtime->seq());
    EXPECT_EQ(parseJson(greeting[0].json),
              Json({{"epoch", runtime->epoch()}, {"resync", false}, {"seq", runtime->seq()}}));
    ASSERT_EQ(parseJson(greeting[1].json).size(), 2u) << "the project's first conversation and the made one";
    first->cancel();

    const quint64 start = runtime->seq();
    changeTimes(session, 600);
    const quint64 newest = runtime->seq();
    // Numbers are given out even when nobody listens; the first stream was cancelled above. That
    // is what lets a later subscriber tell how much it missed.
    ASSERT_EQ(newest, start + 600) << "one frame per turn of the loop, also without subscribers";

    // A client passes the last number it has seen and gets everything after it. For newest - 500
    // these are newest - 499 up to newest, exactly 500 frames, the longest gap that can still be
    // filled.
    const auto caughtUp = runtime->events(newest - 500, runtime->epoch());
    const std::vector<RuntimeFrame> missed = frames(*caughtUp);
    ASSERT_EQ(missed.size(), 500u);
    EXPECT_EQ(missed.front().seq, newest - 499);
    EXPECT_EQ(missed.back().seq, newest);
    EXPECT_EQ(missed.front().event, "harness.changed");

    // One step further back the first frame needed would be newest - 500, which can't be replayed
    // any more. A partial replay would hide the gap, so the client is told to resync and then
    // greeted like a new one.
    const auto tooLate = runtime->events(newest - 501, runtime->epoch());
    const std::vector<RuntimeFrame> restart = frames(*tooLate);
    ASSERT_EQ(names(restart), (QStringList {"resync", "hello", "session.snapshot"}));
    EXPECT_EQ(parseJson(restart[0].json), Json({{"epoch", runtime->epoch()}, {"resync", true}, {"seq", newest}}));
    // Numbers mean something only within their epoch. Under another one even the newest number is
    // no position, and the client gets the plain greeting without a resync frame.
    const auto otherEpoch = runtime->events(newest, "another");
    EXPECT_EQ(names(frames(*otherEpoch)), (QStringList {"hello", "session.snapshot"}));
    const auto upToDate = runtime->events(newest, runtime->epoch());
    // The largest value also tries the arithmetic: adding one to it wraps round to 0, which must
    // not make it look like an old position.
    const auto beyond = runtime->events(std::numeric_limits<quint64>::max(), runtime->epoch());
    // A client that is up to date gets no greeting either. Its stream stays open and receives the
    // next frame below.
    EXPECT_TRUE(frames(*upToDate).empty());
    EXPECT_EQ(names(frames(*beyond)), (QStringList {"hello", "session.snapshot"}))
        << "a position ahead of the log is no place in it";

    // Ten changes in one turn of the loop make one frame, after them.
    for (int i = 0; i < 10; ++i)
        session.setDraft("draft " + QString::number(i));
    const std::vector<RuntimeFrame> next = frames(*upToDate);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].seq, newest + 1);
    // The frame tells the state after the last change and leaves the draft out.
    EXPECT_EQ(parseJson(next[0].json), Json({{"conversation", made.id}, {"busy", false}, {"queued", Json::array()}}));
}

TEST_F(LocalRuntime, OpeningAndClosingConversationsIsAnnouncedPerProject)
{
    value(runtime->create({project.id, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    const auto stream = runtime->events(std::nullopt, std::nullopt);
    // Thrown away, so that the checks below see only what happens after the greeting.
    frames(*stream);
    const Project later = store->addProject(localProject("later").path);
    HarnessSession::session(later);
    EXPECT_TRUE(frames(*stream).empty()) << "a project first seen makes no frame";

    HarnessSession& opened = HarnessSession::open(project, std::nullopt, false);
    std::vector<RuntimeFrame> got = frames(*stream);
    // The frame names only the project whose conversations changed; a client has to fetch the list
    // again to learn which they are.
    ASSERT_EQ(names(got), QStringList {"harness.threads"});
    EXPECT_EQ(parseJson(got[0].json), Json({{"harness", project.id}}));

    HarnessSession::select(opened.id, project.id);
    // Selecting may cause other frames, so only the absence of this one is checked. For the same
    // reason the close below is checked with contains.
    EXPECT_FALSE(names(frames(*stream)).contains("harness.threads")) << "the same conversations";

    HarnessSession::close(opened.id, project.id);
    got = frames(*stream);
    EXPECT_TRUE(names(got).contains("harness.threads"));
    const quint64 before = runtime->seq();
    EXPECT_EQ(failure(runtime->stop(opened.id)), "No such session: " + uuidText(opened.id));
    // A request that fails changes nothing and so must not use up a number.
    EXPECT_EQ(runtime->seq(), before);
}
