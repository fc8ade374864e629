/*
 * Checks the conversion of captured audio to 16 kHz mono 16-bit chunks, each with its peak, and
 * the capture path that wraps it and feeds a meter. The input format decides the route: stereo
 * float takes the first channel, while the other formats tried here go through a converter that
 * mixes channels. A downsampler keeps filter state between buffers, so the tests feed several in a
 * row where the settled level matters and make a new one where earlier sound would disturb the
 * result.
 */
#include "core/Voice/LiveVoiceDownsampler.h"
#include "core/Voice/VoiceCapturePath.h"
#include "core/Voice/VoiceMeter.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

using namespace mirovanti;

namespace {

using Sample = VoiceAudioFormat::Sample;

// `frames` frames of `format` whose every sample is `value` (in [-1, 1]).
QByteArray steady(const VoiceAudioFormat& format, int frames, float value)
{
    QByteArray bytes(qsizetype(frames) * format.bytesPerFrame(), '\0');
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < format.channels; ++c)
            format.write(bytes.data() + i * format.bytesPerFrame(), c, value);
    return bytes;
}

// Reads the bytes as little-endian whatever the host's own order is; an odd last byte would be
// ignored.
std::vector<qint16> samples(const QByteArray& pcm)
{
    std::vector<qint16> out(std::size_t(pcm.size() / 2));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(pcm.constData() + i * 2);
    return out;
}

TEST(LiveVoiceDownsamplerTest, stereoFloatTakesTheFirstChannelWithRoomForEachBuffer)
{
    auto downsampler = LiveVoiceDownsampler::make({48000, 2, Sample::float32});
    ASSERT_TRUE(downsampler);
    EXPECT_TRUE(downsampler->picksFirstChannel());
    EXPECT_EQ(downsampler->path(), QStringLiteral("channel0"));
    // 1024 frames at 48 kHz make about 341.3 at 16 kHz, so 374 leaves some room above the plain
    // third.
    EXPECT_EQ(downsampler->capacity(1024), 374u);

    // Only the first channel: a loud left and a silent right stay loud.
    VoiceAudioFormat format {48000, 2, Sample::float32};
    QByteArray buffer(1024 * format.bytesPerFrame(), '\0');
    // Channel 1 keeps the zeros from the allocation. Taking channel 0 alone gives 0.5 * 32768 =
    // 16384, whereas averaging the two would give 8192.
    for (int i = 0; i < 1024; ++i)
        format.write(buffer.data() + i * format.bytesPerFrame(), 0, 0.5f);
    qsizetype total = 0;
    for (int round = 0; round < 3; ++round) {
        const auto chunk = downsampler->convert(buffer);
        ASSERT_TRUE(chunk);
        EXPECT_LE(chunk->data.size() / 2, 374);
        total += chunk->data.size() / 2;
        // The level is checked on the last sample of the third buffer, when the filter has long
        // settled from its silent start.
        if (round == 2) {
            EXPECT_EQ(samples(chunk->data).back(), 16384);
        }
    }
    // 16 kHz out of 48 kHz: a third of the frames, less the filter's short delay.
    EXPECT_NEAR(double(total), 3 * 1024 / 3.0, 12);
}

TEST(LiveVoiceDownsamplerTest, monoOrIntegerInputGoesThroughTheConverter)
{
    for (const VoiceAudioFormat format : {VoiceAudioFormat {48000, 1, Sample::float32},
                                          VoiceAudioFormat {44100, 2, Sample::int16},
                                          VoiceAudioFormat {16000, 1, Sample::int16}}) {
        auto downsampler = LiveVoiceDownsampler::make(format);
        ASSERT_TRUE(downsampler);
        EXPECT_FALSE(downsampler->picksFirstChannel());
        EXPECT_EQ(downsampler->path(), QStringLiteral("converter"));
    }
    // A rate or channel count of zero yields no downsampler at all, so callers must test the
    // result of make.
    EXPECT_FALSE(LiveVoiceDownsampler::make({0, 2, Sample::float32}));
    EXPECT_FALSE(LiveVoiceDownsampler::make({48000, 0, Sample::float32}));
}

