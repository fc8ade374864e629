/*
 * Checks the two queues of a live voice session without audio hardware: playback, which takes 24
 * kHz 16-bit pieces and fills device buffers on request, and a chunk stream that holds on to the
 * newest entries. The tests call read themselves in place of a device. Finished pieces are
 * reported through the event loop, so a test has to run it before it looks at the pending count or
 * the stopped report.
 */
#include "core/Voice/LiveVoiceAudioError.h"
#include "core/Voice/LiveVoiceChunkStream.h"
#include "core/Voice/LiveVoicePlayback.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A device that takes 24 kHz mono 16-bit, read by hand.
class LiveVoicePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Records each report, repeats included, so the tests can check how often it is made as
        // well as its value.
        playback.onPlaybackChanged = [this](bool playing) { changes.push_back(playing); };
    }

    QByteArray device(qint64 bytes)
    {
        // Filled with 0x7f so that bytes read leaves untouched show up; silence has to be written
        // as zeros.
        QByteArray out(bytes, '\x7f');
        playback.read(out.data(), bytes);
        return out;
    }

    LiveVoicePlayback playback {VoiceAudioFormat {24000, 1, VoiceAudioFormat::Sample::int16}};
    std::vector<bool> changes;
};

TEST_F(LiveVoicePlaybackTest, noBytesOrAnOddCountIsRefusedAndTwoBytesPlayOneFrame)
{
    for (const QByteArray& bad : {QByteArray(), QByteArray(3, '\1')}) {
        try {
            playback.play(bad);
            ADD_FAILURE() << "accepted " << bad.size() << " bytes";
        } catch (const LiveVoiceAudioError& error) {
            EXPECT_EQ(error.failure(), LiveVoiceAudioError::Failure::format);
        }
    }
    // A refused piece must leave no trace: no playing report and nothing pending.
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(playback.pending(), 0);

    playback.play(QByteArray("\x34\x12", 2));
    EXPECT_EQ(device(4), QByteArray("\x34\x12\0\0", 4)); // then silence
}

TEST_F(LiveVoicePlaybackTest, twoPiecesReportPlayingTwiceAndStoppedOnceBothArePlayed)
{
    playback.play(QByteArray(200, '\1'));
    playback.play(QByteArray(100, '\2'));
    EXPECT_EQ(changes, (std::vector<bool> {true, true}));
    device(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(playback.pending(), 1);
    EXPECT_EQ(changes.size(), 2u);
    // 100 bytes are left, so this read takes them all and gets 50 bytes of silence. Only now does
    // the single false report follow.
    device(150);
    EXPECT_TRUE(test::waitUntil([&] { return changes.size() == 3; }));
    EXPECT_EQ(changes.back(), false);
    EXPECT_EQ(playback.pending(), 0);
}

TEST_F(LiveVoicePlaybackTest, anInterruptDropsWhatIsQueuedAndLateCompletionsChangeNothing)
{
    for (int i = 0; i < 3; ++i)
        playback.play(QByteArray(100, '\3'));
    device(100); // the first one's completion is on its way
    playback.interrupt();
    // The stop is reported by interrupt itself, before any events run. The completion still on its
    // way must then neither report a second stop nor push the count below zero.
    EXPECT_EQ(changes, (std::vector<bool> {true, true, true, false}));
    EXPECT_EQ(device(100), QByteArray(100, '\0'));
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.size(), 4u);
    EXPECT_EQ(playback.pending(), 0);
}

TEST_F(LiveVoicePlaybackTest, aStereoFloatDeviceGetsTheSameVoiceAtItsRate)
{
    LiveVoicePlayback wide(VoiceAudioFormat {48000, 2, VoiceAudioFormat::Sample::float32});
    QByteArray far;
    wide.onPlayed = [&](QByteArrayView pcm) { far += pcm.toByteArray(); };
    // 2400 frames at 24 kHz last 100 ms, which is 4800 frames of 8 bytes at 48 kHz. Frame 2000
    // lies well inside, away from start and end, and 16384 / 32768 gives 0.5 on both sides.
    QByteArray half(2400 * 2, '\0');
    for (int i = 0; i < 2400; ++i)
        qToLittleEndian(qint16(16384), half.data() + i * 2);
    wide.play(half);
    QByteArray out(4800 * 8, '\0');
    wide.read(out.data(), out.size());
    float left = 0, right = 0;
    std::memcpy(&left, out.constData() + 2000 * 8, 4);
    std::memcpy(&right, out.constData() + 2000 * 8 + 4, 4);
    EXPECT_FLOAT_EQ(left, 0.5f);
    EXPECT_FLOAT_EQ(right, 0.5f);
    // The echo canceller hears the same 100 ms at 16 kHz.
    EXPECT_NEAR(double(far.size()) / 2, 1600, 16);
}

TEST(LiveVoiceChunkStreamTest, aConsumerThatFallsBehindReadsTheNewestEight)
{
    LiveVoiceChunkStream stream;
    int announced = 0;
    QObject::connect(&stream, &LiveVoiceChunkStream::available, [&] { ++announced; });
    // Nothing reads during the loop, so of the entries 0 to 19 the oldest twelve are dropped and
    // 12 to 19 remain in order.
    for (int i = 0; i < 20; ++i)
        stream.yield(QByteArray::number(i));
    EXPECT_TRUE(test::waitUntil([&] { return announced > 0; }));
    QStringList read;
    while (std::optional<QByteArray> chunk = stream.next())
        read << QString::fromLatin1(*chunk);
    EXPECT_EQ(read, QStringList({"12", "13", "14", "15", "16", "17", "18", "19"}));
    EXPECT_FALSE(stream.isFinished());
    stream.finish();
    // A chunk that comes after finish is discarded, so the drained stream stays empty.
    stream.yield("late");
    EXPECT_TRUE(stream.isFinished());
    EXPECT_FALSE(stream.next());
}

} // namespace
