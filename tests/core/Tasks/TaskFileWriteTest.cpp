/*
 * Writes boards through TaskFile into the fixture's project folder, then checks what is on disk:
 * file names, bytes, ranks and modification times, as well as the board that a new read gives. The
 * helpers in the unnamed namespace build boards from short texts, plant task files by hand and
 * look up a task's file by the identifier inside it, since part of a file's name can't be known
 * beforehand. The first tests cover plain writes, which make the folder match the given plan.
 * Later ones cover edits merged against a base, boards still in the older tasks.json, and files
 * that change while a write is running. Those last ones use a host whose read hook slips in the
 * other writer's change at a known moment.
 */
#include "core/Tasks/ProjectDirectory.h"
#include "core/Tasks/TaskFile.h"

#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryFile>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Nanosecond modification times, to tell a rewrite from no write.
QMap<QString, qint64> writerStamps(const QString& folder)
{
    QMap<QString, qint64> stamps;
    for (const QString& name : folderNames(folder)) {
        struct stat info;
        // The cast to qint64 comes before the multiplication, so the product is 64 bits wide:
        // 1700000000 seconds become 1700000000000000000, well inside the range. A file that can't
        // be examined gets no entry and so shows up as a difference between two maps.
        if (::stat(QFile::encodeName(folder + u'/' + name).constData(), &info) == 0)
            stamps.insert(name, qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
    }
    return stamps;
}

// The task file of a task identifier, by reading every file of the folder.
QString writerFileOf(const QString& folder, const QString& id)
{
    for (const QString& name : folderNames(folder)) {
        // plan.json is the header and holds no task, so it is passed over together with files that
        // are not JSON.
        if (!name.endsWith(QLatin1String(".json")) || name == QLatin1String("plan.json"))
            continue;
        // A file that can't be decoded is skipped, so one broken file does not end the search.
        // When two files hold the same identifier, the first in folder order is returned.
        try {
            if (TaskRecord(name, fileBytes(folder + u'/' + name)).task.id == id)
                return name;
        } catch (const DecodeError&) {
        }
    }
    return {};
}

// The identifier must be on disk. Without a match the name is empty and the path built here is
// that of the folder itself.
TaskRecord writerRecord(const QString& folder, const QString& id)
{
    const QString name = writerFileOf(folder, id);
    return TaskRecord(name, fileBytes(folder + u'/' + name));
}

// Both dates are the same fixed whole second. Files store whole seconds, so a task read back can
// equal the one in memory, and two calls with one identifier give equal tasks that need no
// rewrite.
ProjectTask writerTask(const char* id, const char* created = "2025-01-31T09:30:00Z")
{
    ProjectTask task(QString::fromUtf8(id), QStringLiteral("Task ") + QString::fromUtf8(id));
    task.createdAt = task.updatedAt = boardDate(created);
    return task;
}

// A board of phases given as "P1:A,B" with tasks made by writerTask.
TaskPlan writerBoard(std::initializer_list<const char*> phases)
{
    TaskPlan plan;
    for (const char* spec : phases) {
        // "P1:A,B" splits into "P1" and "A,B". A text without a colon, such as "P1", gives one
        // part and so a phase with no tasks.
        const QStringList parts = QString::fromUtf8(spec).split(u':');
        plan.phases.emplace_back(parts[0], QStringLiteral("Phase ") + parts[0]);
        if (parts.size() > 1)
            for (const QString& id : parts[1].split(u',', Qt::SkipEmptyParts))
                plan.phases.back().tasks.push_back(writerTask(id.toUtf8().constData()));
    }
    return plan;
}

// "P1:T1.1,T1.2 | P2:…": what a board holds, without the dates a write rounds.
QString writerLayout(const TaskPlan& plan)
{
    // Phases and tasks are listed in board order, so a comparison of two layouts also checks the
    // order. A phase without tasks shows as "P1:".
    QStringList phases;
    for (const TaskPhase& phase : plan.phases) {
        QStringList ids;
        for (const ProjectTask& task : phase.tasks)
            ids.append(task.id);
        phases.append(phase.id + u':' + ids.join(u','));
    }
    return phases.join(QStringLiteral(" | "));
}

// A task file as another program might have left it.
void putWriterFile(const QString& path, const char* id, const char* phase, qint64 rank)
{
    // The record's file name can stay empty because it is not part of the encoded bytes; the path
    // decides it. The rank is written as given, which lets a test plant ranks that are out of
    // order or too close together.
    TaskRecord record(QString(), writerTask(id), QString::fromUtf8(phase), rank);
    putFile(path, record.encoded());
}

} // namespace

