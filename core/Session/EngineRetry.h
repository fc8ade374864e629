#pragma once

#include <QDateTime>
#include <optional>

namespace mirovanti {

// The engine is about to try a failed model call again. Each part is there
// only when the engine's notice carried it.
struct EngineRetry {
    std::optional<qint64> attempt;
    std::optional<qint64> delayMs;
    // The failed call's HTTP status.
    std::optional<qint64> status;
    QDateTime announcedAt;
    // How many attempts the engine makes in all.
    std::optional<qint64> attempts;
    // The engine opens a dropped stream again rather than calling anew.
    bool reconnects = false;

    bool operator==(const EngineRetry&) const = default;
};

} // namespace mirovanti
