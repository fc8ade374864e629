/*
 * Checks how a thread's flags, build job, worker count and timestamps are reduced to one state
 * with a start time, and how that state is then worded. The resolve table fixes which input wins,
 * the clock test follows the times that feed such a decision, and the last test builds the message
 * a worker's opener receives. Times are offsets from one fixed instant, so no result depends on
 * the real clock.
 */
#include "core/Harness/EngineWorkerReport.h"
#include "core/Session/ThreadActivity.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using State = ThreadActivity::State;

namespace {

// Negative offsets lie before this instant and positive ones after it.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
QDateTime at(int seconds) { return t0.addSecs(seconds); }

// The inputs stand in the order in which resolve takes them; the final argument, the last
// activity, is the same for each row. The expected value lists state, start time, detail and
// worker count.
struct ResolveCase {
    const char* name;
    bool busy = false, closed = false, finished = false, question = false;
    int workers = 0;
    std::optional<ThreadActivity::Job> job;
    std::optional<QString> tool;
    std::optional<QDateTime> toolSince, turnSince;
    ThreadActivity expected;
};

TEST(ThreadActivityTest, ResolveTable)
{
    // The first member separates a build that is running from one still queued, which decides
    // between building and queuedForBuild.
    const ThreadActivity::Job running {true, at(-30), "make"};
    const ThreadActivity::Job waiting {false, at(-20), "ninja"};
    const QDateTime last = at(0);
    // The rows fix the precedence: closed, then an open question, then a build job, then a busy
    // turn, then workers, and last finished or idle. A job brings its own start and detail, so the
    // running build dates from -30 although a tool began at -5. A busy turn takes the tool's
    // start, else the turn's start, else the last activity: -3 wins over -9. The worker count is
    // reported only while waiting on workers, and -1 counts as none.
    const ResolveCase cases[] = {
        {"closed outranks question", false, true, false, true, 0, running, {}, {}, {}, {State::finished, last, {}, 0}},
        {"question outranks build", false, false, false, true, 2, running, {}, {}, {}, {State::waitingOnYou, last, {}, 0}},
        {"running build", true, false, false, false, 0, running, "Bash", at(-5), {}, {State::building, at(-30), "make", 0}},
        {"build outranks turn", true, false, false, false, 0, waiting, {}, {}, {}, {State::queuedForBuild, at(-20), "ninja", 0}},
        {"busy, no times", true, false, false, false, 0, {}, {}, {}, {}, {State::working, last, {}, 0}},
        {"busy, turn start", true, false, false, false, 0, {}, {}, {}, at(-9), {State::working, at(-9), {}, 0}},
        {"busy, tool start", true, false, false, false, 0, {}, "Edit a.cpp", at(-3), at(-9), {State::working, at(-3), "Edit a.cpp", 0}},
        {"busy ignores workers", true, false, false, false, 3, {}, {}, {}, {}, {State::working, last, {}, 0}},
        {"workers", false, false, true, false, 2, {}, "x", at(-1), at(-2), {State::waitingOnWorkers, last, {}, 2}},
        {"idle", false, false, false, false, 0, {}, {}, {}, {}, {State::idle, last, {}, 0}},
        {"finished", false, false, true, false, 0, {}, {}, {}, {}, {State::finished, last, {}, 0}},
        {"negative workers", false, false, false, false, -1, {}, {}, {}, {}, {State::idle, last, {}, 0}},
    };
    for (const auto& c : cases) {
        const auto activity = ThreadActivity::resolve(c.busy, c.closed, c.finished, c.question, c.workers, c.job,
                                                      c.tool, c.toolSince, c.turnSince, last);
        EXPECT_EQ(activity, c.expected) << c.name;
    }
}

TEST(ThreadActivityTest, StatesReadOnlyTheirRawValues)
{
    EXPECT_EQ(enumFromString<State>(u"queued for build"), State::queuedForBuild);
    EXPECT_EQ(enumFromString<State>(u"waiting on you"), State::waitingOnYou);
    // The raw values are the spaced phrases, so neither the enumerator's own name nor a
    // capitalised form is accepted.
    EXPECT_EQ(enumFromString<State>(u"queuedForBuild"), std::nullopt);
    EXPECT_EQ(enumFromString<State>(u"Idle"), std::nullopt);
    // Adding a state breaks this count, a reminder that the tables in this file need a row for it.
    EXPECT_EQ(allCases<State>().size(), 7u);
}

TEST(ThreadActivityTest, PresentationTable)
{
    struct Case {
        ThreadActivity activity;
        bool interim;
        const char* description;
    };
    // Only a count of exactly 1 takes the singular, so 0 reads "0 workers". Idle and finished are
    // the two states that are not interim.
    const Case cases[] = {
        {{State::working, t0, {}, 0}, true, "working"},
        {{State::building, t0, "make", 0}, true, "background build running"},
        {{State::queuedForBuild, t0, "make", 0}, true, "queued for build"},
        {{State::waitingOnWorkers, t0, {}, 1}, true, "still waiting on 1 worker"},
        {{State::waitingOnWorkers, t0, {}, 2}, true, "still waiting on 2 workers"},
        {{State::waitingOnWorkers, t0, {}, 0}, true, "still waiting on 0 workers"},
        {{State::waitingOnYou, t0, {}, 0}, true, "waiting on you"},
        {{State::idle, t0, {}, 0}, false, "idle"},
        {{State::finished, t0, {}, 0}, false, "finished"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.activity.isInterim(), c.interim) << c.description;
        EXPECT_EQ(c.activity.waitingDescription(), QString::fromUtf8(c.description));
    }
}

TEST(ThreadActivityTest, FieldsCarryElapsedSecondsNeverNegative)
{
    const ThreadActivity past {State::queuedForBuild, at(-90), "make", 0};
    // The start time is reported as seconds elapsed up to the given moment: from -90 to 0 gives
    // 90.0. The detail "make" does not appear in the fields.
    EXPECT_EQ(past.fields(at(0)), (Json {{"state", "queued for build"}, {"since", 90.0}}));
    // A start five seconds ahead would give -5, which is raised to zero.
    const ThreadActivity future {State::idle, at(5), {}, 0};
    const Json fields = future.fields(at(0));
    EXPECT_EQ(fields, (Json {{"state", "idle"}, {"since", 0.0}}));
    // Json compares 0 and 0.0 as equal, so the comparison above would not notice an integer; the
    // type needs its own check.
    EXPECT_TRUE(fields["since"].is_number_float());
}

HarnessItem tool(const QString& id, HarnessItem::Status status)
{
    HarnessItem row(id, HarnessItem::Kind::tool);
    row.setStatus(status);
    return row;
}

TEST(ThreadActivityTest, ClockTransitions)
{
    using S = HarnessItem::Status;
    // Each step below builds on the state left by the one before, so the calls can't be reordered.
    ThreadActivityClock clock(at(0));
    EXPECT_EQ(clock.lastActivity, at(0));
    EXPECT_FALSE(clock.turnSince);

    clock.busyChanged(true, at(1));
    // A repeated busy signal restarts the turn: its start moves from 1 to 2.
    clock.busyChanged(true, at(2));
    EXPECT_EQ(clock.turnSince, at(2));

    // The last pending tool row is found behind newer settled rows.
    std::vector<HarnessItem> rows {tool("a", S::ok), tool("b", S::pending), tool("c", S::ok),
                                   HarnessItem("d", HarnessItem::Kind::assistant)};
    clock.received(rows, at(3));
    EXPECT_EQ(clock.toolSince, at(3));
    // The same rows arriving again move the last activity to 4, but "b" keeps the start it got
    // when it was first seen pending.
    clock.received(rows, at(4));
    EXPECT_EQ(clock.toolSince, at(3));
    EXPECT_EQ(clock.lastActivity, at(4));

    // A newer pending row starts its own clock.
    rows.push_back(tool("e", S::pending));
    clock.received(rows, at(5));
    EXPECT_EQ(clock.toolSince, at(5));
    // "b" is still pending behind "e", so both starts are remembered while toolSince follows the
    // newer row.
    EXPECT_EQ(clock.starts.size(), 2);

    // An event without rows counts as activity and leaves the tool's start alone.
    clock.event(at(6));
    EXPECT_EQ(clock.lastActivity, at(6));
    EXPECT_EQ(clock.toolSince, at(5));

    // Success and error both settle a row; with no pending tool left, the remembered starts are
    // dropped too.
    rows[1] = tool("b", S::ok);
    rows.back() = tool("e", S::error);
    clock.received(rows, at(7));
    EXPECT_FALSE(clock.toolSince);
    EXPECT_TRUE(clock.starts.isEmpty());

    rows.push_back(tool("f", S::pending));
    clock.received(rows, at(8));
    clock.busyChanged(true, at(9));
    EXPECT_EQ(clock.toolSince, at(8));
    // The end of the turn clears the turn and tool times even though "f" never settled.
    clock.busyChanged(false, at(10));
    EXPECT_EQ(clock.lastActivity, at(10));
    EXPECT_FALSE(clock.turnSince);
    EXPECT_FALSE(clock.toolSince);
    EXPECT_TRUE(clock.starts.isEmpty());
}

TEST(ThreadActivityTest, InterimMessageToOpener)
{
    EngineWorkerReport report;
    // Given in lower case here, the id appears in upper case in the commands of the message.
    report.threadID = QUuid("{0f8e2a44-1b2c-4d5e-8f90-a1b2c3d4e5f6}");
    report.summary = QStringLiteral("Half the tests pass.");
    const QString path = QStringLiteral("/tmp/report.json");

    EXPECT_EQ(report.interimMessage({State::idle, t0, {}, 0}, path), std::nullopt);
    EXPECT_EQ(report.interimMessage({State::finished, t0, {}, 0}, path), std::nullopt);

    const QString base = QStringLiteral(
        "Worker turn ended: background build running. Half the tests pass.\n"
        "Full structured report: /tmp/report.json\n"
        "This is an interim turn, not a finished result. Check `agent list` and "
        "`agent read 0F8E2A44-1B2C-4D5E-8F90-A1B2C3D4E5F6` for progress.");
    // The message uses the state's description; the job's detail "make" is left out.
    EXPECT_EQ(report.interimMessage({State::building, t0, "make", 0}, path), base);

    const auto asking = report.interimMessage({State::waitingOnYou, t0, {}, 0}, path);
    // Stops the test here if there is no message, since the next lines dereference it.
    ASSERT_TRUE(asking);
    EXPECT_TRUE(asking->startsWith(QStringLiteral("Worker turn ended: waiting on you. Half")));
    EXPECT_TRUE(asking->endsWith(QStringLiteral(
        "for progress.\nIt stopped on a question: answer it with "
        "`agent say 0F8E2A44-1B2C-4D5E-8F90-A1B2C3D4E5F6` if it is yours to answer, otherwise take it to the person.")));
}

} // namespace
