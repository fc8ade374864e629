// The build wrapper run for real through its shims: pass-through, the slot
// queue with its messages and records, fairness, nesting and the caps.
#include "tests/core/BuildQueue/BuildQueueTestSupport.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThread>
#include <sys/resource.h>

using namespace mirovanti;
using test::BuildQueueFixture;

namespace {

// Runs real shim processes and steers them with release files: a fake tool started with RELEASE
// set keeps running, and so keeps its slot, until letGo() creates that file. While tools are held,
// a test polls the job records and starts.log, because the wrapper and the tools change both from
// other processes at their own pace.
class BuildWrapper : public BuildQueueFixture {
protected:
    void SetUp() override
    {
        BuildQueueFixture::SetUp();
        // The release files live beside the queue folder, not in it, so the base class does not
        // clear them. One left by an earlier test would let a tool end at once instead of holding
        // its slot.
        QDir(releases()).removeRecursively();
    }
    static QString releases() { return test::home() + QStringLiteral("/releases"); }
    QString release(const QString& name) const { return releases() + QLatin1Char('/') + name; }
    // An empty file is enough, since the fake tool tests just for existence, every 0.05 s. The
    // file stays, so a tool that starts after the call with the same release name does not wait at
    // all.
    void letGo(const QString& name) const { test::writeTextFile(release(name), ""); }

    // The records in the jobs folder, read now. A record whose command ended
    // between the listing and the read is gone: it is left out.
    std::vector<Json> records() const
    {
        std::vector<Json> out;
        // A file that does not parse is dropped like a vanished one: readJsonFile answers a value
        // that is no object in both cases.
        for (const QString& name : test::jobRecordFiles())
            if (Json record = test::readJsonFile(AgentBuildTools::jobsFolder() + QLatin1Char('/') + name);
                record.is_object())
                out.push_back(std::move(record));
        return out;
    }
    // Reads the folder anew at each call, so two calls in a row can see different states of one
    // job. A record without the key compares as null, so searching for a null value would also
    // match records that lack the key.
    std::optional<Json> recordWith(const char* key, const Json& value) const
    {
        // The vector made here lives until the loop ends, so the match is returned as a copy.
        for (const Json& record : records())
            if (record.value(key, Json()) == value)
                return record;
        return std::nullopt;
    }
};

TEST_F(BuildWrapper, AToolOutsideAnAgentPassesThroughUntouched)
{
    // The cap of 8 is set so that the empty jobs= below means something: it was available and
    // still not applied.
    test::writeQueueSettings(R"({"concurrency": 1, "jobs": 8})");
    const Run run = this->run(QStringLiteral("npm"), {QStringLiteral("test"), QStringLiteral("it's")}, environment(false));
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The apostrophe would expose a shim that builds a command line without quoting, and the line
    // break straight after it shows that no argument was added.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("ran npm test it's\npid=")));
    EXPECT_TRUE(run.out.contains(QStringLiteral("owner= jobs= ")));
    EXPECT_EQ(run.err, QString());
    // Not even the folder may appear for the person's command. For the agent's command below it is
    // enough that no record is left.
    EXPECT_FALSE(QDir(AgentBuildTools::jobsFolder()).exists());

    // An agent's command that is not heavy passes through as well.
    const Run install = this->run(QStringLiteral("npm"), {QStringLiteral("install")}, environment());
    EXPECT_TRUE(install.out.startsWith(QStringLiteral("ran npm install\n")));
    EXPECT_TRUE(install.out.contains(QStringLiteral("owner= jobs= ")));
    EXPECT_TRUE(test::jobRecordFiles().isEmpty());
}

TEST_F(BuildWrapper, AMissingToolEndsWith127)
{
    // Nothing on the path but the shims and the interpreter they run.
    const QString python = test::home() + QStringLiteral("/python-bin");
    // QFile::link does not replace an existing link, so one from an earlier run has to go first.
    QDir(python).removeRecursively();
    QDir().mkpath(python);
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/python3"), python + QStringLiteral("/python3")));
    QProcessEnvironment env = environment();
    // Adding /usr/bin itself would let a cargo installed on the machine be found. The test's own
    // shell still starts, because start() names /bin/sh by its full path.
    env.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + python);
    const Run run = this->run(QStringLiteral("cargo"), {QStringLiteral("build")}, env);
    EXPECT_EQ(run.exitCode, 127);
    EXPECT_EQ(run.err, QStringLiteral("mirovanti: cannot find real cargo\n"));
    EXPECT_TRUE(run.out.isEmpty());
}

