#pragma once

#include "core/Voice/VoiceAudioFormat.h"
#include "core/Voice/VoiceResampler.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

// Turns each capture buffer of the microphone's own format into one chunk
// of 16 kHz mono signed 16-bit little-endian PCM, as the model takes it.
class LiveVoiceDownsampler {
public:
    static constexpr int outputRate = 16000;

    struct Chunk {
        QByteArray data;
        int peak = 0; // largest absolute sample, 0 to 32768
    };

    // None for a format without a rate or without channels.
    static std::optional<LiveVoiceDownsampler> make(const VoiceAudioFormat& input);

    const VoiceAudioFormat& input() const { return m_input; }
    // Multi-channel float input: only its first channel is converted.
    bool picksFirstChannel() const { return m_picksFirstChannel; }
    // "channel0", or "converter" when the conversion mixes the channels itself.
    QString path() const;
    // Output frames a buffer of `frames` may give at most.
    quint32 capacity(qsizetype frames) const;
    // Nothing for a buffer of no whole frame.
    std::optional<Chunk> convert(QByteArrayView buffer);

private:
    explicit LiveVoiceDownsampler(const VoiceAudioFormat& input);

    VoiceAudioFormat m_input;
    bool m_picksFirstChannel;
    VoiceResampler m_resampler;
    std::vector<float> m_mono;
    std::vector<float> m_out;
};

// The largest absolute sample of 16-bit PCM (−32768 counts as 32768).
int peakOf(QByteArrayView pcm16);

} // namespace mirovanti
