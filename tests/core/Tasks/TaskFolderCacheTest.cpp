// A board read again by this process comes from its last full read while
// nothing changed the tasks folder; every change that another process makes
// to the board files is seen by the next read, however the change keeps the
// files' sizes and times.
#include "core/Tasks/TaskFile.h"

#include "core/System/FolderChanges.h"
#include "core/System/SystemError.h"
#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs the shell command in the project folder in a process of its own and waits for it.
void otherProcessEdits(const QString& root, const QString& command)
{
    const QByteArray folder = QFile::encodeName(root);
    const QByteArray script = command.toUtf8();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(folder.constData()) != 0)
            _exit(127);
        execl("/bin/sh", "sh", "-c", script.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << script.constData();
}

// A project of its own whose board this process has read and kept: two
// phases of two tasks, every file dated long ago, so that neither the files'
// times nor the per-file record cache can tell a change.
// The same board to the last date; shown as its JSON when not.
void expectSameBoard(const TaskPlan& kept, const TaskPlan& fresh)
{
    EXPECT_EQ(kept, fresh) << kept.toJson().dump(1) << "\n" << fresh.toJson().dump(1);
}

class KeptBoardProject {
public:
    KeptBoardProject()
    {
        TaskPlan plan;
        plan.setGoal(QStringLiteral("Ship the parser"));
        for (const char* phase : {"Parse", "Check"}) {
            const QString id = plan.addPhase(QString::fromLatin1(phase));
            plan.addTask(id, QStringLiteral("Write the parser"));
            plan.addTask(id, QStringLiteral("Test the parser"));
        }
        board().write(plan);
        otherProcessEdits(root(), QStringLiteral("touch -d @1700000000 .mirovanti/tasks/*.json"));
        // The second read is the kept one.
        EXPECT_EQ(board().read(), board().read());
    }

    QString root() const { return m_folder.path(); }
    TaskFile board() const { return TaskFile(root()); }
    // A read of the files themselves: a server's board is never kept.
    TaskPlan freshRead() const { return awaitBoard(TaskFile(root(), std::make_shared<AsyncOnlyHost>()).readAsync()); }

    // The path of the task's file, relative to the project.
    QString fileOf(const char* taskID) const
    {
        for (const QString& name : boardFileNames(root() + QStringLiteral("/.mirovanti/tasks")))
            if (name.startsWith(QLatin1String(taskID) + u'-'))
                return QStringLiteral(".mirovanti/tasks/") + name;
        ADD_FAILURE() << "no file for " << taskID;
        return {};
    }

    // Bytes for another process to copy in, staged outside the board.
    QString stage(const QByteArray& bytes) const
    {
        putFile(root() + QStringLiteral("/staged.json"), bytes);
        return QStringLiteral("staged.json");
    }

    // The file's bytes with one text replaced.
    QByteArray edited(const QString& relativePath, const char* from, const char* to) const
    {
        QByteArray bytes = fileBytes(root() + u'/' + relativePath);
        EXPECT_TRUE(bytes.contains(from)) << from;
        return bytes.replace(from, to);
    }

private:
    QTemporaryDir m_folder;
};

