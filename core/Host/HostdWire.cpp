/*
 * Encodes a JSON body in three steps, refusing non-finite numbers before any text is made, and
 * tidies host paths.
 */
#include "core/Host/HostdWire.h"

#include <QDir>

namespace mirovanti::HostdWire {

namespace {

bool allFinite(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_float:
        return std::isfinite(value.get<double>());
    case Json::value_t::object:
    case Json::value_t::array:
        // Iterating an object yields its values, so nesting is searched to any depth; an empty
        // container passes.
        for (const Json& inner : value)
            if (!allFinite(inner))
                return false;
        return true;
    default:
        return true;
    }
}

} // namespace

QByteArray encode(const Json& value)
{
    if (!allFinite(value))
        throw EncodeError(QStringLiteral("a number that is not finite cannot be written as JSON"));
    const QByteArray compact = dumpJson(value);
    // A "/" can stand only inside a string of the JSON text.
    QByteArray out;
    // One extra byte per slash: "a/b" with its quotes grows from 5 to 6.
    out.reserve(compact.size() + compact.count('/'));
    for (const char c : compact) {
        if (c == '/')
            out.append('\\');
        out.append(c);
    }
    return out;
}

QString hostPath(const QString& path)
{
    // Works on the text alone: "/a/../b/" becomes "/b", even if "/a" is a link.
    return QDir::cleanPath(path);
}

} // namespace mirovanti::HostdWire
