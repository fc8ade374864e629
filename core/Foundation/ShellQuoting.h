#pragma once

#include <QString>

namespace mirovanti {

// The text as one word of a POSIX shell: in single quotes, each quote inside
// written as '\''.
QString shellQuoted(const QString& text);

} // namespace mirovanti
