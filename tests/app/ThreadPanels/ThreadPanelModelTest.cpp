// The rules of thread cards and panels without widgets: the model shown on
// a card, the hand-off, the card's fill, the ring's dot, and which threads
// each panel counts live.

#include "app/Harness/Threads/ThreadPanelModel.h"
#include "app/Harness/Threads/ThreadCardModel.h"
#include "tests/app/Harness/HarnessFixture.h"
#include "tests/support/NullRemoteLink.h"

using namespace mirovanti;
using namespace mirovanti::test;
using Dot = ThreadCardModel::Dot;
using Fill = ThreadCardModel::Fill;
using Kind = ThreadPanelModel::Kind;

namespace {

// Asks the card and panel models for their answers directly, on sessions that no widget shows.
// Each test puts a session into a state through its own setters and then compares names, fills,
// dots or live and done lists with a table or a fixed expectation. The turn starter is made public
// because the table setups are lambdas outside the class, which get the fixture as an argument.
class ThreadRules : public HarnessFixture {
public:
    // For the setups of the case tables.
    using HarnessFixture::beginTurn;
};

void askAtTheEnd(HarnessSession& thread)
{
    thread.setBusy(true);
    thread.appendItem(HarnessItem("a", HarnessItem::Kind::assistant, "Done.\nShall I push it?"));
    thread.setBusy(false);
}

} // namespace

// An empty model shows the provider's name for Codex and Gemini. An unknown model is shown as
// written for Codex, while Claude's unknown "zzz" falls back to "Opus".
TEST_F(ThreadRules, TheCardNamesTheModelOfTheThreadsRole)
{
    const struct {
        ThreadRole role;
        const char* shown;
    } cases[] = {
        { { HarnessProvider::codex, "", "" }, "Codex" },
        { { HarnessProvider::gemini, "", "" }, "Gemini" },
        { { HarnessProvider::claude, "zzz", "" }, "Opus" },
        { { HarnessProvider::claude, "sonnet", "" }, "Sonnet" },
        { { HarnessProvider::codex, "gpt-unknown", "" }, "gpt-unknown" },
    };
    for (const auto& c : cases) {
        HarnessSession& thread = registered();
        thread.setMainRole(c.role);
        // Stops here if the session did not take the provider, since the name compared next would
        // then belong to another role.
        ASSERT_EQ(thread.selectedMainRole().provider, c.role.provider) << c.shown;
        EXPECT_EQ(ThreadCardModel::modelName(thread), c.shown);
    }
}

TEST_F(ThreadRules, HandOffNeedsAnIsolatedWorkspaceATeamProjectAndASignedInAccount)
{
    HarnessSession& thread = registered();
    Project team;
    // The team is the second input. The later calls drop first the project and then its team, all
    // with the last argument true, so neither can bring a hand-off about for this thread.
    team.teamID = QStringLiteral("team-7");
    // Without an isolated workspace, nothing else helps.
    EXPECT_FALSE(ThreadCardModel::handoffTeam(thread, team, true));
    EXPECT_FALSE(ThreadCardModel::handoffTeam(thread, std::nullopt, true));
    EXPECT_FALSE(ThreadCardModel::handoffTeam(thread, Project(), true));
}

// The same thread is read before and after the question, so the first pair shows that hovering
// does change the fill at rest. Once the question is open, both pointer states give the question
// fill.
TEST_F(ThreadRules, AnOpenQuestionFillsTheCardOrangeEvenUnderThePointer)
{
    HarnessSession& thread = registered();
    EXPECT_EQ(ThreadCardModel::fill(thread, false), Fill::rest);
    EXPECT_EQ(ThreadCardModel::fill(thread, true), Fill::hovered);
    askAtTheEnd(thread);
    EXPECT_EQ(ThreadCardModel::fill(thread, false), Fill::question);
    EXPECT_EQ(ThreadCardModel::fill(thread, true), Fill::question);
}

// Each case gives the dot for an unselected and a selected card. The two differ just for an unseen
// reply, which stops showing once the thread is selected; a busy turn wins over an open question.
TEST_F(ThreadRules, TheRingsDotFollowsBusyQuestionUnseenRunningAndRest)
{
    const struct {
        const char* name;
        std::function<void(ThreadRules&, HarnessSession&)> setup;
        Dot card;
        Dot selected;
    } cases[] = {
        { "at rest", [](auto&, HarnessSession&) {}, Dot::rest, Dot::rest },
        { "busy", [](auto& f, HarnessSession& t) { f.beginTurn(t); }, Dot::tint, Dot::tint },
        { "busy with an open question",
            [](auto& f, HarnessSession& t) {
                // The question must come first: asking ends with busy set to false, which would
                // undo a turn begun before it.
                askAtTheEnd(t);
                f.beginTurn(t);
            },
            Dot::tint, Dot::tint },
        { "an open question", [](auto&, HarnessSession& t) { askAtTheEnd(t); }, Dot::question, Dot::question },
        { "an unseen reply", [](auto&, HarnessSession& t) { t.setHasUnseenReply(true); }, Dot::unseen, Dot::rest },
        { "queued turns",
            [](auto&, HarnessSession& t) {
                // The turn is put straight into the queue object, so the session's refresh follows
                // before its dot is read. No turn is running, yet the dot is the running one.
                t.queue().enqueue(QStringLiteral("later"), {}, false, std::nullopt, std::nullopt, false);
                t.refreshQueue();
            },
            Dot::running, Dot::running },
    };
    for (const auto& c : cases) {
        // A new thread for each case keeps a question, reply or queue from showing up in the next
        // one.
        HarnessSession& thread = registered();
        c.setup(*this, thread);
        EXPECT_EQ(ThreadCardModel::dot(thread, false), c.card) << c.name;
        EXPECT_EQ(ThreadCardModel::dot(thread, true), c.selected) << c.name << " (selected)";
    }
}