TEST_F(BuildWrapper, TheRealToolIsTheFirstOnThePathThatIsNoShim)
{
    // A second tool folder of an older version and one of the former product's shims come first.
    const QString older = test::home() + QStringLiteral("/older-tools");
    // Were this shim taken for the real tool, the run would end with 3 and print nothing, which
    // both checks below would catch.
    test::writeTextFile(older + QStringLiteral("/npm"), "#!/bin/sh\n# brisenta-build-wrapper-v2\nexit 3\n",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = environment();
    // The older folder must stand between the wrapper's own shims and the fakes; after the fakes
    // it would not be reached and the test would prove nothing.
    env.insert(QStringLiteral("PATH"), tools + QLatin1Char(':') + older + QLatin1Char(':') + fakes + QStringLiteral(":/usr/bin:/bin"));
    const Run run = this->run(QStringLiteral("npm"), {QStringLiteral("run"), QStringLiteral("build")}, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("ran npm run build\n")));
}

TEST_F(BuildWrapper, TheSecondBuildWaitsForTheSlotAndSaysSo)
{
    test::writeQueueSettings(R"({"concurrency": 1, "jobs": 8, "swiftModules": 2, "swiftFrontends": 4, "cores": 8})");
    // Only a guard for each wait below: with every core busy a wrapper's start alone can take many seconds.
    constexpr int guardMs = 60000;
    QProcessEnvironment first = environment();
    first.insert(QStringLiteral("RELEASE"), release(QStringLiteral("first")));
    first.insert(QStringLiteral("MIROVANTI_PROJECT_ID"), QStringLiteral("7F0C3E52-6E0B-4CF1-9C0A-4B1E2C3D4E5F"));
    first.insert(QStringLiteral("MIROVANTI_THREAD"), QStringLiteral("T1"));
    auto holder = start(QStringLiteral("npm"), {QStringLiteral("run"), QStringLiteral("build")}, first);
    // The second build may start only once the first holds the slot. Started together, either
    // could win and the roles below could be swapped.
    ASSERT_TRUE(test::waitUntil([&] { return recordWith("state", "running").has_value(); }, guardMs));

    QProcessEnvironment second = environment();
    second.insert(QStringLiteral("RELEASE"), release(QStringLiteral("second")));
    // The project is given under the BRISENTA_ name alone, yet it has to arrive in the record as
    // projectID. environment() has removed inherited variables with either prefix, so no other
    // value can get in the way.
    second.insert(QStringLiteral("BRISENTA_PROJECT"), QStringLiteral("legacy-project"));
    second.insert(QStringLiteral("MIROVANTI_THREAD_NAME"), QStringLiteral("Second thread"));
    auto waiter = start(QStringLiteral("npm"), {QStringLiteral("test"), QStringLiteral("MIROVANTI_X=1")}, second);
    ASSERT_TRUE(test::waitUntil([&] { return recordWith("waitReason", "1 agent build already running across projects (limit 1)").has_value(); }, guardMs));
    const Json waiting = *recordWith("projectID", "legacy-project");
    EXPECT_EQ(waiting["state"], "waiting");
    // MIROVANTI_X=1 was passed as an argument but is left out of the record, while the tool still
    // receives it, as the output check at the end shows.
    EXPECT_EQ(waiting["args"], Json::parse(R"(["npm", "test"])"));
    EXPECT_EQ(waiting["threadName"], "Second thread");
    // Just the thread's name was set for this build, so its id is null.
    EXPECT_EQ(waiting["threadID"], nullptr);
    // A waiting command already leads its own process group.
    EXPECT_EQ(waiting["pgid"], waiting["pid"]);
    EXPECT_FALSE(waiting.contains("startedAt"));
    // The holder's record says "running" as it takes the slot, a moment before its tool starts.
    EXPECT_TRUE(test::waitUntil([&] { return !starts().isEmpty(); }, guardMs));
    // Without TAG the fake logs its own name, so a waiter that had slipped through would show as a
    // second "npm".
    EXPECT_EQ(starts(), QStringList {QStringLiteral("npm")});

    QThread::msleep(1100); // a whole second of waiting shows in the message
    letGo(QStringLiteral("first"));
    const Run held = finish(*holder);
    // The record exists all along and changes from waiting to running, so both project and state
    // are checked on one reading. The second release file is still missing, which keeps the tool
    // alive for the checks that follow.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto record = recordWith("projectID", "legacy-project");
        return record && (*record)["state"] == "running";
    }, guardMs));
    const Json running = *recordWith("projectID", "legacy-project");
    // The reason is cleared once the slot is taken; a value left over would show a running job as
    // still waiting.
    EXPECT_EQ(running["waitReason"], nullptr);
    EXPECT_EQ(running["jobs"], 8);
    // These settings do not ask for background; the next test does and gets the other value.
    EXPECT_EQ(running["priority"], "utility");
    letGo(QStringLiteral("second"));
    const Run queued = finish(*waiter);
    EXPECT_EQ(held.exitCode, 0);
    // The holder found the slot free, so it prints nothing of its own. Just a build that had to
    // wait writes the two messages checked below.
    EXPECT_EQ(held.err, QString());
    EXPECT_TRUE(held.out.contains(QStringLiteral("jobs=8 cmake=8 goflags=-p=8")));
    EXPECT_EQ(queued.exitCode, 0);
    const QStringList lines = queued.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // This has to stop the test on failure, since both lines are indexed next.
    ASSERT_EQ(lines.size(), 2) << queued.err.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("mirovanti: waiting for a build slot — 1 agent build already running across "
                                       "projects (limit 1). It starts by itself when there is room: wait for it, do "
                                       "not retry or cancel it, and if your tool has a time limit run it in the "
                                       "background."));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^mirovanti: build slot acquired after [1-9][0-9]*s — starting now with 8 jobs\\.$"))
                    .match(lines[1]).hasMatch()) << lines[1].toStdString();
    // The command line the agent gave, with MIROVANTI_X=1 kept for the tool.
    EXPECT_TRUE(queued.out.startsWith(QStringLiteral("ran npm test MIROVANTI_X=1\n")));
    // Polled rather than read once, because the record need not be gone at the moment finish()
    // returns.
    EXPECT_TRUE(test::waitUntil([] { return test::jobRecordFiles().isEmpty(); }, guardMs));
}

