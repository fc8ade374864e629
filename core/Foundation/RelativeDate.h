#pragma once

#include <QDateTime>
#include <QString>

namespace mirovanti {

// A date relative to `now` in abbreviated units, the one largest unit that
// fits: "in 3 hr.", "2 days ago", "in 0 sec.".
QString abbreviatedRelativeDate(const QDateTime& date, const QDateTime& now);

} // namespace mirovanti
