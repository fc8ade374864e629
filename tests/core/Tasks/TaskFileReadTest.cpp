/*
 * Checks how a board is read from disk: the tests write task files, a header or a legacy file into
 * a temporary project, read them through TaskFile, and compare the resulting plan, the files left
 * behind and the log lines. Reading is not always passive, since it can renumber shared
 * identifiers, store identifiers for steps and move an old metadata folder. Several tests
 * therefore read twice, to show that the second read finds the work done. Blocking and
 * asynchronous reads are held to the same results.
 */
#include "core/Tasks/TaskFile.h"

#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A task file's text: identifier, phase, rank and creation time.
QByteArray readerTaskFile(const char* id, const char* phase, qint64 rank, const char* created = "2025-01-01T00:00:00Z")
{
    // The creation time fills both date fields, so it also counts as the task's last change. All
    // values go in through one arg call, which keeps a percent sign inside a value from being
    // taken for a placeholder.
    return QStringLiteral(R"({"id":"%1","title":"Task %1","phase":"%2","rank":%3,"createdAt":"%4","updatedAt":"%4"})")
        .arg(QString::fromUtf8(id), QString::fromUtf8(phase), QString::number(rank), QString::fromLatin1(created))
        .toUtf8();
}

// "P1:T1.1,T1.2 | P2:…" of a board.
QString readerLayout(const TaskPlan& plan)
{
    QStringList phases;
    for (const TaskPhase& phase : plan.phases) {
        QStringList tasks;
        for (const ProjectTask& task : phase.tasks)
            tasks.append(task.id);
        phases.append(phase.id + u':' + tasks.join(u','));
    }
    return phases.join(QStringLiteral(" | "));
}

// Adds a log capture to the temporary project. The capture clears the shared lines when it is
// built, so each test starts with an empty log and can compare the whole of it.
class TaskFileReadTest : public TaskBoardFixture {
protected:
    BoardLogCapture log;
};

// The part of a repair line that does not depend on identifiers or file names, for counting such
// lines with a filter.
const QString renumberNotice = QStringLiteral(" held twice; renumbered ");

} // namespace

TEST_F(TaskFileReadTest, AProjectWithoutBoardReadsAsANewEmptyBoard)
{
    // Taken before the read, because a project without a board is dated at the moment it is read.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const TaskPlan plan = board().read();
    EXPECT_EQ(plan.version, 1);
    EXPECT_TRUE(plan.goal.isEmpty() && plan.phases.empty());
    EXPECT_GE(plan.updatedAt, before);
    // Hidden entries are listed too, so a metadata folder made by the read would show here.
    EXPECT_TRUE(folderNames(root()).isEmpty()) << "reading creates nothing";
}

TEST_F(TaskFileReadTest, AnEmptyTasksFolderReadsAsVersionTwoDatedAtTheEpoch)
{
    // The folder alone, even without files, is what makes this a version 2 board. With no file to
    // take a date from, the date is the epoch and not the current time, so repeated reads agree.
    QDir().mkpath(tasks());
    const TaskPlan plan = board().read();
    EXPECT_EQ(plan.version, 2);
    EXPECT_TRUE(plan.phases.empty());
    EXPECT_EQ(plan.updatedAt, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));

    putFile(taskPath(QStringLiteral("plan.json")), R"({"goal":"Ship","phases":[{"id":"P1","title":"Setup"}]})");
    const TaskPlan headed = board().read();
    EXPECT_EQ(headed.goal, "Ship");
    // With a header but no tasks, the board's date is the header file's modification time.
    EXPECT_EQ(headed.updatedAt, QFileInfo(taskPath(QStringLiteral("plan.json"))).lastModified().toUTC());
}