using TaskFileWriteTest = TaskBoardFixture;

TEST_F(TaskFileWriteTest, AOnePhaseBoardIsAHeaderAndOneTaskFileWithExactlyItsKeys)
{
    TaskPlan plan;
    plan.phases.emplace_back(QStringLiteral("P1"), QStringLiteral("Setup"));
    plan.phases[0].tasks.push_back(writerTask("T1.1"));
    board().write(plan);

    EXPECT_EQ(folderNames(root()), QStringList {".mirovanti"});
    // The lock beside the records is kept out of git's view.
    EXPECT_EQ(folderNames(meta()), (QStringList {".gitignore", "tasks"}));
    EXPECT_EQ(fileBytes(meta() + QStringLiteral("/.gitignore")), ProjectDirectory::runtimeIgnoreText);
    // The names come in sorted order, which puts "T1.1-…" before "plan.json"; the indexes below
    // depend on that.
    const QStringList names = boardFileNames(tasks());
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[1], "plan.json");
    // The name is the identifier, a hyphen and six hexadecimal digits. The pattern leaves the
    // digits open so that the test does not depend on their value.
    static const QRegularExpression taskName(QStringLiteral("^T1\\.1-[0-9a-f]{6}\\.json$"));
    EXPECT_TRUE(taskName.match(names[0]).hasMatch()) << names[0].toStdString();

    // The bytes are compared whole: keys in alphabetical order, two spaces of indent and no
    // newline at the end. The empty goal is not written, and tasks are absent because they have
    // files of their own.
    EXPECT_EQ(fileBytes(taskPath(QStringLiteral("plan.json"))),
              "{\n  \"phases\": [\n    {\n      \"id\": \"P1\",\n      \"title\": \"Setup\"\n    }\n  ],\n  \"version\": 2\n}");
    // The task's place on the board is stored here as phase and rank, and the first task of a
    // phase gets rank 10. Status, priority and the empty fields are at their defaults and so are
    // left out.
    EXPECT_EQ(fileBytes(taskPath(names[0])),
              "{\n  \"createdAt\": \"2025-01-31T09:30:00Z\",\n  \"id\": \"T1.1\",\n  \"phase\": \"P1\",\n  \"rank\": 10,\n"
              "  \"title\": \"Task T1.1\",\n  \"updatedAt\": \"2025-01-31T09:30:00Z\"\n}");

    TaskPlan reread = board().read();
    EXPECT_EQ(reread.phases, plan.phases);
}

TEST_F(TaskFileWriteTest, RewritingTheSameBoardTouchesNothingAndDeletingRemovesOnlyThatFile)
{
    TaskPlan plan = writerBoard({"P1:T1.1,T1.2,T1.3", "P2:T2.1"});
    plan.goal = QStringLiteral("Ship");
    board().write(plan);
    const QMap<QString, qint64> before = writerStamps(tasks());
    const QMap<QString, qint64> metaBefore = writerStamps(meta());

    // One write passes the plan from memory and the next one the plan read from disk. Both must
    // find the files already equal, or an unchanged board would show up as modified files.
    board().write(plan);
    board().write(board().read());
    EXPECT_EQ(writerStamps(tasks()), before);
    EXPECT_EQ(writerStamps(meta()), metaBefore);

    const QString removed = writerFileOf(tasks(), QStringLiteral("T1.2"));
    plan.removeTask(QStringLiteral("T1.2"));
    board().write(plan);
    // The expected stamps are the old ones less one entry. T1.3 moves up to second place, yet its
    // file stays as it was: a gap in the ranks does no harm, since their order is what counts.
    QMap<QString, qint64> expected = before;
    expected.remove(removed);
    EXPECT_EQ(writerStamps(tasks()), expected) << "the other files, the header included, are untouched";
    EXPECT_EQ(board().read().phases, plan.phases);
}

