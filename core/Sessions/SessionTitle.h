#pragma once

#include <QString>
#include <optional>

namespace mirovanti::SessionTitle {

// A request text without what the system wraps around the person's words:
// context blocks, hand-off notices, attachment lists, file paths, briefings.
QString clean(const QString& text);

// The first line of the cleaned request, cut to 60 characters; none when
// nothing is left.
std::optional<QString> fallback(const QString& request);

} // namespace mirovanti::SessionTitle
