/*
 * Measures how well the canceller removes the speakers' sound from the microphone, and checks that
 * speech survives when nothing plays. A recorded voice serves as both the far signal and its
 * delayed, quieter echo. Each step hands the canceller what is played and then lets it rewrite the
 * microphone buffer in place, and energies before and after give the result in decibels.
 */
#include "core/Voice/VoiceEchoCanceller.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

std::vector<qint16> speech()
{
    QFile file(test::fixture(QStringLiteral("voice/speech-16k-mono.s16le")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<qint16> out(std::size_t(bytes.size() / 2));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(bytes.constData() + i * 2);
    return out;
}

QByteArray pcm(const std::vector<qint16>& samples, std::size_t from, std::size_t count)
{
    QByteArray bytes(qsizetype(count) * 2, '\0');
    // Positions past the end of the recording become silence, so a caller may ask for more than is
    // left.
    for (std::size_t i = 0; i < count; ++i)
        qToLittleEndian(from + i < samples.size() ? samples[from + i] : qint16(0), bytes.data() + i * 2);
    return bytes;
}

double energy(const QByteArray& bytes)
{
    double sum = 0;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        const double s = qFromLittleEndian<qint16>(bytes.constData() + i);
        sum += s * s;
    }
    return sum;
}

// The speakers play the speech; the microphone hears it 40 ms later at half
// its level and nothing else. Buffers of 341 samples, as the capture makes them.
TEST(VoiceEchoCancellerTest, theSpeakersVoiceIsTakenOutOfTheMicrophone)
{
    const std::vector<qint16> far = speech();
    // The first two seconds are not measured, so a recording over four seconds leaves at least two
    // that are.
    ASSERT_GT(far.size(), std::size_t(4 * VoiceEchoCanceller::rate));
    const std::size_t delay = VoiceEchoCanceller::rate * 40 / 1000;
    std::vector<qint16> near(far.size());
    // The first 40 ms stay zero because no echo has arrived yet; at 16 kHz that is 640 samples.
    for (std::size_t i = delay; i < far.size(); ++i)
        near[i] = qint16(far[i - delay] / 2);

    VoiceEchoCanceller canceller;
    const std::size_t step = 341;
    // The canceller gets two seconds to adapt to the echo before its output counts.
    const std::size_t settled = 2 * VoiceEchoCanceller::rate;
    double before = 0;
    double after = 0;
    for (std::size_t at = 0; at + step <= far.size(); at += step) {
        // The played sound goes in before the microphone buffer of the same step, so the reference
        // is known by the time its echo is processed.
        canceller.played(pcm(far, at, step));
        QByteArray mic = pcm(near, at, step);
        const double heard = energy(mic);
        canceller.process(mic);
        // 341 is no multiple of the 160-sample frame, yet every buffer must come back at its own
        // length.
        ASSERT_EQ(mic.size(), qsizetype(step * 2));
        if (at >= settled) {
            before += heard;
            after += energy(mic);
        }
    }
    // The floor of 1.0 avoids dividing by zero on perfect silence. 20 dB means at most a hundredth
    // of the echo energy remains.
    const double erle = 10 * std::log10(before / std::max(after, 1.0));
    RecordProperty("erle_dB", QString::number(erle, 'f', 1).toStdString());
    std::printf("echo return loss enhancement after 2 s: %.1f dB\n", erle);
    EXPECT_GE(erle, 20.0);
}

TEST(VoiceEchoCancellerTest, speechWithNothingPlayedPassesOneFrameLater)
{
    VoiceEchoCanceller canceller;
    const std::vector<qint16> voice = speech();
    QByteArray first = pcm(voice, 8000, 160);
    canceller.process(first);
    EXPECT_EQ(energy(first), 0.0); // the frame of delay
    double in = 0;
    double out = 0;
    // Output lags by one frame, so the input energy is taken from at - 160: at 8160 it covers
    // samples 8000 to 8159, the frame fed in first.
    for (std::size_t at = 8160; at < 8000 + 16000; at += 160) {
        QByteArray mic = pcm(voice, at, 160);
        in += energy(pcm(voice, at - 160, 160));
        canceller.process(mic);
        out += energy(mic);
    }
    // A quarter of the energy is a loss of about 6 dB, the most that is tolerated.
    EXPECT_GT(out, in * 0.25);
}

} // namespace
