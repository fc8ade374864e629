/*
 * Queues speech pieces converted to the sink's format and lets the device drain them. play adds a
 * piece and counts it as pending; read copies bytes out and, for each piece used up, posts
 * completed to this object's thread, which lowers the count and reports the end of playback at
 * zero. The lock guards the queue, the count and the generation; the callbacks are called outside
 * it.
 */
#include "core/Voice/LiveVoicePlayback.h"

#include "core/Voice/LiveVoiceAudioError.h"

#include <QtEndian>
#include <cstring>

namespace mirovanti {

LiveVoicePlayback::LiveVoicePlayback(const VoiceAudioFormat& sink, QObject* parent)
    : QObject(parent), m_sink(sink), m_resampler(inputRate, sink.sampleRate), m_farEnd(LiveVoiceDownsampler::make(sink))
{
}

void LiveVoicePlayback::play(QByteArrayView pcm24k)
{
    if (pcm24k.isEmpty() || pcm24k.size() % 2 != 0)
        throw LiveVoiceAudioError(LiveVoiceAudioError::Failure::format);
    std::vector<float> samples(std::size_t(pcm24k.size() / 2));
    // Scales to the range from -1.0 to just under 1.0: -32768 gives -1.0, 16384 gives 0.5.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(qFromLittleEndian<qint16>(pcm24k.data() + i * 2)) / 32768.0f;
    std::vector<float> converted;
    m_resampler.process(samples, converted);
    Piece piece;
    const int frameBytes = m_sink.bytesPerFrame();
    piece.bytes.resize(qsizetype(converted.size()) * frameBytes);
    for (std::size_t i = 0; i < converted.size(); ++i)
        for (int c = 0; c < m_sink.channels; ++c)
            m_sink.write(piece.bytes.data() + i * frameBytes, c, converted[i]);
    const bool nothingYet = piece.bytes.isEmpty();
    QUuid generation;
    {
        std::lock_guard lock(m_lock);
        if (!nothingYet)
            m_queue.push_back(std::move(piece));
        // Counted even without bytes, so that the completion posted below has something to take
        // off.
        ++m_pending;
        generation = m_generation;
    }
    // A piece shorter than the converter's delay gives no bytes yet; it counts
    // as played at once.
    if (nothingYet)
        QMetaObject::invokeMethod(this, [this, generation] { completed(generation); }, Qt::QueuedConnection);
    if (onPlaybackChanged)
        onPlaybackChanged(true);
}

void LiveVoicePlayback::interrupt()
{
    {
        std::lock_guard lock(m_lock);
        // Completions already posted carry the old generation, so they cannot lower the count of
        // pieces played after the interrupt.
        m_generation = QUuid::createUuid();
        m_queue.clear();
        m_pending = 0;
    }
    // A new resampler starts with nothing left from the dropped speech.
    m_resampler = VoiceResampler(inputRate, m_sink.sampleRate);
    if (onPlaybackChanged)
        onPlaybackChanged(false);
}

int LiveVoicePlayback::pending() const
{
    std::lock_guard lock(m_lock);
    return m_pending;
}

void LiveVoicePlayback::read(char* data, qint64 size)
{
    qint64 filled = 0;
    {
        std::lock_guard lock(m_lock);
        while (filled < size && !m_queue.empty()) {
            Piece& piece = m_queue.front();
            // With 960 bytes wanted and 400 left in the front piece, 400 are taken here and up to
            // 560 from the next.
            const qint64 take = std::min<qint64>(size - filled, piece.bytes.size() - piece.offset);
            std::memcpy(data + filled, piece.bytes.constData() + piece.offset, std::size_t(take));
            filled += take;
            piece.offset += take;
            if (piece.offset == piece.bytes.size()) {
                m_queue.pop_front();
                // Posted, not called: completed takes the same lock, which is held here.
                QMetaObject::invokeMethod(this, [this, generation = m_generation] { completed(generation); },
                                          Qt::QueuedConnection);
            }
        }
    }
    // Unsigned 8-bit sound is silent at its middle value, 0x80, not at 0.
    std::memset(data + filled, m_sink.sample == VoiceAudioFormat::Sample::uint8 ? 0x80 : 0, std::size_t(size - filled));
    if (m_farEnd && onPlayed)
        if (std::optional<LiveVoiceDownsampler::Chunk> far = m_farEnd->convert(QByteArrayView(data, size)))
            onPlayed(far->data);
}

void LiveVoicePlayback::completed(QUuid generation)
{
    {
        std::lock_guard lock(m_lock);
        if (generation != m_generation || m_pending == 0)
            return;
        if (--m_pending > 0)
            return;
    }
    if (onPlaybackChanged)
        onPlaybackChanged(false);
}

} // namespace mirovanti