TEST(TaskFolderCache, EveryKindOfOutsideChangeIsSeenAtOnce)
{
    const struct {
        const char* name;
        // The shell command of the other process, from the test's staged bytes.
        std::function<QString(const KeptBoardProject&)> command;
        std::function<void(const TaskPlan&)> check;
    } cases[] = {
        {"an atomic rewrite keeping size and time",
            [](const KeptBoardProject& t) {
                const QString file = t.fileOf("T1.1");
                return QStringLiteral("cp %1 .mirovanti/tasks/.edit && touch -r %2 .mirovanti/tasks/.edit && "
                                      "mv .mirovanti/tasks/.edit %2")
                    .arg(t.stage(t.edited(file, "Write the parser", "Write the lexers")), file);
            },
            [](const TaskPlan& plan) { EXPECT_EQ(plan.task(QStringLiteral("T1.1"))->title, "Write the lexers"); }},
        {"an editor's edit in place within the same second",
            [](const KeptBoardProject& t) {
                const QString file = t.fileOf("T2.2");
                return QStringLiteral("cat %1 > %2 && touch -d @1700000000 %2")
                    .arg(t.stage(t.edited(file, "Test the parser", "Test the lexers")), file);
            },
            [](const TaskPlan& plan) { EXPECT_EQ(plan.task(QStringLiteral("T2.2"))->title, "Test the lexers"); }},
        {"a task file added",
            [](const KeptBoardProject& t) {
                const QString file = t.fileOf("T1.2");
                QByteArray bytes = t.edited(file, "\"T1.2\"", "\"T1.3\"");
                return QStringLiteral("cp %1 .mirovanti/tasks/T1.3-abcdef.json").arg(t.stage(bytes));
            },
            [](const TaskPlan& plan) {
                ASSERT_TRUE(plan.task(QStringLiteral("T1.3")));
                EXPECT_EQ(plan.phases[0].tasks.size(), 3u);
            }},
        {"a task file removed",
            [](const KeptBoardProject& t) { return QStringLiteral("rm %1").arg(t.fileOf("T2.1")); },
            [](const TaskPlan& plan) {
                EXPECT_FALSE(plan.task(QStringLiteral("T2.1")));
                EXPECT_EQ(plan.totalCount(), 3);
            }},
        {"the header changed in place",
            [](const KeptBoardProject& t) {
                const QString header = QStringLiteral(".mirovanti/tasks/plan.json");
                return QStringLiteral("cat %1 > %2 && touch -d @1700000000 %2")
                    .arg(t.stage(t.edited(header, "Ship the parser", "Ship the lexers")), header);
            },
            [](const TaskPlan& plan) { EXPECT_EQ(plan.goal, "Ship the lexers"); }},
        {"the tasks folder replaced by a copy",
            [](const KeptBoardProject& t) {
                const QString file = t.fileOf("T1.1");
                return QStringLiteral("cp -a .mirovanti/tasks .mirovanti/copy && cp %1 .mirovanti/copy/%2 && "
                                      "mv .mirovanti/tasks .mirovanti/old && mv .mirovanti/copy .mirovanti/tasks")
                    .arg(t.stage(t.edited(file, "Write the parser", "Write the lexers")), QFileInfo(file).fileName());
            },
            [](const TaskPlan& plan) { EXPECT_EQ(plan.task(QStringLiteral("T1.1"))->title, "Write the lexers"); }},
    };
    try {
        FolderChanges probe(QDir::tempPath());
    } catch (const SystemError& error) {
        GTEST_SKIP() << "changes that keep a file's size and time are seen only where the folder can be watched: "
                     << error.what();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeptBoardProject project;
        otherProcessEdits(project.root(), c.command(project));
        c.check(project.board().read());
        // And an edit made now starts from the changed board.
        const TaskPlan updated
            = project.board().update([](TaskPlan& plan) { plan.renamePhase(QStringLiteral("P2"), QStringLiteral("Verify")); });
        EXPECT_EQ(updated.phases[1].title, "Verify");
        c.check(updated);
        c.check(project.board().read());
        expectSameBoard(project.board().read(), project.freshRead());
    }
}

TEST(TaskFolderCache, AnOutsideChangeRightAfterOwnWritesIsSeen)
{
    KeptBoardProject project;
    // Own writes: kept as this process wrote them.
    project.board().update([](TaskPlan& plan) {
        plan.updateTask(QStringLiteral("T1.1"), [](ProjectTask& task) { task.status = TaskStatus::doing; });
    });
    EXPECT_EQ(project.board().read().task(QStringLiteral("T1.1"))->status, TaskStatus::doing);
    expectSameBoard(project.board().read(), project.freshRead());

    // The file just written, edited in place by someone else within the same second.
    const QString file = project.fileOf("T1.1");
    otherProcessEdits(project.root(),
        QStringLiteral("cat %1 > %2").arg(project.stage(project.edited(file, "\"doing\"", "\"done\" ")), file));
    EXPECT_EQ(project.board().read().task(QStringLiteral("T1.1"))->status, TaskStatus::done);
}

TEST(TaskFolderCache, ATaskAddedBetweenAReadAndAnEditIsKept)
{
    KeptBoardProject project;
    EXPECT_EQ(project.board().read().totalCount(), 4);
    const QByteArray bytes = project.edited(project.fileOf("T2.2"), "\"T2.2\"", "\"T2.9\"");
    otherProcessEdits(project.root(), QStringLiteral("cp %1 .mirovanti/tasks/T2.9-abcdef.json").arg(project.stage(bytes)));
    const TaskPlan updated
        = project.board().update([](TaskPlan& plan) { plan.addTaskAnywhere(QStringLiteral("Mine")); });
    EXPECT_TRUE(updated.task(QStringLiteral("T2.9")));
    EXPECT_EQ(updated.totalCount(), 6);
    EXPECT_EQ(project.board().read().totalCount(), 6);
    expectSameBoard(project.board().read(), project.freshRead());
}

TEST(TaskFolderCache, AReadKeptAfterOwnWritesIsWhatAFreshReadGives)
{
    KeptBoardProject project;
    // Writes that replace, add and remove files and change the header.
    const TaskPlan written = project.board().update([](TaskPlan& plan) {
        plan.setGoal(QStringLiteral("Ship it all"));
        plan.removeTask(QStringLiteral("T1.2"));
        plan.addTask(QStringLiteral("P2"), QStringLiteral("Document the parser"));
        plan.updateTask(QStringLiteral("T2.1"), [](ProjectTask& task) { task.detail = QStringLiteral("Carefully"); });
    });
    const TaskPlan kept = project.board().read();
    EXPECT_EQ(kept.goal, "Ship it all");
    EXPECT_FALSE(kept.task(QStringLiteral("T1.2")));
    EXPECT_EQ(kept.task(QStringLiteral("T2.1"))->detail, "Carefully");
    EXPECT_EQ(kept.totalCount(), written.totalCount());
    expectSameBoard(kept, project.freshRead());
}

} // namespace
