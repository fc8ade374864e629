#pragma once

#include "core/Engines/EngineAuthStatus.h"
#include "app/Models/EngineSignIn.h"

namespace mirovanti {

using CodexAccount = CodexAuthStatus::Account;
using CodexSignInState = EngineSignInState<CodexAccount>;

// Codex accounts: CODEX_HOME names the home, under ~/.codex-profiles for the
// accounts added here; a new home starts with a copy of the shared home's
// config.toml. A check runs `codex login status`.
class CodexProfiles : public CommandSignInStore<CodexAccount> {
public:
    static inline const QUuid defaultProfileIdentifier = QUuid::fromString(u"C0DE0000-0000-4000-A000-000000000001");
    static CodexProfiles& shared();
    explicit CodexProfiles(Defaults& defaults);

    // Makes a home that is not there yet, with a copy of the shared
    // config.toml; a folder that exists receives nothing.
    static void prepareDirectory(const QString& folder);

private:
    std::optional<StatusCommand> statusCommand(const EngineProfile& profile, bool signingOut) const override;
};

} // namespace mirovanti
