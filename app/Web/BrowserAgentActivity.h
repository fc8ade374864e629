#pragma once

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Json.h"

#include <functional>

namespace mirovanti {

// The browser agent's action journal and approval gate, as far as a
// conversation keeps it: the mode its browser actions run under and the
// journal's steps and turns, which are stored with the conversation.
class BrowserAgentActivity {
public:
    enum class Mode { readOnly, askFirst, unrestricted };

    explicit BrowserAgentActivity(Mode mode = Mode::askFirst, Json steps = Json::array(), Json turns = Json::array());

    Mode mode() const { return m_mode; }
    // Tells `onModeChanged` when the mode really changes.
    void setMode(Mode mode);
    const Json& steps() const { return m_steps; }
    const Json& turns() const { return m_turns; }

    std::function<void()> onModeChanged;

private:
    Mode m_mode;
    Json m_steps;
    Json m_turns;
};

template <>
struct EnumNames<BrowserAgentActivity::Mode> {
    static constexpr std::pair<BrowserAgentActivity::Mode, const char*> table[] = {
        {BrowserAgentActivity::Mode::readOnly, "readOnly"},
        {BrowserAgentActivity::Mode::askFirst, "askFirst"},
        {BrowserAgentActivity::Mode::unrestricted, "unrestricted"},
    };
};

} // namespace mirovanti
