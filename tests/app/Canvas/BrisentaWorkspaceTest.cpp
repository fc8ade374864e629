// The open canvas project: opening and closing, and the design folder's
// watch turned into one revision per burst, on a clock the test moves.

#include "app/Canvas/BrisentaWorkspace.h"

#include "app/Agent/BrisentaAgentSession.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "core/Host/HostFiles.h"
#include "core/Storage/Sqlite.h"
#include "core/System/FileWatch.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Time stands still until the test moves it.
struct CanvasClock {
    // A wait that was asked for. The time is absolute, and the pointer clears itself when the
    // object the work belongs to is destroyed.
    struct Due {
        qint64 at;
        QPointer<QObject> context;
        std::function<void()> work;
    };
    // The function refers to this clock, so the clock has to outlive the workspace that keeps it;
    // the fixture declares it first for that reason.
    BrisentaWorkspace::Timer timer()
    {
        return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            // The delay becomes a point in time: asked at 100 with 350 ms, the work is due at 450.
            due.push_back({ now + delay.count(), context, std::move(work) });
            // Counts the waits ever asked for and does not go down when one ends, so a test can
            // wait for the first, second or third event by number.
            ++asked;
        };
    }
    void advance(qint64 ms)
    {
        now += ms;
        for (auto next = due.begin(); next != due.end();) {
            // Work due exactly now runs: a wait of 350 ms is still pending after 349 and ends with
            // the next one. Entries are visited in the order they were asked for.
            if (next->at > now) {
                ++next;
                continue;
            }
            Due ready = std::move(*next);
            next = due.erase(next);
            // A context that has been destroyed takes its work with it, which is then dropped
            // unrun.
            if (ready.context)
                ready.work();
        }
    }
    qint64 now = 0;
    int asked = 0;
    std::vector<Due> due;
};

class BrisentaWorkspaceTest : public ::testing::Test {
protected:
    // Replaces the timer before any project is opened, so no wait is ever started on the real
    // clock.
    BrisentaWorkspaceTest() { workspace.timer = clock.timer(); }

    BrisentaProject project(const QString& id)
    {
        // Makes the project's folder but not the design folder in it, so a test that needs one
        // beforehand creates it itself.
        const QString path = folder.path() + QLatin1Char('/') + id;
        QDir().mkpath(path);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The name is the id in capitals: "menu" becomes "MENU", which the test of the saved chats
        // finds in the project_name column.
        return { id, id.toUpper(), path, now, now, std::nullopt };
    }
    // Opens the project and waits until its design folder is prepared and watched.
    void open(const BrisentaProject& project)
    {
        workspace.open(project);
        // The design folder has no value until the pool has prepared it, so its arrival marks the
        // end of the preparation. A failed assertion leaves this helper, not the test that called
        // it.
        ASSERT_TRUE(waitUntil([&] { return workspace.designDir().has_value(); })) << "never prepared";
        listed();
    }
    // The folder's files are listed off the window's thread: waits until what was asked so far is watched.
    static void listed()
    {
        // First the pool finishes its work, then the answers it queued for this thread are
        // delivered. The other way round, an answer could still be on its way when this returns.
        ASSERT_TRUE(HostFiles::waitingPool().waitForDone(eventTimeoutMs));
        ASSERT_TRUE(waitForQueuedCalls());
    }
    // Moves the clock; a wait that ended has its listing answered.
    void advance(qint64 ms)
    {
        // Ending a wait may start a listing on the pool, so the revision can be trusted only after
        // that answer is in. It cannot be used while a test holds the pool; those tests move the
        // clock directly.
        clock.advance(ms);
        listed();
    }
    QString designOf(const QString& id) const
    {
        return folder.path() + QLatin1Char('/') + id + QStringLiteral("/.mirovanti/design");
    }
    static void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::WriteOnly)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(mode)) << path.toStdString();
        // The file is flushed and closed as it goes out of scope, so the bytes are there when the
        // helper returns.
        file.write(bytes);
    }
    // Waits for the folder's event to reach the debounce.
    void awaitEvent(int asked)
    {
        // The number is the total since the fixture was made, not what came since the last call.
        ASSERT_TRUE(waitUntil([&] { return clock.asked >= asked; })) << asked;
    }
    // Every event of the changes made so far has reached the workspace, and
    // its wait has ended: the watch reads one queue in order, so once a later
    // change in another folder is seen, the earlier ones were handed on.
    void settle()
    {
        const QString beacons = folder.path() + QStringLiteral("/beacons");
        QDir().mkpath(beacons);
        // Set by the watch's callback and polled here, hence atomic. It is declared outside the
        // inner block, so the watch that refers to it is gone first.
        std::atomic<bool> seen = false;
        {
            FileWatch beacon(beacons, [&](FileWatch::Changes) { seen = true; });
            // A new name each time, so each call creates a file rather than rewriting an earlier
            // one.
            write(beacons + QStringLiteral("/") + QString::number(++m_beacons), "b");
            ASSERT_TRUE(waitUntil([&] { return seen.load(); }));
        }
        // The events handed on must reach the workspace before the clock moves: a wait asked for
        // after the move would still be pending when this returns.
        QCoreApplication::processEvents();
        advance(BrisentaWorkspace::settleTime.count());
    }

    // The order matters in both directions: the workspace is built last from the projects, and
    // destroyed first, while the clock behind its timer still exists.
    QTemporaryDir folder;
    BrisentaStore store { folder.path() + QStringLiteral("/app.db") };
    BrisentaProjects projects { store };
    CanvasClock clock;
    BrisentaWorkspace workspace { projects };

