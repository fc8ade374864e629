// The system prompts of a conversation's engine.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Harness/Parts/EngineBriefings.h"
#include "app/Agent/HarnessPrompts.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Phone/ExpoProject.h"
#include "core/Design/DesignPrompts.h"
#include "core/Design/DesignStudioMCP.h"

namespace mirovanti {

QString HarnessSession::projectBlocks() const
{
    QString text = HarnessPrompts::projectCLIContext(projectPath) + HarnessPrompts::definedAgents(projectPath)
        + HarnessPrompts::teamBriefing(projectPath);
    if (const QString memory = HarnessPrompts::projectMemory(projectPath); !memory.isEmpty())
        text += QStringLiteral("\n\n") + memory;
    text += HarnessPrompts::findings(projectPath, parentID.value_or(id), sharesContext);
    text += HarnessPrompts::contextSources(workingPath(), projectPath);
    return text;
}

QString HarnessSession::agentBriefing() const
{
    return HarnessPrompts::agentBriefing(agent);
}

QString HarnessSession::isolationBriefing() const
{
    return HarnessPrompts::isolationBriefing(
        parentID.has_value(), m_workspaceMode == WorkerWorkspaceMode::shared, projectPath,
        m_isolatedWorkspace ? std::optional(m_isolatedWorkspace->workingPath()) : std::nullopt);
}

QString HarnessSession::standaloneBriefing(bool mcpAvailable) const
{
    if (!isDesignAgent)
        return HarnessPrompts::browserAgentBriefing();
    // The briefing names the team's tools, so the server the engine starts must offer them.
    DesignStudioMCP::registerTeamTools();
    return DesignPrompts::briefing(workingPath(), designContext ? designContext->referenceDirs() : designLinkedFolders,
                                   mcpAvailable, true);
}

QString HarnessSession::claudeSystemPrompt(bool designStudio) const
{
    using namespace EngineBriefings;
    QString text = claudeProjectBriefing();
    if (CodexRoster::enabled(projectID))
        text += codexRosterNote();
    if (GeminiRoster::enabled(projectID))
        text += agyRosterNote();
    text += sharedCheckoutRules();
    if (designStudio)
        text += designProjectBlock();
    text += claudeClosingRules();
    if (const auto dev = ExpoProject::detect(workingPath()); dev && dev->isExpo)
        text += HarnessPrompts::phoneStage(*dev);
    return text + projectBlocks() + agentBriefing() + isolationBriefing();
}

QString HarnessSession::threadSystemPrompt(HarnessProvider provider, bool designStudio,
                                           const QSet<QString>& mcpNames) const
{
    using namespace EngineBriefings;
    const bool main = canChooseMainModel();
    QString text = threadRulesOpening();
    if (main)
        text += mainAgentOpening() + QStringLiteral("\n\n") + mainAgentLead();
    else
        text += workerOpening() + QStringLiteral("\n\n") + workerKindText(kind);
    text += workingRules();
    if (provider == HarnessProvider::gemini)
        text += agyToolRules();
    text += threadRulesClosing();
    if (main)
        text += smallWorkRule();
    if (designStudio)
        text += designProjectBlock();
    text += HarnessPrompts::mcpInstructions(mcpNames) + replyLanguageRule() + reportRules() + projectBlocks();
    if (!main)
        text += agentBriefing();
    return text + isolationBriefing();
}

} // namespace mirovanti
