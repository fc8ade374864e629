/*
 * Boils the session's frequent changed signal down to the few facts a thread view draws from. The
 * constructor stores a first snapshot, and each later signal is compared with the last one, so
 * rows added to a transcript that already has some cause no announcement.
 */
#include "app/Views/SessionPane/HarnessThreadObservation.h"

#include "app/Harness/Session/HarnessSession.h"

namespace mirovanti {

HarnessThreadObservation::HarnessThreadObservation(HarnessSession& session, QObject* parent)
    : QObject(parent)
    , m_session(&session)
    , m_last(facts(session))
{
    connect(&session, &HarnessSession::changed, this, &HarnessThreadObservation::compare);
}

HarnessThreadObservation::Facts HarnessThreadObservation::facts(const HarnessSession& session)
{
    return {session.items().empty(), session.refusedByPermissions(), session.permission(), session.startupError(),
            session.claudeSessionID()};
}

void HarnessThreadObservation::compare()
{
    if (!m_session)
        return;
    const Facts now = facts(*m_session);
    // Stored before emitting, so a handler that sets off another comparison is measured against
    // the new facts.
    const Facts before = std::exchange(m_last, now);
    const int changes = int(now.isEmpty != before.isEmpty)
        + int(now.refusedByPermissions != before.refusedByPermissions) + int(now.permission != before.permission)
        + int(now.startupError != before.startupError) + int(now.claudeSessionID != before.claudeSessionID);
    for (int change = 0; change < changes; ++change)
        Q_EMIT willChange();
}

} // namespace mirovanti
