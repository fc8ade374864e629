// A board changed here and elsewhere at once. The store's read of it is held
// while the board changes on disk and the person edits the board as read;
// after the release the disk holds both sides' changes, the store shows
// them, and a change made on both sides is said. On this machine and on a
// server reached through its daemon.

#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteHost.h"
#include "app/Models/Project.h"
#include "app/Tasks/TaskStore.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostdRoute.h"
#include "core/Tasks/TaskFile.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/HostdFolder.h"
#include "tests/support/RelayHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <tuple>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Once armed, the next reading thread that passes waits here until released.
class SharedBoardGate {
public:
    ~SharedBoardGate() { release(); }
    void arm() { m_armed = true; }
    void pass()
    {
        if (!m_armed.exchange(false))
            return;
        m_holding = true;
        m_gate.acquire();
    }
    bool holding()
    {
        return waitUntil([this] { return m_holding.load(); });
    }
    void release()
    {
        if (m_holding.exchange(false))
            m_gate.release();
    }

private:
    std::atomic<bool> m_armed = false;
    std::atomic<bool> m_holding = false;
    QSemaphore m_gate;
};

enum class BoardPlace { thisComputer, server };

struct SharedEditRow {
    const char* name;
    // What changes on disk, by another writer, before the store's held read.
    std::function<void(TaskPlan&)> outside;
    // What the person does here meanwhile, on the board as the store read it.
    std::function<void(TaskStore&)> here;
    // The tasks on disk afterwards, as layout() gives them.
    QString expected;
    // The task selected here, as it is afterwards.
    QString selected;
    int notices = 0;
};

void PrintTo(const SharedEditRow& row, std::ostream* out)
{
    *out << row.name;
}

// "T1.1 Alpha todo | T1.2 Beta done": every task in board order.
QString layout(const TaskPlan& plan)
{
    QStringList tasks;
    for (const TaskPhase& phase : plan.phases)
        for (const ProjectTask& task : phase.tasks)
            tasks << phase.id + u'/' + task.id + u' ' + task.title + u' ' + toString(task.status);
    return tasks.join(QStringLiteral(" | "));
}

void renameTask(TaskPlan& plan, const char* id, const char* title)
{
    plan.updateTask(QString::fromLatin1(id), [&](ProjectTask& task) { task.title = QString::fromUtf8(title); });
}

const SharedEditRow sharedEditRows[] = {
    { "aNewTaskOutsideAndOneAddedHere",
        [](TaskPlan& plan) { plan.addTask(QStringLiteral("P1"), QStringLiteral("Outside")); },
        [](TaskStore& store) {
            // Made as the next identifier of the board it read, already taken on disk; its
            // title typed while the first write waits.
            const QString made = *store.addTaskAnywhere(QStringLiteral("New task"));
            store.setSelectedTaskID(made);
            store.saveNow();
            store.update(made, [](ProjectTask& task) { task.title = QStringLiteral("Typed meanwhile"); });
            store.saveNow();
        },
        QStringLiteral("P1/T1.1 Alpha todo | P1/T1.2 Beta todo | P1/T1.3 Outside todo | P1/T1.4 Typed meanwhile todo"),
        QStringLiteral("T1.4") },
    { "aRenameOutsideAndATickHere", [](TaskPlan& plan) { renameTask(plan, "T1.1", "Alpha renamed"); },
        [](TaskStore& store) { store.setStatus(TaskStatus::done, QStringLiteral("T1.2")); },
        QStringLiteral("P1/T1.1 Alpha renamed todo | P1/T1.2 Beta done") },
    { "aTaskDeletedOutsideAndARenameHere", [](TaskPlan& plan) { plan.removeTask(QStringLiteral("T1.2")); },
        [](TaskStore& store) {
            store.update(QStringLiteral("T1.1"), [](ProjectTask& task) { task.title = QStringLiteral("Alpha here"); });
        },
        QStringLiteral("P1/T1.1 Alpha here todo") },
    { "theSameFieldChangedOnBothSides", [](TaskPlan& plan) { renameTask(plan, "T1.1", "Theirs"); },
        [](TaskStore& store) {
            store.update(QStringLiteral("T1.1"), [](ProjectTask& task) { task.title = QStringLiteral("Ours"); });
        },
        QStringLiteral("P1/T1.1 Ours todo | P1/T1.2 Beta todo"), QString(), 1 },
};

