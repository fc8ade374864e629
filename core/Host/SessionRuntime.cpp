/*
 * Converts runtime values to and from JSON and carries event frames from the runtime to one
 * consumer. yield() queues a frame under the lock and posts arrived to the stream's thread, where
 * the consumer empties the queue with take() or takeAll(). cancel() closes the queue, and the
 * destructor calls it too.
 */
#include "core/Host/SessionRuntime.h"

#include "core/Host/HostdWire.h"

namespace mirovanti {

UploadedAttachment UploadedAttachment::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<QString>("upload"), HostdWire::hostPath(keyed.decode<QString>("path"))};
}

Json RuntimeFrame::toJson() const
{
    return {{"seq", seq}, {"event", event}, {"json", QString::fromLatin1(json.toBase64())}};
}

RuntimeFrame RuntimeFrame::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return {keyed.decode<quint64>("seq"), keyed.decode<QString>("event"), keyed.decode<QByteArray>("json")};
}

RuntimeFrameStream::~RuntimeFrameStream()
{
    cancel();
}

std::optional<RuntimeFrame> RuntimeFrameStream::take()
{
    std::lock_guard guard(m_lock);
    if (m_frames.empty())
        return std::nullopt;
    RuntimeFrame frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

std::vector<RuntimeFrame> RuntimeFrameStream::takeAll()
{
    std::lock_guard guard(m_lock);
    std::vector<RuntimeFrame> out(std::make_move_iterator(m_frames.begin()), std::make_move_iterator(m_frames.end()));
    m_frames.clear();
    return out;
}

void RuntimeFrameStream::cancel()
{
    std::function<void()> ended;
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_frames.clear();
        // Moved out under the lock but called after it, so the callback may use this stream
        // without deadlocking; m_cancelled makes sure it runs once.
        ended = std::move(onTermination);
    }
    if (ended)
        ended();
}

bool RuntimeFrameStream::isCancelled() const
{
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

bool RuntimeFrameStream::yield(RuntimeFrame frame)
{
    {
        std::lock_guard guard(m_lock);
        if (m_cancelled)
            return false;
        m_frames.push_back(std::move(frame));
    }
    // Each frame posts its own signal, so after a takeAll() the remaining ones may find the queue
    // empty.
    QMetaObject::invokeMethod(this, &RuntimeFrameStream::arrived, Qt::QueuedConnection);
    return true;
}

} // namespace mirovanti
