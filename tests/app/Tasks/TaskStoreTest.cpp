/*
 * Tests the store that holds a project's task board: how it reads the files, gathers edits into
 * delayed writes, watches the folder for outside changes and reports failures. The local tests use
 * a temporary folder, often through a relay that counts reads and writes, while TaskFile plays the
 * other writer by going straight to the disk. The remote tests repeat this against ScriptedServer,
 * which serves a temporary folder as the server's root and can fail or hold its reads. The store
 * registry, the host registry and the delays are process-wide, so the fixtures reset them around
 * each test. Edits are refused until a board's first answer, so tests wait for that before
 * changing anything.
 */
#include "tests/support/FakeRemoteHost.h"
#include "core/Host/HostFiles.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/Project.h"
#include "tests/support/RelayHost.h"
#include "app/Tasks/TaskStore.h"
#include "app/Team/TeamPresence.h"
#include "core/Foundation/Json.h"
#include "tests/support/FakeTeamService.h"
#include "tests/support/AnsweredBoard.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <thread>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A server whose reads can fail or wait for the test, and whose board
// writes are recorded in the order they arrive.
class ScriptedServer : public FakeRemoteHost {
public:
    using FakeRemoteHost::FakeRemoteHost;
    using FakeRemoteHost::readFile;

    // Asked at the start of each file read and each listing. An error it returns becomes the
    // result of that call; nullopt, or no function at all, lets the call go on.
    std::function<std::optional<HostError>()> readFailure;
    // Counts file reads as they begin, also those that then fail or wait, so a count above zero
    // does not mean that a read has ended. Listings are not counted.
    std::atomic<int> reads = 0;

    // Reads wait until released.
    void hold()
    {
        // A new gate for each hold: a promise that has finished cannot make later reads wait.
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        std::lock_guard guard(m_gateLock);
        m_gate = gate;
    }
    void release()
    {
        std::shared_ptr<QPromise<void>> gate;
        {
            std::lock_guard guard(m_gateLock);
            // Taking the gate out lets reads that come later pass straight through, and a second
            // release finds nothing to finish.
            gate = std::exchange(m_gate, {});
        }
        // Finished outside the lock, so nothing that wakes up because of it can meet m_gateLock
        // still taken.
        if (gate)
            gate->finish();
    }

    // The scripted failure is looked at first, so a failing read is answered at once even while
    // reads are held. After that comes the gate, then the real read.
    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override
    {
        ++reads;
        if (readFailure)
            if (const std::optional<HostError> failure = readFailure())
                return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(*failure));
        // An own reference keeps this gate usable after the lock is dropped, even if release()
        // empties m_gate meanwhile.
        std::shared_ptr<QPromise<void>> gate;
        {
            std::lock_guard guard(m_gateLock);
            gate = m_gate;
        }
        // The folder is read after the release, so a held read returns the files as they are then.
        // Launch::Async puts the blocking result() on a pool thread instead of the one that calls
        // release(). The continuation uses this, so the server has to outlive its held reads.
        if (gate)
            return gate->future().then(QtFuture::Launch::Async,
                                       [this, path, range] { return FakeRemoteHost::readFile(path, range).result(); });
        return FakeRemoteHost::readFile(path, range);
    }
    // Fails together with the reads but is never held, so a held board can still be listed.
    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override
    {
        if (readFailure)
            if (const std::optional<HostError> failure = readFailure())
                return QtFuture::makeExceptionalFuture<std::vector<HostFileEntry>>(std::make_exception_ptr(*failure));
        return FakeRemoteHost::listDirectory(path);
    }

private:
    std::mutex m_gateLock;
    // Null while reads may pass; guarded by m_gateLock, as reads and the test may reach it from
    // different threads.
    std::shared_ptr<QPromise<void>> m_gate;
};

class TaskStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        project.path = folder.path();
        TaskStore::delays() = {};
    }
    void TearDown() override
    {
        // The store goes while its folder still exists; the members are destroyed after TearDown.
        TaskStore::forget(project.id);
        TaskStore::delays() = {};
        QCoreApplication::processEvents();
    }

    QString boardFolder() const { return project.path + QStringLiteral("/.mirovanti/tasks"); }
    // Task files and the header as they are on disk.
    QStringList boardFiles() const
    {
        // Bare file names in name order, with the header plan.json among the task files.
        return QDir(boardFolder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    }
    // The store over a relay of this machine's host, so writes and reads count.
    TaskStore& relayedStore()
    {
        TaskStore& store = TaskStore::store(project);
        store.rebind(relay);
        // The rebind starts a new read, and edits are refused until it has answered.
        EXPECT_TRUE(finished(store.answeredPlan()));
        return store;
    }
    // Waits until a file written now gets a later date than the file at the
    // path: a rewrite within the same date (milliseconds) leaves a snapshot
    // as it was, so the store takes it for its own write.
    static void waitForALaterFileDate(const QString& path)
    {
        const QDateTime written = QFileInfo(path).lastModified();
        // The probe grows until its date passes the other file's. If that file is dated .005 and
        // the probe still .005, another round is needed; .006 ends the wait.
        QTemporaryFile probe;
        ASSERT_TRUE(probe.open());
        ASSERT_TRUE(waitUntil([&] {
            probe.write("+");
            // Without the flush the byte would stay in the buffer and the date would not move.
            probe.flush();
            return QFileInfo(probe.fileName()).lastModified() > written;
        }));
    }
    // Lets time pass through waitUntil instead of sleeping, so that timers and queued answers
    // still run. The limit lies five seconds beyond the wanted time, so the clock ends the wait
    // and not the limit.
    static void settle(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        waitUntil([&] { return clock.elapsed() >= ms; }, ms + 5000);
    }

    QTemporaryDir folder;
    Project project;
    std::shared_ptr<RelayHost> relay = std::make_shared<RelayHost>();
};

// Counts saves by their header file: a test that changes the goal makes each save write plan.json.
// The comparison adds 0 or 1, so one task file and one plan.json in the list give 1.
int headerWrites(const RelayHost& host)
{
    int count = 0;
    for (const QString& path : host.writes)
        count += path.endsWith(QLatin1String("/tasks/plan.json"));
    return count;
}

TEST_F(TaskStoreTest, TheRegistryKeepsOneStorePerProject)
{
    TaskStore& first = TaskStore::store(project);
    EXPECT_EQ(&TaskStore::store(project), &first);
    EXPECT_FALSE(first.loadError()) << "a project without a board reads as an empty one";
    EXPECT_TRUE(first.plan().isEmpty());
    TaskStore::forget(QUuid::createUuid()); // nothing to forget
}

// Ten edits 100 ms apart take about a second, longer than the 0.4 s delay. A delay counted from
// the first edit would therefore write during the loop; one that starts again with each edit does
// not.
TEST_F(TaskStoreTest, ABurstOfEditsIsOneWriteAfterTheLastOfThem)
{
    TaskStore& store = relayedStore();
    QElapsedTimer sinceLast;
    for (int i = 0; i < 10; ++i) {
        store.setGoal(QStringLiteral("Goal %1").arg(i));
        // Restarted at each edit, so after the loop it measures from the last one, including the
        // final pause of 100 ms.
        sinceLast.start();
        settle(100);
    }
    EXPECT_EQ(headerWrites(*relay), 0) << "nothing is written while edits keep coming";
    ASSERT_TRUE(waitUntil([&] { return headerWrites(*relay) > 0; }));
    EXPECT_GE(sinceLast.elapsed(), 360) << "about 0.4 s after the last edit (timers may run 5 % early)";
    // Longer than the write delay, so a second write would have shown up by now.
    settle(600);
    EXPECT_EQ(headerWrites(*relay), 1);
    EXPECT_FALSE(store.hasPendingSave());
    EXPECT_EQ(TaskFile(project.path).read().goal, QStringLiteral("Goal 9"));
}

