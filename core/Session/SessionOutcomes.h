#pragma once

// What became of resuming an engine session, and what kind of failure an
// engine reported.

#include "core/Foundation/EnumNames.h"
#include "core/Foundation/Json.h"
#include "core/Harness/HarnessProvider.h"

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

    // What an engine's message says of a resume: history lost, unavailable,
    // or nothing. Never restored: that shows only when the engine takes the turn.
    static std::optional<SessionResumeOutcome> classify(HarnessProvider provider, const QString& message);

    friend bool operator==(const SessionResumeOutcome&, const SessionResumeOutcome&) = default;
};

namespace SessionFailureKind {

enum class Kind { rateLimited, authRequired, generic };

// A code of 401 or 429 decides; otherwise the message's wording, and
// generic when it reads as both a rate limit and a sign-in.
Kind classify(std::optional<qint64> code, const QString& message);
// The note row text for a failure of this kind.
QString note(Kind kind, const QString& message);

// The integer a failure code holds: a number (cut toward zero) or a text
// that is a decimal integer with an optional sign; nothing otherwise.
std::optional<qint64> code(const Json* value);
// As above, for a value of an engine event record: a number must be whole.
std::optional<qint64> wholeCode(const Json* value);

} // namespace SessionFailureKind

template <>
struct EnumNames<SessionFailureKind::Kind> {
    static constexpr std::pair<SessionFailureKind::Kind, const char*> table[] = {
        {SessionFailureKind::Kind::rateLimited, "rateLimited"},
        {SessionFailureKind::Kind::authRequired, "authRequired"},
        {SessionFailureKind::Kind::generic, "generic"},
    };
};

} // namespace mirovanti
