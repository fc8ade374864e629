#pragma once

#include "app/Views/ChatColumn/AgentChatColumn.h"

namespace mirovanti {

class BrowserAgentSessions;
class BrowserApprovalCard;

// The browser agent's chat column beside the app-wide browser, with the
// approval card above the engine's questions.
class BrowserAgentChat : public AgentChatColumn {
    Q_OBJECT
public:
    BrowserAgentChat(BrowserAgentSessions& sessions, HarnessSession& session, Warmth warmth = sessionWarmth(),
                     QWidget* parent = nullptr);

    // The gate's card; none without a journal.
    BrowserApprovalCard* approvalCard() const { return m_approval; }

protected:
    void refreshParts() override;

private:
    BrowserAgentSessions& m_sessions;
    BrowserApprovalCard* m_approval = nullptr;
};

} // namespace mirovanti