// Covers an equal title, an unknown task, an unknown phase, an unknown step and a blank step
// title. None of them may emit planChanged or leave a save pending.
TEST_F(TaskStoreTest, EditsThatChangeNothingPublishAndSaveNothing)
{
    TaskStore& store = answeredStore(project);
    const QString phase = store.addPhase(QStringLiteral("Setup"));
    const QString task = *store.addTask(phase, QStringLiteral("Write it"));
    // Saves the set-up first; otherwise its pending save would hide whether the edits below ask
    // for one.
    ASSERT_TRUE(finished(store.saveNow()));
    QSignalSpy published(&store, &TaskStore::planChanged);

    store.renamePhase(phase, QStringLiteral("Setup"));
    store.removeTask(QStringLiteral("T9.9"));
    store.moveTask(task, QStringLiteral("P9"));
    store.toggleSubtask(QStringLiteral("S-none"), QStringLiteral("T9.9"));
    store.addSubtask(QStringLiteral(" \n\t"), task);
    EXPECT_EQ(published.size(), 0);
    EXPECT_FALSE(store.hasPendingSave());

    // An existing task edited, even to no effect, is stamped and saved.
    store.update(task, [](ProjectTask&) {});
    EXPECT_EQ(published.size(), 1);
    EXPECT_TRUE(store.hasPendingSave());

    store.addSubtask(QStringLiteral("  Check it \n"), task);
    const std::vector<Subtask> steps = store.plan().task(task)->subtasks;
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].title, QStringLiteral("Check it"));
    EXPECT_FALSE(steps[0].done);
}

