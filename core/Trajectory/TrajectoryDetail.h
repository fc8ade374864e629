#pragma once

// The whole content of one trajectory step, read back from its transcript
// line at the byte range the event records: what the inspector shows.

#include "core/Trajectory/TrajectoryEvent.h"

namespace mirovanti {

struct TrajectoryDetail {
    QString payload; // the prompt, reply or thought, a call's arguments, the context, or the whole record
    QString result; // a call's or a result's output
    QString raw; // the transcript line as stored
    bool isError = false;

    // The detail of an event from its own line; a tool call's `result` is
    // left for `resultOf` its answering event. A line that is not a JSON
    // object reads as an empty one.
    static TrajectoryDetail of(const TrajectoryEvent& event, const QString& raw);
    // The output that a result event's line holds.
    static QString resultOf(const TrajectoryEvent& result, const QString& raw);
    // A text as it is, an object or array indented with sorted keys, any
    // other value as written; "" for none.
    static QString pretty(const Json* value);

    friend bool operator==(const TrajectoryDetail&, const TrajectoryDetail&) = default;
};

} // namespace mirovanti
