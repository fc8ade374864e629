/*
 * Hands chunks from the producing thread to the stream's own thread: yield and finish change the
 * state under the lock, then announce posts the available signal. Chunks queued before finish can
 * still be taken with next.
 */
#include "core/Voice/LiveVoiceChunkStream.h"

namespace mirovanti {

void LiveVoiceChunkStream::yield(QByteArray chunk)
{
    {
        std::lock_guard lock(m_lock);
        if (m_finished)
            return;
        m_chunks.push_back(std::move(chunk));
        while (m_chunks.size() > kept)
            m_chunks.pop_front();
    }
    announce();
}

void LiveVoiceChunkStream::finish()
{
    {
        std::lock_guard lock(m_lock);
        if (m_finished)
            return;
        m_finished = true;
    }
    announce();
}

std::optional<QByteArray> LiveVoiceChunkStream::next()
{
    std::lock_guard lock(m_lock);
    if (m_chunks.empty())
        return std::nullopt;
    QByteArray chunk = std::move(m_chunks.front());
    m_chunks.pop_front();
    return chunk;
}

bool LiveVoiceChunkStream::isFinished() const
{
    std::lock_guard lock(m_lock);
    return m_finished;
}

void LiveVoiceChunkStream::announce()
{
    {
        std::lock_guard lock(m_lock);
        // Several chunks may share one posted signal, so a receiver has to call next until it
        // returns nothing.
        if (std::exchange(m_announcing, true))
            return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                std::lock_guard lock(m_lock);
                // Cleared before the signal, so a chunk arriving while receivers run posts
                // another.
                m_announcing = false;
            }
            Q_EMIT available();
        },
        Qt::QueuedConnection);
}

} // namespace mirovanti
