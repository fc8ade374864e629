#pragma once

// What became of resuming an engine session, and the numeric code of an
// engine failure.

#include "Foundation/Json.h"

#include <variant>

namespace mirovanti {

struct SessionResumeOutcome {
    // The engine could not be reached or started; the message says why.
    struct Unavailable {
        QString message;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    struct Restored {
        friend bool operator==(const Restored&, const Restored&) = default;
    };
    // The engine no longer has the earlier session; the conversation goes on without it.
    struct HistoryLost {
        friend bool operator==(const HistoryLost&, const HistoryLost&) = default;
    };

    std::variant<Unavailable, Restored, HistoryLost> value;

    static SessionResumeOutcome restored() { return {Restored {}}; }
    static SessionResumeOutcome historyLost() { return {HistoryLost {}}; }
    static SessionResumeOutcome unavailable(QString message) { return {Unavailable {std::move(message)}}; }

    friend bool operator==(const SessionResumeOutcome&, const SessionResumeOutcome&) = default;
};

namespace SessionFailureKind {

// The integer a failure code holds: a number (cut toward zero) or a text
// that is a decimal integer with an optional sign; nothing otherwise.
std::optional<qint64> code(const Json* value);
// As above, for a value of an engine event record: a number must be whole.
std::optional<qint64> wholeCode(const Json* value);

} // namespace SessionFailureKind

} // namespace mirovanti
