/*
 * Builds the whole response in memory as one byte array, passing the reason and the header names
 * and values through a filter while the body goes in untouched.
 */
#include "core/Net/HttpResponse.h"

namespace mirovanti {

namespace {

void appendField(QByteArray& out, const QByteArray& field)
{
    for (const char c : field)
        if (c != '\r' && c != '\n')
            out.append(c);
}

} // namespace

QByteArray HttpResponse::serialized() const
{
    QByteArray out;
    // Only an estimate; longer headers just make the array grow.
    out.reserve(64 + body.size() + headers.size() * 32);
    out.append("HTTP/1.1 ").append(QByteArray::number(status)).append(' ');
    appendField(out, reason);
    out.append("\r\n");
    for (const auto& [name, value] : headers) {
        appendField(out, name);
        out.append(": ");
        appendField(out, value);
        out.append("\r\n");
    }
    out.append("\r\n").append(body);
    return out;
}

} // namespace mirovanti