// Ranks are kept where they already ascend in the wanted order, and the other tasks get new ones
// around them. This keeps the number of rewritten files small when tasks are added or reordered.
TEST_F(TaskFileWriteTest, RanksKeepTheOrderedRunAndRewriteOnlyTheRest)
{
    putFile(taskPath(QStringLiteral("plan.json")), R"({"phases":[{"id":"P1","title":"Phase P1"}],"version":2})");
    putWriterFile(taskPath(QStringLiteral("A-aaaaaa.json")), "A", "P1", 10);
    putWriterFile(taskPath(QStringLiteral("C-cccccc.json")), "C", "P1", 30);
    putWriterFile(taskPath(QStringLiteral("D-dddddd.json")), "D", "P1", 20);
    const QMap<QString, qint64> before = writerStamps(tasks());

    // In the wanted order the stored ranks are A 10, C 30 and D 20. A and C ascend and stay; D
    // would sort before C and must change. B then fits between them at 20, and D and E follow at
    // 40 and 50.
    board().write(writerBoard({"P1:A,B,C,D,E"}));
    const QMap<QString, qint64> after = writerStamps(tasks());
    EXPECT_EQ(after.value(QStringLiteral("A-aaaaaa.json")), before.value(QStringLiteral("A-aaaaaa.json")));
    EXPECT_EQ(after.value(QStringLiteral("C-cccccc.json")), before.value(QStringLiteral("C-cccccc.json")));
    EXPECT_NE(after.value(QStringLiteral("D-dddddd.json")), before.value(QStringLiteral("D-dddddd.json")));
    std::vector<qint64> ranks;
    for (const char* id : {"A", "B", "C", "D", "E"})
        ranks.push_back(writerRecord(tasks(), QString::fromLatin1(id)).rank);
    EXPECT_EQ(ranks, (std::vector<qint64> {10, 20, 30, 40, 50}));

    // B, D and E are gone from this plan, so their files go too. The new task takes 20, between
    // the untouched 10 and 30.
    board().write(writerBoard({"P1:A,Q,C"}));
    ranks.clear();
    for (const char* id : {"A", "Q", "C"})
        ranks.push_back(writerRecord(tasks(), QString::fromLatin1(id)).rank);
    EXPECT_EQ(ranks, (std::vector<qint64> {10, 20, 30})) << "A[10] and C[30] have room: Q fits between";

    // No whole number lies between 10 and 11, so a task placed there can't be fitted in by its own
    // rank alone. P keeps 10, N gets 20 and R is rewritten from 11 to 30.
    putWriterFile(taskPath(QStringLiteral("R-eeeeee.json")), "R", "P1", 11);
    putWriterFile(taskPath(QStringLiteral("P-ffffff.json")), "P", "P1", 10);
    board().write(writerBoard({"P1:P,N,R"}));
    ranks.clear();
    for (const char* id : {"P", "N", "R"})
        ranks.push_back(writerRecord(tasks(), QString::fromLatin1(id)).rank);
    EXPECT_EQ(ranks, (std::vector<qint64> {10, 20, 30}));
}

TEST_F(TaskFileWriteTest, ATaskKeepsItsFileWhenRenamedOrMoved)
{
    TaskPlan plan = writerBoard({"P1:T1.1,T1.2", "P2:T2.1"});
    board().write(plan);
    // The name is noted before any change, because the later checks must find the same file and
    // not merely a file for the same task.
    const QString file = writerFileOf(tasks(), QStringLiteral("T1.1"));
    const QStringList names = boardFileNames(tasks());

    plan.updateTask(QStringLiteral("T1.1"), [](ProjectTask& task) { task.title = QStringLiteral("Renamed"); });
    board().write(plan);
    EXPECT_EQ(boardFileNames(tasks()), names);
    EXPECT_EQ(writerRecord(tasks(), QStringLiteral("T1.1")).task.title, "Renamed");

    // The phase is a value inside the record and not part of the file name, so a move rewrites the
    // file in place. T2.1 holds rank 10 in P2, so T1.1 lands behind it with 20.
    plan.moveTask(QStringLiteral("T1.1"), QStringLiteral("P2"));
    board().write(plan);
    EXPECT_EQ(boardFileNames(tasks()), names);
    const TaskRecord moved = writerRecord(tasks(), QStringLiteral("T1.1"));
    EXPECT_EQ(moved.fileName, file);
    EXPECT_EQ(moved.phase, "P2");
    EXPECT_EQ(moved.rank, 20);
    EXPECT_EQ(writerRecord(tasks(), QStringLiteral("T1.2")).rank, 20) << "the phase it left keeps its ranks";
    EXPECT_EQ(writerLayout(board().read()), "P1:T1.2 | P2:T2.1,T1.1");
}

