/*
 * Describes each engine's accounts to the window and its cards as one AccountsEngine value: texts,
 * folder names, flags and closures over that engine's store. A card that asks for an account's
 * sign-in gets a snapshot: the closure copies the store's state, translates its kind and adds the
 * engine's own status or badge. Refreshing and signing out go straight to the store and return
 * nothing here, so their outcome has to be read through a later snapshot. The closures and the
 * store pointer don't own the store, so it must outlive every copy of the engine.
 */
#include "app/Views/Accounts/AccountsEngine.h"

#include "app/Models/EngineProfiles.h"

namespace mirovanti {

namespace {

// Each store's state type nests its own Kind, so one template serves them all. Only the kind is
// read; whether an account is present is left to the caller.
template <class Account>
AccountSignIn::Kind accountSignInKind(const EngineSignInState<Account>& state)
{
    using Kind = typename EngineSignInState<Account>::Kind;
    // Without a default label, compilers that check enum switches can point here when a kind is
    // added. Until it is mapped, such a kind shows as unknown.
    switch (state.kind) {
    case Kind::signedIn: return AccountSignIn::Kind::signedIn;
    case Kind::checking: return AccountSignIn::Kind::checking;
    case Kind::signedOut: return AccountSignIn::Kind::signedOut;
    case Kind::unknown: break;
    }
    return AccountSignIn::Kind::unknown;
}

// The state of the account, unknown while the store has none.
template <class Store>
auto accountState(const Store& store, const QUuid& id)
{
    // The plain auto return type yields a copy, so the caller's state stays the same while the
    // store moves on.
    return store.signInState().value(id);
}

// The e-mail (or "Signed in"), then the organisation when it says more.
QString claudeStatusText(const ClaudeAccount& account)
{
    // With e-mail E and organisation O the text is "E · O"; with O alone it is "Signed in · O";
    // with neither it is "Signed in".
    QString text = account.email.value_or(QStringLiteral("Signed in"));
    // An organisation equal to the e-mail is left out, as it would only repeat it. Testing for a
    // missing e-mail first also keeps the comparison from reading an empty optional.
    if (account.organization && (!account.email || *account.organization != *account.email))
        text += QStringLiteral(" · ") + *account.organization;
    return text;
}

} // namespace

AccountsEngine AccountsEngine::claude(ClaudeProfiles& store)
{
    AccountsEngine engine;
    engine.provider = HarnessProvider::claude;
    engine.store = &store;
    // Captures the store and not the local engine, which is returned by value and may be copied
    // into every card.
    engine.signIn = [&store](const QUuid& id) {
        const ClaudeSignInState state = accountState(store, id);
        AccountSignIn shown {accountSignInKind(state), state.label(), std::nullopt};
        // Signed in without account details keeps the state's own label and gets no badge, so both
        // conditions are needed before the account is read.
        if (state.kind == ClaudeSignInState::Kind::signedIn && state.account) {
            shown.status = claudeStatusText(*state.account);
            shown.badge = state.account->plan;
        }
        return shown;
    };
    engine.refreshSignIn = [&store](const QUuid& id) { store.refreshSignInState(id); };
    engine.signOut = [&store](const QUuid& id) { store.signOut(id); };
    engine.title = QStringLiteral("Claude Accounts");
    engine.folderTitle = QStringLiteral("Config folder");
    engine.chooseFolderTitle = QStringLiteral("Choose Config Folder…");
    engine.panelMessage = QStringLiteral("Choose the Claude config directory for ");
    engine.profilesFolder = QStringLiteral(".claude-profiles");
    engine.sharedFolder = QStringLiteral(".claude");
    engine.removalMessage = QStringLiteral(
        "Mirovanti forgets the profile. Its config folder stays on disk, and so does the login keyed to it — adding "
        "the same folder back restores the account. Projects using it fall back to Default.");
    // Makes the window start its limit poll when shown; the other two engines keep the default,
    // false.
    engine.showsLimits = true;
    return engine;
}

AccountsEngine AccountsEngine::codex(CodexProfiles& store)
{
    AccountsEngine engine;
    engine.provider = HarnessProvider::codex;
    engine.store = &store;
    engine.signIn = [&store](const QUuid& id) {
        const CodexSignInState state = accountState(store, id);
        AccountSignIn shown {accountSignInKind(state), state.label(), std::nullopt};
        // An empty method leaves the badge unset, so a card can tell "no badge" from a badge with
        // text. The status line stays the state's label in either case.
        if (state.kind == CodexSignInState::Kind::signedIn && state.account && !state.account->method.isEmpty())
            shown.badge = state.account->method;
        return shown;
    };
    engine.refreshSignIn = [&store](const QUuid& id) { store.refreshSignInState(id); };
    engine.signOut = [&store](const QUuid& id) { store.signOut(id); };
    engine.title = QStringLiteral("Codex Accounts");
    engine.folderTitle = QStringLiteral("Home folder");
    engine.chooseFolderTitle = QStringLiteral("Choose Home Folder…");
    engine.panelMessage = QStringLiteral("Choose the Codex home directory for ");
    engine.profilesFolder = QStringLiteral(".codex-profiles");
    engine.sharedFolder = QStringLiteral(".codex");
    engine.removalMessage = QStringLiteral(
        "Mirovanti forgets the profile. Its home folder stays on disk, and so does the login inside it — adding the "
        "same folder back restores the account. Projects using it fall back to Default.");
    return engine;
}

AccountsEngine AccountsEngine::gemini(GeminiProfiles& store)
{
    AccountsEngine engine;
    engine.provider = HarnessProvider::gemini;
    engine.store = &store;
    engine.signIn = [&store](const QUuid& id) {
        const GeminiSignInState state = accountState(store, id);
        // Only the kind and the label are passed on, so these accounts have no badge even while
        // signed in.
        return AccountSignIn {accountSignInKind(state), state.label(), std::nullopt};
    };
    engine.refreshSignIn = [&store](const QUuid& id) { store.refreshSignInState(id); };
    engine.signOut = [&store](const QUuid& id) { store.signOut(id); };
    engine.title = QStringLiteral("Gemini Accounts");
    engine.folderTitle = QStringLiteral("Home folder");
    engine.chooseFolderTitle = QStringLiteral("Choose Home Folder…");
    engine.panelMessage = QStringLiteral("Choose the Gemini home directory for ");
    engine.profilesFolder = QStringLiteral(".gemini-profiles");
    engine.sizePrefix = QStringLiteral(".gemini: ");
    engine.removalMessage = QStringLiteral(
        "Mirovanti deletes this profile’s keychain and forgets the profile. Its home folder, settings and "
        "conversations stay on disk. Projects using it fall back to Default.");
    engine.confirmsSignOut = true;
    // Applies to every sheet the window shows, so closing a rename re-checks the accounts as
    // closing a sign-in does.
    engine.refreshesAfterSheets = true;
    // The other engines leave this function empty, and calling an empty std::function throws, so
    // callers test it first.
    engine.prepareHome = &GeminiProfiles::prepareDirectory;
    return engine;
}

} // namespace mirovanti
