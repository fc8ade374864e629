#include "Terminal/TerminalRegistry.h"

namespace mirovanti {

TerminalRegistry& TerminalRegistry::shared()
{
    static TerminalRegistry registry;
    return registry;
}

void TerminalRegistry::applyAppearanceToAll() { Q_EMIT appearanceChanged(); }

} // namespace mirovanti
