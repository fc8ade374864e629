#pragma once

namespace mirovanti {

struct EngineProfileSwitch {
    // Conversation: the selected conversation, or new ones only; Project: all of them.
    enum class Scope { Conversation, Project };
};

} // namespace mirovanti