TEST_F(TaskFileWriteTest, AnEmptyPlanRemovesEveryTaskFileItCanReadAndNothingElse)
{
    board().write(writerBoard({"P1:T1.1,T1.2"}));
    // Two files that hold no readable task: one is broken JSON and the other is not JSON by name.
    // A write must leave both, since it can't tell what they hold.
    putFile(taskPath(QStringLiteral("broken.json")), "{");
    putFile(taskPath(QStringLiteral("notes.md")), "keep");
    // This one decodes as a second T1.1 in spite of its extra key and missing rank, so it has to
    // go along with the file the writer made.
    putFile(taskPath(QStringLiteral("hand.json")), R"({"id":"T1.1","title":"again","phase":"P1","extra":1})");

    // A plain write has no base to compare with, so a readable task that the plan lacks counts as
    // deleted. The header stays and records a board with no phases.
    board().write(TaskPlan());
    EXPECT_EQ(boardFileNames(tasks()), (QStringList {"broken.json", "notes.md", "plan.json"}));
    EXPECT_EQ(fileBytes(taskPath(QStringLiteral("plan.json"))), "{\n  \"phases\": [],\n  \"version\": 2\n}");
}

TEST_F(TaskFileWriteTest, FilesInAnotherShapeAreRewrittenInTheWritersShape)
{
    // The values are those the writer would store; the differences are the key order, the spacing
    // and the unknown "note". Comparing decoded tasks would miss them, so the check below is on
    // bytes. There is no plan.json either, and the task must still be read.
    putFile(taskPath(QStringLiteral("T1.1-aaaaaa.json")),
            R"({"title":"Task T1.1","id":"T1.1","phase":"P1","rank":10,"createdAt":"2025-01-31T09:30:00Z","updatedAt":"2025-01-31T09:30:00Z","note":"x"})");
    const TaskPlan plan = board().read();
    board().write(plan);
    const QByteArray rewritten = fileBytes(taskPath(QStringLiteral("T1.1-aaaaaa.json")));
    EXPECT_FALSE(rewritten.contains("note"));
    EXPECT_EQ(rewritten, TaskRecord(QString(), writerTask("T1.1"), QStringLiteral("P1"), 10).encoded());
}

TEST_F(TaskFileWriteTest, ASecondFileOfOneTaskStaysUntilTheTaskLeaves)
{
    // Both files claim one task with the same phase and rank, as can happen when two copies of a
    // folder are brought together. The change below goes to the first name, and the second keeps
    // its old title.
    putWriterFile(taskPath(QStringLiteral("T1.1-aaaaaa.json")), "T1.1", "P1", 10);
    putWriterFile(taskPath(QStringLiteral("T1.1-bbbbbb.json")), "T1.1", "P1", 10);
    TaskPlan plan = writerBoard({"P1:T1.1,T1.2"});
    plan.phases[0].tasks[0].title = QStringLiteral("Changed");
    board().write(plan);
    EXPECT_EQ(TaskRecord(QString(), fileBytes(taskPath(QStringLiteral("T1.1-aaaaaa.json")))).task.title, "Changed");
    EXPECT_EQ(TaskRecord(QString(), fileBytes(taskPath(QStringLiteral("T1.1-bbbbbb.json")))).task.title, "Task T1.1");

    // Both files must go now. If one stayed behind, the next read would bring the deleted task
    // back. The two files counted below are the header and the one for T1.2.
    plan.removeTask(QStringLiteral("T1.1"));
    board().write(plan);
    EXPECT_TRUE(writerFileOf(tasks(), QStringLiteral("T1.1")).isEmpty());
    EXPECT_EQ(boardFileNames(tasks()).size(), 2);
}

