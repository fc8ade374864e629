#pragma once

#include <QByteArray>
#include <QList>
#include <utility>

namespace mirovanti {

// One HTTP/1.1 response as a loopback server writes it: the status line, the
// headers in the order given, a blank line and the body. Each server lists
// the headers its clients expect, Content-Length included.
struct HttpResponse {
    int status = 200;
    QByteArray reason = QByteArrayLiteral("OK");
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The bytes on the wire. Line breaks inside the reason or a header are
    // dropped, so no value can end its line and start another.
    QByteArray serialized() const;
};

} // namespace mirovanti
