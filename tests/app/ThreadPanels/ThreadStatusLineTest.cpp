// The status line of a thread, read from the thread and the build queue:
// headline, tone, detail, running time and workspace line.

#include "app/Harness/Threads/ThreadStatusLine.h"
#include "tests/app/Harness/HarnessFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;
using Tone = ThreadStatusLine::Tone;

namespace {

// Passed where no build job should take part, so the expected line comes from the state of the
// conversations alone.
const std::vector<BuildJob> noJobs;

// The setups reach the fixture through a ThreadStatus reference, which needs both helpers to be
// public in this class.
class ThreadStatus : public HarnessFixture {
public:
    // For the setups of the case tables.
    using HarnessFixture::beginTurn;
    using HarnessFixture::registered;
};

// Gives the thread a chosen number of turns, since the detail counts user rows. Ids run from u0
// and start again on each call, so two calls on one thread would repeat them.
void userRows(HarnessSession& thread, int count)
{
    for (int n = 0; n < count; ++n)
        thread.appendItem(HarnessItem(QStringLiteral("u%1").arg(n), HarnessItem::Kind::user, QStringLiteral("ask")));
}

BuildJob waitingJob(const QUuid& thread, QStringList args)
{
    BuildJob job;
    job.id = QStringLiteral("j1");
    // The job is tied to its thread by the text form of the id, so it has to be written with the
    // same uuidText().
    job.threadID = uuidText(thread);
    job.state = QStringLiteral("waiting");
    job.args = std::move(args);
    // Queued five seconds ago, in whole epoch seconds. The build test accepts up to 7 seconds
    // since then, which leaves two for a slow run.
    job.queuedAt = double(QDateTime::currentSecsSinceEpoch() - 5);
    return job;
}

} // namespace

// Each case prepares a new thread, so rows and flags of one cannot reach the next. The cases also
// fix which state wins: a running turn and a closed thread both hide a failed start.
TEST_F(ThreadStatus, TheLineReadsTheThreadsStateDetailAndTone)
{
    const struct {
        const char* name;
        std::function<void(ThreadStatus&, HarnessSession&)> setup;
        QString headline;
        Tone tone;
        QString detail;
    } cases[] = {
        { "idle without rows", [](auto&, HarnessSession&) {}, "Idle", Tone::secondary, "0 turns" },
        { "idle with one user row", [](auto&, HarnessSession& t) { userRows(t, 1); }, "Idle", Tone::secondary,
            "1 turn" },
        { "idle with seven", [](auto&, HarnessSession& t) { userRows(t, 7); }, "Idle", Tone::secondary, "7 turns" },
        { "seven and an unseen reply",
            [](auto&, HarnessSession& t) {
                userRows(t, 7);
                t.setHasUnseenReply(true);
            },
            "Idle", Tone::secondary, "Replied · 7 turns" },
        { "idle after a failed start",
            [](auto&, HarnessSession& t) {
                userRows(t, 2);
                // The error changes the headline and the tone, but its text is not shown: the
                // detail still counts the two turns.
                t.setStartupError(QStringLiteral("claude: not found"));
            },
            "Failed", Tone::red, "2 turns" },
        { "an empty start error is no failure", [](auto&, HarnessSession& t) { t.setStartupError(QString()); }, "Idle",
            Tone::secondary, "0 turns" },
        { "busy", [](auto& f, HarnessSession& t) { f.beginTurn(t); }, "Working", Tone::secondary, "Thinking" },
        { "busy after a failed start",
            [](auto& f, HarnessSession& t) {
                t.setStartupError(QStringLiteral("claude: not found"));
                f.beginTurn(t);
            },
            "Working", Tone::secondary, "Thinking" },
        { "three open workers",
            [](auto& f, HarnessSession& t) {
                // Registering three threads under this one's id is enough for the headline. None
                // of them is given a turn or a row.
                for (int n = 0; n < 3; ++n)
                    f.registered(t.id);
            },
            "Waiting On Workers", Tone::secondary, "3 workers · last activity" },
        { "a reply that asks",
            [](auto&, HarnessSession& t) {
                // The reply is added while the thread is busy and busy then ends, as in a turn
                // that closes with a question. Only the last line, the one that asks, becomes the
                // detail; "Done." is left out.
                t.setBusy(true);
                t.appendItem(HarnessItem("a", HarnessItem::Kind::assistant, "Done.\nShall I push it?"));
                t.setBusy(false);
            },
            "Waiting On You", Tone::orange, "Shall I push it?" },
        { "closed",
            [](auto&, HarnessSession& t) {
                userRows(t, 2);
                t.isClosed = true;
            },
            "Closed", Tone::secondary, "2 turns" },
        { "closed after a failed start",
            [](auto&, HarnessSession& t) {
                t.setStartupError(QStringLiteral("claude: not found"));
                t.isClosed = true;
            },
            "Closed", Tone::secondary, "0 turns" },
    };
    for (const auto& c : cases) {
        // Registered without an owner, which makes it a main conversation, so the workspace line
        // checked below has no value.
        HarnessSession& thread = registered();
        c.setup(*this, thread);
        const ThreadStatusLine line = ThreadStatusLine::of(thread, noJobs);
        EXPECT_EQ(line.headline, c.headline) << c.name;
        EXPECT_EQ(line.tone, c.tone) << c.name;
        EXPECT_EQ(line.detail, c.detail) << c.name;
        EXPECT_FALSE(line.workspace) << c.name << ": a main conversation has no workspace line";
    }
}