private:
    int m_beacons = 0;
};

} // namespace

TEST_F(BrisentaWorkspaceTest, OpeningStoresTheActiveProjectAndPreparesItsFolder)
{
    // The design folder exists before the project is opened, which is what brings the guide; a
    // folder made by the opening itself gets none yet.
    QDir().mkpath(folder.path() + QStringLiteral("/a/.mirovanti/design"));
    QSignalSpy opened(&workspace, &BrisentaWorkspace::projectChanged);
    open(project("a"));
    EXPECT_EQ(workspace.project()->id, QStringLiteral("a"));
    EXPECT_EQ(workspace.designDir(), designOf("a"));
    EXPECT_EQ(projects.activeProjectID(), QStringLiteral("a"));
    EXPECT_EQ(store.value("activeProjectId"), QStringLiteral("a"));
    EXPECT_TRUE(QFile::exists(designOf("a") + QStringLiteral("/CLAUDE.md")));
    // A second object over the same store has no memory of the opening, so its answer can only
    // come from what was stored.
    EXPECT_EQ(BrisentaProjects(store).activeProjectID(), QStringLiteral("a")) << "read back at the next start";
    EXPECT_EQ(opened.count(), 1);

    // Closing clears the project, its folder and the stored id, so the next start would find no
    // active project.
    workspace.close();
    EXPECT_FALSE(workspace.project());
    EXPECT_FALSE(workspace.designDir());
    EXPECT_FALSE(projects.activeProjectID());
    EXPECT_FALSE(store.value("activeProjectId"));
}

// The design folder is a project's folder: it is prepared on the host layer's pool, and the project
// is shown once it is.
TEST_F(BrisentaWorkspaceTest, TheDesignFolderIsPreparedOffTheWindowsThread)
{
    QDir().mkpath(designOf("a"));
    QSignalSpy opened(&workspace, &BrisentaWorkspace::projectChanged);
    {
        // With the pool held the preparation cannot run. The project and the active id are set at
        // once, while the guide, the design folder and the signal have to wait for it.
        ThreadPoolHold held(HostFiles::waitingPool());
        workspace.open(project("a"));
        ASSERT_TRUE(waitForQueuedCalls());
        EXPECT_EQ(workspace.project()->id, QStringLiteral("a"));
        EXPECT_EQ(projects.activeProjectID(), QStringLiteral("a"));
        EXPECT_FALSE(QFile::exists(designOf("a") + QStringLiteral("/CLAUDE.md")))
            << "the guide was written on the window's thread";
        EXPECT_FALSE(workspace.designDir());
        EXPECT_EQ(opened.count(), 0);
    }
    // The hold ended with the block above, so the preparation can now run and announce the
    // project.
    ASSERT_TRUE(waitUntil([&] { return opened.count() == 1; }));
    EXPECT_EQ(workspace.designDir(), designOf("a"));
    EXPECT_TRUE(QFile::exists(designOf("a") + QStringLiteral("/CLAUDE.md")));
    write(designOf("a") + QStringLiteral("/Home.tsx"), "x");
    awaitEvent(1);
    // Ends the wait the write began: 350 ms is the whole pause after an event.
    advance(350);
    EXPECT_EQ(workspace.revision(), 1) << "watched once prepared";
}

