// Answers in the bad order: a read begins, then something changes what its
// answer would replace, then the answer lands. The change stands.

#include "app/Design/DesignProjectStore.h"
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorDocument.h"
#include "app/Harness/Threads/AgentLibraryPanelModel.h"
#include "app/Harness/Threads/WorktreeReviewModel.h"
#include "app/Harness/Workspaces/ProjectDevServer.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Models/CodexProfiles.h"
#include "app/Security/KeychainReach.h"
#include "app/Tasks/TaskStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdRoute.h"
#include "core/Tasks/TaskFile.h"
#include "core/Web/BrowserStore.h"
#include "tests/app/AgentLibrary/AgentLibraryTestSupport.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <future>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// One answer held, once it is known, on the thread that worked it out, until released.
class HeldAnswer {
public:
    HeldAnswer() = default;
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;
    // A case that stops early on a failed assertion may leave a thread parked in `pass`; releasing
    // here lets that thread go on.
    ~HeldAnswer() { release(); }

    // The next call of `pass` waits.
    void arm() { m_armed = true; }
    // Taking the armed flag with `exchange` makes the hold good for one call: later calls run
    // straight through, even while the first is still parked, until `arm` is called again.
    void pass()
    {
        if (!m_armed.exchange(false))
            return;
        // Raised before the wait, so `held` can see that the answer has arrived. If `release` runs
        // between these two lines, the semaphore keeps its permit and `acquire` returns at once.
        m_holding = true;
        m_gate.acquire();
    }
    bool held()
    {
        return waitUntil([this] { return m_holding.load(); });
    }
    // Adds a permit only if a call is parked. A second release, or one with nothing held, does
    // nothing, so no spare permit is left to let a later armed call slip through the gate.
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

// A server whose reads, listings and attribute reads of the paths `holds` names
// wait, once answered, at the gate.
class HeldServer : public FakeRemoteHost {
public:
    // Keeps a reference to the gate, so the gate has to outlive the server and any call still
    // running on it.
    HeldServer(QString id, QString root, HeldAnswer& held)
        : FakeRemoteHost(std::move(id), std::move(root))
        , m_held(held)
    {
    }
    using FakeRemoteHost::readFile;

    // Gets the kind of call and the path as one string, such as "read /srv/app/notes.txt". By
    // default nothing is held, so a case can finish its setup before naming the calls it wants to
    // catch.
    std::function<bool(const QString& call)> holds = [](const QString&) { return false; };

    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override
    {
        // The real read is started as an argument, before `held` runs, so the answer describes the
        // disk as it was before the case makes its change.
        return held(QStringLiteral("read ") + path, FakeRemoteHost::readFile(path, range));
    }
    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override
    {
        return held(QStringLiteral("list ") + path, FakeRemoteHost::listDirectory(path));
    }
    QFuture<HostFileAttributes> stat(const QString& path) override
    {
        return held(QStringLiteral("stat ") + path, FakeRemoteHost::stat(path));
    }

private:
    // Blocks the calling thread, not just the future. The model under test must therefore ask from
    // a thread other than the one running the case, which has to stay free to make the change and
    // release the gate.
    template <typename T> QFuture<T> held(const QString& call, QFuture<T> answer)
    {
        if (holds(call)) {
            // `waitForFinished` rethrows a failure stored in the future. It is swallowed here so
            // that failed answers wait at the gate too; the caller still gets the failure from the
            // returned future.
            try {
                answer.waitForFinished();
            } catch (...) {
            }
            m_held.pass();
        }
        return answer;
    }

    HeldAnswer& m_held;
};

class AnswerOrder;

struct AnswerOrderCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* model;
    // Asks, changes, lets the answer land, and checks that the change stood.
    std::function<void(AnswerOrder&)> run;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
// struct's raw bytes.
void PrintTo(const AnswerOrderCase& row, std::ostream* out)
{
    *out << row.model;
}

class AnswerOrder : public AgentLibraryFixture, public ::testing::WithParamInterface<AnswerOrderCase> {
public:
    using AgentLibraryFixture::current;
    using AgentLibraryFixture::project;
    using AgentLibraryFixture::store;

