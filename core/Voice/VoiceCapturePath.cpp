/*
 * Runs each microphone buffer through conversion, echo cancelling and metering, in that order.
 * make refuses a format the downsampler cannot take, so an existing path has a working converter.
 * The meter is held by reference and must outlive the path.
 */
#include "core/Voice/VoiceCapturePath.h"

#include "core/Voice/VoiceMeter.h"

namespace mirovanti {

std::unique_ptr<VoiceCapturePath> VoiceCapturePath::make(const VoiceAudioFormat& input, VoiceMeter& meter)
{
    std::optional<LiveVoiceDownsampler> downsampler = LiveVoiceDownsampler::make(input);
    if (!downsampler)
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<VoiceCapturePath>(new VoiceCapturePath(std::move(*downsampler), meter));
}

VoiceCapturePath::VoiceCapturePath(LiveVoiceDownsampler downsampler, VoiceMeter& meter)
    : m_downsampler(std::move(downsampler)), m_meter(meter)
{
}

QString VoiceCapturePath::inputLine() const
{
    const VoiceAudioFormat& input = m_downsampler.input();
    // Qt's devices deliver interleaved frames only.
    return QStringLiteral("audio input ch=%1 rate=%2 common=%3 interleaved=true layout=0x%4 path=%5")
        .arg(input.channels)
        .arg(input.sampleRate)
        .arg(input.commonFormat())
        .arg(QString::number(input.layout, 16), m_downsampler.path());
}

std::optional<LiveVoiceDownsampler::Chunk> VoiceCapturePath::process(QByteArrayView buffer)
{
    std::optional<LiveVoiceDownsampler::Chunk> chunk = m_downsampler.convert(buffer);
    if (!chunk)
        return std::nullopt;
    m_canceller.process(chunk->data);
    // Measured again after cancelling, so the chunk and the meter report what is left once the
    // echo is removed, not the raw input.
    chunk->peak = peakOf(chunk->data);
    m_meter.captured(chunk->peak, chunk->peak == 0);
    return chunk;
}

} // namespace mirovanti
