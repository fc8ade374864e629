/*
 * Keeps compaction state per conversation in one shared object; both setters return early when
 * nothing would change, so `changed` fires only after a real update.
 */
#include "app/Harness/Parts/CompactActivity.h"

namespace mirovanti {

CompactActivity& CompactActivity::shared()
{
    static CompactActivity activity;
    return activity;
}

void CompactActivity::setCompacting(const QUuid& conversation, bool running)
{
    if (running == m_compacting.contains(conversation))
        return;
    if (running)
        m_compacting.insert(conversation);
    else
        m_compacting.remove(conversation);
    Q_EMIT changed();
}

void CompactActivity::setMessage(const QUuid& conversation, const std::optional<QString>& message)
{
    // `value` gives an empty string for a missing key, so `contains` is what lets a first empty
    // message through.
    if (message ? m_messages.value(conversation) == *message && m_messages.contains(conversation)
                : !m_messages.contains(conversation))
        return;
    if (message)
        m_messages.insert(conversation, *message);
    else
        m_messages.remove(conversation);
    Q_EMIT changed();
}

bool CompactActivity::shouldAttemptAutomatic(const QUuid& conversation, qint64 rootRows) const
{
    const auto last = m_automaticAttempts.constFind(conversation);
    // After an attempt at 250 rows, 250 to 349 refuse; 249 or 350 allows another.
    return last == m_automaticAttempts.cend() || rootRows < *last || rootRows >= *last + 100;
}

void CompactActivity::noteAutomaticAttempt(const QUuid& conversation, qint64 rootRows)
{
    m_automaticAttempts.insert(conversation, rootRows);
}

} // namespace mirovanti
