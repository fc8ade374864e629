/*
 * Passes live engine events to a single reader, which does its work on a process-wide serial
 * queue.
 */
#include "core/Usage/SessionUsageFeed.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SerialQueue.h"

namespace mirovanti {

SessionUsageFeed::SessionUsageFeed()
    : m_reader(SerialQueue::processWide(QStringLiteral("Mirovanti.session-usage")))
{
}

SessionUsageFeed& SessionUsageFeed::shared()
{
    // Built on first use; C++ makes that initialisation thread-safe.
    static SessionUsageFeed feed;
    return feed;
}

void SessionUsageFeed::ingest(const QByteArray& line, const SessionUsageDescriptor& descriptor)
{
    // Dated before queueing, so a backlog does not shift the time.
    m_reader.ingest(line, descriptor, QDateTime::currentDateTimeUtc());
}

void SessionUsageFeed::geminiInit(const Json& event, const SessionUsageDescriptor& descriptor)
{
    m_reader.geminiInit(dumpJson(event), descriptor);
}

} // namespace mirovanti
