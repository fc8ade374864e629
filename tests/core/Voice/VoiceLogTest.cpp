/*
 * Checks the voice log file and the meter whose figures are written as one line of text. Log tests
 * redirect the log into a temporary folder, write, and flush before reading back. The meter
 * collects counts into a current interval and into running totals: snapshot() ends the interval,
 * while only reset() clears the totals.
 */
#include "core/Voice/VoiceLog.h"
#include "core/Voice/VoiceMeter.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class VoiceLogTest : public ::testing::Test {
protected:
    void SetUp() override { VoiceLog::setFileOverride(m_dir.filePath(QStringLiteral("voice.log"))); }
    // The override is static and would outlast the fixture, pointing later tests at a deleted
    // folder.
    void TearDown() override { VoiceLog::setFileOverride(std::nullopt); }

    QByteArray contents()
    {
        // Written lines may still be pending, so they are flushed before the file is read.
        VoiceLog::flush();
        QFile file(VoiceLog::url());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(VoiceLogTest, theFirstLineMakesTheFileHoldingJustThatLine)
{
    VoiceLog::write(QStringLiteral("start mode=tools"));
    const QByteArray text = contents();
    // The stamp is UTC to the second, and the anchors at both ends rule out a second line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ start mode=tools\\n$"))
                    .match(QString::fromUtf8(text))
                    .hasMatch())
        << text.toStdString();
}

TEST_F(VoiceLogTest, aFullFileIsKeptAndOneMoreLineCutsItToItsLast128KiB)
{
    {
        // The inner scope closes the file, so its buffered bytes are on disk before the log
        // appends to it.
        QFile file(VoiceLog::url());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(262144, 'x'));
    }
    // Even an empty message adds 22 bytes, taking the full 262144 over the limit; what stays is
    // the last 131072 bytes, new line included.
    VoiceLog::write(QString());
    const QByteArray cut = contents();
    EXPECT_EQ(cut.size(), 131072);
    EXPECT_TRUE(cut.endsWith("Z \n"));

    VoiceLog::setFileOverride(m_dir.filePath(QStringLiteral("exact.log")));
    {
        QFile file(VoiceLog::url());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 262144 - 22 + 22 lands exactly on the limit, which is still allowed, so nothing is cut.
        file.write(QByteArray(262144 - 22, 'x'));
    }
    VoiceLog::write(QString()); // a stamp, a blank and the line end: 22 bytes
    EXPECT_EQ(contents().size(), 262144);
}

TEST(VoiceMeterTest, theStatisticsLineReadsAsTheLogShowsIt)
{
    VoiceMeter meter;
    meter.captured(870, false);
    meter.captured(0, true);
    meter.captured(12, false);
    meter.captured(3, false);
    for (int i = 0; i < 3; ++i)
        meter.uploaded(100);
    meter.muted();
    meter.count(QStringLiteral("readSent"), 2);
    meter.count(QStringLiteral("emptyEvent"));
    // The peak is the largest value, not the last, and 300 bytes over 2.0 seconds give 150. Events
    // are listed by name, not in the order they were counted.
    EXPECT_EQ(VoiceMeter::line(QStringLiteral("stats"), meter.snapshot(), 2.0),
              QStringLiteral("stats capture=4 silent=1 peak=870 upChunks=3 upBytes=300 muted=1 upBytesPerSec=150 "
                             "events{emptyEvent=1 readSent=2}"));
}

TEST(VoiceMeterTest, noSecondsAndNoEventsLeaveTheirPartsOut)
{
    const VoiceMeter::Interval none;
    const QString bare = QStringLiteral("x capture=0 silent=0 peak=0 upChunks=0 upBytes=0 muted=0");
    EXPECT_EQ(VoiceMeter::line(QStringLiteral("x"), none, std::nullopt), bare);
    // Zero seconds is treated like no duration, so the rate is left out instead of being divided
    // by zero.
    EXPECT_EQ(VoiceMeter::line(QStringLiteral("x"), none, 0.0), bare);
}

TEST(VoiceMeterTest, aSnapshotStartsAnIntervalWhileTheTotalsRunOnUntilReset)
{
    VoiceMeter meter;
    // 32768 is the magnitude of the lowest 16-bit sample and one more than qint16 can hold, so the
    // peak needs a wider type.
    meter.captured(32768, false);
    meter.captured(0, true);
    meter.uploaded(640);
    // Reading the peak already ends the interval, hence the zeros in the next snapshot.
    EXPECT_EQ(meter.snapshot().peak, 32768);
    const VoiceMeter::Interval second = meter.snapshot();
    EXPECT_EQ(second.captureBuffers, 0);
    EXPECT_EQ(second.uploadedBytes, 0);
    const VoiceMeter::Interval totals = meter.runningTotals();
    EXPECT_EQ(totals.captureBuffers, 2);
    EXPECT_EQ(totals.silentBuffers, 1);
    EXPECT_EQ(totals.peak, 32768);
    EXPECT_EQ(totals.uploadedBytes, 640);
    meter.reset();
    EXPECT_EQ(meter.runningTotals().captureBuffers, 0);
}

} // namespace