TEST_F(BuildWrapper, TheRunningRecordCarriesTheCapAndThePriority)
{
    test::writeQueueSettings(R"({"concurrency": 2, "jobs": 6, "background": true})");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("RELEASE"), release(QStringLiteral("go")));
    auto job = start(QStringLiteral("jest"), {QStringLiteral("src")}, env);
    ASSERT_TRUE(test::waitUntil([&] { return recordWith("state", "running").has_value(); }));
    const Json record = *recordWith("state", "running");
    EXPECT_EQ(record["jobs"], 6);
    EXPECT_EQ(record["priority"], "background");
    EXPECT_EQ(record["waitReason"], nullptr);
    EXPECT_EQ(record["cwd"], work.toStdString());
    EXPECT_TRUE(record["startedAt"].get<double>() >= record["queuedAt"].get<double>());
    // The kernel's view of the command: its own group, five steps nicer, the idle class.
    const qint32 pid = record["pid"];
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    // The command name in this file stands in parentheses and may hold spaces, so the split begins
    // after the last one. What follows starts with field 3, so index i is field i + 3: 2 is the
    // process group (5), 16 the nice value (19) and 38 the policy (41).
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    EXPECT_EQ(fields[2].toInt(), pid);
    // The expected value is relative to this test's own nice value and stops at the kernel's
    // limit: from 0 it is 5, from 16 it is 19 and not 21.
    EXPECT_EQ(fields[16].toInt(), std::min(19, ::getpriority(PRIO_PROCESS, 0) + 5));
    EXPECT_EQ(fields[38].toInt(), 5) << "SCHED_IDLE"; // policy, field 41 of proc(5)
    letGo(QStringLiteral("go"));
    const Run run = finish(*job);
    // The cap goes before the agent's own arguments.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("ran jest --maxWorkers=6 src\n"))) << run.out.toStdString();
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(test::waitUntil([] { return test::jobRecordFiles().isEmpty(); }));
    // The slot files and the gate stay, private.
    for (const char* name : {"admission.lock", "build-3.lock", "fairness.json"})
        EXPECT_EQ(test::fileMode(test::queueFolder() + QLatin1Char('/') + QLatin1String(name)), 0600) << name;
    EXPECT_EQ(test::fileMode(AgentBuildTools::jobsFolder()), 0700);
}

