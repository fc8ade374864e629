#include "app/Views/Settings/ClaudeSettings.h"

#include "app/Agent/AgentResourceMonitor.h"
#include "app/Models/AppSettings.h"
#include "app/Views/Settings/AgentBuildSettings.h"

#include <QLabel>

namespace mirovanti {

ClaudeSettings::ClaudeSettings(QWidget* parent)
    : SettingsForm(parent)
{
    auto* builds = new SettingsGroup;
    m_agentBuilds = new AgentBuildSettings(AppSettings::shared(), AgentResourceMonitor::shared());
    builds->addWidget(m_agentBuilds);
    addSection(builds);

    auto* pending = new SettingsGroup(QStringLiteral("Claude Code and models"));
    pending->addWidget(settingsCaption(
        QStringLiteral("The Claude Code command, accounts and which model does what are not available here yet; they "
                       "arrive with engine setup.")));
    addSection(pending);
}

} // namespace mirovanti
