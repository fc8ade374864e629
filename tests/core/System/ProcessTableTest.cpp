#include "core/System/ProcessTable.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <unistd.h>

using namespace mirovanti;

TEST(ProcessTable, DescribesThisProcess)
{
    const auto info = ProcessTable::info(getpid());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->pid, getpid());
    EXPECT_EQ(info->parentPid, getppid());
    EXPECT_EQ(info->groupId, getpgrp());
    EXPECT_EQ(info->state, 'R');
    EXPECT_EQ(info->command, QStringLiteral("core_System"));
    // Started at most a minute ago (and not in the future).
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    EXPECT_LE(info->startSeconds, now + 1);
    EXPECT_GE(info->startSeconds, now - 60);
    EXPECT_GE(info->startMicroseconds, 0);
    EXPECT_LT(info->startMicroseconds, 1000000);

    const auto arguments = ProcessTable::arguments(getpid());
    ASSERT_TRUE(arguments.has_value());
    EXPECT_EQ(arguments->first(), QCoreApplication::arguments().first());
    const auto pids = ProcessTable::pids();
    EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end()));
    EXPECT_TRUE(std::binary_search(pids.begin(), pids.end(), getpid()));
}

TEST(ProcessTable, SeesAChildAndItsEnd)
{
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sleep");
    options.arguments = { QStringLiteral("0.1") };
    // A child of this process itself, with no keeper between, so its zombie waits for this one.
    options.lifetime = ChildProcess::Lifetime::ChildOnly;
    auto child = ChildProcess::start(options);
    const auto info = ProcessTable::info(child->pid());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->parentPid, getpid());
    EXPECT_EQ(info->command, QStringLiteral("sleep"));
    // The kernel fills in the arguments a moment after the new image starts.
    const QStringList arguments { QStringLiteral("/bin/sleep"), QStringLiteral("0.1") };
    EXPECT_TRUE(test::waitUntil([&] { return ProcessTable::arguments(child->pid()) == arguments; }));
    // Ended but not collected: a zombie whose start time is unchanged. The look runs no
    // events, so nothing collects the child meanwhile.
    std::optional<ProcessInfo> zombie;
    const QDeadlineTimer deadline(test::eventTimeoutMs);
    while ((zombie = ProcessTable::info(child->pid())) && zombie->state != 'Z' && !deadline.hasExpired())
        usleep(1000);
    ASSERT_TRUE(zombie.has_value());
    EXPECT_EQ(zombie->state, 'Z');
    EXPECT_EQ(zombie->startSeconds, info->startSeconds);
    EXPECT_EQ(zombie->startMicroseconds, info->startMicroseconds);
    ASSERT_TRUE(child->waitForFinished());
    EXPECT_FALSE(ProcessTable::info(child->pid()).has_value());
    EXPECT_FALSE(ProcessTable::arguments(child->pid()).has_value());
}

TEST(ProcessTable, ListsTheFilesThisProcessHoldsOpen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The kernel names a file by its real path, whatever path opened it.
    const QString path = QFileInfo(folder.path()).canonicalFilePath() + QStringLiteral("/held");
    auto file = std::make_unique<QFile>(folder.path() + QStringLiteral("/./held"));
    ASSERT_TRUE(file->open(QIODevice::WriteOnly));
    EXPECT_TRUE(ProcessTable::openFiles(getpid()).contains(path));
    file.reset();
    EXPECT_FALSE(ProcessTable::openFiles(getpid()).contains(path));
    // Other descriptors by the kernel's own names.
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const QStringList open = ProcessTable::openFiles(getpid());
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_TRUE(std::any_of(open.begin(), open.end(), [](const QString& name) { return name.startsWith("pipe:["); }))
        << open.join(' ').toStdString();
    EXPECT_TRUE(ProcessTable::openFiles(-1).isEmpty());
}
