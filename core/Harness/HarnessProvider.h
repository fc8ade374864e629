#pragma once

#include "core/Foundation/EnumNames.h"

namespace mirovanti {

// The engine of a conversation; `gemini` is the one the `agy` program serves.
enum class HarnessProvider { claude, codex, gemini };

template <>
struct EnumNames<HarnessProvider> {
    static constexpr std::pair<HarnessProvider, const char*> table[] = {
        {HarnessProvider::claude, "claude"},
        {HarnessProvider::codex, "codex"},
        {HarnessProvider::gemini, "gemini"},
    };
};

QString label(HarnessProvider provider);
// The engine as compaction and export texts name it: "Claude Code", "Codex", "Gemini (agy)".
QString productName(HarnessProvider provider);
// Name of the system icon shown beside the engine.
QString symbol(HarnessProvider provider);

} // namespace mirovanti
