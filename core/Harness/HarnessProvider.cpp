/*
 * Turns an engine value into the fixed texts and the icon name that stand for it, with one switch
 * per function and no state between them.
 */
#include "core/Harness/HarnessProvider.h"

#include <QString>

namespace mirovanti {

QString label(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: return QStringLiteral("Gemini");
    }
    // Reached only for a value outside the listed enumerators. The switch has no `default`, so a
    // compiler can warn when a new engine is left out here.
    return {};
}

QString productName(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("Claude Code");
    case HarnessProvider::codex: return QStringLiteral("Codex");
    case HarnessProvider::gemini: return QStringLiteral("Gemini (agy)");
    }
    return {};
}

QString symbol(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QStringLiteral("sparkles");
    case HarnessProvider::codex: return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case HarnessProvider::gemini: return QStringLiteral("diamond");
    }
    return {};
}

} // namespace mirovanti
