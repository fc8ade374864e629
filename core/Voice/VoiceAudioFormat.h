#pragma once

#include <QtGlobal>

namespace mirovanti {

// An interleaved PCM format as an audio device reports it.
struct VoiceAudioFormat {
    enum class Sample { uint8, int16, int32, float32 };

    int sampleRate = 0;
    int channels = 0;
    Sample sample = Sample::int16;
    // The device's channel configuration bits (0 when it names none).
    quint32 layout = 0;

    int bytesPerSample() const;
    int bytesPerFrame() const { return bytesPerSample() * channels; }
    // The raw number the log reports: 1 for 32-bit float, 3 for 16-bit and 4
    // for 32-bit integers, 0 for anything else.
    int commonFormat() const;
    // Sample `index` of a frame starting at `frame`, scaled to [-1, 1].
    float read(const char* frame, int index) const;
    // Writes `value` (in [-1, 1]) as sample `index` of the frame at `frame`.
    void write(char* frame, int index, float value) const;
};

// A float in [-1, 1] as a signed 16-bit sample.
qint16 toInt16(float value);

} // namespace mirovanti