TEST_F(TaskFileReadTest, TasksLandInThePhasesTheirFilesNameInRankThenDateThenIdentifierOrder)
{
    // Only P1 is in the header. The other two phases exist just because task files name them, and
    // they come after the header's.
    putFile(taskPath(QStringLiteral("plan.json")), R"({"phases":[{"id":"P1","title":"Setup","isCollapsed":true}]})");
    // Three tasks share rank 20. T1.1 is older and goes first; T1.0 and T1.2 have equal dates, so
    // the identifier decides. File names play no part: a.json holds T1.2, which ends up last.
    putFile(taskPath(QStringLiteral("a.json")), readerTaskFile("T1.2", "P1", 20));
    putFile(taskPath(QStringLiteral("b.json")), readerTaskFile("T1.1", "P1", 20, "2024-06-01T00:00:00Z"));
    putFile(taskPath(QStringLiteral("c.json")), readerTaskFile("T1.0", "P1", 20));
    putFile(taskPath(QStringLiteral("d.json")), readerTaskFile("T9.1", "Later", 5));
    putFile(taskPath(QStringLiteral("e.json")), readerTaskFile("T8.1", "Elsewhere", 1));
    putFile(taskPath(QStringLiteral("f.json")), readerTaskFile("T9.2", "Later", 6, "2026-03-01T10:00:00Z"));

    const TaskPlan plan = board().read();
    EXPECT_EQ(readerLayout(plan), "P1:T1.1,T1.0,T1.2 | Elsewhere:T8.1 | Later:T9.1,T9.2");
    EXPECT_TRUE(plan.phases[0].isCollapsed);
    // A phase known only from task files has no title of its own, so its identifier serves as one.
    EXPECT_EQ(plan.phases[1].title, "Elsewhere");
    EXPECT_EQ(plan.updatedAt, boardDate("2026-03-01T10:00:00Z")) << "the latest task change";
    EXPECT_TRUE(log.taken().isEmpty());
}

TEST_F(TaskFileReadTest, OnlyRegularJsonFilesThatAreNotHiddenOrTheHeaderAreTasks)
{
    QDir().mkpath(tasks());
    // The header's name is matched with its case, so Plan.json is an ordinary task file.
    putFile(taskPath(QStringLiteral("Plan.json")), readerTaskFile("T1.1", "P1", 10));
    putFile(taskPath(QStringLiteral(".draft.json")), readerTaskFile("T1.2", "P1", 20));
    // The lone brace is a trap: if this file or T1.3.JSON were taken for a task, the whole read
    // would fail.
    putFile(taskPath(QStringLiteral("notes.txt")), "{");
    putFile(taskPath(QStringLiteral("T1.3.JSON")), "{");
    QDir().mkpath(taskPath(QStringLiteral("folder.json")));
    putFile(root() + QStringLiteral("/outside.json"), readerTaskFile("T6.6", "P1", 5));
    // The target is a valid task with rank 5, so following the link would put T6.6 in front of
    // T1.1.
    QFile::link(root() + QStringLiteral("/outside.json"), taskPath(QStringLiteral("link.json")));

    EXPECT_EQ(readerLayout(board().read()), "P1:T1.1");
}

TEST_F(TaskFileReadTest, TheFolderWinsOverTheLegacyFileAndSaysSoOncePerRoot)
{
    putFile(meta() + QStringLiteral("/tasks.json"), R"({"goal":"old","phases":[{"id":"P1","title":"Old"}]})");
    putFile(taskPath(QStringLiteral("plan.json")), R"({"goal":"new","phases":[]})");
    EXPECT_EQ(board().read().goal, "new");
    // A second TaskFile on another host reads the same root. The single line expected below shows
    // that the notice is remembered per root and not per object or host.
    EXPECT_EQ(awaitBoard(TaskFile(root(), std::make_shared<AsyncOnlyHost>()).readAsync()).goal, "new");
    EXPECT_EQ(log.taken(), QStringList {QStringLiteral("Task board: ") + meta()
                                        + QStringLiteral(" has both tasks/ and tasks.json; using tasks/, tasks.json "
                                                         "goes on the next write")});
}

