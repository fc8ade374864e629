#pragma once

#include "app/Views/ChatColumn/AgentChatColumn.h"

#include <functional>

class QLabel;

namespace mirovanti {

class DesignAgentHeader;
class DesignAgentSessions;
class DesignArtboardList;
class DesignTurnGuardBanner;
class DesignWorkspace;

// The left column of an open design: its header above the agent's chat
// column, and between the start-up error and the agent's questions the
// account line and the turn-guard banner. While the design's folder is gone
// its composer is off and its engine stopped: a turn there would write a
// partial folder back.
class DesignAgentChat : public AgentChatColumn {
    Q_OBJECT
public:
    // Without `sessions` the header is a plain back row with the design's name.
    // `allowsLegacyDeletion` and `protectedFolders` go to the header's actions.
    DesignAgentChat(DesignWorkspace& workspace, DesignAgentSessions* sessions, HarnessSession& session,
                    bool sectionVisible, std::function<void()> onBack, Warmth warmth = sessionWarmth(),
                    bool allowsLegacyDeletion = false, std::function<QStringList()> protectedFolders = {},
                    QWidget* parent = nullptr);

    // Whether the section is the visible content of its window; Escape leaves only then.
    void setSectionVisible(bool visible) { m_sectionVisible = visible; }

    // None without sessions.
    DesignAgentHeader* header() const { return m_header; }
    QWidget* backRow() const { return m_backRow; }
    QLabel* backRowName() const { return m_backRowName; }
    QLabel* accountLabel() const { return m_account; }
    DesignTurnGuardBanner* banner() const { return m_banner; }

protected:
    void refreshParts() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followFolder();

    bool m_sectionVisible;
    std::function<void()> m_onBack;
    DesignAgentHeader* m_header = nullptr;
    QWidget* m_backRow = nullptr;
    QLabel* m_backRowName = nullptr;
    QLabel* m_account;
    DesignTurnGuardBanner* m_banner;
    DesignArtboardList* m_folder;
};

} // namespace mirovanti
