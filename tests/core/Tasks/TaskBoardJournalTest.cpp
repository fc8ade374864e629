// A board write that touches several files, cut short after any one of them
// (the host gone from then on, as when the writing process is killed), reads
// back at the next open as the whole old board or the whole new one.
#include "core/Tasks/TaskFile.h"

#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Goal, phases and every task field that a write changes, as one text.
QString journalBoardText(const TaskPlan& plan)
{
    QStringList lines { plan.goal };
    for (const TaskPhase& phase : plan.phases) {
        lines << phase.id + u' ' + phase.title;
        for (const ProjectTask& task : phase.tasks)
            lines << QStringLiteral("  ") + task.id + u' ' + task.title + u' ' + toString(task.status) + u' '
                    + task.detail;
    }
    return lines.join(u'\n');
}

TaskPlan journalOldBoard()
{
    TaskPlan plan;
    plan.goal = QStringLiteral("Old goal");
    for (int p = 0; p < 3; ++p) {
        const QString phase = plan.addPhase(QStringLiteral("Old phase %1").arg(p));
        for (int t = 0; t < 4; ++t)
            plan.addTask(phase, ProjectTask(QString(), QStringLiteral("Old task %1.%2").arg(p).arg(t)));
    }
    return plan;
}

// Every old task changed or gone, new ones added, the header changed.
TaskPlan journalNewBoard(const TaskPlan& old)
{
    TaskPlan plan = old;
    plan.goal = QStringLiteral("New goal");
    plan.phases[0].title = QStringLiteral("New phase");
    for (TaskPhase& phase : plan.phases)
        for (ProjectTask& task : phase.tasks) {
            task.status = TaskStatus::done;
            task.detail = QStringLiteral("rewritten");
        }
    plan.phases[2].tasks.erase(plan.phases[2].tasks.begin(), plan.phases[2].tasks.begin() + 2);
    for (int t = 0; t < 3; ++t)
        plan.addTask(plan.phases[1].id, ProjectTask(QString(), QStringLiteral("New task %1").arg(t)));
    return plan;
}

class TaskBoardJournal : public TaskBoardFixture {
protected:
    // Stops the host at the board file change after the first `kept`, and
    // every host call after it; answers whether the write went through.
    bool writeCutAfter(int kept, const TaskPlan& plan)
    {
        int changes = 0;
        const auto cut = [&, kept](const QString& path) {
            if (!path.startsWith(tasks() + u'/') || path.endsWith(QLatin1String("/.journal"))
                || path.endsWith(QLatin1String("/.lock")))
                return;
            if (++changes > kept) {
                host->disconnected = true;
                throw HostError::notConnected();
            }
        };
        host->beforeWrite = cut;
        host->beforeRemove = cut;
        bool wrote = true;
        try {
            awaitBoard(TaskFile(root(), host).writeAsync(plan));
        } catch (const std::exception&) {
            wrote = false;
        }
        host->beforeWrite = nullptr;
        host->beforeRemove = nullptr;
        host->disconnected = false;
        return wrote;
    }

    std::shared_ptr<AsyncOnlyHost> host = std::make_shared<AsyncOnlyHost>();
};

TEST_F(TaskBoardJournal, AWriteCutAfterAnyFileReadsBackWhollyOldOrWhollyNew)
{
    const TaskPlan old = journalOldBoard();
    board().write(old);
    const QString oldText = journalBoardText(board().read());
    const QStringList oldFiles = boardFileNames(tasks());
    const QString newText = journalBoardText(journalNewBoard(board().read()));
    ASSERT_NE(oldText, newText);

    int kept = 0;
    for (;; ++kept) {
        board().write(old);
        ASSERT_EQ(journalBoardText(board().read()), oldText);
        const bool wrote = writeCutAfter(kept, journalNewBoard(board().read()));
        // A reader whose lock keeps out only its own process's writers (a board on
        // a server) may be beside a live write: it leaves the journal alone.
        if (!wrote) {
            awaitBoard(TaskFile(root(), host).readAsync());
            EXPECT_TRUE(QFileInfo::exists(tasks() + QStringLiteral("/.journal"))) << "cut after " << kept;
        }
        // The next open on this machine, whose lock keeps every writer out.
        const QString reread = journalBoardText(board().read());
        EXPECT_FALSE(QFileInfo::exists(tasks() + QStringLiteral("/.journal"))) << "cut after " << kept;
        if (wrote) {
            EXPECT_EQ(reread, newText) << "cut after " << kept;
            break;
        }
        EXPECT_EQ(reread, oldText) << "cut after " << kept;
        EXPECT_EQ(boardFileNames(tasks()), oldFiles) << "cut after " << kept;
    }
    // Ten task files rewritten, three made, two removed and the header: each was cut once.
    EXPECT_EQ(kept, 16);
}

// A write of one file needs no journal: the file is replaced whole.
TEST_F(TaskBoardJournal, AOneFileWriteLeavesNoJournalBehindAndAWriteRefusedMidwayIsUndoneAtOnce)
{
    board().write(journalOldBoard());
    TaskPlan plan = board().read();
    plan.phases[0].tasks[0].status = TaskStatus::doing;
    const auto before = host->calls().size();
    awaitBoard(TaskFile(root(), host).writeAsync(plan));
    const QStringList calls = host->calls().mid(before);
    EXPECT_TRUE(calls.filter(QStringLiteral(".journal")).isEmpty()) << calls.join(u'\n').toStdString();
    EXPECT_EQ(calls.filter(QStringLiteral("write ")).size(), 1) << calls.join(u'\n').toStdString();

    // A file refused with the host still there: the writer puts the others back itself.
    const QString oldText = journalBoardText(board().read());
    int changes = 0;
    host->beforeWrite = [&](const QString& path) {
        if (path.startsWith(tasks() + u'/') && !path.endsWith(QLatin1String("/.journal")) && ++changes == 3)
            throw HostError::permissionDenied(path);
    };
    EXPECT_THROW(awaitBoard(TaskFile(root(), host).writeAsync(journalNewBoard(board().read()))), HostError);
    host->beforeWrite = nullptr;
    EXPECT_FALSE(QFileInfo::exists(tasks() + QStringLiteral("/.journal")));
    EXPECT_EQ(journalBoardText(board().read()), oldText);
}

} // namespace
