#pragma once

#include "Models/EngineProfileStore.h"

namespace mirovanti {

// agy accounts: agy runs with HOME set to the profile's home, which links the
// person's tool configuration and dotfiles from the real home.
class GeminiProfiles : public EngineProfileStore {
public:
    static inline const QUuid defaultProfileIdentifier = QUuid::fromString(u"6E310000-0000-4000-A000-000000000001");
    static GeminiProfiles& shared();
    explicit GeminiProfiles(Defaults& defaults);
    static void prepareDirectory(const QString& home);
};

} // namespace mirovanti