TEST(LiveVoiceDownsamplerTest, theConverterMixesTheChannels)
{
    // The input is already at 16 kHz, so four frames stay four and only the mixing shows: (0.5 +
    // 0.25) / 2 = 0.375, and 0.375 * 32768 = 12288.
    const VoiceAudioFormat format {16000, 2, Sample::int16};
    auto downsampler = LiveVoiceDownsampler::make(format);
    QByteArray buffer(4 * format.bytesPerFrame(), '\0');
    for (int i = 0; i < 4; ++i) {
        format.write(buffer.data() + i * 4, 0, 0.5f);
        format.write(buffer.data() + i * 4, 1, 0.25f);
    }
    const auto chunk = downsampler->convert(buffer);
    ASSERT_TRUE(chunk);
    EXPECT_EQ(samples(chunk->data), std::vector<qint16>(4, 12288));
}

TEST(LiveVoiceDownsamplerTest, peaksSilenceAndEmptyBuffers)
{
    const VoiceAudioFormat format {48000, 1, Sample::int16};
    {
        auto downsampler = LiveVoiceDownsampler::make(format);
        const auto loud = downsampler->convert(steady(format, 1024, -1.0f));
        ASSERT_TRUE(loud);
        // The peak is a magnitude. Full negative scale is 32768, one more than a qint16 can hold,
        // so the peak needs a wider type.
        EXPECT_EQ(loud->peak, 32768);
    }
    {
        // A new downsampler, since the filter tail of the loud buffer would otherwise leak into
        // the silent one and lift its peak above 0.
        auto downsampler = LiveVoiceDownsampler::make(format);
        const auto quiet = downsampler->convert(steady(format, 1024, 0.0f));
        ASSERT_TRUE(quiet);
        EXPECT_EQ(quiet->peak, 0);
    }
    auto downsampler = LiveVoiceDownsampler::make(format);
    EXPECT_FALSE(downsampler->convert(QByteArray()));

    VoiceMeter meter;
    auto path = VoiceCapturePath::make(format, meter);
    // An empty buffer gives no chunk and is not counted as captured. A buffer of zeros does give a
    // chunk and raises both the capture and the silent count.
    EXPECT_FALSE(path->process(QByteArray()));
    EXPECT_EQ(meter.runningTotals().captureBuffers, 0);
    ASSERT_TRUE(path->process(steady(format, 1024, 0.0f)));
    const VoiceMeter::Interval totals = meter.runningTotals();
    EXPECT_EQ(totals.captureBuffers, 1);
    EXPECT_EQ(totals.silentBuffers, 1);
}

TEST(LiveVoiceDownsamplerTest, aToneBelowTheCutOffPassesAndOneAboveItIsFiltered)
{
    const VoiceAudioFormat format {48000, 1, Sample::float32};
    // Returns the highest peak for a tone of half amplitude. The sine's phase runs on across
    // buffers through buffer * 1024 + i, because a jump at each join would add other frequencies.
    // The first three buffers are left out while the filter settles.
    const auto level = [&](double hertz) {
        auto downsampler = LiveVoiceDownsampler::make(format);
        int peak = 0;
        for (int buffer = 0; buffer < 10; ++buffer) {
            QByteArray bytes(1024 * 4, '\0');
            for (int i = 0; i < 1024; ++i)
                format.write(bytes.data() + i * 4, 0,
                             0.5f * float(std::sin(2 * std::numbers::pi * hertz * (buffer * 1024 + i) / 48000)));
            const auto chunk = downsampler->convert(bytes);
            if (buffer > 2)
                peak = std::max(peak, chunk->peak);
        }
        return peak;
    };
    // A tone of 1000 Hz keeps its 0.5 * 32768 = 16384 within 400; at 12000 Hz less than 400 may
    // remain, about 2.4 percent of that.
    EXPECT_NEAR(level(1000), 16384, 400);
    EXPECT_LT(level(12000), 400); // would fold back to 4 kHz unfiltered
}

TEST(LiveVoiceDownsamplerTest, theInputLineReportsTheDeviceFormat)
{
    VoiceMeter meter;
    auto path = VoiceCapturePath::make({48000, 2, Sample::float32, 0x3}, meter);
    // The common value follows the sample type, 1 for float32 and 3 for int16 here, and a format
    // given without a layout prints 0x0.
    EXPECT_EQ(path->inputLine(), QStringLiteral("audio input ch=2 rate=48000 common=1 interleaved=true layout=0x3 path=channel0"));
    EXPECT_EQ(VoiceCapturePath::make({44100, 1, Sample::int16}, meter)->inputLine(),
              QStringLiteral("audio input ch=1 rate=44100 common=3 interleaved=true layout=0x0 path=converter"));
}

} // namespace
