/*
 * Checks the snapshot that tells whether a board's files have changed: a map from entry names to
 * modification times. The tests create, touch, rename and delete real files in the fixture's
 * folder and compare snapshots taken before and after. Hosts that stand in for a remote side run
 * the same checks through snapshotAsync.
 */
#include "core/Tasks/TaskFile.h"

#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

#include <utime.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Sets a file's modification time to a whole second of the past.
void backdate(const QString& path, qint64 secondsSinceEpoch)
{
    // Access and modification time are both set. A failed assertion ends just this helper, and the
    // calling test carries on.
    utimbuf times {secondsSinceEpoch, secondsSinceEpoch};
    ASSERT_EQ(utime(QFile::encodeName(path).constData(), &times), 0);
}

} // namespace

using TaskSnapshotTest = TaskBoardFixture;

TEST_F(TaskSnapshotTest, RecordsTheLegacyFileAndEveryEntryOfTheTasksFolder)
{
    EXPECT_TRUE(board().snapshot().isEmpty());
    EXPECT_TRUE(awaitBoard(TaskFile(root(), std::make_shared<AsyncOnlyHost>()).snapshotAsync()).isEmpty());

    putFile(meta() + QStringLiteral("/tasks.json"), "{}");
    EXPECT_EQ(board().snapshot().keys(), QStringList {"tasks.json"});
    QFile::remove(meta() + QStringLiteral("/tasks.json"));

    putFile(taskPath(QStringLiteral("plan.json")), "{}");
    putFile(taskPath(QStringLiteral("T1.1-aaaaaa.json")), "{}");
    putFile(taskPath(QStringLiteral("T1.2-bbbbbb.json")), "{}");
    // Keys come sorted by character code, which puts the capital T before plan.json.
    EXPECT_EQ(board().snapshot().keys(),
              (QStringList {"tasks/T1.1-aaaaaa.json", "tasks/T1.2-bbbbbb.json", "tasks/plan.json"}));
    putFile(taskPath(QStringLiteral(".stray")), "");
    QDir().mkpath(taskPath(QStringLiteral("sub")));
    putFile(taskPath(QStringLiteral("sub/inner.json")), "{}");
    const TaskFile::Snapshot snapshot = board().snapshot();
    // Three files, the hidden one and the folder itself make five; sub/inner.json is not counted
    // because the listing does not descend.
    EXPECT_EQ(snapshot.size(), 5);
    EXPECT_TRUE(snapshot.contains(QStringLiteral("tasks/.stray")) && snapshot.contains(QStringLiteral("tasks/sub")));
    EXPECT_EQ(snapshot.value(QStringLiteral("tasks/plan.json")),
              QFileInfo(taskPath(QStringLiteral("plan.json"))).lastModified().toUTC());
}

TEST_F(TaskSnapshotTest, AnyOutsideChangeShowsAndTheBoardsOwnRewriteDoesNot)
{
    TaskPlan plan;
    plan.addTaskAnywhere(QStringLiteral("a"));
    plan.addTaskAnywhere(QStringLiteral("b"));
    board().write(plan);
    const TaskPlan stored = board().read();
    // With times set in the past, a needless rewrite would stamp the current time and show up as a
    // difference.
    for (const QString& name : folderNames(tasks()))
        backdate(taskPath(name), 1700000000);
    const TaskFile::Snapshot written = board().snapshot();

    board().write(stored);
    EXPECT_EQ(board().snapshot(), written) << "nothing changed since our own write";
    EXPECT_EQ(awaitBoard(TaskFile(root(), std::make_shared<AsyncOnlyHost>()).snapshotAsync()), written);

    const QString file = taskPath(folderNames(tasks()).filter(QStringLiteral("T1.1")).first());
    backdate(file, 1700000001);
    EXPECT_NE(board().snapshot(), written) << "touched";
    // Putting the time back makes the snapshots equal again, so every step below has to undo its
    // change before the next one starts.
    backdate(file, 1700000000);
    EXPECT_EQ(board().snapshot(), written);

    // Renaming keeps the modification time, so the changed key alone has to reveal it.
    QFile::rename(file, taskPath(QStringLiteral("renamed.json")));
    EXPECT_NE(board().snapshot(), written) << "renamed";
    QFile::rename(taskPath(QStringLiteral("renamed.json")), file);
    putFile(taskPath(QStringLiteral("new.json")), "{}");
    EXPECT_NE(board().snapshot(), written) << "created";
    QFile::remove(taskPath(QStringLiteral("new.json")));
    EXPECT_EQ(board().snapshot(), written);
    QFile::remove(file);
    EXPECT_NE(board().snapshot(), written) << "deleted";
}

TEST_F(TaskSnapshotTest, EntriesWithoutADateCompareEqual)
{
    putFile(taskPath(QStringLiteral("plan.json")), "{}");
    auto host = std::make_shared<AsyncOnlyHost>();
    host->undatedListing = true;
    const TaskFile remote(root(), host);
    const TaskFile::Snapshot first = awaitBoard(remote.snapshotAsync());
    EXPECT_EQ(first.value(QStringLiteral("tasks/plan.json")), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    // The file's real time changes, but the listing carries no dates, so the snapshot stays equal.
    backdate(taskPath(QStringLiteral("plan.json")), 1600000000);
    EXPECT_EQ(awaitBoard(remote.snapshotAsync()), first);

    // A server that cannot be reached gives an empty snapshot, never an error.
    const TaskFile offline(root(), std::make_shared<OfflineHost>(QStringLiteral("down"), true));
    EXPECT_TRUE(awaitBoard(offline.snapshotAsync()).isEmpty());
}
