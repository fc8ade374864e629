#pragma once

#include "app/Widgets/SettingsBlocks.h"

namespace mirovanti {

class AgentBuildSettings;

// The Claude & models pane. So far it holds the agent build section; the
// Claude Code command, accounts and model roles come with engine onboarding.
class ClaudeSettings : public SettingsForm {
public:
    explicit ClaudeSettings(QWidget* parent = nullptr);

    AgentBuildSettings* agentBuilds() const { return m_agentBuilds; }

private:
    AgentBuildSettings* m_agentBuilds;
};

} // namespace mirovanti