class SharedBoardEdit : public ::testing::TestWithParam<std::tuple<SharedEditRow, BoardPlace>> {
protected:
    virtual BoardPlace place() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        TaskStore::delays() = {};
        // No reload but the one the test asks for: the edit meets the outside change at its write.
        TaskStore::delays().reloadMs = 3'600'000;
        if (place() == BoardPlace::server) {
            project.hostID = QStringLiteral("box-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
            project.path = QStringLiteral("/srv/app");
            disk = serverFolder.path() + project.path;
            files = std::make_unique<HostdFolder>(daemon, serverFolder.path());
            client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
            events = std::make_unique<EventStreamSwitch>(client->events(), daemon);
            remote = std::make_shared<RemoteHost>(*project.hostID, client, nullptr);
        } else {
            project.path = folder.path();
            disk = project.path;
            relay->beforeRead = [this](const QString& path) {
                if (path.endsWith(QLatin1String("/tasks/plan.json")))
                    gate.pass();
            };
        }
        QDir().mkpath(disk);
        TaskPlan seed;
        seed.phases.emplace_back(QStringLiteral("P1"), QStringLiteral("Work"));
        seed.addTask(QStringLiteral("P1"), QStringLiteral("Alpha"));
        seed.addTask(QStringLiteral("P1"), QStringLiteral("Beta"));
        TaskFile(disk).write(seed);
    }

    void TearDown() override
    {
        gate.release();
        if (place() == BoardPlace::server)
            daemon.release(heldListing());
        TaskStore::forget(project.id);
        // A server's answers come on this thread: it turns while the pool's work ends.
        EXPECT_TRUE(waitUntil([] { return HostFiles::waitingPool().activeThreadCount() == 0; }));
        if (project.hostID)
            HostRegistry::shared().setConnection(*project.hostID, {});
        TaskStore::delays() = {};
    }

    TaskStore& answeredStore()
    {
        if (remote)
            HostRegistry::shared().setConnection(*project.hostID, { HostConnectionState::Kind::connected }, remote);
        TaskStore& store = TaskStore::store(project);
        if (!remote)
            store.rebind(relay);
        EXPECT_TRUE(waitUntil([&] { return store.answered().isFinished() && !store.loadError()
                                          && store.plan().allTasks().size() == 2; }));
        return store;
    }

    QString heldListing() const
    {
        return HostdRoutes::listDirectory(project.path + QStringLiteral("/.mirovanti/tasks")).target();
    }

    // Starts a read of the board and waits until it is held.
    bool holdARead(TaskStore& store)
    {
        if (!remote) {
            gate.arm();
            store.load();
            return gate.holding();
        }
        const std::size_t before = daemon.requestsFor(heldListing()).size();
        daemon.hold(heldListing());
        store.load();
        return waitUntil([&] { return daemon.requestsFor(heldListing()).size() > before; });
    }

    void release()
    {
        if (remote)
            daemon.release(heldListing());
        else
            gate.release();
    }

    QTemporaryDir folder;
    QTemporaryDir serverFolder;
    Project project;
    QString disk;
    SharedBoardGate gate;
    std::shared_ptr<RelayHost> relay = std::make_shared<RelayHost>();
    FakeHostDaemon daemon;
    std::unique_ptr<HostdFolder> files;
    std::shared_ptr<HostdHttpClient> client;
    std::unique_ptr<EventStreamSwitch> events;
    std::shared_ptr<RemoteHost> remote;
};