TEST_F(BrisentaWorkspaceTest, APreparationAnsweredAfterTheProjectClosedOpensNothing)
{
    QSignalSpy changes(&workspace, &BrisentaWorkspace::projectChanged);
    {
        ThreadPoolHold held(HostFiles::waitingPool());
        // Both openings ask for a preparation while the pool is held, and both projects are closed
        // again before either is answered.
        workspace.open(project("a"));
        workspace.open(project("b"));
        workspace.close();
        // Lets the pool go on before the block ends, so that both preparations can be waited for
        // here.
        held.open();
        ASSERT_TRUE(HostFiles::waitingPool().waitForDone(eventTimeoutMs));
    }
    // The late answers arrive in this call. Each has to notice that its project is no longer the
    // open one.
    ASSERT_TRUE(waitForQueuedCalls());
    EXPECT_TRUE(QFileInfo(designOf("a")).isDir() && QFileInfo(designOf("b")).isDir()) << "both were prepared";
    EXPECT_FALSE(workspace.project());
    EXPECT_FALSE(workspace.designDir());
    EXPECT_EQ(changes.count(), 2) << "a closed, b closed; neither shown";
    write(designOf("b") + QStringLiteral("/Home.tsx"), "x");
    // A missing event cannot be waited for, so this waits until a later change elsewhere has been
    // seen.
    settle();
    EXPECT_EQ(workspace.revision(), 0) << "nothing is watched";
}

TEST_F(BrisentaWorkspaceTest, ANewProjectGetsItsDesignFolderButNoGuideYet)
{
    open(project("a"));
    EXPECT_TRUE(QFileInfo(designOf("a")).isDir());
    EXPECT_FALSE(QFile::exists(designOf("a") + QStringLiteral("/CLAUDE.md")));
}

TEST_F(BrisentaWorkspaceTest, OpeningTheOpenProjectAgainChangesNothing)
{
    open(project("a"));
    BrisentaAgentSession* session = &workspace.session();
    // Removed behind the workspace's back, so that a second opening which stored the id again
    // would be caught.
    store.removeValue("activeProjectId");
    QSignalSpy changes(&workspace, &BrisentaWorkspace::projectChanged);
    workspace.open(project("a"));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(&workspace.session(), session);
    EXPECT_FALSE(store.value("activeProjectId")) << "nothing written";

    // Had the second opening added another watch, this one write would be counted twice.
    write(designOf("a") + QStringLiteral("/Home.tsx"), "x");
    awaitEvent(1);
    advance(350);
    EXPECT_EQ(workspace.revision(), 1) << "the first watch still counts, once";
}

TEST_F(BrisentaWorkspaceTest, OpeningAnotherProjectEndsTheFirstOnesSession)
{
    open(project("a"));
    // A guarded pointer, since the test follows the session past its deletion.
    QPointer<BrisentaAgentSession> first = &workspace.session();
    // Stands in for starting an agent: it answers an id and launches no process, yet the session
    // counts as running.
    first->spawner = [](const SpawnArgs&, BrisentaAgent::Receiver) { return QUuid::createUuid(); };
    first->start(SpawnArgs(), QStringLiteral("hi"));
    ASSERT_TRUE(first->isRunning());

    open(project("b"));
    // The stopped session is still there because its deletion is deferred, so it can be asked
    // whether it runs.
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isRunning()) << "stopped";
    EXPECT_NE(&workspace.session(), first.data());
    EXPECT_TRUE(workspace.session().items().empty());
    EXPECT_FALSE(workspace.session().isRunning());
    EXPECT_EQ(store.value("activeProjectId"), QStringLiteral("b"));
    EXPECT_EQ(projects.activeProjectID(), QStringLiteral("b"));
    EXPECT_EQ(workspace.designDir(), designOf("b"));
    // Carries out the deferred deletion now; otherwise it would wait for a return to the event
    // loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the ended session goes";
}

TEST_F(BrisentaWorkspaceTest, ABurstOfEntriesRaisesTheRevisionOnce)
{
    open(project("a"));
    QSignalSpy raised(&workspace, &BrisentaWorkspace::revisionChanged);
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            advance(100);
        write(designOf("a") + QStringLiteral("/Board%1.tsx").arg(i), "x");
        // The event has to arrive before the clock moves on, or its wait would count from a later
        // time.
        awaitEvent(i + 1);
    }
    // The writes fall at 0, 100 and 200, so their waits end at 350, 450 and 550. This step goes
    // from 200 to 549 and passes the first two, which must raise nothing because a newer event
    // followed. The next millisecond reaches 550.
    advance(349);
    EXPECT_EQ(workspace.revision(), 0);
    advance(1);
    EXPECT_EQ(workspace.revision(), 1) << "0.35 s after the third";
    advance(10000);
    EXPECT_EQ(workspace.revision(), 1);
    EXPECT_EQ(raised.count(), 1);
}

