#include "core/Remote/PhoneLog.h"

#include "core/Foundation/SerialQueue.h"

#include <QFile>
#include <future>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(PhoneLog, LinesWrittenWhileTheLogIsBusyGoOutInOneAppend)
{
    PhoneLog::flush();
    QFile::remove(PhoneLog::path());
    SerialQueue& queue = SerialQueue::processWide(QStringLiteral("phone.log"));
    std::promise<void> release;
    queue.post([busy = release.get_future().share()] { busy.wait(); });
    PhoneLog::write(QStringLiteral("first"));
    // Queued behind the first line's append: what it finds tells whether the
    // lines after joined that append or each queued one of its own.
    std::promise<int> linesAtProbe;
    queue.post([&] {
        QFile log(PhoneLog::path());
        linesAtProbe.set_value(log.open(QIODevice::ReadOnly) ? int(log.readAll().count('\n')) : 0);
    });
    for (int i = 0; i < 1000; ++i)
        PhoneLog::write(QStringLiteral("line ") + QString::number(i));
    release.set_value();
    EXPECT_EQ(linesAtProbe.get_future().get(), 1001);
    PhoneLog::flush();
    QFile log(PhoneLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 1001);
    EXPECT_TRUE(lines.front().endsWith(" first"));
    EXPECT_TRUE(lines.back().endsWith(" line 999")) << "in the order written";
}

TEST(PhoneLog, LinesWaitingForTheDiskPastTheBoundAreDroppedOldestFirstAndCounted)
{
    PhoneLog::flush();
    QFile::remove(PhoneLog::path());
    SerialQueue& queue = SerialQueue::processWide(QStringLiteral("phone.log"));
    std::promise<void> release;
    queue.post([busy = release.get_future().share()] { busy.wait(); });
    // About 400 KiB while the disk is held up: more than the file ever keeps.
    const QString filler(80, u'x');
    for (int i = 0; i < 4000; ++i)
        PhoneLog::write(QStringLiteral("line %1 ").arg(i) + filler);
    release.set_value();
    PhoneLog::flush();
    QFile log(PhoneLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray written = log.readAll();
    // One append of the newest lines, within the bound, whole lines only, said first.
    EXPECT_LE(written.size(), 132 * 1024);
    const QList<QByteArray> lines = written.trimmed().split('\n');
    ASSERT_GT(lines.size(), 2);
    const qsizetype dropped = lines.front().indexOf(" lines dropped");
    ASSERT_GT(dropped, 0) << lines.front().toStdString();
    const int count = lines.front().left(dropped).split(' ').back().toInt();
    EXPECT_EQ(count + lines.size() - 1, 4000);
    EXPECT_TRUE(lines[1].contains(" line " + QByteArray::number(count) + " x")) << lines[1].toStdString();
    EXPECT_TRUE(lines.back().contains(" line 3999 ")) << lines.back().toStdString();
}
