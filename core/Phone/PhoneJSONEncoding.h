#pragma once

// How every answer of the phone API goes out: sorted compact JSON, a weak
// entity tag on successful GETs (an unchanged repeat costs only a 304 head),
// and gzip above 4096 bytes when the phone takes it. Pure; any thread.

#include "core/Foundation/Json.h"
#include "core/Net/HttpResponse.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

namespace mirovanti::PhoneJSONEncoding {

struct Output {
    int status = 200;
    QByteArray reason;
    // "Content-Encoding", "ETag", "Vary": written after the fixed lines, by name.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Compact, keys sorted at every depth; "{}" when the payload is no JSON text.
QByteArray plainBody(const Json& payload);
// W/"<sha256 hex>".
QString etag(QByteArrayView bytes);
bool matches(const std::optional<QString>& ifNoneMatch, const QString& etag);
bool acceptsGzip(const std::optional<QString>& acceptEncoding);
std::optional<QByteArray> gzip(QByteArrayView bytes);

// The tag, 304 and gzip step over a plain body.
Output encode(const QString& method, const std::optional<QString>& ifNoneMatch,
    const std::optional<QString>& acceptEncoding, int status, const QByteArray& reason, const QByteArray& plain);
// An answer without that step: the server's own refusals.
Output bare(int status, const QByteArray& reason, const Json& payload);

// The bytes on the wire, one request a connection.
HttpResponse response(const Output& output);

} // namespace mirovanti::PhoneJSONEncoding
