#pragma once

#include "Harness/ThreadOptions.h"

#include <QMap>
#include <QUuid>
#include <optional>

namespace mirovanti {

// Which engine, model and account a conversation runs on.
class EngineAvailability {
public:
    struct Selection {
        ThreadRole role;
        std::optional<QUuid> profileID;
        friend bool operator==(const Selection&, const Selection&) = default;
    };

    struct Resolution {
        std::optional<Selection> selection;
        QString reason;
        std::optional<QString> note;
        // What the person is told: why no engine runs, or which one runs
        // instead; none when the preferred engine is used.
        std::optional<QString> message() const;
    };

    static EngineAvailability& shared();

    // The preferred role, else the kind's role in the project, else Claude;
    // the account is the one `profiles` names for the chosen engine.
    Resolution resolve(const std::optional<ThreadRole>& preferred, const std::optional<ThreadKind>& kind,
                       const std::optional<QUuid>& projectID, const QMap<HarnessProvider, QUuid>& profiles,
                       bool allowFallback, bool respectRoster, bool assumeInstalled) const;

    // The engine's program is installed and the project runs threads on it.
    static bool available(HarnessProvider provider, const std::optional<QUuid>& projectID);

    // The role a project assigns to a kind of thread.
    static ThreadRole role(ThreadKind kind, const std::optional<QUuid>& projectID);
};

} // namespace mirovanti
