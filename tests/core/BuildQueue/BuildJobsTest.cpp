// The app's list of build jobs over the queue's records.
#include "core/Agent/BuildJob.h"
#include "tests/core/BuildQueue/BuildQueueTestSupport.h"
#include "core/System/ChildProcess.h"
#include "core/System/ProcessTable.h"
#include "tests/support/ProcessorTime.h"

using namespace mirovanti;

namespace {

// A child that lives until the test ends, leading its own group as a job does.
std::unique_ptr<ChildProcess> startJobProcess(const QString& program = QStringLiteral("/bin/sleep"),
                                              const QStringList& arguments = {QStringLiteral("60")})
{
    ChildProcess::Options options;
    options.executable = program;
    options.arguments = arguments;
    options.environment = ChildProcess::currentEnvironment();
    // As leader of its own group the child has a group id equal to its pid, and jobRecord() relies
    // on that when it writes one number for both.
    options.newProcessGroup = true;
    return ChildProcess::start(options);
}

// Ends the child on every way out of a test, also when a failed ASSERT returns early. Declare it
// after the process it refers to: it is then destroyed first, while the reference is still valid.
// The wait after the kill collects the child, so that no zombie keeps its pid.
struct EndJobProcess {
    ChildProcess& process;
    ~EndJobProcess()
    {
        process.sendSignal(SIGKILL);
        process.waitForFinished(10000);
    }
};

// Builds a record that matches a real process by pid and start time, so the process must be alive
// when this is called. A startShift other than 0 gives the record a false start time, as if the
// pid had since passed to another process.
Json jobRecord(const QString& id, qint32 pid, const char* state, double queuedAt, qint64 startShift = 0)
{
    const auto info = ProcessTable::info(pid);
    EXPECT_TRUE(info);
    Json record = {{"id", id},       {"pid", pid},   {"pgid", pid},
                   {"processStarted", info->startSeconds + startShift},
                   {"processMicroseconds", info->startMicroseconds},
                   {"cwd", "/work"}, {"args", {"npm", "test"}}, {"state", state}, {"queuedAt", queuedAt}};
    // A waiting record has no start time at all; a running one started a second after it was
    // queued.
    if (QLatin1String(state) == QLatin1String("running"))
        record["startedAt"] = queuedAt + 1;
    return record;
}

// The name is the full file name with its ending, which lets a test also write a half-finished
// "d.json.tmp".
void putRecord(const QString& folder, const QString& name, const Json& record)
{
    test::writeTextFile(folder + QLatin1Char('/') + name, dumpJson(record));
}

class BuildJobsList : public ::testing::Test {
protected:
    QString folder = test::home() + QStringLiteral("/slots/jobs");
    // Each test starts without the folder, so a test can tell whether the list created it, and no
    // record is left over from the test before.
    void SetUp() override { QDir(folder).removeRecursively(); }
};

TEST(BuildJob, RecordsDecodeWithOptionalKeysAbsentOrNull)
{
    // Holds both kinds of value: null for projectID, threadName and waitReason, and real ones for
    // the other optional keys.
    const Json full = Json::parse(R"({"id": "a", "pid": 12, "pgid": 12, "processStarted": 1700000000,
        "processMicroseconds": 250000, "cwd": "/w", "args": ["swift", "build"], "projectID": null,
        "projectName": "App", "threadID": "T", "threadName": null, "state": "running", "queuedAt": 1.5,
        "startedAt": 2.5, "jobs": 4, "priority": "utility", "waitReason": null})");
    const BuildJob job = JsonDecoder(full).decode<BuildJob>();
    EXPECT_EQ(job.args, (QStringList {QStringLiteral("swift"), QStringLiteral("build")}));
    EXPECT_EQ(job.projectID, std::nullopt);
    EXPECT_EQ(job.projectName, QStringLiteral("App"));
    EXPECT_EQ(job.jobs, 4);
    EXPECT_EQ(job.processMicroseconds, 250000u);
    EXPECT_TRUE(job.isRunning());
    // The null values disappear when written, yet the job read back is equal, so null and absent
    // mean the same.
    EXPECT_EQ(JsonDecoder(job.toJson()).decode<BuildJob>(), job);
    EXPECT_FALSE(job.toJson().contains("projectID")) << "absent values are left out";
    // Each of these keys is removed by itself from an otherwise complete record, so one missing
    // key is enough to reject it.
    for (const char* key : {"id", "pid", "args", "state", "queuedAt", "processStarted"}) {
        Json missing = full;
        missing.erase(key);
        EXPECT_THROW(JsonDecoder(missing).decode<BuildJob>(), DecodeError) << key;
    }
}