TEST_F(TaskFileReadTest, TheLegacyFileAloneIsTheBoardAndOnlyItsAbsenceMeansNoBoard)
{
    putFile(meta() + QStringLiteral("/tasks.json"),
            R"({"goal":"Old plan","phases":[{"id":"P1","title":"Setup","tasks":[{"id":"T1.1","title":"a"}]}]})");
    const TaskPlan plan = board().read();
    EXPECT_EQ(plan.version, 1);
    EXPECT_EQ(plan.goal, "Old plan");
    EXPECT_EQ(readerLayout(plan), "P1:T1.1");
    // The listing is of the metadata folder, so a tasks folder created by converting the board
    // during the read would appear here.
    EXPECT_EQ(boardFileNames(meta()), QStringList {"tasks.json"}) << "reading the legacy board writes nothing";

    // The phases are an object where a list is needed. The legacy file reports this as a
    // DecodeError, while files in the tasks folder report a TaskFileError that names the file.
    putFile(meta() + QStringLiteral("/tasks.json"), R"({"phases":{}})");
    EXPECT_THROW(board().read(), DecodeError);

    // A legacy file that exists but cannot be read fails the read instead of
    // passing for an empty board that the next write would store.
    QFile::remove(meta() + QStringLiteral("/tasks.json"));
    // A directory under the file's name exists but cannot be read as a file, and unlike removed
    // permissions this also holds when the tests run as root.
    QDir().mkpath(meta() + QStringLiteral("/tasks.json"));
    EXPECT_THROW(board().read(), HostError);
}

TEST_F(TaskFileReadTest, AHeaderThatExistsButCannotBeReadFailsTheRead)
{
    // This also creates the tasks folder, so the board counts as a version 2 board whose header is
    // unreadable, not as one without a header.
    QDir().mkpath(taskPath(QStringLiteral("plan.json")));
    EXPECT_THROW(board().read(), HostError);
    // The directory has to go first, or the file of the same name could not be opened for writing.
    QDir(taskPath(QStringLiteral("plan.json"))).removeRecursively();
    // Valid JSON with a number where the phase identifier should be text, so the failure comes
    // from the shape and not from the syntax.
    putFile(taskPath(QStringLiteral("plan.json")), R"({"phases":[{"id":7}]})");
    try {
        board().read();
        ADD_FAILURE() << "a header of the wrong shape was read";
    } catch (const TaskFileError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("tasks/plan.json: "))) << error.what();
    }
}

TEST_F(TaskFileReadTest, AMalformedTaskFileFailsTheReadNamingIt)
{
    putFile(taskPath(QStringLiteral("T1.1-aaaaaa.json")), readerTaskFile("T1.1", "P1", 10));
    // One bad file among good ones fails the whole read. A board returned without T1.2 would look
    // as if the task had been deleted.
    putFile(taskPath(QStringLiteral("T1.2-bbbbbb.json")), "{");
    try {
        board().read();
        // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW
        // because the error's file name and message are checked as well.
        ADD_FAILURE() << "the board was read";
    } catch (const TaskFileError& error) {
        EXPECT_EQ(error.fileName(), "T1.2-bbbbbb.json");
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("tasks/T1.2-bbbbbb.json: "))) << error.what();
    }
    EXPECT_EQ(fileBytes(taskPath(QStringLiteral("T1.2-bbbbbb.json"))), "{") << "never touched";

    // This parses as JSON, but the step's done flag is a number instead of a boolean. The message
    // must lead to the field, since the file name alone would not.
    putFile(taskPath(QStringLiteral("T1.2-bbbbbb.json")), R"({"id":"T1.2","subtasks":[{"id":"S1","done":1}]})");
    try {
        board().read();
        ADD_FAILURE() << "the board was read";
    } catch (const TaskFileError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("subtasks"))) << "the reason says where: " << error.what();
    }
}

