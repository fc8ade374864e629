#pragma once

// The texts of a hand-off that the sender and its sheet share.

#include <QString>

namespace mirovanti::HandoffSummaryText {

// A summary travels with at most this many UTF-16 code units.
inline constexpr int limit = 4000;

// The text cut to at most `limit` code units, ending on a whole character.
QString cut(const QString& text);
// "1234 / 4,000".
QString counter(const QString& summary);
// A teammate's name as it may stand in a thread's notes: nothing in it can
// open or close a block of the agent's prompt.
QString escapedName(const QString& name);

} // namespace mirovanti::HandoffSummaryText
