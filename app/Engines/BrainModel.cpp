/*
 * Lists the roles a person can choose from, in a fixed engine order: Claude's models, then Codex,
 * then Gemini. Codex and Gemini each start with a role whose model is empty, which stays on offer
 * even when no models are found. Efforts are left empty throughout.
 */
#include "app/Engines/BrainModel.h"

#include "app/Engines/BrainGeminiFamily.h"
#include "core/Engines/CodexModels.h"

#include <QDir>

namespace mirovanti {

std::vector<ThreadRole> BrainModel::registry()
{
    std::vector<ThreadRole> roles;
    for (HarnessModel model : allCases<HarnessModel>())
        roles.push_back({HarnessProvider::claude, toString(model), {}});
    roles.push_back({HarnessProvider::codex, {}, {}});
    // Only what the file lists: the built-in stand-in list is no choice.
    if (const auto discovered = CodexModels::discovered(QDir::homePath() + QStringLiteral("/.codex")))
        for (const CodexModels::Model& model : *discovered)
            roles.push_back({HarnessProvider::codex, model.slug, {}});
    roles.push_back({HarnessProvider::gemini, {}, {}});
    for (const BrainGeminiFamily& family : BrainGeminiFamily::group(GeminiModels::catalog(std::nullopt, {}).models))
        roles.push_back({HarnessProvider::gemini, family.slug, {}});
    return roles;
}

} // namespace mirovanti
