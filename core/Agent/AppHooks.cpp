#include "Agent/AppHooks.h"

#include "Brisenta/BrisentaAgent.h"

#include <QDir>

namespace mirovanti {

void installAppHooks()
{
    EngineEnvironmentHooks hooks;
    hooks.codexSharedHome = [] { return QDir::homePath() + QStringLiteral("/.codex"); };
    hooks.isDefault = false;
    BrisentaAgent::environmentHooks() = std::move(hooks);
}

} // namespace mirovanti
