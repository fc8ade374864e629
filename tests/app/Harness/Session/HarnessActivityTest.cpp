/*
 * Checks how threadActivity sums up a conversation: its state, since when, a detail text and how
 * many workers it waits on. The answer is drawn from the session's own turn, pending tool and
 * questions, from the build jobs passed in by the caller, and from the activity of the threads it
 * opened, which is worked out the same way in turn. A build job outranks the turn, and a running
 * turn outranks open workers. The times come from the session's activityClock, which the tests
 * overwrite with known values after setting up a state.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include <functional>

using namespace mirovanti;
using namespace mirovanti::test;
using Activity = ThreadActivity::State;

namespace {

using HarnessActivity = HarnessFixture;

// Counts from a fixed moment in UTC, so expected times are exact and do not depend on when or
// where the test runs.
QDateTime at(int seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'800'000'000 + seconds, Qt::UTC);
}

// No result is set, so the item counts as a tool call that is still running, and its summary is
// what the activity shows as detail.
HarnessItem pendingTool(const QString& id, const QString& name, const QString& summary)
{
    HarnessItem item(id, HarnessItem::Kind::tool);
    item.setName(name);
    item.setSummary(summary);
    return item;
}

// The arguments are the same for each job, so the expected detail is "make -j4" throughout. Times
// are stored as seconds since the epoch, and a job that only waits has no start time.
BuildJob job(const QString& threadID, const QString& state, int queuedAt, std::optional<int> startedAt = {})
{
    return {.args = {"make", "-j4"},
            .threadID = threadID,
            .state = state,
            .queuedAt = double(at(queuedAt).toSecsSinceEpoch()),
            .startedAt = startedAt ? std::optional(double(at(*startedAt).toSecsSinceEpoch())) : std::nullopt};
}

// Marks the clock's times apart, so each expectation names which one it is.
void spreadClock(HarnessSession& session)
{
    // Call this after the setup, since setting up stamps the clock too. The turn and tool times
    // are moved only where they are already set, so no turn or tool appears that the case did not
    // start.
    session.activityClock.lastActivity = at(30);
    if (session.activityClock.turnSince)
        session.activityClock.turnSince = at(10);
    if (session.activityClock.toolSince)
        session.activityClock.toolSince = at(20);
}

} // namespace

// With the clock spread out, the expected time tells which source was used: 10 is the start of the
// turn, 20 the start of the tool and 30 the last activity.
TEST_F(HarnessActivity, AThreadsOwnStateAndSinceWhen)
{
    const struct {
        const char* name;
        std::function<void(HarnessActivity&, HarnessSession&)> setup;
        Activity state;
        QDateTime since;
        std::optional<QString> detail;
    } cases[] = {
        {"fresh", [](auto&, auto&) {}, Activity::idle, at(30), {}},
        {"only queued turns",
         [](auto&, HarnessSession& s) {
             // The turn is queued but not begun, so the state is already working while the time
             // falls back to the last activity, at(30).
             s.queue().enqueue("later", {}, false, std::nullopt, std::nullopt, false);
             s.refreshQueue();
         },
         Activity::working, at(30), {}},
        {"busy without a tool", [](auto& t, HarnessSession& s) { t.beginTurn(s); }, Activity::working, at(10), {}},
        {"busy in a tool",
         [](auto& t, HarnessSession& s) {
             // Both a turn and a tool are running, and the tool's later start, at(20), wins over
             // the turn's at(10).
             t.beginTurn(s);
             s.appendItem(pendingTool("t1", "Bash", "make test"));
         },
         Activity::working, at(20), "make test"},
        {"a turn that ended with a report",
         [](auto& t, HarnessSession& s) {
             t.beginTurn(s);
             s.appendItem(HarnessFixture::assistant("a", "Done."));
             s.finishTurn(EngineTurn::State::completed);
         },
         Activity::finished, at(30), {}},
        {"an engine that failed to start",
         [](auto&, HarnessSession& s) {
             // The startup error is what separates this case from the next one: the same change
             // from busy to not busy counts as finished without it, but as idle with it.
             s.setStartupError("claude: not found");
             s.setBusy(true);
             s.setBusy(false);
         },
         Activity::idle, at(30), {}},
        {"a turn that ended without a report or a failed start",
         [](auto&, HarnessSession& s) {
             s.setBusy(true);
             s.setBusy(false);
         },
         Activity::finished, at(30), {}},
        {"a reply ending in a question",
         [](auto&, HarnessSession& s) {
             s.setBusy(true);
             // The first line is a plain report and only the last one asks something, so it is the
             // end of the reply that decides.
             s.appendItem(HarnessFixture::assistant("a", "Built it.\nShould I also update the release notes?"));
             s.setBusy(false);
         },
         Activity::waitingOnYou, at(30), {}},
        {"a pending question card",
         [](auto&, HarnessSession& s) {
             s.setUserQuestions({UserQuestionRequest::fromTextQuestion("Ship it?", "Ship it?", "q1")});
         },
         Activity::waitingOnYou, at(30), {}},
        {"a pending AskUserQuestion call before any request",
         [](auto& t, HarnessSession& s) {
             // The tool's name alone turns a running call into waiting on the user. It is then not
             // treated as work: the time is the last activity instead of the tool's start, and the
             // summary is not shown as detail.
             t.beginTurn(s);
             s.appendItem(pendingTool("t1", "AskUserQuestion", "Which database?"));
         },
         Activity::waitingOnYou, at(30), {}},
        {"a closed thread with a question",
         [](auto&, HarnessSession& s) {
             s.setUserQuestions({UserQuestionRequest::fromTextQuestion("Ship it?", "Ship it?", "q1")});
             // Closing wins over the open question, so a closed thread no longer asks for
             // attention.
             s.isClosed = true;
         },
         Activity::finished, at(30), {}},
    };
    for (const auto& c : cases) {
        HarnessSession& session = registered();
        c.setup(*this, session);
        spreadClock(session);
        const ThreadActivity activity = session.threadActivity({});
        EXPECT_EQ(activity.state, c.state) << c.name;
        EXPECT_EQ(activity.since, c.since) << c.name;
        EXPECT_EQ(activity.detail, c.detail) << c.name;
        EXPECT_EQ(activity.workerCount, 0) << c.name;
    }
}

// Jobs are matched to the session by thread id, compared as a UUID, so the letter case does not
// matter. A running job comes before a waiting one and counts from its start; a waiting one counts
// from when it was queued.
TEST_F(HarnessActivity, TheThreadsBuildJobOutranksItsTurn)
{
    HarnessSession& session = registered();
    const QString mine = uuidText(session.id);
    const QString other = uuidText(QUuid::createUuid());
    const struct {
        const char* name;
        std::vector<BuildJob> jobs;
        Activity state;
        QDateTime since;
    } cases[] = {
        {"waiting, then running: the running one", {job(mine, "waiting", 1), job(mine, "running", 2, 5)},
         Activity::building, at(5)},
        {"only waiting: since it was queued", {job(mine, "waiting", 3)}, Activity::queuedForBuild, at(3)},
        {"a lower-case thread id", {job(mine.toLower(), "running", 2, 4)}, Activity::building, at(4)},
        {"the first of two waiting", {job(mine, "waiting", 6), job(mine, "waiting", 7)}, Activity::queuedForBuild,
         at(6)},
        {"another thread's job", {job(other, "running", 2, 4)}, Activity::working, at(10)},
        {"a thread id that is no UUID", {job("not-a-uuid", "running", 2, 4)}, Activity::working, at(10)},
        {"a job in another state", {job(mine, "done", 2, 4)}, Activity::working, at(10)},
    };
    // One turn serves all cases. When no job matches, the session therefore falls back to working
    // since at(10), which is what the last cases expect.
    beginTurn(session);
    spreadClock(session);
    for (const auto& c : cases) {
        const ThreadActivity activity = session.threadActivity(c.jobs);
        EXPECT_EQ(activity.state, c.state) << c.name;
        EXPECT_EQ(activity.since, c.since) << c.name;
        if (c.state != Activity::working) {
            EXPECT_EQ(activity.detail, "make -j4") << c.name;
        }
    }
    BuildJob withoutThread = job(mine, "running", 2, 4);
    // The helper always fills in a thread id, so it is removed here to cover a job that belongs to
    // no thread.
    withoutThread.threadID.reset();
    EXPECT_EQ(session.threadActivity({withoutThread}).state, Activity::working);
}

// A worker counts as long as its own activity is not finished, and that activity takes its workers
// into account too. A thread whose turn has ended is thus still waited on while something it
// opened is unfinished.
TEST_F(HarnessActivity, UnfinishedOpenWorkersAreWaitedOn)
{
    HarnessSession& opener = registered();
    registered(opener.id); // idle: counts
    registered(opener.id).isClosed = true; // closed: does not count
    HarnessSession& done = registered(opener.id); // finished: does not count
    done.setBusy(true);
    done.setBusy(false);
    HarnessSession& waiting = registered(opener.id); // finished itself, but waits on its own worker
    waiting.setBusy(true);
    waiting.setBusy(false);
    registered(waiting.id);
    registered(QUuid::createUuid()); // someone else's worker
    // Confirms the states of the two workers first, so a wrong count below points at the counting
    // and not at the setup.
    ASSERT_EQ(done.threadActivity({}).state, Activity::finished);
    ASSERT_EQ(waiting.threadActivity({}).state, Activity::waitingOnWorkers);

    opener.activityClock.lastActivity = at(30);
    // Of the four workers opened here, the idle one and the waiting one count, which makes 2. The
    // worker of the waiting one is not added, since only directly opened threads are counted.
    EXPECT_EQ(opener.threadActivity({}), (ThreadActivity {Activity::waitingOnWorkers, at(30), std::nullopt, 2}));
    EXPECT_EQ(opener.threadActivity({}).waitingDescription(), "still waiting on 2 workers");

    // Busy, the workers do not show.
    beginTurn(opener);
    EXPECT_EQ(opener.threadActivity({}).state, Activity::working);
    EXPECT_EQ(opener.threadActivity({}).workerCount, 0);
}

// Each thread is the other's opener, so following workers would never end without remembering the
// path. Asked about first, the walk reaches second and meets first again, which counts as
// finished; second is then merely idle, so first waits on 1 worker.
TEST_F(HarnessActivity, ACycleOfOpenersEndsAfterOneRound)
{
    HarnessSession& first = registered();
    HarnessSession& second = registered(first.id);
    // The second thread needs the first one's id to be created, so the loop can only be closed
    // afterwards.
    first.openedBy = second.id;
    for (HarnessSession* session : {&first, &second}) {
        const ThreadActivity activity = session->threadActivity({});
        EXPECT_EQ(activity.state, Activity::waitingOnWorkers);
        EXPECT_EQ(activity.workerCount, 1);
    }
    // Met again on its own path, a thread counts as finished.
    first.activityClock.lastActivity = at(12);
    // The second argument holds the ids already on the path. Passing the thread's own id gives the
    // answer it gets when it is met again.
    EXPECT_EQ(first.threadActivity({}, {first.id}), (ThreadActivity {Activity::finished, at(12), std::nullopt, 0}));
}