    // The gate opens first, because a pool cannot drain while one of its threads is parked there.
    // The connection is removed only after the background work has ended, and the base fixture is
    // torn down last.
    void TearDown() override
    {
        held.release();
        TaskStore::forget(project.id);
        EXPECT_TRUE(HostFiles::waitingPool().waitForDone(eventTimeoutMs));
        EXPECT_TRUE(waitForBackgroundWork());
        if (connectedHost)
            HostRegistry::shared().setConnection(*connectedHost, {});
        AgentLibraryFixture::TearDown();
    }

    // A server whose folders live under `serverRoot`, the project's among them.
    std::shared_ptr<HeldServer> server(const QString& id, const QString& root = {})
    {
        // Servers made without a root share one folder, so they see the same files. A case that
        // needs two servers with different contents passes a second root.
        auto host = std::make_shared<HeldServer>(id, root.isEmpty() ? serverRoot.path() : root, held);
        QDir().mkpath(host->local(serverProject));
        return host;
    }
    // The same, connected in the host registry, and the project on it.
    std::shared_ptr<HeldServer> connectedServer()
    {
        // The registry is shared by the whole process, so a fresh id keeps this connection apart
        // from those of other tests.
        connectedHost = QStringLiteral("box-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        auto host = server(*connectedHost);
        // The host is connected before the project is pointed at it. Cases must look up stores by
        // project only after this call, or they would get one for the project's former place.
        HostRegistry::shared().setConnection(*connectedHost, { HostConnectionState::Kind::connected }, host);
        project.hostID = connectedHost;
        project.path = serverProject;
        return host;
    }
    // Lets the held answer go and waits until it has landed.
    void land()
    {
        // Works from the gate outwards: the parked thread resumes, the pools run dry, and then the
        // calls they queued are delivered. An assertion that fails here leaves only this function,
        // and the calling case goes on.
        held.release();
        ASSERT_TRUE(HostFiles::waitingPool().waitForDone(eventTimeoutMs));
        ASSERT_TRUE(waitForBackgroundWork());
        ASSERT_TRUE(waitForQueuedCalls());
    }

    // The path as the server knows it. `local` turns it into the real folder under the server's
    // root, which the cases use to write and check files behind the model's back.
    const QString serverProject = QStringLiteral("/srv/app");
    QTemporaryDir serverRoot;
    std::optional<QString> connectedHost;
    HeldAnswer held;
};

void briefingFlag(AnswerOrder& test)
{
    auto host = test.server(QStringLiteral("srv-briefing"));
    // Narrowed to one file's attributes, so the other calls made by `appear` cannot use up the
    // single hold.
    host->holds = [](const QString& call) {
        return call.startsWith(QStringLiteral("stat ")) && call.endsWith(QStringLiteral("/team.md"));
    };
    Project remote = test.project;
    remote.hostID = QStringLiteral("srv-briefing");
    remote.path = test.serverProject;
    AgentLibraryPanelModel model(remote, test.current().id, host);
    test.held.arm();
    model.appear();
    ASSERT_TRUE(test.held.held());
    // The held attributes were read before this call, so they know nothing of the briefing it
    // makes. The flag must turn true now and stay true once they land.
    model.openTeamBriefing(test.store);
    ASSERT_TRUE(waitUntil([&] { return model.hasTeamBriefing(); }));
    test.land();
    EXPECT_TRUE(model.hasTeamBriefing()) << "the briefing just made is offered again";
}

void taskBoard(AnswerOrder& test)
{
    auto host = test.connectedServer();
    TaskFile(host->local(test.serverProject)).update([](TaskPlan& plan) { plan.setGoal(QStringLiteral("Read")); });
    TaskStore& store = TaskStore::store(test.project);
    // The store's first load has to be over before the gate is armed; otherwise that load could be
    // the one caught, instead of the one asked for below.
    ASSERT_TRUE(waitUntil([&] { return store.plan().goal == QStringLiteral("Read") && !store.loadError(); }));
    host->holds = [](const QString& call) { return call.startsWith(QStringLiteral("read ")); };
    test.held.arm();
    store.load();
    ASSERT_TRUE(test.held.held());
    // The parked read carries "Read" and the board in memory now says "Typed", so the goal seen
    // after landing tells which of the two won.
    store.setGoal(QStringLiteral("Typed"));
    test.land();
    EXPECT_EQ(store.plan().goal, QStringLiteral("Typed")) << "the edit vanished";
    // Memory alone is not enough: the edit still has a save pending, and a board replaced by the
    // late read would be written to disk in its place. The file is read back to rule that out.
    store.saveNow();
    ASSERT_TRUE(waitUntil([&] { return !store.hasPendingSave(); }));
    EXPECT_EQ(TaskFile(host->local(test.serverProject)).read().goal, QStringLiteral("Typed"))
        << "the pending save wrote the board as read";
}

// A document of the server's, written a while ago, read.
std::unique_ptr<EditorDocument> openDocument(AnswerOrder& test, const std::shared_ptr<HeldServer>& host)
{
    const QString path = test.serverProject + QStringLiteral("/notes.txt");
    writeText(host->local(path), QStringLiteral("on disk\n"));
    {
        QFile file(host->local(path));
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        // Dated ten seconds back, so a write made during the case gets a clearly later date even
        // where file times are coarse. The enclosing block closes the file before the document
        // reads it.
        EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-10), QFileDevice::FileModificationTime));
    }
    auto document = std::make_unique<EditorDocument>(path, host);
    // Returns only once the first read has landed, so a hold set up afterwards catches a later
    // call and not this one.
    EXPECT_TRUE(waitUntil([&] { return document->text() == QStringLiteral("on disk\n"); }));
    return document;
}