TEST_F(TaskStoreTest, AnUnreadableBoardRefusesEditsUntilItReadsAgain)
{
    TaskStore& store = answeredStore(project);
    store.addTaskAnywhere(QStringLiteral("First"));
    ASSERT_TRUE(finished(store.saveNow()));
    // The filter minds case, so the capital T leaves plan.json out and picks the task's file.
    const QString taskFile = boardFolder() + QLatin1Char('/') + boardFiles().filter(QStringLiteral("T")).value(0);
    QFile broken(taskFile);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{");
    broken.close();
    ASSERT_TRUE(finished(store.load()));
    ASSERT_TRUE(store.loadError());
    EXPECT_TRUE(store.loadError()->contains(QFileInfo(taskFile).fileName()));

    // A failed read leaves the last good plan in place, which is why its phase can still be named
    // below.
    const TaskPlan before = store.plan();
    // The refusal shows in each method's own way: nullopt for a task, an empty id for a phase, and
    // no change for the goal.
    EXPECT_EQ(store.addTaskAnywhere(QStringLiteral("Refused")), std::nullopt);
    EXPECT_EQ(store.addTask(before.phases[0].id, QStringLiteral("Refused")), std::nullopt);
    EXPECT_EQ(store.addPhase(QStringLiteral("Refused")), QString());
    store.setGoal(QStringLiteral("Refused"));
    EXPECT_TRUE(store.plan() == before);
    EXPECT_FALSE(store.hasPendingSave());

    // With the broken file gone the rest of the board reads well, and that read lifts the refusal.
    ASSERT_TRUE(QFile::remove(taskFile));
    ASSERT_TRUE(finished(store.load()));
    EXPECT_FALSE(store.loadError());
    EXPECT_TRUE(store.addTaskAnywhere(QStringLiteral("Accepted")));
}

TEST_F(TaskStoreTest, AFailedWriteKeepsTheEditAndRefusesMoreUntilALoad)
{
    TaskStore& store = relayedStore();
    relay->writeFailure = HostError::permissionDenied(boardFolder());
    store.setGoal(QStringLiteral("Kept"));
    // The failure may be told at once or later: a write that has failed before
    // its answer is asked for is answered on the spot.
    ASSERT_TRUE(finished(store.saveNow()));
    ASSERT_TRUE(store.loadError()) << "once its write has failed";
    EXPECT_EQ(*store.loadError(),
              QStringLiteral("Couldn't write .mirovanti/tasks/: ") + QString::fromUtf8(relay->writeFailure->what()));
    EXPECT_EQ(store.plan().goal, QStringLiteral("Kept"));
    // The edit still counts as unsaved, so the person sees it and the store does not take it for
    // written.
    EXPECT_TRUE(store.hasPendingSave());
    store.setGoal(QStringLiteral("Refused"));
    EXPECT_EQ(store.plan().goal, QStringLiteral("Kept"));

    relay->writeFailure.reset();
    ASSERT_TRUE(finished(store.load()));
    EXPECT_FALSE(store.loadError());
    // The files never received "Kept", so the goal comes back empty.
    EXPECT_EQ(store.plan().goal, QString()) << "a read replaces the unsaved edit with the files";
}

TEST_F(TaskStoreTest, AdvancingCyclesTheStatusAndTellsTheTeam)
{
    TaskStore& store = answeredStore(project);
    const QString task = *store.addTaskAnywhere(QStringLiteral("Ship"));
    test::FakeTeamService service;
    test::FakeTeamService::makeRepository(project.path);
    ASSERT_TRUE(service.presenceOf(project.id, project.path));

    const TaskStatus cycle[] = {TaskStatus::doing, TaskStatus::done, TaskStatus::todo, TaskStatus::doing};
    for (const TaskStatus expected : cycle) {
        store.advanceStatus(task);
        EXPECT_EQ(store.plan().task(task)->status, expected);
    }
    store.setStatus(TaskStatus::blocked, task);
    store.advanceStatus(task);
    EXPECT_EQ(store.plan().task(task)->status, TaskStatus::doing);
    store.advanceStatus(QStringLiteral("T9.9")); // no such task: nothing
    // A reference and not a copy, so the wait below sees messages arrive.
    const QStringList& received = service.connections.back()->received;
    ASSERT_TRUE(test::waitUntil([&] { return received.size() >= 5; }));
    QStringList told;
    for (const QString& text : received) {
        const Json event = Json::parse(text.toStdString());
        told << QString::fromStdString(event["task"].get<std::string>() + " " + event["state"].get<std::string>());
    }
    // Leaving "done" for "todo" is no news: the task was not being done.
    EXPECT_EQ(told, QStringList({task + " doing", task + " released", task + " doing", task + " released",
                                 task + " doing"}));
}

TEST_F(TaskStoreTest, ItsOwnWriteIsNoReloadButAnOutsideEditIs)
{
    TaskStore& store = relayedStore();
    store.addTaskAnywhere(QStringLiteral("Mine"));
    ASSERT_TRUE(finished(store.saveNow()));
    // Taken after the save, since saving may read files itself.
    const int readsAfterWrite = relay->reads;
    // Runs past the reload delay, so a reload raised by the store's own write would have been
    // counted.
    settle(TaskStore::delays().reloadMs + 400);
    EXPECT_EQ(relay->reads, readsAfterWrite) << "the store's own write raised no read";

    TaskFile(project.path).update([](TaskPlan& plan) { plan.setGoal(QStringLiteral("From outside")); });
    EXPECT_TRUE(waitUntil([&] { return store.plan().goal == QStringLiteral("From outside"); }));
}

// The tasks folder is missing at first, so the store has to begin by watching something above it.
// Each step waits until the store shows the change before making the next, so two changes cannot
// be answered by one reload.
TEST_F(TaskStoreTest, TheWatchMovesOntoTheTasksFolderOnceItExistsAndFollowsARename)
{
    QDir().mkpath(project.path + QStringLiteral("/.mirovanti"));
    TaskStore& store = answeredStore(project);
    store.addTaskAnywhere(QStringLiteral("Creates the folder"));
    ASSERT_TRUE(finished(store.saveNow()));
    waitForALaterFileDate(boardFolder() + QStringLiteral("/plan.json"));

    // A change inside the tasks folder is seen only by a watch on that folder.
    TaskFile(project.path).update([](TaskPlan& plan) { plan.setGoal(QStringLiteral("Inside")); });
    ASSERT_TRUE(waitUntil([&] { return store.plan().goal == QStringLiteral("Inside"); }));

    // The folder renamed away and a new one in its place: the watch follows the path.
    const QString aside = project.path + QStringLiteral("/.mirovanti/tasks-aside");
    ASSERT_TRUE(QDir().rename(boardFolder(), aside));
    // With nothing at the board's path the store shows an empty board and not an error.
    ASSERT_TRUE(waitUntil([&] { return store.plan().isEmpty(); }));
    ASSERT_TRUE(QDir().rename(aside, boardFolder()));
    ASSERT_TRUE(waitUntil([&] { return store.plan().goal == QStringLiteral("Inside"); }));
    TaskFile(project.path).update([](TaskPlan& plan) { plan.setGoal(QStringLiteral("After the rename")); });
    EXPECT_TRUE(waitUntil([&] { return store.plan().goal == QStringLiteral("After the rename"); }));
}

TEST_F(TaskStoreTest, ABoardFileThatIsAFIFOAnswersWithAnErrorAndRefusesEdits)
{
    // No writer ever opens it: a read that waited for one would never answer.
    ASSERT_TRUE(QDir().mkpath(boardFolder()));
    const QString header = boardFolder() + QStringLiteral("/plan.json");
    ASSERT_EQ(mkfifo(QFile::encodeName(header).constData(), 0600), 0);
    TaskStore& store = TaskStore::store(project);
    // Waits for the error instead of a plan, as this board never gives one.
    ASSERT_TRUE(waitUntil([&] { return store.loadError().has_value(); }));
    EXPECT_TRUE(store.loadError()->contains(QStringLiteral("is not a regular file"))) << store.loadError()->toStdString();
    EXPECT_TRUE(store.answered().isFinished()) << "a failed read is an answer too";
    EXPECT_EQ(store.addTaskAnywhere(QStringLiteral("Refused")), std::nullopt);
    store.saveNow();
    struct stat left {};
    // lstat looks at the entry without opening it; opening a FIFO to read could wait for a writer.
    ASSERT_EQ(lstat(QFile::encodeName(header).constData(), &left), 0);
    EXPECT_TRUE(S_ISFIFO(left.st_mode)) << "the FIFO is left as it was";
}

// The store's save is still waiting when the other writer adds a task, so the write meets a board
// newer than the one the store has read. Both changes have to end up on disk and in the plan
// shown.
TEST_F(TaskStoreTest, AnotherWritersTaskSurvivesTheStoresEditAndShowsInIt)
{
    TaskStore& store = answeredStore(project);
    const QString phase = store.addPhase(QStringLiteral("Work"));
    const QString mine = *store.addTask(phase, QStringLiteral("Mine"));
    ASSERT_TRUE(finished(store.saveNow()));

    // The store edits; meanwhile another process's writer adds a task.
    store.update(mine, [](ProjectTask& task) { task.detail = QStringLiteral("edited in the app"); });
    std::thread writer([path = project.path, phase] {
        TaskFile(path).update([&](TaskPlan& plan) { plan.addTask(phase, QStringLiteral("From an agent")); });
    });
    // Makes sure the other task is on disk before the test starts waiting for the store's save.
    writer.join();

    const auto onDisk = [&] { return TaskFile(project.path).read(); };
    ASSERT_TRUE(waitUntil([&] { return !store.hasPendingSave(); }));
    ASSERT_TRUE(waitUntil([&] { return store.plan().allTasks().size() == 2; }));
    const TaskPlan disk = onDisk();
    ASSERT_EQ(disk.allTasks().size(), 2u);
    EXPECT_EQ(disk.task(mine)->detail, QStringLiteral("edited in the app"));
    EXPECT_EQ(store.plan().task(mine)->detail, QStringLiteral("edited in the app"));
    EXPECT_TRUE(store.plan() == disk);
}

TEST_F(TaskStoreTest, AMovedProjectGetsANewStoreAndTheOldEditGoesToTheOldPlace)
{
    TaskStore& old = answeredStore(project);
    old.setGoal(QStringLiteral("Written before the move"));
    const QString oldPath = project.path;
    QTemporaryDir elsewhere;
    // The id stays and the path changes, which is enough for the registry to make a new store.
    project.path = elsewhere.path();
    // Becomes null when the old store is destroyed. The reference old must not be used after that.
    const QPointer<TaskStore> retired(&old);
    TaskStore& moved = TaskStore::store(project);
    EXPECT_NE(&moved, &old);
    // The old store goes once its write is done.
    ASSERT_TRUE(waitUntil([&] { return !retired; }));
    EXPECT_EQ(TaskFile(oldPath).read().goal, QStringLiteral("Written before the move"));
    EXPECT_TRUE(moved.plan().goal.isEmpty());
}

TEST_F(TaskStoreTest, EditsWaitForTheFirstAnswerWhichComesAgainOnAnotherHost)
{
    // Held in an optional, so the pool can be let go and taken again within one test.
    std::optional<ThreadPoolHold> unread(std::in_place, HostFiles::waitingPool());
    TaskStore& store = TaskStore::store(project);
    EXPECT_FALSE(store.answered().isFinished()) << "the board is read on the pool";
    EXPECT_EQ(store.addTaskAnywhere(QStringLiteral("Refused")), std::nullopt) << "nothing to edit yet";
    // Asked for before there is an answer: the future has to finish once the pool is free.
    const QFuture<TaskPlan> board = store.answeredPlan();
    unread.reset();
    ASSERT_TRUE(finished(board));
    EXPECT_TRUE(store.answered().isFinished());
    EXPECT_TRUE(store.addTaskAnywhere(QStringLiteral("Accepted")));

    // Taken before the rebind, so the new host's read cannot finish ahead of the check.
    unread.emplace(HostFiles::waitingPool());
    store.rebind(relay);
    EXPECT_FALSE(store.answered().isFinished()) << "the new host's board is not read yet";
    unread.reset();
    EXPECT_TRUE(finished(store.answered()));
}

TEST_F(TaskStoreTest, TheFolderIsLookedAtAndReadOffTheWindowsThread)
{
    // Shared with the callback, because the relay belongs to the fixture and outlives this
    // function's locals.
    const auto onWindowThread = std::make_shared<std::atomic<int>>(0);
    // Installed before the store meets the relay, so its first lookups count too. The thread is
    // taken here, on the test's own thread, and compared with the one each lookup runs on.
    relay->beforeLookup = [onWindowThread, window = QThread::currentThread()](const QString&) {
        if (QThread::currentThread() == window)
            ++*onWindowThread;
    };
    QDir().mkpath(project.path + QStringLiteral("/.mirovanti"));
    TaskStore& store = relayedStore();
    store.addTaskAnywhere(QStringLiteral("Creates the folder"));
    ASSERT_TRUE(finished(store.saveNow()));
    waitForALaterFileDate(boardFolder() + QStringLiteral("/plan.json"));
    // Seen only by a watch moved onto the new tasks folder.
    TaskFile(project.path).update([](TaskPlan& plan) { plan.setGoal(QStringLiteral("Inside")); });
    ASSERT_TRUE(waitUntil([&] { return store.plan().goal == QStringLiteral("Inside"); }));
    EXPECT_EQ(*onWindowThread, 0);
}

// ---- A project on a server -------------------------------------------------------

class RemoteTaskStoreTest : public TaskStoreTest {
protected:
    void SetUp() override
    {
        TaskStoreTest::SetUp();
        // Connections are kept by host id for the whole process, so each test has its own id.
        project.hostID = QStringLiteral("box-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The path as the server knows it. On this disk it lies below serverRoot, which is why the
        // tests put the two together to reach the files.
        project.path = QStringLiteral("/srv/app");
        QDir().mkpath(serverRoot.path() + project.path);
        // Set after the base SetUp, which would put the defaults back over these short delays.
        TaskStore::delays().retryMs = {20, 50, 150, 300, 600};
    }
    void TearDown() override
    {
        // Server work still on its way reads the server's folder: it ends
        // before the folder and the program go. The store goes first, so it
        // starts nothing after the wait.
        TaskStore::forget(project.id);
        EXPECT_TRUE(HostFiles::waitingPool().waitForDone(15000));
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(15000));
        TaskStoreTest::TearDown();
        HostRegistry::shared().setConnection(*project.hostID, {});
    }
    // Makes a server over serverRoot and registers it as the connected host. Tests call it before
    // asking for the store, so the first read already finds it. A second call puts a new server in
    // the place of the first.
    std::shared_ptr<ScriptedServer> connect()
    {
        auto server = std::make_shared<ScriptedServer>(*project.hostID, serverRoot.path());
        HostRegistry::shared().setConnection(*project.hostID, {HostConnectionState::Kind::connected}, server);
        return server;
    }

    QTemporaryDir serverRoot;
};

// The delay grows with each failure and then stays at the last entry: 20, 50, 150, 300, 600 and
// 600 ms. The first good read clears both the error and the planned retry.
TEST_F(RemoteTaskStoreTest, TransientFailuresAreTriedAgainWithGrowingDelays)
{
    auto server = connect();
    // One more failure than the six delays checked, so the store is still failing while the last
    // one is compared.
    std::atomic<int> failures = 7;
    server->readFailure = [&]() -> std::optional<HostError> {
        if (failures.load() <= 0)
            return std::nullopt;
        --failures;
        return HostError::transport(QStringLiteral("connection reset"));
    };
    TaskStore& store = TaskStore::store(project);
    const std::array<int, 5>& delays = TaskStore::delays().retryMs;
    const int expected[] = {delays[0], delays[1], delays[2], delays[3], delays[4], delays[4]};
    for (const int delay : expected) {
        ASSERT_TRUE(waitUntil([&] { return store.scheduledRetryMs() == delay; }));
        EXPECT_TRUE(store.loadError());
    }
    ASSERT_TRUE(waitUntil([&] { return !store.loadError(); }));
    EXPECT_EQ(store.scheduledRetryMs(), std::nullopt);

    // The defaults the person lives with.
    EXPECT_EQ(TaskStore::Delays().retryMs, (std::array<int, 5> {2000, 5000, 15000, 30000, 60000}));
}

TEST_F(RemoteTaskStoreTest, AServerThatIsDownOrRefusesIsNotRetried)
{
    for (const HostError& failure : {HostError::notConnected(), HostError::unauthorized(),
                                     HostError::permissionDenied(QStringLiteral("/srv/app/.mirovanti"))}) {
        auto server = connect();
        server->readFailure = [failure]() -> std::optional<HostError> { return failure; };
        TaskStore& store = TaskStore::store(project);
        // Binds the store to this round's server; the round ends with forget(), so the next
        // failure starts from a new store.
        store.rebind(server);
        ASSERT_TRUE(waitUntil([&] { return store.loadError().has_value(); }));
        EXPECT_EQ(*store.loadError(), QString::fromUtf8(failure.what()));
        // Five times the first retry delay of 20 ms, so a retry would have been planned by now.
        settle(100);
        EXPECT_EQ(store.scheduledRetryMs(), std::nullopt);
        TaskStore::forget(project.id);
    }
}

TEST_F(RemoteTaskStoreTest, AReconnectRebindsAndAReadThatEndsAfterItIsDropped)
{
    TaskFile(serverRoot.path() + project.path).update([](TaskPlan& plan) { plan.setGoal(QStringLiteral("Old host")); });
    auto old = connect();
    // Held before the store exists, so even its first read waits.
    old->hold();
    TaskStore& store = TaskStore::store(project); // its first read waits at the gate
    QStringList published;
    QObject::connect(&store, &TaskStore::planChanged, [&] { published << store.plan().goal; });

    // The server comes back as a new host object, its board since changed.
    QTemporaryDir reconnected;
    QDir().mkpath(reconnected.path() + project.path);
    TaskFile(reconnected.path() + project.path).update([](TaskPlan& plan) { plan.setGoal(QStringLiteral("New host")); });
    auto fresh = std::make_shared<ScriptedServer>(*project.hostID, reconnected.path());
    // The loss of the connection is told first and the new host object after it, in the order of a
    // real reconnect.
    HostRegistry::shared().setConnection(*project.hostID, {HostConnectionState::Kind::disconnected});
    HostRegistry::shared().setConnection(*project.hostID, {HostConnectionState::Kind::connected}, fresh);
    ASSERT_TRUE(waitUntil([&] { return store.host() == fresh; }));

    // Released just after the store has moved to the new host, so the old read ends too late and
    // its goal must not be shown.
    old->release();
    ASSERT_TRUE(waitUntil([&] { return store.plan().goal == QStringLiteral("New host"); }));
    // Leaves the late answer time to arrive, since the list below would show it as a second entry.
    settle(200);
    EXPECT_EQ(published, QStringList {QStringLiteral("New host")}) << "the first host's read was dropped";
}

TEST_F(RemoteTaskStoreTest, SavesReachTheServerInTheOrderOfTheEdits)
{
    auto server = connect();
    TaskStore& store = TaskStore::store(project);
    ASSERT_TRUE(waitUntil([&] { return server->reads > 0 && !store.loadError(); }));
    // The read count rises when a read begins, so this pause lets the board's answer arrive before
    // the first edit.
    settle(100);
    for (int i = 1; i <= 4; ++i) {
        store.setGoal(QStringLiteral("Goal %1").arg(i));
        // Not waited for, so a save is asked for while earlier ones may still be on their way.
        // Four header writes, the last with "Goal 4", show that none was skipped or overtaken.
        store.saveNow();
    }
    ASSERT_TRUE(waitUntil([&] { return !store.hasPendingSave(); }));
    EXPECT_EQ(TaskFile(serverRoot.path() + project.path).read().goal, QStringLiteral("Goal 4"));
    QStringList headers;
    for (const QString& call : server->calls())
        if (call.startsWith(QLatin1String("write ")) && call.endsWith(QLatin1String("/plan.json")))
            headers << call;
    EXPECT_EQ(headers.size(), 4);
}

TEST_F(RemoteTaskStoreTest, ARetiredStoreStartsNoMoreServerWork)
{
    auto server = connect();
    TaskStore& store = TaskStore::store(project);
    ASSERT_TRUE(waitUntil([&] { return server->reads > 0 && !store.loadError(); }));
    store.setGoal(QStringLiteral("Written"));
    store.saveNow();
    // The write ends with a look for the folder to watch, whose answer is
    // still to arrive as the store goes.
    ASSERT_TRUE(waitUntil([&] { return !store.hasPendingSave(); }));
    // With the pool empty the list of calls stands still and can be copied. Answers meant for this
    // thread may still be queued.
    ASSERT_TRUE(HostFiles::waitingPool().waitForDone(test::eventTimeoutMs));
    const QStringList before = server->calls();
    TaskStore::forget(project.id);
    // Repeated because an answer delivered by processEvents could start pool work, whose own
    // answer would come up in the next round.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(HostFiles::waitingPool().waitForDone(test::eventTimeoutMs));
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(test::eventTimeoutMs));
    }
    EXPECT_EQ(server->calls(), before);
}

TEST_F(RemoteTaskStoreTest, ABoardNotYetReadIsNeverOverwritten)
{
    auto server = connect();
    server->hold();
    TaskStore& store = TaskStore::store(project);
    // Refused rather than shown and then lost: what is typed before the board's first answer has nothing to stand on.
    EXPECT_EQ(store.addTaskAnywhere(QStringLiteral("Before the first read")), std::nullopt);
    EXPECT_TRUE(store.plan().isEmpty());
    EXPECT_FALSE(store.hasPendingSave());
    // Asked for while the board is unread: it must not send the empty plan over the server's
    // files.
    store.saveNow();
    for (const QString& call : server->calls())
        EXPECT_FALSE(call.startsWith(QLatin1String("write "))) << call.toStdString();
    server->release();
    // The edit is tried again inside the wait: it gives nullopt until the board has answered, and
    // the first accepted one ends the wait. The single task counted at the end confirms that it
    // was added once.
    ASSERT_TRUE(waitUntil([&] { return server->reads > 0 && store.addTaskAnywhere(QStringLiteral("After it")); }));
    ASSERT_TRUE(waitUntil([&] { return !store.hasPendingSave(); }));
    EXPECT_EQ(store.plan().allTasks().size(), 1u);
}

} // namespace
