#pragma once

#include <QString>

namespace mirovanti {

// The text as one word of a POSIX shell command, in single quotes.
QString shellQuoted(const QString& text);

} // namespace mirovanti