void editorTyping(AnswerOrder& test)
{
    auto host = test.server(QStringLiteral("srv-editor"));
    const auto document = openDocument(test, host);
    host->holds = [](const QString& call) { return call.startsWith(QStringLiteral("read ")); };
    test.held.arm();
    document->reloadFromDisk();
    ASSERT_TRUE(test.held.held());
    // Typed while the reload's answer, "on disk", is parked. When it lands, the text, the modified
    // mark and the undo steps must all be as the typing left them.
    document->setText(QStringLiteral("typed\n"));
    test.land();
    EXPECT_EQ(document->text(), QStringLiteral("typed\n")) << "the typing was replaced";
    EXPECT_TRUE(document->isDirty());
    EXPECT_TRUE(document->textView()->document()->isUndoAvailable()) << "the undo steps were cleared";
}

void editorTypingBeforeTheFirstRead(AnswerOrder& test)
{
    auto host = test.server(QStringLiteral("srv-first"));
    const QString path = test.serverProject + QStringLiteral("/notes.txt");
    writeText(host->local(path), QStringLiteral("on disk\n"));
    host->holds = [](const QString& call) { return call.startsWith(QStringLiteral("read ")); };
    // Armed before the document exists, because its constructor starts the first read.
    test.held.arm();
    EditorDocument document(path, host);
    ASSERT_TRUE(test.held.held());
    document.setText(QStringLiteral("typed\n"));
    test.land();
    EXPECT_EQ(document.text(), QStringLiteral("typed\n")) << "the typing was replaced";
    // The user typed without having seen what the file holds, so the document must report a
    // conflict. The save asked for next has to finish and leave "on disk" in the file.
    EXPECT_TRUE(document.conflictsWithDisk()) << "a save would overwrite a file never shown";
    const QFuture<bool> saved = document.saveFinished();
    ASSERT_TRUE(waitUntil([&] { return saved.isFinished(); }));
    EXPECT_EQ(readText(host->local(path)), QStringLiteral("on disk\n"));
}

