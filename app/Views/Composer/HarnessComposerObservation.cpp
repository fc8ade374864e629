/*
 * Narrows the session's general change signal: whenever it fires, a fresh snapshot of the watched
 * values is compared with the last one, and only a difference is passed on.
 */
#include "app/Views/Composer/HarnessComposerObservation.h"

namespace mirovanti {

HarnessComposerObservation::HarnessComposerObservation(HarnessSession& session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_last(take(session))
{
    connect(&session, &HarnessSession::changed, this, [this] {
        Snapshot now = take(m_session);
        if (now == m_last)
            return;
        // Stored before the signal goes out, so a change made by a listener is compared with the
        // new state.
        m_last = std::move(now);
        Q_EMIT changed();
    });
}

HarnessComposerObservation::Snapshot HarnessComposerObservation::take(const HarnessSession& session)
{
    Snapshot s;
    s.draft = session.draft();
    s.focusTicket = session.focusTicket();
    // Only ids are kept: an attachment altered under the same id does not count as a change.
    for (const HarnessAttachment& attachment : session.attachments())
        s.attachments.push_back(attachment.id);
    s.permission = session.permission();
    s.model = session.model();
    s.mainRole = session.mainRole();
    s.browserProfiles = session.browserProfiles;
    s.isBusy = session.isBusy();
    s.queuedTurns = session.queuedTurns();
    s.uncertainTurns = session.uncertainTurns();
    s.enginePhase = session.enginePhase();
    s.codexThreadID = session.codexThreadID();
    s.geminiThreadID = session.geminiThreadID();
    return s;
}

} // namespace mirovanti
