#pragma once

#include "app/Models/EngineProfiles.h"
#include "app/Views/AccountPickers/EngineProfilePicker.h"

namespace mirovanti {

// What a caller gives an engine's account picker: that engine's profiles and
// sign-in states, and the actions taking its profile records.
template <class Account>
struct AccountPickerFields {
    std::vector<EngineProfile> profiles;
    QUuid activeID;
    QHash<QUuid, EngineSignInState<Account>> signInState;
    EngineProfileSwitch::Impact switchImpact;
    bool isCurrentProvider = false;
    std::function<void(const EngineProfile&)> onSelect;
    std::function<void(const EngineProfile&)> onSignIn;
    std::function<void()> onManage;
    std::function<void()> dismiss;
    std::function<void(const EngineProfile&, EngineProfileSwitch::Scope)> onSelectScope;
};

// Claude's accounts: a signed-in row reads the account's e-mail, else its summary.
class ClaudeAccountPicker : public EngineProfilePicker {
public:
    explicit ClaudeAccountPicker(AccountPickerFields<ClaudeAccount> fields, QWidget* parent = nullptr);
    static EngineProfileItem item(const EngineProfile& profile, const std::optional<ClaudeSignInState>& state);
};

// Codex's accounts: a signed-in row reads the method and the masked key.
class CodexAccountPicker : public EngineProfilePicker {
public:
    explicit CodexAccountPicker(AccountPickerFields<CodexAccount> fields, QWidget* parent = nullptr);
    static EngineProfileItem item(const EngineProfile& profile, const std::optional<CodexSignInState>& state);
};

// agy's accounts: a signed-in row reads the Google account's e-mail.
class GeminiAccountPicker : public EngineProfilePicker {
public:
    explicit GeminiAccountPicker(AccountPickerFields<GeminiAccount> fields, QWidget* parent = nullptr);
    static EngineProfileItem item(const EngineProfile& profile, const std::optional<GeminiSignInState>& state);
};

} // namespace mirovanti
