#pragma once

#include <QString>

namespace mirovanti {

// How an engine's own context is compacted: a summary hand-off into a fresh
// engine session, or the engine's native compaction where it has one.
enum class EngineCompactStrategy { handoff, native };

// What compacting an engine's own context came to: nothing attempted (with
// the reason), attempted and failed (with the message), or compacted.
struct EngineCompactOutcome {
    enum class Kind { unavailable, failed, compacted };
    Kind kind = Kind::unavailable;
    QString text;

    friend bool operator==(const EngineCompactOutcome&, const EngineCompactOutcome&) = default;
};

} // namespace mirovanti