TEST_F(TaskFileReadTest, TwoFilesWithOneIdentifierAreRepairedOnceByRenumberingTheNewer)
{
    putFile(taskPath(QStringLiteral("plan.json")), R"({"phases":[{"id":"P1","title":"Setup"}]})");
    // The file name that sorts first holds the newer task, so keeping the first name would give
    // the wrong result: the dates decide before the names do.
    putFile(taskPath(QStringLiteral("T1.1-aaaaaa.json")), readerTaskFile("T1.1", "P1", 10, "2025-02-01T00:00:00Z"));
    putFile(taskPath(QStringLiteral("T1.1-bbbbbb.json")), readerTaskFile("T1.1", "P1", 20, "2025-01-01T00:00:00Z"));
    putFile(taskPath(QStringLiteral("T1.2-cccccc.json")), readerTaskFile("T1.2", "P1", 30));

    const TaskPlan plan = board().read();
    // P1 has three task files and the new identifier is T1.4, although T1.3 is not in use.
    EXPECT_EQ(readerLayout(plan), "P1:T1.4,T1.1,T1.2") << "the older keeps T1.1; the newer keeps its rank";
    EXPECT_EQ(log.taken(), QStringList {QStringLiteral("Task board: T1.1 held twice; renumbered T1.1-aaaaaa.json to T1.4")});
    // The renamed file keeps its suffix aaaaaa and only the identifier in front changes. No header
    // or extra copy is left over.
    EXPECT_EQ(boardFileNames(tasks()),
              (QStringList {"T1.1-bbbbbb.json", "T1.2-cccccc.json", "T1.4-aaaaaa.json", "plan.json"}));
    // The name and the content must change together, so the file is parsed again to see that the
    // identifier inside it was rewritten and the rank was not.
    const TaskRecord renamed(QStringLiteral("T1.4-aaaaaa.json"), fileBytes(taskPath(QStringLiteral("T1.4-aaaaaa.json"))));
    EXPECT_EQ(renamed.task.id, "T1.4");
    EXPECT_EQ(renamed.rank, 10);

    EXPECT_EQ(board().read(), plan) << "a second read finds nothing to repair";
    EXPECT_EQ(log.taken().size(), 1);
}

TEST_F(TaskFileReadTest, RepairTieBreaksAndNamesWithoutSuffix)
{
    // Equal dates: the file whose name sorts first keeps the identifier, and
    // a name without a suffix gets a new one.
    putFile(taskPath(QStringLiteral("b.json")), readerTaskFile("T2.1", "P2", 10));
    // Written second but sorted first, so a.json keeps T2.1 and b.json is renumbered, which shows
    // that the order of writing does not count.
    putFile(taskPath(QStringLiteral("a.json")), readerTaskFile("T2.1", "P2", 20));
    // Placeholder identifiers are repaired only when shared.
    putFile(taskPath(QStringLiteral("q1.json")), readerTaskFile("T?", "P2", 30, "2025-03-01T00:00:00Z"));
    // The oldest of the three placeholders, so it alone keeps T?. The other two are numbered from
    // their phase, P2, as T2.7 and T2.8.
    putFile(taskPath(QStringLiteral("q2.json")), readerTaskFile("T?", "P2", 40, "2025-02-01T00:00:00Z"));
    putFile(taskPath(QStringLiteral("q3.json")), readerTaskFile("T?", "P2", 50, "2025-04-01T00:00:00Z"));

    const TaskPlan plan = board().read();
    // In rank order these are b.json, a.json, q1.json, q2.json and q3.json. With five tasks in P2,
    // the new numbers start at 6.
    EXPECT_EQ(readerLayout(plan), "P2:T2.6,T2.1,T2.7,T?,T2.8");
    const QStringList names = boardFileNames(tasks());
    EXPECT_TRUE(names.contains(QStringLiteral("a.json")));
    EXPECT_TRUE(names.contains(QStringLiteral("q2.json")));
    // The new suffix cannot be known beforehand, so only its form is checked: six lowercase
    // hexadecimal digits.
    static const QRegularExpression renamed(QStringLiteral("^T2\\.6-[0-9a-f]{6}\\.json$"));
    EXPECT_EQ(names.filter(renamed).size(), 1) << names.join(u' ').toStdString();
    // Still five files: the renamed ones replaced their originals, and the repair did not add a
    // header.
    EXPECT_EQ(names.size(), 5);

    // A repaired board must also survive a full write and read, including the one task that still
    // has a placeholder identifier.
    TaskFile(root()).write(plan);
    EXPECT_EQ(board().read(), plan);
}