TEST_F(BuildWrapper, AnOlderWaiterOfAnotherConversationRunsFirst)
{
    test::writeQueueSettings(R"({"concurrency": 1, "jobs": 2})");
    const auto agent = [&](const QString& project, const QString& tag) {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("MIROVANTI_PROJECT_ID"), project);
        env.insert(QStringLiteral("MIROVANTI_THREAD"), tag);
        env.insert(QStringLiteral("TAG"), tag);
        env.insert(QStringLiteral("RELEASE"), release(tag));
        return env;
    };
    auto running = start(QStringLiteral("npm"), {QStringLiteral("test")}, agent(QStringLiteral("P"), QStringLiteral("p-first")));
    // Waits for the tool's own log line and not just for its record, so p-first is certain to be
    // the first entry in starts.log.
    ASSERT_TRUE(test::waitUntil([&] { return starts() == QStringList {QStringLiteral("p-first")}; }));
    // Project P's second request is the newer one only after Q's.
    auto older = start(QStringLiteral("npm"), {QStringLiteral("test")}, agent(QStringLiteral("Q"), QStringLiteral("q-older")));
    ASSERT_TRUE(test::waitUntil([&] { return recordWith("threadID", "q-older").has_value(); }));
    // Puts a clear gap between the two requests, so their age is not in doubt.
    QThread::msleep(50);
    auto newer = start(QStringLiteral("npm"), {QStringLiteral("test")}, agent(QStringLiteral("P"), QStringLiteral("p-newer")));
    // A reason in the record means that the newer request has really been turned away and is
    // waiting. Without this wait the slot could come free before it competes, and the order would
    // prove nothing.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto record = recordWith("threadID", "p-newer");
        return record && (*record)["waitReason"].is_string();
    }));
    letGo(QStringLiteral("p-first"));
    // With one slot, and q-older held by its release file, no third start can follow yet, so
    // last() is the build that won the slot.
    ASSERT_TRUE(test::waitUntil([&] { return starts().size() == 2; }));
    EXPECT_EQ(starts().last(), QStringLiteral("q-older"));
    letGo(QStringLiteral("q-older"));
    // Released before it starts, so it runs straight through once it gets the slot.
    letGo(QStringLiteral("p-newer"));
    for (auto* process : {running.get(), older.get(), newer.get()})
        EXPECT_EQ(finish(*process).exitCode, 0);
    EXPECT_EQ(starts(), (QStringList {QStringLiteral("p-first"), QStringLiteral("q-older"), QStringLiteral("p-newer")}));
}