void editorTwoSaves(AnswerOrder& test)
{
    auto host = test.server(QStringLiteral("srv-saves"));
    const auto document = openDocument(test, host);
    // The first save's answer waits at the date it reads after its write.
    std::atomic<bool> wrote = false;
    // Arms the gate at the first write only: `exchange` gives false then and true at the second
    // write. Attribute reads made before that write pass freely, and the one after it is parked.
    host->beforeWrite = [&](const QString&) {
        if (!wrote.exchange(true))
            test.held.arm();
    };
    host->holds = [](const QString& call) { return call.startsWith(QStringLiteral("stat ")); };
    document->setText(QStringLiteral("first\n"));
    const QFuture<bool> first = document->saveFinished();
    ASSERT_TRUE(test.held.held());
    document->setText(QStringLiteral("second\n"));
    // Asked for while the first save is still waiting for the date of its own write. The second
    // must not take that new date for someone else's change.
    const QFuture<bool> second = document->saveFinished();
    test.land();
    ASSERT_TRUE(waitUntil([&] { return first.isFinished() && second.isFinished(); }));
    EXPECT_TRUE(awaitHostResult(first));
    EXPECT_TRUE(awaitHostResult(second)) << "the second save was refused: the first one's write looked like another writer's";
    EXPECT_FALSE(document->isDirty()) << "modified after both saves";
    EXPECT_FALSE(document->conflictsWithDisk());
    // Both saves report success, so the file must hold the later text; "first" here would mean the
    // saves landed out of order.
    EXPECT_EQ(readText(host->local(document->path())), QStringLiteral("second\n"));
}

void editorKeepMine(AnswerOrder& test)
{
    auto host = test.server(QStringLiteral("srv-keep"));
    const auto document = openDocument(test, host);
    const QString local = host->local(document->path());
    // Someone else writes the file: it is dated so.
    const auto rewrite = [&](const QString& text, const QDateTime& date) {
        writeText(local, text);
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Each outside version gets a date of its own, 10, 20 and 30 seconds after `now`, so no
        // two of them can be mistaken for one another by date.
        ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
    };
    const QDateTime now = QDateTime::currentDateTimeUtc();
    document->setText(QStringLiteral("mine\n"));
    // The save read the file's date, then the file changed before its write: the write is refused.
    host->beforeWrite = [&](const QString&) { rewrite(QStringLiteral("theirs 2\n"), now.addSecs(10)); };
    QFuture<bool> saved = document->saveFinished();
    ASSERT_TRUE(waitUntil([&] { return saved.isFinished(); }));
    // Cleared so that the later saves in this case are not met by another outside write.
    host->beforeWrite = nullptr;
    EXPECT_FALSE(awaitHostResult(saved));
    ASSERT_TRUE(document->conflictsWithDisk());
    // Changed again, then Keep Mine: the version on disk at the click is the one kept over, so the save
    // that waited for its date writes the buffer.
    rewrite(QStringLiteral("theirs 3\n"), now.addSecs(20));
    // The save follows at once, without waiting for the dismissal to finish reading the file's
    // date. That leaves the save to wait for the date of "theirs 3"; comparing with an older one
    // would refuse it.
    document->dismissConflict();
    saved = document->saveFinished();
    ASSERT_TRUE(waitUntil([&] { return saved.isFinished(); }));
    EXPECT_TRUE(awaitHostResult(saved)) << "the save raced the read of the date Keep Mine takes";
    EXPECT_EQ(readText(local), QStringLiteral("mine\n"));
    // A change after that stands: the next save is refused.
    rewrite(QStringLiteral("theirs 4\n"), now.addSecs(30));
    // Keep Mine covers only the version that was on disk when it was chosen. "theirs 4" is dated
    // ten seconds after that one, so this save has to fail and raise the conflict again.
    document->setText(QStringLiteral("mine again\n"));
    saved = document->saveFinished();
    ASSERT_TRUE(waitUntil([&] { return saved.isFinished(); }));
    EXPECT_FALSE(awaitHostResult(saved)) << "the save overwrote a change made after Keep Mine";
    EXPECT_EQ(readText(local), QStringLiteral("theirs 4\n"));
    EXPECT_TRUE(document->conflictsWithDisk());
}

