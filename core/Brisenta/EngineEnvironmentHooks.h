#pragma once

#include "core/Foundation/Environment.h"

#include <QDir>
#include <QUuid>
#include <functional>
#include <optional>

namespace mirovanti {

// What the application adds to an engine launch's environment (accounts,
// project tools, MCP tokens), installed over the broker's do-nothing defaults.
struct EngineEnvironmentHooks {
    using Amend = std::function<void(const std::optional<QUuid>& profileID, const std::optional<QString>& projectPath,
                                     Environment& environment)>;

    Amend claude = [](const auto&, const auto&, Environment&) {};
    Amend codex = [](const auto&, const auto&, Environment&) {};
    Amend gemini = [](const auto&, const auto&, Environment&) {};
    std::function<QString()> codexSharedHome = [] { return QDir::homePath() + QStringLiteral("/.codex"); };
    std::function<void(const QString& folder)> installBuildTools = [](const QString&) {};
    bool isDefault = true;
};

} // namespace mirovanti