TEST_F(TaskFileReadTest, StepsReadWithoutIdentifiersKeepTheOnesTheyWereGiven)
{
    putFile(taskPath(QStringLiteral("T1.1-aaaaaa.json")),
            R"({"id":"T1.1","title":"a","phase":"P1","subtasks":[{"title":"first"},{"id":"S123456","title":"second"}]})");
    // The first step has no identifier, so this read makes one up and stores it in the file.
    // Without the storing, the next read could give the same step another identifier, and a
    // reference to it would be lost.
    const TaskPlan first = board().read();
    const QString given = first.phases[0].tasks[0].subtasks[0].id;
    EXPECT_TRUE(given.startsWith(u'S'));
    EXPECT_EQ(first.phases[0].tasks[0].subtasks[1].id, "S123456");
    EXPECT_EQ(board().read().phases[0].tasks[0].subtasks[0].id, given);
    EXPECT_TRUE(fileBytes(taskPath(QStringLiteral("T1.1-aaaaaa.json"))).contains(given.toUtf8()));
}

TEST_F(TaskFileReadTest, TheAsynchronousReadGivesTheSameBoardOnAnyHost)
{
    putFile(taskPath(QStringLiteral("plan.json")), R"({"goal":"g","phases":[{"id":"P1","title":"Setup"}]})");
    // The same clash as in the blocking test: x.json is newer and becomes T1.3, but its rank of 10
    // keeps it first.
    putFile(taskPath(QStringLiteral("x.json")), readerTaskFile("T1.1", "P1", 10, "2025-02-01T00:00:00Z"));
    putFile(taskPath(QStringLiteral("y.json")), readerTaskFile("T1.1", "P1", 20, "2025-01-01T00:00:00Z"));
    auto host = std::make_shared<AsyncOnlyHost>();
    const TaskFile remote(root(), host);
    EXPECT_FALSE(remote.isBlocking());
    // Such a host can only be used through readAsync; the blocking call fails at once with an
    // error.
    EXPECT_THROW(remote.read(), HostError) << "the blocking form needs this machine";

    const TaskPlan plan = awaitBoard(remote.readAsync());
    EXPECT_EQ(readerLayout(plan), "P1:T1.3,T1.1");
    EXPECT_EQ(log.taken().filter(renumberNotice).size(), 1);
    // The host works on this machine's files, so a local read can confirm that the asynchronous
    // repair reached the disk.
    EXPECT_EQ(board().read(), plan);
    EXPECT_EQ(awaitBoard(remote.revealPath()), std::optional(tasks()));

    // A server that is down fails the read with its error.
    const TaskFile offline(root(), std::make_shared<OfflineHost>(QStringLiteral("down"), true));
    // The error travels inside the future and is thrown when awaitBoard asks for the result.
    EXPECT_THROW(awaitBoard(offline.readAsync()), HostError);
}

TEST_F(TaskFileReadTest, ALegacyMetadataFolderIsMovedByTheFirstRead)
{
    putFile(root() + QStringLiteral("/.qelmar/tasks/plan.json"), R"({"goal":"moved","phases":[]})");
    EXPECT_EQ(board().read().goal, "moved");
    // Only the new name is left, so the folder was moved and not copied.
    EXPECT_EQ(folderNames(root()), QStringList {".mirovanti"});
    EXPECT_EQ(awaitBoard(board().revealPath()), std::optional(tasks()));
    // The metadata folder itself stays, and it is not enough: the path to show is the tasks
    // folder, else the legacy file, else nothing.
    QDir(tasks()).removeRecursively();
    EXPECT_EQ(awaitBoard(board().revealPath()), std::nullopt) << "nothing to show";
    putFile(meta() + QStringLiteral("/tasks.json"), R"({"goal":"old","phases":[]})");
    EXPECT_EQ(awaitBoard(board().revealPath()), std::optional(meta() + QStringLiteral("/tasks.json")));
}