void designListing(AnswerOrder& test)
{
    auto host = test.server(QStringLiteral("srv-design"));
    DesignProjectStore store(test.serverProject, host, QUuid::createUuid());
    const QFuture<DesignProject> first
        = store.createWorkProject(QStringLiteral("Home"), std::nullopt, QUuid::createUuid());
    // One design exists before the hold, so the stale listing is not empty: it holds "Home" and
    // lacks "Landing".
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    host->holds = [](const QString& call) { return call.startsWith(QStringLiteral("list ")); };
    test.held.arm();
    const QFuture<void> stale = store.reload();
    ASSERT_TRUE(test.held.held());
    // The id is chosen here and not by the store, so the new design can be told apart in both the
    // selection and the list.
    const QUuid id = QUuid::createUuid();
    const QFuture<DesignProject> made = store.createWorkProject(QStringLiteral("Landing"), std::nullopt, id);
    ASSERT_TRUE(waitUntil([&] { return made.isFinished(); }));
    ASSERT_EQ(store.selectedID(), id);
    test.land();
    // An outdated reload must still finish its future, or whoever waits on it would wait for good.
    EXPECT_TRUE(stale.isFinished());
    EXPECT_EQ(store.selectedID(), id) << "the design just made was deselected";
    EXPECT_TRUE(std::any_of(store.projects().begin(), store.projects().end(), [&](const DesignProject& design) {
        return design.id == id;
    })) << "the design just made was hidden";
}

void worktreeScan(AnswerOrder& test)
{
    WorktreeReviewModel model;
    std::atomic<bool> removed = false;
    std::atomic<int> scans = 0;
    // `found` is filled before the gate, so the second scan still carries the worktree although
    // `removed` has turned true while it was parked.
    model.setOperations({ [&](const QString&, const QSet<QString>&) {
                             QList<WorktreeReviewModel::Candidate> found;
                             if (!removed)
                                 found << WorktreeReviewModel::Candidate { QStringLiteral("/repo-wt"),
                                     QStringLiteral("refs/heads/old"), QStringLiteral("abc") };
                             // The first scan fills the list, the second is the stale one, and any
                             // scan that `clean` starts is the third or later and runs through.
                             if (++scans == 2)
                                 test.held.pass();
                             return found;
                         },
        [&](const WorktreeReviewModel::Candidate&, const QString&, const QSet<QString>&) { removed = true; } });
    QFuture<void> listed = model.refresh(QStringLiteral("/repo"));
    ASSERT_TRUE(waitUntil([&] { return listed.isFinished(); }));
    ASSERT_EQ(model.candidates().size(), 1);
    test.held.arm();
    const QFuture<void> stale = model.refresh(QStringLiteral("/repo"));
    ASSERT_TRUE(test.held.held());
    const QFuture<void> cleaned = model.clean(QStringLiteral("/repo"));
    ASSERT_TRUE(waitUntil([&] { return cleaned.isFinished(); }));
    // The list is empty before the stale scan lands, so a candidate seen after landing can only
    // have come from that scan.
    ASSERT_TRUE(model.candidates().isEmpty());
    test.land();
    EXPECT_TRUE(stale.isFinished());
    EXPECT_TRUE(model.candidates().isEmpty()) << "the removed worktree is listed again";
}

void devServerCommand(AnswerOrder& test)
{
    QTemporaryDir otherRoot;
    auto old = test.server(QStringLiteral("srv-dev"));
    // The second server has a root of its own, so the same project path leads to a different
    // package.json. One offers only "dev" and the other only "start", and the resolved command
    // shows which file was read.
    auto moved = test.server(QStringLiteral("srv-dev-moved"), otherRoot.path());
    writeText(old->local(test.serverProject + QStringLiteral("/package.json")),
        QStringLiteral(R"({"scripts":{"dev":"vite"}})"));
    writeText(moved->local(test.serverProject + QStringLiteral("/package.json")),
        QStringLiteral(R"({"scripts":{"start":"serve"}})"));
    ProjectDevServer server(QUuid::createUuid(), test.serverProject, old);
    old->holds = [](const QString& call) {
        return call.endsWith(QStringLiteral("/package.json")) && call.startsWith(QStringLiteral("read "));
    };
    test.held.arm();
    const QFuture<std::optional<DevCommand>> found = server.resolveCommand();
    ASSERT_TRUE(test.held.held());
    // The read from the old server is parked with its "dev" script. The future handed out before
    // the move must still finish, and with the new server's command.
    server.rebind(moved);
    test.land();
    ASSERT_TRUE(waitUntil([&] { return found.isFinished(); }));
    // A future can finish without a result, and `result` must not be called on one, so the count
    // is checked first and the optional inside it second.
    ASSERT_TRUE(found.resultCount() > 0 && found.result());
    EXPECT_EQ(found.result()->line, QStringLiteral("npm run start")) << "the old server's command";
    ASSERT_TRUE(server.command());
    EXPECT_EQ(server.command()->line, QStringLiteral("npm run start"));
}

