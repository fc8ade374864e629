// The system prompts of a conversation's engine.

#include "app/Harness/Session/HarnessSession.h"

#include "app/Harness/Parts/EngineBriefings.h"
#include "app/Agent/HarnessPrompts.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Phone/ExpoProject.h"
#include "core/Agent/ClaudeMCPServers.h"
#include "core/Design/DesignPrompts.h"
#include "core/Design/DesignStudioMCP.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QFileInfo>

namespace mirovanti {

// Reads the prompt material that lives in files, away from the session's thread. The prompt
// builders below take these texts from m_promptFiles and do not read them again. A thread looks up
// findings under its parent's id, so it shares its parent's context.
QFuture<ProjectPromptFiles> HarnessSession::gatherPromptFiles() const
{
    // The work runs on the pool: it gets copies, never the session.
    return withHostFiles(LocalHost::sharedHost(), projectPath,
        [project = projectPath, working = workingPath(), context = parentID.value_or(id),
            shared = sharesContext](HostFiles&) {
            ProjectPromptFiles files;
            files.definedAgents = HarnessPrompts::definedAgents(project);
            files.teamBriefing = HarnessPrompts::teamBriefing(project);
            files.memory = HarnessPrompts::projectMemory(project);
            files.findings = HarnessPrompts::findings(project, context, shared);
            // Looks in the working folder, which may differ from the project folder. The phone
            // text stays empty unless a project is detected there and is marked as Expo.
            if (const auto dev = ExpoProject::detect(working); dev && dev->isExpo)
                files.phoneStage = HarnessPrompts::phoneStage(*dev);
            files.mcpFile = ClaudeMCPServers::projectFile(project);
            files.workingFolderThere = QFileInfo(working).isDir();
            return files;
        });
}

// Only the memory text gets a blank line in front, and only if it is not empty. The other parts
// are joined as they are, so they must bring their own separators.
QString HarnessSession::projectBlocks() const
{
    QString text = HarnessPrompts::projectCLIContext(projectPath) + m_promptFiles.definedAgents
        + m_promptFiles.teamBriefing;
    if (!m_promptFiles.memory.isEmpty())
        text += QStringLiteral("\n\n") + m_promptFiles.memory;
    text += m_promptFiles.findings;
    text += HarnessPrompts::contextSources(workingPath(), projectPath);
    return text;
}

QString HarnessSession::agentBriefing() const
{
    return HarnessPrompts::agentBriefing(agent);
}

// The isolated folder is passed only if the conversation has a workspace of its own; otherwise the
// briefing receives an empty optional.
QString HarnessSession::isolationBriefing() const
{
    return HarnessPrompts::isolationBriefing(
        parentID.has_value(), m_workspaceMode == WorkerWorkspaceMode::shared, projectPath,
        m_isolatedWorkspace ? std::optional(m_isolatedWorkspace->workingPath()) : std::nullopt);
}

// mcpAvailable matters only to design agents; the browser briefing ignores it. A live design
// context supplies the reference folders, and without one the stored linked folders are used.
QString HarnessSession::standaloneBriefing(bool mcpAvailable) const
{
    if (!isDesignAgent)
        return HarnessPrompts::browserAgentBriefing();
    // The briefing names the team's tools, so the server the engine starts must offer them.
    DesignStudioMCP::registerTeamTools();
    return DesignPrompts::briefing(workingPath(), designContext ? designContext->referenceDirs() : designLinkedFolders,
                                   mcpAvailable, true);
}

// Joins the fixed rules first and the project's own texts last. A roster note is added only if
// that engine is enabled for this project, so the prompt does not offer helpers that are switched
// off.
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
    text += claudeClosingRules() + m_promptFiles.phoneStage;
    return text + projectBlocks() + agentBriefing() + isolationBriefing();
}

// Builds one prompt for two roles. A conversation that can choose the main model gets the lead's
// opening and the small-work rule; another gets the worker's opening, the text for its kind and
// its agent briefing.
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
    // The instructions for MCP servers depend on the names passed in, so the caller must pass the
    // servers this engine is really given.
    text += HarnessPrompts::mcpInstructions(mcpNames) + replyLanguageRule() + reportRules() + projectBlocks();
    if (!main)
        text += agentBriefing();
    return text + isolationBriefing();
}

} // namespace mirovanti
