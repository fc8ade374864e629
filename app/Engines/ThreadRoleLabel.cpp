#include "app/Engines/ThreadRoleLabel.h"

#include "core/Engines/CodexModels.h"
#include "app/Engines/GeminiModels.h"

namespace mirovanti {

QString roleLabel(const ThreadRole& role)
{
    switch (role.provider) {
    case HarnessProvider::claude:
        return label(enumFromString<HarnessModel>(role.model).value_or(HarnessModel::opus));
    case HarnessProvider::codex:
        return role.model.isEmpty() ? QStringLiteral("Codex default") : CodexModels::label(role.model, std::nullopt);
    case HarnessProvider::gemini:
        return role.model.isEmpty() ? QStringLiteral("Gemini default") : GeminiModels::label(role.model);
    }
    return {};
}

} // namespace mirovanti
