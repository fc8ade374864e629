#pragma once

#include <QString>

namespace mirovanti::TeamPresencePresentation {

// The first letters of a teammate's first and last words, upper-cased; "?"
// for a name without a word.
QString initials(const QString& name);

} // namespace mirovanti::TeamPresencePresentation