void serverAccounts(AnswerOrder&)
{
    FakeHostDaemon daemon;
    HostdHttpClient client { daemon.address(), QStringLiteral("t") };
    RemoteEngineAccounts accounts;
    accounts.client
        = [&](const QString& host) -> HostdClient* { return host == QLatin1String("box") ? &client : nullptr; };
    const QString claudeOnly = HostdRoutes::engineAccounts(QString(), std::nullopt, std::nullopt).target();
    // The two answers differ so that their effects can be told apart: the first names a signed-in
    // account, the second names none.
    daemon.answer(claudeOnly,
        { { 200,
              R"({"claude":{"engine":"claude","directory":"~/.claude","exists":true,"loggedIn":true,"signInCommand":"claude login"}})" },
            { 200, R"({})" } });
    daemon.hold(claudeOnly);
    accounts.refresh(QStringLiteral("box"), QString(), std::nullopt, std::nullopt);
    // The request must have reached the daemon before the reset; otherwise there would be no old
    // answer to arrive late.
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(claudeOnly).size() == 1; }));
    // The server is removed.
    accounts.reset();
    daemon.release(claudeOnly);
    // A read after the removal, its answer landing after the first's.
    accounts.refresh(QStringLiteral("box"), QString(), std::nullopt, std::nullopt);
    // Both conditions are needed: `refreshing` may be empty before the second request goes out,
    // and the request count says nothing about whether its answer was handled.
    ASSERT_TRUE(
        waitUntil([&] { return daemon.requestsFor(claudeOnly).size() == 2 && accounts.refreshing().isEmpty(); }));
    ASSERT_TRUE(waitForQueuedCalls());
    EXPECT_FALSE(accounts.account(QStringLiteral("box"), HarnessProvider::claude, std::nullopt))
        << "the removed server's account came back";
}

void profileSize(AnswerOrder&)
{
    Defaults defaults(QStringLiteral("test.answerOrder"));
    CodexProfiles codex(defaults);
    const EngineProfile work = *codex.addProfile(QStringLiteral("Work"));
    {
        // The size is asked for and the profile removed while `pool` lives. It is destroyed at the
        // end of this block, before the wait for background work below.
        ThreadPoolHold pool;
        codex.refreshDirectorySize(work.id);
        codex.remove(work.id);
    }
    ASSERT_TRUE(waitForBackgroundWork());
    EXPECT_FALSE(codex.directorySize().contains(work.id)) << "the removed account's size came back";
}

// A keychain that is not there, whose answer waits at the gate.
class AbsentKeychain : public MemoryKeychain {
public:
    explicit AbsentKeychain(HeldAnswer& held)
        : m_held(held)
    {
    }
    std::optional<QByteArray> read(const KeychainItem&, bool) override
    {
        // Waits first and throws afterwards, so it is the failure itself that arrives late.
        m_held.pass();
        throw KeychainStore::Failure::keychain(KeychainStore::Failure::notAvailable);
    }

private:
    HeldAnswer& m_held;
};

