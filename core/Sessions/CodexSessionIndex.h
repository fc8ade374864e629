#pragma once

#include "core/Harness/HarnessItem.h"

#include <optional>

namespace mirovanti::CodexSessionIndex {

// The messages and tool calls of a Codex rollout file as transcript rows;
// none when the file cannot be loaded.
std::optional<std::vector<HarnessItem>> transcript(const QString& path);

} // namespace mirovanti::CodexSessionIndex
