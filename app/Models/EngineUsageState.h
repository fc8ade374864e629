#pragma once

#include "core/Engines/EngineUsage.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <optional>

namespace mirovanti {

// What an account's profile store knows about its usage limits.
struct EngineUsageState {
    enum class Kind {
        loaded,         // limits known (a probe or a rate-limit notice)
        unavailable,    // the probe ran but gave no limits
        unknown,        // nothing known (after a folder change or a sign-out)
        loading,        // a probe runs and nothing better is shown
        signedOut,      // the probe found the account signed out
        noCLI,          // the engine's program is missing
        needsHostUpdate // a server's daemon is too old to report limits
    };

    Kind kind = Kind::unknown;
    std::optional<EngineUsageReading> reading; // loaded only
    QString detail;                            // unavailable only: the probe's message

    static EngineUsageState loaded(EngineUsageReading reading) { return {Kind::loaded, std::move(reading), {}}; }
    static EngineUsageState unavailable(const QString& detail) { return {Kind::unavailable, {}, detail}; }
    // The state a probe's report makes.
    static EngineUsageState from(const EngineUsageReport& report);

    // A loaded reading is kept over a later probe that could not read limits
    // (unavailable, no program, old daemon); anything else replaces it.
    static EngineUsageState settled(const std::optional<EngineUsageState>& current, const EngineUsageState& incoming);

    // The text shown instead of limits; none for loaded, unknown and loading.
    std::optional<QString> message() const;
    // The fullest window (the first of equals).
    std::optional<EngineUsageWindow> headline() const;
    std::optional<QDateTime> fetchedAt() const;

    // The folder Claude's usage probe runs in, created on every ask.
    static QString claudeProbeDirectory();

    bool operator==(const EngineUsageState&) const = default;
};

// "resets in 3 hr." and the like; none without a reset time.
std::optional<QString> resetText(const EngineUsageWindow& window, const QDateTime& now);

// When each key was last probed, which probes failed and the ticket of the
// probe under way. A probe's result counts only while its ticket is current.
template <class Key>
struct EngineUsageSchedule {
    QHash<Key, QDateTime> lastProbe;
    QSet<Key> lastFailed;
    QHash<Key, QUuid> inFlight;

    // False, changing nothing, when `ticket` is not the one in flight.
    bool finish(const Key& key, const QUuid& ticket, bool succeeded, const QDateTime& now)
    {
        const auto current = inFlight.constFind(key);
        if (current == inFlight.cend() || *current != ticket)
            return false;
        inFlight.erase(current);
        lastProbe.insert(key, now);
        if (succeeded)
            lastFailed.remove(key);
        else
            lastFailed.insert(key);
        return true;
    }

    // Forgets the key: a probe under way finishes stale, the next one runs at once.
    void clear(const Key& key)
    {
        lastProbe.remove(key);
        lastFailed.remove(key);
        inFlight.remove(key);
    }
};

} // namespace mirovanti
