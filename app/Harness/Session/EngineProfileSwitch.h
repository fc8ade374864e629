#pragma once

#include "app/Harness/Session/EngineProfileSwitchImpact.h"
#include "core/Foundation/EnumNames.h"

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace mirovanti {

// The one flow every account choice runs through: nothing moves by itself;
// a choice that touches nothing applies at once, otherwise the person is
// asked first and the caller's action runs once, when the alert finishes.
struct EngineProfileSwitch {
    // conversation: the shown conversation, or new ones only; project: all of them.
    enum class Scope { conversation, project };

    using Impact = std::function<std::optional<EngineProfileSwitchImpact>()>;
    // Shows "Switch" and "Cancel"; the completion gets whether "Switch" was chosen.
    using ConfirmPresenter = std::function<void(const QString& title, const QString& message,
                                                const std::function<void(bool)>& completion)>;
    // Shows the whole-project button, the conversation button and "Cancel";
    // the completion gets the scope chosen, or none.
    using ScopePresenter = std::function<void(const QString& title, const QString& message, const QString& project,
                                              const QString& conversation,
                                              const std::function<void(std::optional<Scope>)>& completion)>;

    // One chosen profile: an already selected one only dismisses (the impact
    // is never computed); no impact selects `conversation`, then dismisses;
    // otherwise dismisses, then asks "Switch to <name>?". Absent presenters
    // take `confirmPresenter()` and `scopePresenter()`.
    static void select(const QString& name, bool isSelected, HarnessProvider provider, const Impact& impact,
                       const std::function<void()>& dismiss, const std::function<void(Scope)>& onSelectScope,
                       const ConfirmPresenter& confirm = {}, const ScopePresenter& confirmScope = {});
    // The same for callers without scopes: `onSelect` runs for either scope.
    static void select(const QString& name, bool isSelected, HarnessProvider provider, const Impact& impact,
                       const std::function<void()>& dismiss, const std::function<void()>& onSelect,
                       const ConfirmPresenter& confirm = {});

    // The presenters used when a caller passes none; tests answer in their place.
    static ConfirmPresenter& confirmPresenter();
    static ScopePresenter& scopePresenter();
    // The default presenters: a warning alert over `sheetWindow`.
    static void present(const QString& title, const QString& message, const std::function<void(bool)>& completion);
    static void presentScope(const QString& title, const QString& message, const QString& project,
                             const QString& conversation, const std::function<void(std::optional<Scope>)>& completion);
    // A warning alert: `title` in bold, `message` beneath it, "Switch" (the
    // default) and "Cancel"; the caller shows it.
    static QMessageBox* alert(const QString& title, const QString& message);
    // An error alert with a single button, over `sheetWindow`; nothing waits for it.
    static void presentError(const QString& title, const QString& message);
    // The window alerts attach to: the main window, else the first visible
    // plain window; none when there is neither.
    static QWidget* sheetWindow();
};

template <>
struct EnumNames<EngineProfileSwitch::Scope> {
    static constexpr std::pair<EngineProfileSwitch::Scope, const char*> table[] = {
        {EngineProfileSwitch::Scope::conversation, "conversation"},
        {EngineProfileSwitch::Scope::project, "project"},
    };
};

} // namespace mirovanti
