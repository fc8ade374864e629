#pragma once

#include "app/Views/ChatColumn/AgentChatColumn.h"

namespace mirovanti {

class BrowserApprovalCard;

// The browser agent's chat column beside the app-wide browser, with the
// approval card above the engine's questions.
class BrowserAgentChat : public AgentChatColumn {
    Q_OBJECT
public:
    explicit BrowserAgentChat(HarnessSession& session, Warmth warmth = sessionWarmth(), QWidget* parent = nullptr);

    // The gate's card; none without a journal.
    BrowserApprovalCard* approvalCard() const { return m_approval; }

protected:
    void refreshParts() override;

private:
    BrowserApprovalCard* m_approval = nullptr;
};

} // namespace mirovanti
