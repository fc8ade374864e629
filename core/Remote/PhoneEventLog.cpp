/*
 * Numbers and frames server-sent events, holds the newest ones in a bounded queue and decides
 * whether a reconnecting stream can be caught up from them. opening asks replay, which asks
 * canReplay, and the outcome sets the resync flag in the hello frame. RecentIDs pairs a set for
 * lookup with a queue for age, and both must change together.
 */
#include "core/Remote/PhoneEventLog.h"

namespace mirovanti {

const QByteArray& PhoneEventLog::ping()
{
    static const QByteArray frame = QByteArrayLiteral(": ping\n\n");
    return frame;
}

PhoneEventLog::PhoneEventLog(QString epoch, int capacity)
    : m_epoch(std::move(epoch))
    , m_capacity(std::max(1, capacity))
{
}

QByteArray PhoneEventLog::append(const QString& event, const QByteArray& json)
{
    ++m_latest;
    QByteArray frame
        = "id: " + QByteArray::number(m_latest) + "\nevent: " + event.toUtf8() + "\ndata: " + json + "\n\n";
    m_frames.push_back({ m_latest, frame });
    while (m_frames.size() > size_t(m_capacity))
        m_frames.pop_front();
    return frame;
}

bool PhoneEventLog::canReplay(std::optional<quint64> since) const
{
    if (!since || *since > m_latest)
        return false;
    // The number just before the oldest kept frame is still enough: with frames 3, 4 and 5 held, 2
    // replays all three and 1 needs a resync.
    const quint64 threshold = m_frames.empty() ? m_latest : m_frames.front().seq - 1;
    return *since >= threshold;
}

PhoneEventLog::Replay PhoneEventLog::replay(std::optional<quint64> since) const
{
    if (!canReplay(since))
        return Resync {};
    std::vector<QByteArray> frames;
    for (const Frame& frame : m_frames)
        if (frame.seq > *since)
            frames.push_back(frame.data);
    return frames;
}

QByteArray PhoneEventLog::opening(std::optional<quint64> since) const
{
    const Replay missed = replay(since);
    const auto* frames = std::get_if<std::vector<QByteArray>>(&missed);
    QByteArray bytes = hello(!frames);
    if (frames)
        for (const QByteArray& frame : *frames)
            bytes += frame;
    return bytes;
}

QByteArray PhoneEventLog::hello(bool resync) const
{
    return "event: hello\ndata: {\"epoch\":\"" + m_epoch.toUtf8() + "\",\"seq\":" + QByteArray::number(m_latest)
        + ",\"resync\":" + (resync ? "true" : "false") + "}\n\n";
}

bool RecentIDs::remember(const QString& id)
{
    if (m_seen.contains(id))
        return true;
    m_seen.insert(id);
    m_order.push_back(id);
    // With capacity 0 the new id is dropped at once, so a repeat counts as new.
    while (m_order.size() > size_t(m_capacity)) {
        m_seen.remove(m_order.front());
        m_order.pop_front();
    }
    return false;
}

} // namespace mirovanti
