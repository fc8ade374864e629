// A board write that touches several files, cut short after any one of them
// (the host gone from then on, as when the writing process is killed), reads
// back at the next open as the whole old board or the whole new one.
#include "core/Tasks/TaskFile.h"

#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>
#include <map>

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

    // The bytes of each board file (the lock left out) by name.
    std::map<QString, QByteArray> boardBytes() const
    {
        std::map<QString, QByteArray> files;
        for (const QString& name : boardFileNames(tasks()))
            files[name] = fileBytes(taskPath(name));
        return files;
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

// What a journal may undo: only what the cut write did, never what came after
// it or what it could not read.
TEST_F(TaskBoardJournal, AJournalUndoesOnlyTheCutWriteAndNothingItCannotRead)
{
    struct Case {
        const char* what;
        // Acts on the board as written; answers the file it changed outside the board, if any.
        std::function<QString()> act;
        // The log line the next read leaves.
        const char* logged;
    };
    const Case cases[] = {
        { "a cut write, then a checkout changes one file it wrote",
            [&] {
                EXPECT_FALSE(writeCutAfter(6, journalNewBoard(board().read())));
                EXPECT_TRUE(QFileInfo::exists(tasks() + QStringLiteral("/.journal")));
                // The header, which the write changes last, and one task file it had written.
                QString changed;
                for (const QString& name : boardFileNames(tasks()))
                    if (name.endsWith(QLatin1String(".json")) && name != QLatin1String("plan.json")
                        && fileBytes(taskPath(name)).contains("rewritten")) {
                        changed = name;
                        break;
                    }
                EXPECT_FALSE(changed.isEmpty());
                Json task = Json::parse(fileBytes(taskPath(changed)).toStdString());
                task["title"] = "Checked out";
                putFile(taskPath(changed), QByteArray::fromStdString(task.dump(2)));
                return changed;
            },
            "changed since the write that did not finish; left it as it is" },
        { "a header that does not read stops the write",
            [&] {
                host->afterRead = [&](const QString& path) {
                    if (path.endsWith(QLatin1String("/plan.json")))
                        throw HostError::permissionDenied(path);
                };
                EXPECT_THROW(awaitBoard(TaskFile(root(), host).writeAsync(journalNewBoard(board().read()))), HostError);
                host->afterRead = nullptr;
                return QString();
            },
            nullptr },
        { "a damaged journal",
            [&] {
                putFile(tasks() + QStringLiteral("/.journal"), "{\"files\": [{\"name\": \"T1-1.json\"");
                return QString();
            },
            "does not read as a journal; kept it as" },
    };
    for (const Case& c : cases) {
        QDir(tasks()).removeRecursively();
        board().write(journalOldBoard());
        const auto before = boardBytes();
        const QString changed = c.act();
        auto expected = before;
        if (!changed.isEmpty())
            expected[changed] = fileBytes(taskPath(changed));
        const BoardLogCapture log;
        board().read();
        auto after = boardBytes();
        QStringList aside;
        for (auto it = after.begin(); it != after.end();)
            if (it->first.startsWith(QLatin1String(".journal.unreadable-"))) {
                aside << it->first;
                it = after.erase(it);
            } else {
                ++it;
            }
        EXPECT_EQ(after, expected) << c.what;
        EXPECT_EQ(aside.size(), c.what == std::string("a damaged journal") ? 1 : 0) << c.what;
        if (c.logged)
            EXPECT_EQ(log.taken().filter(QString::fromUtf8(c.logged)).size(), 1)
                << c.what << ": " << log.taken().join(u'\n').toStdString();
    }
}

} // namespace
