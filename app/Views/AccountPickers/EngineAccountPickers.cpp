/*
 * Turns engine-specific profiles and sign-in states into the plain items and id-based callbacks
 * that the shared EngineProfilePicker works with. Each picker class only names its account type
 * and provider; accountPickerFields does the conversion before the base class is constructed and
 * calls that class's static item() for each row. On a click the way runs back: the base picker
 * reports an id, and a wrapper finds the matching profile record and hands it to the caller's
 * action.
 */
#include "app/Views/AccountPickers/EngineAccountPickers.h"

namespace mirovanti {

namespace {

template <class Account>
EngineProfileItem accountPickerItem(const EngineProfile& profile, const std::optional<EngineSignInState<Account>>& state,
                                    const QString& detail)
{
    // Only the signedIn kind counts as signed in; a missing state gives false just like any other
    // kind.
    return {profile.id, profile.name, EngineProfileItem::initialOf(profile.name), profile.tint, detail,
            state && state->kind == EngineSignInState<Account>::Kind::signedIn};
}

// Finds the profile of an id among the caller's, or runs nothing.
template <class Account>
std::function<void(const QUuid&)> accountPickerLookup(const std::vector<EngineProfile>& profiles,
                                                      const std::function<void(const EngineProfile&)>& action)
{
    // Both the profiles and the action are captured by value, because the returned function is
    // called long after the fields it was made from are gone. An unknown id does nothing, and of
    // two equal ids the first wins.
    return [profiles, action](const QUuid& id) {
        const auto found = std::find_if(profiles.begin(), profiles.end(), [&](const EngineProfile& p) { return p.id == id; });
        if (found != profiles.end() && action)
            action(*found);
    };
}

template <class Account, class Picker>
EngineProfilePicker::Fields accountPickerFields(HarnessProvider provider, AccountPickerFields<Account> fields)
{
    EngineProfilePicker::Fields out;
    out.provider = provider;
    for (const EngineProfile& profile : fields.profiles) {
        // A profile without an entry in the hash is passed on as nullopt, so it still gets a row.
        const auto found = fields.signInState.constFind(profile.id);
        out.profiles.push_back(Picker::item(
            profile, found == fields.signInState.cend() ? std::nullopt : std::optional(*found)));
    }
    out.activeID = fields.activeID;
    out.switchImpact = std::move(fields.switchImpact);
    out.isCurrentProvider = fields.isCurrentProvider;
    // The profiles are copied rather than moved, since several wrappers each need them. The
    // wrapper is set even if the caller gave no action; the test for that is inside it.
    out.onSelect = accountPickerLookup<Account>(fields.profiles, fields.onSelect);
    out.onSignIn = accountPickerLookup<Account>(fields.profiles, fields.onSignIn);
    out.onManage = std::move(fields.onManage);
    out.dismiss = std::move(fields.dismiss);
    // Unlike onSelect, this one stays empty when the caller gave none: the base picker prefers
    // onSelectScope whenever it is set, so an empty wrapper here would swallow the plain
    // selection.
    if (fields.onSelectScope)
        out.onSelectScope = [profiles = fields.profiles, action = fields.onSelectScope](const QUuid& id,
                                                                                        EngineProfileSwitch::Scope scope) {
            const auto found
                = std::find_if(profiles.begin(), profiles.end(), [&](const EngineProfile& p) { return p.id == id; });
            if (found != profiles.end())
                action(*found, scope);
        };
    return out;
}

template <class Account>
QString accountPickerLabel(const std::optional<EngineSignInState<Account>>& state)
{
    // A missing state reads as a default-constructed one, so both show the same text.
    return state ? state->label() : EngineSignInState<Account>().label();
}

} // namespace

EngineProfileItem ClaudeAccountPicker::item(const EngineProfile& profile, const std::optional<ClaudeSignInState>& state)
{
    // Each optional is tested before it is read, and an empty e-mail counts as none, so the row
    // falls back to the state's label instead of showing a blank detail.
    const bool withEmail = state && state->kind == ClaudeSignInState::Kind::signedIn && state->account
                        && state->account->email && !state->account->email->isEmpty();
    return accountPickerItem(profile, state, withEmail ? *state->account->email : accountPickerLabel(state));
}

EngineProfileItem CodexAccountPicker::item(const EngineProfile& profile, const std::optional<CodexSignInState>& state)
{
    return accountPickerItem(profile, state, accountPickerLabel(state));
}

EngineProfileItem GeminiAccountPicker::item(const EngineProfile& profile, const std::optional<GeminiSignInState>& state)
{
    return accountPickerItem(profile, state, accountPickerLabel(state));
}

ClaudeAccountPicker::ClaudeAccountPicker(AccountPickerFields<ClaudeAccount> fields, QWidget* parent)
    : EngineProfilePicker(accountPickerFields<ClaudeAccount, ClaudeAccountPicker>(HarnessProvider::claude, std::move(fields)),
                          parent)
{
}

CodexAccountPicker::CodexAccountPicker(AccountPickerFields<CodexAccount> fields, QWidget* parent)
    : EngineProfilePicker(accountPickerFields<CodexAccount, CodexAccountPicker>(HarnessProvider::codex, std::move(fields)),
                          parent)
{
}

GeminiAccountPicker::GeminiAccountPicker(AccountPickerFields<GeminiAccount> fields, QWidget* parent)
    : EngineProfilePicker(accountPickerFields<GeminiAccount, GeminiAccountPicker>(HarnessProvider::gemini, std::move(fields)),
                          parent)
{
}

} // namespace mirovanti
