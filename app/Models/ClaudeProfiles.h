#pragma once

#include "core/Engines/EngineAuthStatus.h"
#include "core/Harness/CLIEvents/CLIEvent.h"
#include "app/Models/EngineSignIn.h"

namespace mirovanti {

using ClaudeAccount = ClaudeAuthStatus::Account;
using ClaudeSignInState = EngineSignInState<ClaudeAccount>;

// Claude Code accounts: CLAUDE_CONFIG_DIR names the home, under
// ~/.claude-profiles for the accounts added here. A check runs
// `claude auth status`; one that finds the account signed in marks the
// home onboarded and reads its limits.
class ClaudeProfiles : public CommandSignInStore<ClaudeAccount> {
public:
    static inline const QUuid defaultProfileIdentifier = QUuid::fromString(u"C1ADE000-0000-4000-A000-000000000001");
    static ClaudeProfiles& shared();
    explicit ClaudeProfiles(Defaults& defaults);

    // The first word of the claudeCommand setting when it is a path to a
    // program, else that word on the search path, else `claude`.
    static std::optional<QString> claudeExecutable();

    // Folds a running session's rate-limit notice into the account's
    // limits; the usage schedule is not touched.
    void noteRateLimit(const CLIEvent::RateLimitInfo& notice, const QUuid& id, const QDateTime& now);

private:
    std::optional<StatusCommand> statusCommand(const EngineProfile& profile, bool signingOut) const override;
    void signedIn(const QUuid& id) override;
    // The browser server's entry goes into a new home's settings.
    void homeReady(const EngineProfile& profile) override;
};

} // namespace mirovanti
