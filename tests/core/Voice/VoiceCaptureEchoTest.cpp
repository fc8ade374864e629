#include "core/Voice/LiveVoicePlayback.h"
#include "core/Voice/VoiceCapturePath.h"
#include "core/Voice/VoiceMeter.h"
#include "core/Voice/VoiceResampler.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The model's speech at 24 kHz, made from the 16 kHz fixture.
QByteArray modelSpeech()
{
    QFile file(test::fixture(QStringLiteral("voice/speech-16k-mono.s16le")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    std::vector<float> in(std::size_t(bytes.size() / 2));
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = float(qFromLittleEndian<qint16>(bytes.constData() + i * 2)) / 32768.0f;
    std::vector<float> out;
    VoiceResampler(16000, 24000).process(in, out);
    QByteArray pcm(qsizetype(out.size()) * 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        qToLittleEndian(toInt16(out[i]), pcm.data() + i * 2);
    return pcm;
}

double energy(QByteArrayView pcm)
{
    double sum = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2) {
        const double s = qFromLittleEndian<qint16>(pcm.data() + i);
        sum += s * s;
    }
    return sum;
}

// The whole way round at the devices' own rates: the speech is queued for a
// 48 kHz stereo speaker, which the microphone (48 kHz stereo float too) hears
// 40 ms later at half level; what would go to the model is compared with
// what goes when the canceller is not told what plays.
TEST(VoiceCaptureEchoTest, theModelsVoiceFromTheSpeakersIsNotSentBack)
{
    const VoiceAudioFormat device {48000, 2, VoiceAudioFormat::Sample::float32};
    const QByteArray speech = modelSpeech();
    const qsizetype buffer = 1024 * device.bytesPerFrame();
    const qsizetype delay = 48 * 40 * device.bytesPerFrame();

    const auto sent = [&](bool toldWhatPlays) {
        VoiceMeter meter;
        auto capture = VoiceCapturePath::make(device, meter);
        LiveVoicePlayback playback(device);
        if (toldWhatPlays)
            playback.onPlayed = [&](QByteArrayView pcm) { capture->canceller().played(pcm); };
        for (qsizetype at = 0; at < speech.size(); at += 4800)
            playback.play(speech.mid(at, 4800));
        QByteArray air(delay, '\0');
        double after = 0;
        // A round of 1024 frames at 48 kHz plays 1024 bytes of the 24 kHz speech.
        const qsizetype rounds = speech.size() / 1024;
        for (qsizetype round = 0; round < rounds; ++round) {
            QByteArray played(buffer, '\0');
            playback.read(played.data(), buffer);
            air += played;
            QByteArray heard = air.left(buffer);
            air.remove(0, buffer);
            for (qsizetype i = 0; i < buffer; i += 4) {
                float v;
                std::memcpy(&v, heard.constData() + i, 4);
                v *= 0.5f;
                std::memcpy(heard.data() + i, &v, 4);
            }
            const auto chunk = capture->process(heard);
            if (chunk && round * 1024 >= 2 * 48000)
                after += energy(chunk->data);
        }
        return after;
    };
    const double unheard = sent(true);
    const double heard = sent(false);
    ASSERT_GT(heard, 0.0);
    const double erle = 10 * std::log10(heard / std::max(unheard, 1.0));
    std::printf("echo return loss enhancement through the devices' formats: %.1f dB\n", erle);
    EXPECT_GE(erle, 20.0);
}

} // namespace