// A waiting job of this thread decides the headline even though a turn has begun. Arguments are
// joined by spaces and the one that holds a space is quoted, so make and a b read as make 'a b'.
TEST_F(ThreadStatus, AWaitingBuildJobShowsItsQuotedCommandLine)
{
    HarnessSession& thread = registered();
    beginTurn(thread);
    const ThreadStatusLine line
        = ThreadStatusLine::of(thread, { waitingJob(thread.id, { QStringLiteral("make"), QStringLiteral("a b") }) });
    EXPECT_EQ(line.headline, "Queued For Build");
    EXPECT_EQ(line.detail, "make 'a b'");
    EXPECT_LE(line.since.secsTo(QDateTime::currentDateTimeUtc()), 7) << "counted from when it was queued";
}

// Minutes are not padded below an hour, so 65 gives 1:05. From 3600 on, hours lead and minutes
// take two digits: 3725 is 1 h, 2 min and 5 s, hence 1:02:05. A negative time reads as zero.
TEST_F(ThreadStatus, RunningTimesReadAsMinutesAndSecondsWithHoursPastAnHour)
{
    const std::pair<qint64, const char*> cases[] = {
        { 0, "0:00" },
        { 9, "0:09" },
        { 65, "1:05" },
        { 3599, "59:59" },
        { 3600, "1:00:00" },
        { 3725, "1:02:05" },
        { -4, "0:00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(ThreadStatusLine::elapsed(seconds), text) << seconds;
}

TEST_F(ThreadStatus, AChildThreadNamesItsWorkspace)
{
    HarnessSession& parent = registered();
    HarnessSession& child = registered();
    // The parent id is what makes this a child thread and brings up the workspace line.
    child.parentID = parent.id;
    EXPECT_EQ(ThreadStatusLine::of(child, noJobs).workspace, "workspace: worktree") << "no mode chosen yet";
    // Once a mode is chosen the line follows the thread's own label, so this check does not fix
    // the label's wording.
    child.chooseWorkspace(false);
    EXPECT_EQ(ThreadStatusLine::of(child, noJobs).workspace, "workspace: " + child.workspaceLabel());
}

// A worker's question is kept in its owner's list under the worker's id, so the worker's line
// depends on data outside its own thread.
TEST_F(ThreadStatus, AnsweringAWorkersQuestionInItsOwnersListEndsItsWait)
{
    HarnessSession& owner = registered();
    HarnessSession& worker = registered(owner.id);
    worker.parentID = owner.id;
    // Checks the setup first: the questions go into this owner's list, and the worker's line can
    // only be expected to find them if the worker leads to that owner.
    ASSERT_EQ(worker.integrationOwner(), &owner);
    owner.threadHumanQuestions.capture(worker.id, "Worker", std::nullopt, QStringLiteral("Which table?"), "w1");
    // A second worker with a question of its own, to show that an answer closes one wait and not
    // both.
    HarnessSession& other = registered(owner.id);
    owner.threadHumanQuestions.capture(other.id, "Other", std::nullopt, QStringLiteral("Which index?"), "o1");
    EXPECT_EQ(ThreadStatusLine::of(worker, noJobs).headline, "Waiting On You");
    EXPECT_EQ(ThreadStatusLine::of(worker, noJobs).detail, "Last activity") << "no question at the end of its own reply";

    owner.threadHumanQuestions.answer(worker.id, QStringLiteral("users"));
    EXPECT_EQ(ThreadStatusLine::of(worker, noJobs).headline, "Idle");
    EXPECT_EQ(ThreadStatusLine::of(other, noJobs).headline, "Waiting On You") << "another worker's question stays open";
}
