#pragma once

#include <QString>

namespace mirovanti {

// How long ago a time (milliseconds since 1970) was, in short English:
// "just now", "5m ago", "3h ago", "yesterday", "12d ago". Each unit rounds
// the rounded one before it, halves away from zero.
struct BrisentaProjectRowTime {
    static QString relative(qint64 milliseconds);
    // The same, against a given now.
    static QString relative(qint64 milliseconds, qint64 nowMilliseconds);
};

} // namespace mirovanti
