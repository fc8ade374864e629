/*
 * Converts capture buffers in three steps: frames are reduced to mono floats, resampled to the
 * output rate, and written as 16-bit samples together with their peak. Instances come from make,
 * which refuses a rate or channel count that the later divisions could not take. The resampler and
 * both work vectors are members used again by each convert call, so calls on one instance must not
 * overlap.
 */
#include "core/Voice/LiveVoiceDownsampler.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace mirovanti {

std::optional<LiveVoiceDownsampler> LiveVoiceDownsampler::make(const VoiceAudioFormat& input)
{
    if (input.sampleRate <= 0 || input.channels <= 0)
        return std::nullopt;
    return LiveVoiceDownsampler(input);
}

LiveVoiceDownsampler::LiveVoiceDownsampler(const VoiceAudioFormat& input)
    : m_input(input),
      m_picksFirstChannel(input.channels > 1 && input.sample == VoiceAudioFormat::Sample::float32),
      m_resampler(input.sampleRate, outputRate)
{
}

QString LiveVoiceDownsampler::path() const
{
    return m_picksFirstChannel ? QStringLiteral("channel0") : QStringLiteral("converter");
}

quint32 LiveVoiceDownsampler::capacity(qsizetype frames) const
{
    // Rounded up, plus 32 spare frames: 480 frames at 48000 Hz give 160 + 32 = 192.
    return quint32(std::ceil(double(outputRate) * double(frames) / double(m_input.sampleRate))) + 32;
}

std::optional<LiveVoiceDownsampler::Chunk> LiveVoiceDownsampler::convert(QByteArrayView buffer)
{
    const int frameBytes = m_input.bytesPerFrame();
    // Whole-number division leaves out the bytes of a cut-off last frame.
    const qsizetype frames = buffer.size() / frameBytes;
    if (frames == 0)
        return std::nullopt;
    m_mono.resize(std::size_t(frames));
    const char* data = buffer.data();
    for (qsizetype i = 0; i < frames; ++i) {
        const char* frame = data + i * frameBytes;
        if (m_picksFirstChannel) {
            m_mono[std::size_t(i)] = m_input.read(frame, 0);
        } else {
            float sum = 0.0f;
            for (int c = 0; c < m_input.channels; ++c)
                sum += m_input.read(frame, c);
            // The mean, not the sum, keeps the mix within the range of its channels.
            m_mono[std::size_t(i)] = sum / float(m_input.channels);
        }
    }
    m_out.clear();
    m_resampler.process(m_mono, m_out);
    const std::size_t count = std::min<std::size_t>(m_out.size(), capacity(frames));
    if (count == 0)
        return std::nullopt;
    Chunk chunk;
    chunk.data.resize(qsizetype(count) * 2);
    for (std::size_t i = 0; i < count; ++i) {
        const qint16 sample = qToLittleEndian(toInt16(m_out[i]));
        std::memcpy(chunk.data.data() + i * 2, &sample, 2);
    }
    chunk.peak = peakOf(chunk.data);
    return chunk;
}

int peakOf(QByteArrayView pcm16)
{
    int peak = 0;
    // An odd last byte is ignored; empty input gives 0.
    for (qsizetype i = 0; i + 1 < pcm16.size(); i += 2) {
        const auto sample = qFromLittleEndian<qint16>(pcm16.data() + i);
        // Widened to int first, since 32768 does not fit a qint16.
        peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

} // namespace mirovanti