TEST_F(BrisentaWorkspaceTest, RewritingAnArtboardInPlaceRaisesTheRevision)
{
    QDir().mkpath(designOf("a"));
    // Written before the opening, so the file is among those the first listing finds.
    write(designOf("a") + QStringLiteral("/Home.tsx"), "one");
    open(project("a"));
    // Rewriting in place adds or removes no entry in the folder, so this is noticed only if the
    // file itself is watched.
    write(designOf("a") + QStringLiteral("/Home.tsx"), "two", QIODevice::WriteOnly | QIODevice::Truncate);
    settle();
    EXPECT_EQ(workspace.revision(), 1);

    // An atomic replacement is a new file, whose own rewrite counts as well.
    write(designOf("a") + QStringLiteral("/Home.tsx.tmp"), "three");
    // The temporary file and the rename over the old one fall into the same settling time, so
    // together they move the revision by one, from 1 to 2.
    ASSERT_EQ(::rename(QFile::encodeName(designOf("a") + QStringLiteral("/Home.tsx.tmp")).constData(),
                  QFile::encodeName(designOf("a") + QStringLiteral("/Home.tsx")).constData()),
        0);
    settle();
    EXPECT_EQ(workspace.revision(), 2);
    write(designOf("a") + QStringLiteral("/Home.tsx"), "four", QIODevice::WriteOnly | QIODevice::Truncate);
    settle();
    EXPECT_EQ(workspace.revision(), 3);

    QDir().mkpath(designOf("a") + QStringLiteral("/_design"));
    settle();
    EXPECT_EQ(workspace.revision(), 4) << "a folder coming is an entry too";
    write(designOf("a") + QStringLiteral("/_design/pages.json"), "{}");
    settle();
    EXPECT_EQ(workspace.revision(), 4) << "what happens inside a subfolder is not watched";
}

TEST_F(BrisentaWorkspaceTest, ClosingCancelsAPendingIncrement)
{
    open(project("a"));
    write(designOf("a") + QStringLiteral("/Home.tsx"), "x");
    awaitEvent(1);
    // The event has arrived and its wait is running. The test's clock keeps that wait, so the time
    // moved below does reach its end, with the project already closed.
    workspace.close();
    advance(350);
    EXPECT_EQ(workspace.revision(), 0);
}

// The folder's files are listed on the host layer's pool after each burst; the revision is raised once they
// are watched, and of listings under way only the newest counts.
TEST_F(BrisentaWorkspaceTest, TheFilesAreListedOffTheWindowsThreadAndTheNewestListingRaisesTheRevision)
{
    open(project("a"));
    QSignalSpy raised(&workspace, &BrisentaWorkspace::revisionChanged);
    {
        ThreadPoolHold held(HostFiles::waitingPool());
        write(designOf("a") + QStringLiteral("/Home.tsx"), "x");
        awaitEvent(1);
        // The clock is moved directly, because the fixture's own helper would wait for the pool
        // that is held here. The wait ends and its listing is left standing in the pool.
        clock.advance(350);
        write(designOf("a") + QStringLiteral("/Menu.tsx"), "x");
        awaitEvent(2);
        // A second listing is now under way beside the first, and neither has been answered.
        clock.advance(350);
        ASSERT_TRUE(waitForQueuedCalls());
        EXPECT_EQ(workspace.revision(), 0) << "listed on the window's thread";
    }
    // The pool is free again and both answers come in; the first is out of date by then.
    listed();
    EXPECT_EQ(workspace.revision(), 1) << "the stale listing raised it too";
    EXPECT_EQ(raised.count(), 1);
    // The newest listing's files are the ones watched.
    write(designOf("a") + QStringLiteral("/Menu.tsx"), "y", QIODevice::WriteOnly | QIODevice::Truncate);
    settle();
    EXPECT_EQ(workspace.revision(), 2);
}

TEST_F(BrisentaWorkspaceTest, AListingAnsweredAfterTheProjectClosedRaisesNothing)
{
    open(project("a"));
    {
        ThreadPoolHold held(HostFiles::waitingPool());
        write(designOf("a") + QStringLiteral("/Home.tsx"), "x");
        awaitEvent(1);
        clock.advance(350);
        // Closed after the wait has ended but before its listing could run, the one step later
        // than a close during the wait.
        workspace.close();
    }
    listed();
    EXPECT_EQ(workspace.revision(), 0);
}