// The result is meant to be pasted into a shell, so an empty argument must show as '' or it would
// vanish. A quote inside quotes is written '\'' . Characters such as = / . , and - need no quoting
// and stay bare.
TEST(BuildJob, TheCommandLineQuotesOnlyArgumentsAShellWouldSplitOrExpand)
{
    const struct {
        QStringList args;
        QString shown;
    } cases[] = {
        {{"npm", "run", "build"}, "npm run build"},
        {{"echo", "it's here"}, R"(echo 'it'\''s here')"},
        {{"make", ""}, "make ''"},
        {{"grep", "a|b", "$HOME", "x;y", "*.cpp", "[a]", "{b}", "(c)", "<d>", "e&f", "g?", "`h`", "\"i\"", "j\\k"},
         R"(grep 'a|b' '$HOME' 'x;y' '*.cpp' '[a]' '{b}' '(c)' '<d>' 'e&f' 'g?' '`h`' '"i"' 'j\k')"},
        {{"cargo", "test\tfast", "--jobs=4", "path/to/x.rs", "a,b.c-d"}, "cargo 'test\tfast' --jobs=4 path/to/x.rs a,b.c-d"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildJob {.args = c.args}.command(), c.shown) << c.shown.toStdString();
}

TEST_F(BuildJobsList, LiveRecordsAreListedOldestFirstAndStaleOnesDeleted)
{
    const auto process = startJobProcess();
    EndJobProcess end {*process};
    const qint32 pid = process->pid();
    QDir().mkpath(folder);
    // Written with b before a and with the same queue time, so the tie has to be broken by id and
    // not by the order of writing. With c queued at 5, the list must read c, a, b.
    putRecord(folder, QStringLiteral("b.json"), jobRecord(QStringLiteral("b"), pid, "waiting", 10));
    putRecord(folder, QStringLiteral("a.json"), jobRecord(QStringLiteral("a"), pid, "waiting", 10));
    putRecord(folder, QStringLiteral("c.json"), jobRecord(QStringLiteral("c"), pid, "waiting", 5));
    // The pid now belongs to a process that started at another time.
    putRecord(folder, QStringLiteral("reused.json"), jobRecord(QStringLiteral("reused"), pid, "running", 1, -30));
    test::writeTextFile(folder + QStringLiteral("/broken.json"), "{\"id\":");
    // Queued at 1, this record would head the list if the reader took in unfinished files.
    putRecord(folder, QStringLiteral("d.json.tmp"), jobRecord(QStringLiteral("d"), pid, "waiting", 1));

    BuildJobs jobs(folder);
    QStringList ids;
    for (const BuildJob& job : jobs.jobs())
        ids << job.id;
    EXPECT_EQ(ids, (QStringList {QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/reused.json")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/broken.json"))) << "left for a newer reader";
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/d.json.tmp")));
    // With only waiting jobs the list refreshes every 5 seconds. A running job shortens that to 2,
    // and an empty list needs no timer.
    EXPECT_EQ(jobs.timerInterval(), 5.0);
    EXPECT_FALSE(jobs.hasRunning());
    EXPECT_EQ(test::fileMode(folder), 0700);
}

TEST_F(BuildJobsList, TheFolderIsWatchedAndTheTimerFollowsTheJobs)
{
    // The folder doesn't exist yet. Nothing below calls reload() or tick(), so the record written
    // later has to reach the list through the watch alone.
    BuildJobs jobs(folder);
    EXPECT_TRUE(jobs.jobs().empty());
    EXPECT_EQ(jobs.timerInterval(), std::nullopt);
    int changes = 0;
    QObject::connect(&jobs, &BuildJobs::jobsChanged, [&] { ++changes; });

    const auto process = startJobProcess();
    EndJobProcess end {*process};
    putRecord(folder, QStringLiteral("r.json"), jobRecord(QStringLiteral("r"), process->pid(), "running", 3));
    ASSERT_TRUE(test::waitUntil([&] { return jobs.jobs().size() == 1; }));
    // At least one, not exactly one: how many notices a single file write causes isn't fixed.
    EXPECT_GE(changes, 1);
    EXPECT_EQ(jobs.timerInterval(), 2.0);
    EXPECT_TRUE(jobs.hasRunning());

    QFile::remove(folder + QStringLiteral("/r.json"));
    ASSERT_TRUE(test::waitUntil([&] { return jobs.jobs().empty(); }));
    EXPECT_EQ(jobs.timerInterval(), std::nullopt);
}

TEST_F(BuildJobsList, ARunningJobGetsItsCpuFigureOnTheSecondStep)
{
    // The arguments are processor time before and after in nanoseconds, then the elapsed seconds.
    // Two more seconds of processor time within one second make 200 percent, that is, two full
    // cores. In the next check 1 ms of work over no elapsed time gives 100, as an interval of 1 ms
    // would.
    EXPECT_DOUBLE_EQ(BuildJobs::cpuPercent(5'000'000'000, 7'000'000'000, 1.0), 200.0);
    EXPECT_DOUBLE_EQ(BuildJobs::cpuPercent(0, 1'000'000, 0), 100.0) << "no division by zero";

    // The loop uses only shell builtins, so the work is counted on the shell's own pid, the one in
    // the record, and not on short-lived children.
    const auto busy = startJobProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    EndJobProcess end {*busy};
    QDir().mkpath(folder);
    putRecord(folder, QStringLiteral("busy.json"), jobRecord(QStringLiteral("busy"), busy->pid(), "running", 1));
    BuildJobs jobs(folder);
    jobs.tick();
    EXPECT_TRUE(jobs.usage().cpu().isEmpty()) << "the first step only takes a sample";
    // A figure is the difference between two samples. Waiting for 250 ms of processor time, not
    // for time on the clock, keeps that difference well above zero even on a loaded machine.
    ASSERT_TRUE(test::waitForProcessorTime(busy->pid(), 250'000'000));
    jobs.tick();
    ASSERT_TRUE(jobs.usage().cpu().contains(QStringLiteral("busy")));
    const double figure = jobs.usage().cpu().value(QStringLiteral("busy"));
    EXPECT_EQ(figure, std::round(figure)) << "whole percent";
    EXPECT_GT(figure, 0);
    // One busy loop can fill one core at most, so about 100 is the ceiling; the extra 10 allows
    // for the two clocks being read at slightly different moments.
    EXPECT_LE(figure, 110);

    // The job ends: its figure goes, and with nothing running the list stops sampling.
    busy->sendSignal(SIGKILL);
    // Must come before the tick: until the child is collected, its pid still exists as a zombie.
    busy->waitForFinished(10000);
    jobs.tick();
    EXPECT_TRUE(jobs.jobs().empty());
    EXPECT_TRUE(jobs.usage().cpu().isEmpty());
    EXPECT_EQ(jobs.timerInterval(), std::nullopt);
}

TEST_F(BuildJobsList, FixturesNeverTouchTheDisk)
{
    // This job has no process behind it, so it could not pass as a live record. Jobs handed to the
    // constructor are listed as they are.
    BuildJob job {.id = QStringLiteral("fixed"), .state = QStringLiteral("waiting")};
    BuildJobs jobs(folder, std::vector<BuildJob> {job});
    ASSERT_EQ(jobs.jobs().size(), 1u);
    // A reload is the step that would read, and so create, the folder. SetUp removed it, so
    // finding it afterwards would prove the disk was touched.
    jobs.reload();
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(BuildJobUsage, FiguresAreWholePercentAndPublishedOnlyWhenTheyChange)
{
    BuildJobUsage usage;
    int published = 0;
    QObject::connect(&usage, &BuildJobUsage::cpuChanged, [&] { ++published; });
    // 99.5 rounds up to 100 and 0.4 down to 0. The second update rounds to the same 100 and 0, and
    // because the rounded figures are compared, no second signal follows.
    usage.update({{QStringLiteral("a"), 99.5}, {QStringLiteral("b"), 0.4}});
    EXPECT_EQ(usage.cpu().value(QStringLiteral("a")), 100.0);
    EXPECT_EQ(usage.cpu().value(QStringLiteral("b")), 0.0);
    usage.update({{QStringLiteral("a"), 100.2}, {QStringLiteral("b"), 0.1}});
    EXPECT_EQ(published, 1);
}

} // namespace
