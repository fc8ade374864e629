// One microphone buffer through the live voice capture path, as the capture
// thread runs it 47 times a second: 1024 frames of 48 kHz stereo float
// (21 ms of sound) downsampled to 16 kHz and echo-cancelled against what the
// speakers play. Target: under 2 ms median.

#include "core/Voice/VoiceCapturePath.h"
#include "core/Voice/VoiceMeter.h"

#include <QtEndian>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>

using namespace mirovanti;

namespace {

void VoiceCaptureBuffer48k(benchmark::State& state)
{
    const VoiceAudioFormat format {48000, 2, VoiceAudioFormat::Sample::float32};
    VoiceMeter meter;
    auto path = VoiceCapturePath::make(format, meter);
    // A voice-like mix of tones in the microphone, the same mix played.
    QByteArray buffer(1024 * format.bytesPerFrame(), '\0');
    QByteArray played(341 * 2, '\0');
    for (int i = 0; i < 1024; ++i) {
        const double t = double(i) / 48000;
        const float v = float(0.3 * std::sin(2 * std::numbers::pi * 220 * t) + 0.1 * std::sin(2 * std::numbers::pi * 1900 * t));
        format.write(buffer.data() + i * format.bytesPerFrame(), 0, v);
        format.write(buffer.data() + i * format.bytesPerFrame(), 1, v);
        if (i % 3 == 0 && i / 3 < 341)
            qToLittleEndian(qint16(v * 16000), played.data() + (i / 3) * 2);
    }
    for (auto _ : state) {
        path->canceller().played(played);
        benchmark::DoNotOptimize(path->process(buffer));
    }
}
BENCHMARK(VoiceCaptureBuffer48k)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
