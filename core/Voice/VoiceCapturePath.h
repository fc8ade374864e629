#pragma once

#include "core/Voice/LiveVoiceDownsampler.h"
#include "core/Voice/VoiceEchoCanceller.h"

#include <memory>

namespace mirovanti {

class VoiceMeter;

// What becomes of one microphone buffer before it goes to the model: the
// 16 kHz chunk, with the played voice taken out, counted in the meter.
class VoiceCapturePath {
public:
    // None when the microphone's format cannot be converted.
    static std::unique_ptr<VoiceCapturePath> make(const VoiceAudioFormat& input, VoiceMeter& meter);

    VoiceEchoCanceller& canceller() { return m_canceller; }
    const LiveVoiceDownsampler& downsampler() const { return m_downsampler; }
    // "audio input ch=… rate=… common=… interleaved=true layout=0x… path=…".
    QString inputLine() const;
    // Nothing for a buffer of no whole frame (and nothing counted).
    std::optional<LiveVoiceDownsampler::Chunk> process(QByteArrayView buffer);

private:
    VoiceCapturePath(LiveVoiceDownsampler downsampler, VoiceMeter& meter);

    LiveVoiceDownsampler m_downsampler;
    VoiceEchoCanceller m_canceller;
    VoiceMeter& m_meter;
};

} // namespace mirovanti
