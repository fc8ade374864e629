#pragma once

#include <QByteArray>

namespace mirovanti {

// Serialised JSON with every "/" written as "\/", as the design tools' own
// encoder writes it. A "/" can only stand inside a string of JSON text, so
// the replacement never changes what the text means.
inline QByteArray escapingSlashes(QByteArray json)
{
    return json.replace("/", "\\/");
}

} // namespace mirovanti