TEST_F(BuildWrapper, ACommandInsideAnAdmittedOneTakesNoSecondSlot)
{
    test::writeQueueSettings(R"({"concurrency": 1, "jobs": 3})");
    // The admitted npm runs make, as a build script would.
    test::writeTextFile(fakes + QStringLiteral("/npm"), "#!/bin/sh\necho \"npm owner=$MIROVANTI_BUILD_OWNER\"\nexec make -j\n",
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const Run run = this->run(QStringLiteral("npm"), {QStringLiteral("run"), QStringLiteral("build")}, environment());
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    // The owner is the admitted command with its start time, in this queue.
    const QRegularExpressionMatch owner =
        QRegularExpression(QStringLiteral("^npm owner=(\\d+):(\\d+)\\.(\\d{6}):(.*)$")).match(lines[0]);
    ASSERT_TRUE(owner.hasMatch()) << lines[0].toStdString();
    EXPECT_EQ(owner.captured(4), test::queueFolder());
    // Taking no slot does not lift the cap: the bare -j, which would let make start jobs without
    // limit, becomes -j 3.
    EXPECT_EQ(lines[1], QStringLiteral("ran make -j 3"));
}

TEST_F(BuildWrapper, AReusedOwnerPidDoesNotLetACommandSkipTheQueue)
{
    test::writeQueueSettings(R"({"concurrency": 1, "jobs": 3})");
    // This test's own pid, alive, but with another start time than its own.
    QProcessEnvironment env = environment();
    // If the pid alone were compared, this living process would pass for an admitted owner and
    // make would run as nested.
    env.insert(QStringLiteral("MIROVANTI_BUILD_OWNER"),
               QStringLiteral("%1:12345.000000:%2").arg(QCoreApplication::applicationPid()).arg(test::queueFolder()));
    const Run run = this->run(QStringLiteral("make"), {QStringLiteral("-j")}, env);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("ran make -j 3"));
    // Governed: it became the owner itself and set the cap for what it starts.
    const QString pid = lines[1].section(QLatin1Char(' '), 0, 0).mid(4);
    // The cap alone would not settle it, since a nested make gets -j 3 too; the owner being the
    // command's own pid does. The colon keeps pid 12 from matching an owner 123.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("owner=") + pid + QLatin1Char(':'))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("jobs=3")));
}

TEST_F(BuildWrapper, WithTheQueueOffACommandStartsAtOnceUncapped)
{
    test::writeQueueSettings(R"({"enabled": false, "concurrency": 1, "jobs": 8})");
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("RELEASE"), release(QStringLiteral("off")));
    auto one = start(QStringLiteral("jest"), {}, env);
    auto two = start(QStringLiteral("jest"), {}, env);
    // Both must be running in the same reading, which a limit of 1 would rule out if it still
    // applied. They share one release file, so neither can end before the other has started.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto all = records();
        return all.size() == 2 && all[0]["state"] == "running" && all[1]["state"] == "running";
    }));
    for (const Json& record : records()) {
        // With the queue off the jobs are still recorded, but no cap or priority was applied, so
        // the keys are absent rather than null.
        EXPECT_FALSE(record.contains("jobs"));
        EXPECT_FALSE(record.contains("priority"));
    }
    letGo(QStringLiteral("off"));
    for (auto* process : {one.get(), two.get()}) {
        const Run run = finish(*process);
        // The space before the line break comes from the fake's echo with an empty argument list,
        // so no --maxWorkers was added.
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("ran jest \n"))) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("jobs= cmake= goflags=\n")));
        EXPECT_EQ(run.err, QString());
    }
}

TEST_F(BuildWrapper, TheToolsExitStatusIsTheAgents)
{
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("EXIT_CODE"), QStringLiteral("42"));
    EXPECT_EQ(run(QStringLiteral("go"), {QStringLiteral("test"), QStringLiteral("./...")}, env).exitCode, 42);
    EXPECT_TRUE(test::waitUntil([] { return test::jobRecordFiles().isEmpty(); }));
}

TEST_F(BuildWrapper, AQueueThatCannotBeUsedNeverKeepsTheCommandFromRunning)
{
    test::writeQueueSettings(R"({"concurrency": 1, "jobs": 2})");
    // The jobs folder's place is taken by a file, and the gate cannot be opened.
    QDir(AgentBuildTools::jobsFolder()).removeRecursively();
    // A plain file at this path makes creating the folder fail with "File exists".
    test::writeTextFile(AgentBuildTools::jobsFolder(), "");
    // A folder at the gate's path cannot be opened as a lock file, which gives "Is a directory".
    QDir().mkpath(test::queueFolder() + QStringLiteral("/admission.lock"));
    const Run run = this->run(QStringLiteral("swift"), {QStringLiteral("build")}, environment());
    EXPECT_EQ(run.exitCode, 0);
    // Tracking and queueing fail separately: each says so in a line of its own, and neither stops
    // the command.
    EXPECT_EQ(run.err, QStringLiteral("mirovanti: job tracking unavailable: File exists\n"
                                      "mirovanti: build queue unavailable; continuing: Is a directory\n"));
    // The caps come from the settings and not from holding a slot, so they still apply.
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("ran swift build -j 2 -Xswiftc -j2\n"))) << run.out.toStdString();
}

} // namespace
