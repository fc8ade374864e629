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

    bool operator==(const EngineRetry&) const = default;
};

} // namespace mirovanti
