/*
 * Fills the shared chat column for the browser agent: an opening text for the transcript, and an
 * approval card at the bottom when the session has browser activity.
 */
#include "app/Views/BrowserSection/BrowserAgentChat.h"

#include "app/Harness/Session/HarnessSession.h"
#include "app/Views/BrowserApproval/BrowserApprovalCard.h"

namespace mirovanti {

BrowserAgentChat::BrowserAgentChat(HarnessSession& session, Warmth warmth, QWidget* parent)
    : AgentChatColumn(session, TintColor::teal, QStringLiteral("browserAgentChat"), std::move(warmth), parent)
{
    addTranscript({QStringLiteral("globe"), QStringLiteral("Explore the web together"),
                   QStringLiteral("Search, research, and work with websites.")});
    if (session.browserActivity)
        m_approval = new BrowserApprovalCard(*session.browserActivity, browserEngineTint(session.provider(), palette()));
    addBottom(QMargins(10, 10, 10, 10), {m_approval});
}

void BrowserAgentChat::refreshParts()
{
    // The engine's tint depends on the session's provider and the palette, so it is worked out
    // again at each refresh; without browser activity there is no card to colour.
    if (m_approval)
        m_approval->setTint(browserEngineTint(session().provider(), palette()));
}

} // namespace mirovanti
