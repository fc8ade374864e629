// Reading a board again takes unchanged task files from the process's cache,
// and never misses a change.
#include "core/Tasks/TaskFile.h"

#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

timespec modificationTime(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mtim;
}

void setModificationTime(const QString& path, timespec when)
{
    const timespec times[2] {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// Rewrites the file in place with bytes of the same length, keeping its time.
void rewriteUnnoticed(const QString& path, const QByteArray& from, const QByteArray& to)
{
    const timespec kept = modificationTime(path);
    QByteArray bytes = fileBytes(path);
    ASSERT_TRUE(bytes.contains(from));
    putFile(path, bytes.replace(from, to));
    setModificationTime(path, kept);
}

class TaskRecordCacheTest : public TaskBoardFixture {
protected:
    QString onlyTaskFile() const
    {
        QStringList names = boardFileNames(tasks());
        names.removeAll(QStringLiteral("plan.json"));
        return taskPath(names.value(0));
    }
};

TEST_F(TaskRecordCacheTest, AnOutsideEditOfAnOldFileIsSeen)
{
    TaskPlan plan;
    plan.addTaskAnywhere(QStringLiteral("Write the parser"));
    board().write(plan);
    const QString file = onlyTaskFile();
    setModificationTime(file, {1700000000, 0});
    EXPECT_EQ(board().read().phases[0].tasks[0].title, QStringLiteral("Write the parser"));
    EXPECT_EQ(board().read().phases[0].tasks[0].title, QStringLiteral("Write the parser"));

    // Same length, a later time: another writer's edit.
    rewriteUnnoticed(file, "parser", "lexers");
    setModificationTime(file, {1700000001, 0});
    EXPECT_EQ(board().read().phases[0].tasks[0].title, QStringLiteral("Write the lexers"));
}

TEST_F(TaskRecordCacheTest, AFileChangedJustBeforeItWasReadIsReadAgain)
{
    TaskPlan plan;
    plan.addTaskAnywhere(QStringLiteral("Write the parser"));
    board().write(plan);
    const QString file = onlyTaskFile();
    // Changed "now" as far as any read can tell, however slow the machine.
    setModificationTime(file, {QDateTime::currentSecsSinceEpoch() + 30, 0});
    EXPECT_EQ(board().read().phases[0].tasks[0].title, QStringLiteral("Write the parser"));

    // Within the clock's granularity a rewrite can keep size and time.
    rewriteUnnoticed(file, "parser", "lexers");
    EXPECT_EQ(board().read().phases[0].tasks[0].title, QStringLiteral("Write the lexers"));
}

} // namespace