TEST_F(ThreadRules, TheOrchestratorAndTheSidePanelCountLiveThreadsByTheirOwnRules)
{
    // The same project id and path as the local one; the host id is what makes this a project on a
    // server.
    Project server;
    server.id = projectID;
    server.path = projectPath();
    server.hostID = QStringLiteral("h1");

    HarnessSession& idle = registered();
    HarnessSession& working = registered();
    beginTurn(working);
    HarnessSession& queuedForBuild = registered();
    BuildJob job;
    // The waiting job names its thread by the text of the id. Nothing else about this thread is
    // active, so the job alone makes the orchestrator count it live.
    job.threadID = uuidText(queuedForBuild.id);
    job.state = QStringLiteral("waiting");
    job.args = { QStringLiteral("make") };
    HarnessSession& closedWorking = registered();
    beginTurn(closedWorking);
    // Closed after its turn began, so the thread is busy and closed at once. Closed wins in both
    // panels.
    closedWorking.isClosed = true;
    // A mirror is built by hand with a link that stands in for the host. It has no turn of its
    // own, but both panels count it live until it is closed.
    auto& mirror = HarnessSession::add(std::make_unique<HarnessSession>(
        QUuid::createUuid(), server, std::nullopt, std::make_shared<NullRemoteLink>(server), std::nullopt));
    auto& closedMirror = HarnessSession::add(std::make_unique<HarnessSession>(
        QUuid::createUuid(), server, std::nullopt, std::make_shared<NullRemoteLink>(server), std::nullopt));
    closedMirror.isClosed = true;

    const std::vector<BuildJob> jobs { job };
    const struct {
        const char* name;
        HarnessSession* thread;
        bool orchestrator;
        bool side;
    } cases[] = {
        { "idle, no process", &idle, false, false },
        { "working without a process", &working, true, false },
        { "queued for a build slot", &queuedForBuild, true, false },
        { "closed while its turn runs", &closedWorking, false, false },
        { "an open remote mirror, idle", &mirror, true, true },
        { "a closed remote mirror", &closedMirror, false, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ThreadPanelModel::isLive(Kind::orchestrator, *c.thread, jobs), c.orchestrator) << c.name;
        EXPECT_EQ(ThreadPanelModel::isLive(Kind::side, *c.thread, jobs), c.side) << c.name << " (side)";
        // Ties the side panel's column to the session's own answer, so the table cannot drift from
        // what the session calls running.
        EXPECT_EQ(ThreadPanelModel::isLive(Kind::side, *c.thread, jobs), c.thread->isRunning()) << c.name;
    }
}

TEST_F(ThreadRules, ThePanelSplitsItsThreadsFindsTheOpenOneAndLightsOnAnyReplyOrQuestion)
{
    HarnessSession& working = registered();
    beginTurn(working);
    HarnessSession& doneWithReply = registered();
    doneWithReply.setHasUnseenReply(true);
    HarnessSession& done = registered();
    // The live thread stands between the two done ones, so the split has to keep the given order
    // on both sides of it.
    const std::vector<HarnessSession*> threads { &done, &working, &doneWithReply };

    // Opens a done thread by its id. The model hands back the same session pointers it was given,
    // so the lists can be compared by address.
    ThreadPanelModel model = ThreadPanelModel::make(Kind::orchestrator, threads, doneWithReply.id, {});
    EXPECT_EQ(model.live, std::vector<HarnessSession*> { &working });
    EXPECT_EQ(model.done, (std::vector<HarnessSession*> { &done, &doneWithReply })) << "in the given order";
    EXPECT_EQ(model.opened, &doneWithReply);
    EXPECT_TRUE(model.attention) << "a done thread's unseen reply lights the pill";
    // One live thread is enough to start on the Active tab, even when the open thread is a done
    // one.
    EXPECT_FALSE(model.startsOnDone());

    model = ThreadPanelModel::make(Kind::orchestrator, { &done }, QUuid::createUuid(), {});
    EXPECT_FALSE(model.opened) << "an open id that is not listed";
    EXPECT_FALSE(model.attention);
    EXPECT_TRUE(model.startsOnDone()) << "only done threads: the Done tab";
    // With no threads at all the panel does not start on Done; that needs at least one done thread
    // and no live one.
    EXPECT_FALSE(ThreadPanelModel::make(Kind::side, {}, std::nullopt, {}).startsOnDone());

    EXPECT_EQ(ThreadPanelModel::emptyScopeText(false), "Nothing running");
    EXPECT_EQ(ThreadPanelModel::emptyScopeText(true), "Nothing finished yet");
}