TEST_F(BrisentaWorkspaceTest, HeightsMoveOnlyByMoreThanAPointAndNeverBelow120)
{
    // Steps build on each other. 80 is raised to 120. After 500, both 500.6 and 501 are ignored,
    // since 501 is a whole point away and not more; 502 is two away from the stored 500 and
    // counts. The comparison is with the stored height, not the last reported one. Zero, negative
    // and NaN heights store nothing.
    const struct {
        double height;
        const char* id;
        std::optional<double> stored;
    } steps[] = {
        { 0, "home", std::nullopt },
        { -5, "home", std::nullopt },
        { 80, "home", 120 },
        { 500, "menu", 500 },
        { 500.6, "menu", 500 },
        { 501, "menu", 500 },
        { 502, "menu", 502 },
        { std::nan(""), "cart", std::nullopt },
    };
    for (const auto& step : steps) {
        workspace.report(step.height, QString::fromLatin1(step.id));
        const QString id = QString::fromLatin1(step.id);
        // Asks whether the id is there first, since value() answers 0 for an unknown one, which
        // would look like a stored height.
        EXPECT_EQ(
            workspace.boardHeights().contains(id) ? std::optional(workspace.boardHeights().value(id)) : std::nullopt,
            step.stored)
            << step.height;
    }
    // Connected after the steps, so it counts just the next report: 502.5 is half a point from 502
    // and must not be announced.
    QSignalSpy published(&workspace, &BrisentaWorkspace::boardHeightsChanged);
    workspace.report(502.5, "menu");
    EXPECT_EQ(published.count(), 0);
}

TEST_F(BrisentaWorkspaceTest, EachEndedTurnOfTheChatIsSavedToTheCanvasDatabase)
{
    const auto sessions = [&] {
        // Each call opens the file anew and for reading only, so it sees what has really been
        // written and not what the workspace holds in memory.
        SqliteDatabase database(folder.path() + QStringLiteral("/app.db"), SqliteDatabase::Mode::ReadOnly);
        SqliteStatement select
            = database.prepare("SELECT claude_id, provider, title, project_name, cwd, model, items FROM sessions");
        std::vector<QStringList> rows;
        while (select.step()) {
            QStringList row;
            // A null column is spelled out, so that it cannot be mistaken for an empty text.
            for (int column = 0; column < select.columnCount(); ++column)
                row << (select.isNull(column) ? QStringLiteral("NULL") : select.text(column));
            rows.push_back(row);
        }
        return rows;
    };
    open(project(QStringLiteral("menu")));
    BrisentaAgentSession& session = workspace.session();
    // No process is started; the test plays the agent by feeding its output lines to consume.
    session.spawner = [](const SpawnArgs&, BrisentaAgent::Receiver) { return QUuid::createUuid(); };
    SpawnArgs args;
    args.cwd = designOf(QStringLiteral("menu"));
    args.model = QStringLiteral("opus");
    session.start(args, QStringLiteral("Draw the menu"));
    // Names the conversation. This id is what the claude_id column holds later on.
    session.consume(QStringLiteral(R"({"type":"system","subtype":"init","session_id":"c-1"})"));
    EXPECT_TRUE(sessions().empty()) << "nothing is saved while the turn runs";
    // The result line ends the turn, and with it the row is written.
    session.consume(QStringLiteral(R"({"type":"result","subtype":"success","result":"Drawn."})"));
    ASSERT_FALSE(session.isBusy());
    auto saved = sessions();
    ASSERT_EQ(saved.size(), 1u);
    // The first six columns in the order of the query. The title is the text of the first message,
    // and the seventh column, the items, is parsed below.
    EXPECT_EQ(saved[0].mid(0, 6), (QStringList {"c-1", "claude", "Draw the menu", "MENU", designOf(QStringLiteral("menu")), "opus"}));
    const Json items = Json::parse(saved[0][6].toStdString());
    ASSERT_TRUE(items.is_array());
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0]["kind"], "userMessage");
    EXPECT_EQ(items[0]["text"], "Draw the menu");

    // The next turn rewrites the same conversation's row.
    session.send(QStringLiteral("Darker"));
    // No new id was announced in between, so this turn belongs to c-1 too and the table still has
    // one row.
    session.consume(QStringLiteral(R"({"type":"result","subtype":"success","result":"Darker now."})"));
    saved = sessions();
    ASSERT_EQ(saved.size(), 1u);
    // Searches the stored JSON as plain text, so it relies on the items being written without
    // spaces after the colons.
    EXPECT_TRUE(saved[0][6].contains(QStringLiteral(R"("text":"Darker")"))) << saved[0][6].toStdString();
    session.stop();
}
