#pragma once

#include <QString>

namespace mirovanti {

struct EngineProfileSwitch {
    // Conversation: the selected conversation, or new ones only; Project: all of them.
    enum class Scope { Conversation, Project };

    // An error alert over the active window, without waiting for it to close.
    static void presentError(const QString& title, const QString& message);
};

} // namespace mirovanti