TEST_F(TaskFileWriteTest, AnIdentifierTwiceInThePlanIsStoredForBothTasks)
{
    TaskPlan plan = writerBoard({"P1:T1.1,T1.2", "P2:T1.1"});
    plan.phases[1].tasks[0].title = QStringLiteral("Second of the name");
    // The second T1.1 can't keep its identifier, because tasks are matched to files by it. The
    // first keeps it and the one in P2 becomes T2.2, so a caller has to go on with the returned
    // board and not the one it passed in.
    const TaskPlan stored = board().write(plan);
    EXPECT_EQ(stored.phases[1].tasks[0].id, "T2.2");
    EXPECT_EQ(stored.phases[0].tasks, plan.phases[0].tasks);
    const TaskPlan reread = board().read();
    EXPECT_EQ(reread.phases, stored.phases);
    EXPECT_EQ(reread.task(QStringLiteral("T2.2"))->title, "Second of the name");
}

TEST_F(TaskFileWriteTest, TheFirstWriteOfALegacyBoardMovesToTheFolderAndKeepsTheOldFileAside)
{
    // The dates are given as numbers because a task without createdAt takes the current time. Its
    // fraction of a second would be lost on disk, and the comparison of the phases below could
    // fail.
    const QByteArray legacy = R"({"goal":"Old","phases":[{"id":"P1","title":"Setup","tasks":[{"id":"T1.1","title":"a","createdAt":0},{"id":"T1.2","title":"b","createdAt":0}]}]})";
    putFile(meta() + QStringLiteral("/tasks.json"), legacy);
    const TaskPlan plan = board().read();
    board().write(plan);

    EXPECT_EQ(folderNames(meta()), (QStringList {".gitignore", "tasks", "tasks.json.bak"}));
    EXPECT_EQ(fileBytes(meta() + QStringLiteral("/tasks.json.bak")), legacy);
    // The header and one file for each of the two tasks.
    EXPECT_EQ(boardFileNames(tasks()).size(), 3);
    EXPECT_EQ(board().read().phases, plan.phases);

    // An older copy aside is never replaced.
    putFile(meta() + QStringLiteral("/tasks.json"), "{\"phases\":[]}");
    // The plan is already stored, but a tasks.json has turned up again. It is moved aside under a
    // further name, so the first copy keeps its bytes. The pattern below asks for a dot after
    // "json", which leaves out tasks.json itself.
    board().write(plan);
    const QStringList aside = folderNames(meta()).filter(QRegularExpression(QStringLiteral("^tasks\\.json\\.")));
    EXPECT_EQ(aside.size(), 2) << aside.join(u' ').toStdString();
    EXPECT_EQ(fileBytes(meta() + QStringLiteral("/tasks.json.bak")), legacy);
    EXPECT_FALSE(QFileInfo::exists(meta() + QStringLiteral("/tasks.json")));
}

TEST_F(TaskFileWriteTest, AWriterGivenItsBaseKeepsTasksThatOthersAddedOrChanged)
{
    // This plan is both what gets stored and the base that the first writer later claims to have
    // read. The merge tells a deletion from a task it didn't know of by comparing with it.
    const TaskPlan base = writerBoard({"P1:T1.1,T1.2,T1.3"});
    board().write(base);

    // Meanwhile another writer adds T1.4 and changes T1.2.
    TaskPlan others = board().read();
    others.addTask(QStringLiteral("P1"), writerTask("T1.4"));
    others.updateTask(QStringLiteral("T1.2"), [](ProjectTask& task) { task.status = TaskStatus::done; });
    board().write(others);

    // The first writer deletes T1.2 and T1.3 from what it had read.
    TaskPlan mine = base;
    mine.removeTask(QStringLiteral("T1.2"));
    mine.removeTask(QStringLiteral("T1.3"));
    // T1.4 is in neither the base nor this plan, so it is someone else's and stays. T1.2 is
    // deleted here but differs on disk from the base, so the change wins. T1.3 is still as in the
    // base, so it goes. A plain write of this plan would remove all three.
    board().writeEdit(mine, base);

    const TaskPlan result = board().read();
    EXPECT_TRUE(result.task(QStringLiteral("T1.4"))) << "added after the base was read";
    EXPECT_EQ(result.task(QStringLiteral("T1.2"))->status, TaskStatus::done) << "changed after the base was read";
    EXPECT_FALSE(result.task(QStringLiteral("T1.3"))) << "known as it was: removed";
}

