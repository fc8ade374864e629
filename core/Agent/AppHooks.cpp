#include "core/Agent/AppHooks.h"

#include "core/Agent/ProjectMCPTokens.h"
#include "core/Brisenta/BrisentaAgent.h"

#include <QDir>

namespace mirovanti {

void installAppHooks()
{
    EngineEnvironmentHooks hooks;
    // Every engine process carries the MCP tokens of its own project and no other's.
    const EngineEnvironmentHooks::Amend projectTokens
        = [](const std::optional<QUuid>&, const std::optional<QString>& projectPath, Environment& environment) {
              ProjectMCPTokens::shared().applyForPath(environment, projectPath);
          };
    hooks.claude = projectTokens;
    hooks.codex = projectTokens;
    hooks.gemini = projectTokens;
    hooks.codexSharedHome = [] { return QDir::homePath() + QStringLiteral("/.codex"); };
    hooks.isDefault = false;
    BrisentaAgent::environmentHooks() = std::move(hooks);
}

} // namespace mirovanti
