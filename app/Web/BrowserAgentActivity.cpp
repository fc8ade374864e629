#include "app/Web/BrowserAgentActivity.h"

namespace mirovanti {

BrowserAgentActivity::BrowserAgentActivity(Mode mode, Json steps, Json turns)
    : m_mode(mode)
    , m_steps(std::move(steps))
    , m_turns(std::move(turns))
{
}

void BrowserAgentActivity::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    if (onModeChanged)
        onModeChanged();
}

} // namespace mirovanti