TEST_F(TaskFileWriteTest, AFileChangedAfterTheWritersScanIsNotRemoved)
{
    board().write(writerBoard({"P1:T1.1,T1.2"}));
    const QString file = taskPath(writerFileOf(tasks(), QStringLiteral("T1.2")));
    auto host = std::make_shared<AsyncOnlyHost>();
    bool changed = false;
    // The hook runs after a read by the host, which puts the change between the writer's scan and
    // its removals. std::exchange sets the flag and returns the old value, so the file is altered
    // once even if it is read again.
    host->afterRead = [&](const QString& path) {
        if (path == file && !std::exchange(changed, true))
            putWriterFile(file, "T1.2", "P1", 99);
    };
    // The scan sees T1.2 with rank 20 and the plan no longer has it, so it is due for removal. By
    // then the file holds rank 99, which the writer has not seen, and it must be left alone.
    awaitBoard(TaskFile(root(), host).writeAsync(writerBoard({"P1:T1.1"})));
    EXPECT_TRUE(changed);
    EXPECT_EQ(TaskRecord(QString(), fileBytes(file)).rank, 99);
}

TEST_F(TaskFileWriteTest, AnEditOfABoardStillInTheOlderFileKeepsItsOtherTasks)
{
    putFile(meta() + QStringLiteral("/tasks.json"),
        R"({"phases":[{"id":"P1","title":"Setup","tasks":[{"id":"T1.1","title":"a"},{"id":"T1.2","title":"b"}]}]})");
    const TaskPlan base = board().read();
    TaskPlan mine = base;
    mine.updateTask(QStringLiteral("T1.1"), [](ProjectTask& task) { task.title = QStringLiteral("a here"); });
    // Once this write is done, the folder is the board and no longer tasks.json. The write
    // therefore has to bring over T1.2 as well, although the edit concerns T1.1 alone.
    board().writeEdit(mine, base);

    const TaskPlan stored = board().read();
    EXPECT_EQ(writerLayout(stored), "P1:T1.1,T1.2") << "the tasks the edit left alone are the older file's";
    EXPECT_EQ(stored.task(QStringLiteral("T1.1"))->title, QStringLiteral("a here"));
    EXPECT_TRUE(QFileInfo::exists(meta() + QStringLiteral("/tasks.json.bak")));
}

TEST_F(TaskFileWriteTest, AServerFileChangedBetweenTheEditsReadAndItsWriteIsReadAgainAndMerged)
{
    const TaskPlan base = writerBoard({"P1:T1.1,T1.2"});
    board().write(base);
    const QString second = taskPath(writerFileOf(tasks(), QStringLiteral("T1.2")));
    // The change below gets a later date than the file has, as a server's clock moves on.
    const QDateTime written = QFileInfo(second).lastModified();
    // The probe lies in the project folder so that its dates come from the same file system as the
    // board's.
    QTemporaryFile probe(root() + QStringLiteral("/probe-XXXXXX"));
    ASSERT_TRUE(probe.open());
    // File dates can move in coarse steps, so two quick writes may share one. Each pass adds a
    // byte and looks again through a new QFileInfo, since an existing one may keep an old date.
    // The loop ends when a new write is sure to get a later date than T1.2 has.
    while (QFileInfo(probe.fileName()).lastModified() <= written) {
        probe.write("+");
        probe.flush();
    }

    // Another writer on the server, whom no lock of this machine holds back,
    // changes T1.2 just after the edit's write has read it. The write has
    // replaced T1.1 when T1.2 refuses: the journal puts T1.1 back and leaves
    // the newer T1.2, and the edit is carried onto the board read again.
    auto host = std::make_shared<AsyncOnlyHost>();
    bool changed = false;
    host->afterRead = [&](const QString& path) {
        // The flag is set before the inner update starts, so the second read of T1.2, made when
        // the edit is tried again, passes without a further change. The inner write uses a
        // TaskFile without this host and does not reach the hook.
        if (path == second && !std::exchange(changed, true))
            TaskFile(root()).update([](TaskPlan& plan) {
                plan.updateTask(QStringLiteral("T1.2"), [](ProjectTask& task) { task.detail = QStringLiteral("from the server"); });
            });
    };
    TaskPlan mine = base;
    // Both titles change so that the write has two files to replace and can fail after the first.
    // The other writer changes the detail of T1.2, a different field, so both changes can be kept.
    for (const char* id : {"T1.1", "T1.2"})
        mine.updateTask(QString::fromLatin1(id), [&](ProjectTask& task) { task.title = QStringLiteral("Mine ") + task.id; });
    const TaskBoardMerge stored = awaitBoard(TaskFile(root(), host).writeEditAsync(mine, base));

    ASSERT_TRUE(changed);
    const TaskPlan onDisk = board().read();
    EXPECT_EQ(onDisk.task(QStringLiteral("T1.1"))->title, QStringLiteral("Mine T1.1"));
    EXPECT_EQ(onDisk.task(QStringLiteral("T1.2"))->title, QStringLiteral("Mine T1.2"));
    EXPECT_EQ(onDisk.task(QStringLiteral("T1.2"))->detail, QStringLiteral("from the server"))
        << "the write replaced a file changed since its read";
    EXPECT_EQ(stored.board.task(QStringLiteral("T1.2"))->detail, QStringLiteral("from the server"));
    EXPECT_TRUE(stored.notices.isEmpty()) << "different fields: nothing to say";
    // A journal left behind would mean that a write had not been finished or undone.
    EXPECT_FALSE(QFileInfo::exists(taskPath(QStringLiteral(".journal"))));
}