TEST_P(SharedBoardEdit, BothSidesChangesAreOnDiskAndShownAndABothSidesChangeIsSaid)
{
    const SharedEditRow& row = std::get<0>(GetParam());
    TaskStore& store = answeredStore();
    TaskFile(disk).update(row.outside);
    ASSERT_TRUE(holdARead(store));
    row.here(store);
    store.saveNow();
    release();

    const auto onDisk = [&] { return layout(TaskFile(disk).read()); };
    ASSERT_TRUE(waitUntil([&] { return !store.hasPendingSave() && onDisk() == row.expected; }))
        << "on disk: " << onDisk().toStdString();
    EXPECT_TRUE(waitUntil([&] { return layout(store.plan()) == row.expected; }))
        << "shown: " << layout(store.plan()).toStdString();
    if (!row.selected.isEmpty())
        EXPECT_EQ(store.selectedTaskID().value_or(QString()), row.selected) << "the selection follows the renumbering";
    ASSERT_EQ(store.notices().size(), row.notices) << store.notices().join(u'\n').toStdString();
    if (row.notices) {
        EXPECT_EQ(store.notices().front(),
            QStringLiteral("T1.1 \u201COurs\u201D: the title changed here and elsewhere; kept the change made here."));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SharedBoardEdit,
    ::testing::Combine(::testing::ValuesIn(sharedEditRows), ::testing::Values(BoardPlace::thisComputer, BoardPlace::server)),
    [](const ::testing::TestParamInfo<std::tuple<SharedEditRow, BoardPlace>>& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == BoardPlace::server ? "_onAServer" : "_onThisComputer");
    });

// A server's board written while another writer there changes a file the
// write has read: the daemon refuses the file, and the write reads the board
// again and carries the edit onto it.
class ServerBoardWrite : public SharedBoardEdit {
protected:
    BoardPlace place() const override { return BoardPlace::server; }
};

TEST_F(ServerBoardWrite, AFileChangedThereAfterTheWriteReadItIsReadAgainAndMerged)
{
    TaskStore& store = answeredStore();
    const QString folder = disk + QStringLiteral("/.mirovanti/tasks");
    QString name;
    for (const QString& entry : QDir(folder).entryList({ QStringLiteral("T1.2-*.json") }, QDir::Files))
        name = entry;
    ASSERT_FALSE(name.isEmpty());
    // The read of the whole file, as the board asks for it.
    const QString read = HostdRoutes::readFile(project.path + QStringLiteral("/.mirovanti/tasks/") + name,
        HostByteRange { 0, 16'000'001 })
                             .target();
    const std::size_t before = daemon.requestsFor(read).size();
    daemon.hold(read);
    store.update(QStringLiteral("T1.2"), [](ProjectTask& task) { task.title = QStringLiteral("Beta here"); });
    store.saveNow();
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(read).size() > before; })) << "the write reads the file";

    // Changed there with a later date than the write's listing saw.
    const QDateTime listed = QFileInfo(folder + u'/' + name).lastModified();
    QTemporaryFile probe(folder + QStringLiteral("/../probe-XXXXXX"));
    ASSERT_TRUE(probe.open());
    while (QFileInfo(probe.fileName()).lastModified() <= listed) {
        probe.write("+");
        probe.flush();
    }
    TaskFile(disk).update([](TaskPlan& plan) {
        plan.updateTask(QStringLiteral("T1.2"), [](ProjectTask& task) { task.detail = QStringLiteral("from the server"); });
    });
    daemon.release(read);

    ASSERT_TRUE(waitUntil([&] { return !store.hasPendingSave(); }));
    const std::optional<ProjectTask> onDisk = TaskFile(disk).read().task(QStringLiteral("T1.2"));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->title, QStringLiteral("Beta here"));
    EXPECT_EQ(onDisk->detail, QStringLiteral("from the server")) << "the write replaced what changed after its read";
    EXPECT_FALSE(store.loadError()) << store.loadError().value_or(QString()).toStdString();
    EXPECT_EQ(store.plan().task(QStringLiteral("T1.2"))->detail, QStringLiteral("from the server"));
}

} // namespace
