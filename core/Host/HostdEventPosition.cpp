#include "core/Host/HostdEventPosition.h"

#include "core/Host/HostdQuery.h"
#include "core/Host/HostdWire.h"

namespace mirovanti {

QString HostdEventPosition::eventsTarget() const
{
    HostdQuery::Items items;
    if (m_seq)
        items.emplace_back(QStringLiteral("since"), QString::number(*m_seq));
    if (m_epoch)
        items.emplace_back(QStringLiteral("epoch"), *m_epoch);
    const QString path = QStringLiteral("/events");
    return items.empty() ? path : path + QLatin1Char('?') + HostdQuery::encode(items);
}

std::vector<HostdEvent> HostdEventPosition::receive(const SSEFrame& frame)
{
    if (!frame.event)
        return {};
    const QByteArray data = frame.data.toUtf8();
    if (*frame.event != QLatin1String(HostdEventName::hello)) {
        if (frame.id)
            m_seq = frame.id;
        return {{frame.id, *frame.event, data}};
    }
    std::optional<HostdHello> hello;
    try {
        hello = HostdWire::decode<HostdHello>(data);
    } catch (const DecodeError&) {
    }
    if (!hello)
        return {{std::nullopt, *frame.event, data}};
    // A new epoch numbers its events afresh: what was mirrored is stale.
    const bool resync = hello->resync || (m_epoch && *m_epoch != hello->epoch);
    if (resync || !m_seq)
        m_seq = hello->seq;
    m_epoch = hello->epoch;
    std::vector<HostdEvent> out {{hello->seq, *frame.event, data}};
    if (resync)
        out.push_back({hello->seq, QString::fromLatin1(HostdEventName::resync), data});
    return out;
}

} // namespace mirovanti