TEST_F(TaskFileWriteTest, UpdatingEditsTheBoardUnderItsLockAndWritesOnlyChanges)
{
    TaskFile file = board();
    const TaskPlan untouched = file.update([](TaskPlan&) {});
    EXPECT_TRUE(untouched.phases.empty());
    // Not even the .mirovanti folder may appear, so looking at a project through an empty edit
    // leaves no trace in it.
    EXPECT_TRUE(folderNames(root()).isEmpty()) << "an edit that changes nothing writes nothing";

    putFile(meta() + QStringLiteral("/tasks.json"), R"({"phases":[{"id":"P1","title":"Setup","tasks":[{"id":"T1.1","title":"a"}]}]})");
    // The board is still in the older file here, so one update has to read it, add the task and
    // move the board to the folder. The new task joins P1 and gets the next identifier, T1.2.
    const TaskPlan updated = file.update([](TaskPlan& plan) { plan.addTaskAnywhere(QStringLiteral("b")); });
    EXPECT_EQ(writerLayout(updated), "P1:T1.1,T1.2");
    EXPECT_EQ(writerLayout(board().read()), "P1:T1.1,T1.2");
    EXPECT_TRUE(QFileInfo::exists(meta() + QStringLiteral("/tasks.json.bak")));

    auto host = std::make_shared<AsyncOnlyHost>();
    // The same kind of edit through the asynchronous host; the read after it goes through the
    // fixture's own board to show that both ways work on the same files.
    const TaskPlan remote = awaitBoard(TaskFile(root(), host).updateAsync(
        [](TaskPlan& plan) { plan.updateTask(QStringLiteral("T1.1"), [](ProjectTask& t) { t.status = TaskStatus::done; }); }));
    EXPECT_EQ(remote.task(QStringLiteral("T1.1"))->status, TaskStatus::done);
    EXPECT_EQ(board().read().task(QStringLiteral("T1.1"))->status, TaskStatus::done);
}

TEST_F(TaskFileWriteTest, IdentifiersThatMakeAwkwardFileNamesStillKeepOneFile)
{
    TaskPlan plan = writerBoard({"P1"});
    // A leading dot would hide the file and a slash would name a subfolder, so these characters,
    // and the colon, become underscores: "a/b:c" gives "a_b_c-" and six digits.
    plan.phases[0].tasks = {writerTask(".hidden"), writerTask("a/b:c")};
    board().write(plan);
    // The second write must find each file by the identifier stored inside it, because the name no
    // longer gives the exact one. Otherwise there would be more than the header and two task
    // files.
    board().write(plan);
    const QStringList names = boardFileNames(tasks());
    EXPECT_EQ(names.size(), 3) << names.join(u' ').toStdString();
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^_hidden-[0-9a-f]{6}\\.json$"))).size(), 1);
    EXPECT_EQ(names.filter(QRegularExpression(QStringLiteral("^a_b_c-[0-9a-f]{6}\\.json$"))).size(), 1);
    EXPECT_EQ(board().read().phases, plan.phases);
}
