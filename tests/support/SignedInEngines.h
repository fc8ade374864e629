#pragma once

#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineProfiles.h"
#include "tests/support/TestEnvironment.h"

#include <memory>
#include <tuple>
#include <vector>

namespace mirovanti::test {

// Makes the process-wide availability take every engine as installed with its
// Default account signed in, so no test probes the machine or runs sign-in
// checks behind its back. Every test starts with it; one that installs
// another puts this one back when it ends.
inline void installSignedInEngines()
{
    std::vector<EngineStatus> engines;
    for (const auto& [provider, account, program] :
         {std::tuple {HarnessProvider::claude, ClaudeProfiles::defaultProfileIdentifier, "claude"},
          {HarnessProvider::codex, CodexProfiles::defaultProfileIdentifier, "codex"},
          {HarnessProvider::gemini, GeminiProfiles::defaultProfileIdentifier, "agy"}}) {
        EngineStatus status;
        status.provider = provider;
        status.executable = fake(QString::fromLatin1(program));
        status.accounts = {{account, EngineStatus::SignIn::yes}};
        engines.push_back(status);
    }
    EngineAvailability::install(std::make_unique<EngineAvailability>(engines));
}

} // namespace mirovanti::test
