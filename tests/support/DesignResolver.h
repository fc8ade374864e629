/*
 * Lets a test fix the engine choice in advance and check afterwards which question led to it. The
 * constructor or a later write to answer sets the reply, and engine() and none() build one.
 * resolve() adds an entry to asked and returns that reply unchanged, whatever it was passed.
 */
#pragma once

// An engine resolver that answers what the test scripts and remembers how
// it was asked.

#include "app/Engines/EngineAvailability.h"

#include <vector>

namespace mirovanti::test {

class DesignResolver : public EngineAvailability {
public:
    struct Asked {
        std::optional<QUuid> projectID;
        QMap<HarnessProvider, QUuid> profiles;
        bool allowFallback = false;
        bool respectRoster = false;
        bool assumeInstalled = true;
        bool preferredOrKind = true;
    };

    explicit DesignResolver(Resolution answer)
        : EngineAvailability(std::vector<EngineStatus> {})
        , answer(std::move(answer))
    {
    }
    DesignResolver()
        : DesignResolver(engine(HarnessProvider::claude))
    {
    }

    static Resolution engine(HarnessProvider provider, std::optional<QUuid> profile = std::nullopt)
    {
        ThreadRole role;
        role.provider = provider;
        return {Selection {role, profile}, Preferred {}, std::nullopt};
    }
    static Resolution none(const std::optional<QString>& message)
    {
        // With nullopt the reason stays as Resolution constructs it; only a message turns it into
        // Unavailable.
        Resolution resolution;
        if (message)
            resolution.reason = Unavailable {*message};
        return resolution;
    }

    Resolution resolve(const std::optional<ThreadRole>& preferred, const std::optional<ThreadKind>& kind,
                       const std::optional<QUuid>& projectID, const QMap<HarnessProvider, QUuid>& profiles,
                       bool allowFallback, bool respectRoster, bool assumeInstalled) override
    {
        // The values follow the field order of Asked. The two optionals shrink to one flag: a role
        // or a kind gives true, neither gives false.
        asked.push_back({projectID, profiles, allowFallback, respectRoster, assumeInstalled,
                         preferred.has_value() || kind.has_value()});
        return answer;
    }

    Resolution answer;
    std::vector<Asked> asked;
};

} // namespace mirovanti::test
