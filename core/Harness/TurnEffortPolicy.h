#pragma once

// The reasoning effort of a turn: the chosen one, or "low" for a short, light
// prompt when automatic effort is on; nothing leaves the engine's default.

#include <QString>
#include <optional>

namespace mirovanti::TurnEffortPolicy {

std::optional<QString> resolve(const std::optional<QString>& prompt, const std::optional<QString>& selected,
                               bool enabled, bool hasAttachments);

} // namespace mirovanti::TurnEffortPolicy
