#pragma once

#include "app/Harness/EngineProfileSwitchImpact.h"

#include <QString>
#include <functional>

namespace mirovanti {

struct EngineProfileSwitch {
    // Conversation: the selected conversation, or new ones only; Project: all of them.
    enum class Scope { Conversation, Project };

    // An error alert over the active window, without waiting for it to close.
    static void presentError(const QString& title, const QString& message);

    // Asks before an account change with that impact, then answers the
    // scope chosen; no impact answers Conversation at once, a cancel never answers.
    static void ask(const std::optional<EngineProfileSwitchImpact>& impact, const QString& profileName,
                    HarnessProvider provider, const std::function<void(Scope)>& onSelect);

    // Shows "Switch" and "Cancel"; the completion gets whether "Switch" was chosen.
    using ConfirmPresenter = std::function<void(const QString& title, const QString& message,
                                                const std::function<void(bool)>& completion)>;
    // Shows the whole-project button, the conversation button and "Cancel";
    // the completion gets the scope chosen, or none.
    using ScopePresenter = std::function<void(const QString& title, const QString& message, const QString& project,
                                              const QString& conversation,
                                              const std::function<void(std::optional<Scope>)>& completion)>;
    // Alerts over the active window by default; tests answer in their place.
    static ConfirmPresenter& confirmPresenter();
    static ScopePresenter& scopePresenter();
};

} // namespace mirovanti