void keychainReach(AnswerOrder& test)
{
    const KeychainStore absent { std::make_shared<AbsentKeychain>(test.held), false };
    const KeychainStore present { std::make_shared<MemoryKeychain>(), false };
    KeychainReach reach;
    // Only the absent keychain goes through the gate, so the check of the present one runs
    // unhindered while the first is parked.
    test.held.arm();
    reach.check(absent);
    ASSERT_TRUE(test.held.held());
    // The keychain came up and was asked again.
    reach.check(present);
    // The first check is still parked, so the value that appears here is the newer check's.
    // Landing the older failure must leave it true.
    ASSERT_TRUE(waitUntil([&] { return reach.reachable().has_value(); }));
    test.land();
    EXPECT_EQ(reach.reachable(), true) << "the older check's answer replaced the newer one";
}

void browserImport(AnswerOrder&)
{
    QTemporaryDir data;
    BrowserStore store(data.filePath(QStringLiteral("browser.sqlite")));
    // The first browser's read is held until the newer import has landed.
    std::promise<void> release;
    // A shared future can be copied, which the reader needs: it is stored as a copyable function,
    // and each copy can wait on the same promise.
    std::shared_future<void> released = release.get_future().share();
    // The reader is global to the process, so the former one is kept and put back below.
    const auto kept = std::exchange(BrowserStore::importRead(), [released](const ImportSource& source) {
        if (source.id == QLatin1String("slow"))
            released.wait();
        // The slow import brings one bookmark and the quick one none. The end state thus mixes
        // both: one bookmark from the older import, and the newer one's note that it found
        // nothing.
        return BrowserStore::ImportRead(
            source.id == QLatin1String("slow")
                ? QList<Bookmark> { Bookmark { QUuid::createUuid(), QStringLiteral("https://a.test/"), QStringLiteral("A") } }
                : QList<Bookmark> {},
            {});
    });
    bool slowDone = false, quickDone = false;
    store.importFrom(ImportSource { QStringLiteral("slow"), QStringLiteral("Slow"), data.filePath(QStringLiteral("slow")) },
                     [&] { slowDone = true; });
    store.importFrom(
        ImportSource { QStringLiteral("quick"), QStringLiteral("Quick"), data.filePath(QStringLiteral("quick")) },
        [&] { quickDone = true; });
    // Kept in a variable instead of asserted at once. An early return here would leave the slow
    // reader waiting and the replaced reader in place for later tests.
    const bool quickLanded = waitUntil([&] { return quickDone; });
    release.set_value();
    const bool slowLanded = waitUntil([&] { return slowDone; });
    BrowserStore::importRead() = kept;
    ASSERT_TRUE(quickLanded);
    ASSERT_TRUE(slowLanded);
    EXPECT_EQ(store.bookmarks().size(), 1) << "what the older import read is kept";
    EXPECT_EQ(store.lastImportSummary(), QStringLiteral("Nothing new from Quick"))
        << "the older import's note replaced the newer one's";
}

const AnswerOrderCase cases[] = {
    { "AgentLibraryPanelModel_briefingFlag", briefingFlag },
    { "TaskStore_loadAsync", taskBoard },
    { "EditorDocument_loadWhileTyping", editorTyping },
    { "EditorDocument_typingBeforeTheFirstRead", editorTypingBeforeTheFirstRead },
    { "EditorDocument_twoSaves", editorTwoSaves },
    { "EditorDocument_dismissConflict", editorKeepMine },
    { "DesignProjectStore_reload", designListing },
    { "WorktreeReviewModel_refresh", worktreeScan },
    { "ProjectDevServer_resolveCommand", devServerCommand },
    { "RemoteEngineAccounts_refresh", serverAccounts },
    { "EngineProfileStore_refreshDirectorySize", profileSize },
    { "KeychainReach_check", keychainReach },
    { "BrowserStore_importFrom", browserImport },
};

} // namespace

TEST_P(AnswerOrder, AChangeMadeWhileAReadWasOutStandsWhenItsAnswerLands)
{
    GetParam().run(*this);
}

// The name function puts each row's name into its test name; without it the tests would be
// numbered by their place in the table.
INSTANTIATE_TEST_SUITE_P(Models, AnswerOrder, ::testing::ValuesIn(cases),
    [](const ::testing::TestParamInfo<AnswerOrderCase>& info) { return std::string(info.param.model); });
