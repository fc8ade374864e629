#pragma once

// One HTTP/1.1 request to a server of this machine, on a plain socket and
// blocking the calling thread: for processes without an event loop (our MCP
// servers reaching the running app).

#include "core/Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <chrono>
#include <utility>

namespace mirovanti {

// The exchange did not complete: no connection, a silent or vanished
// server, or an answer that is not HTTP. what() is the reason.
class LoopbackHttpError : public Error {
public:
    using Error::Error;
};

// The time-out passed before the answer was complete.
class LoopbackHttpTimeout : public LoopbackHttpError {
public:
    using LoopbackHttpError::LoopbackHttpError;
};

struct LoopbackHttpAnswer {
    int status = 0;
    QByteArray body;
};

struct LoopbackHttpRequest {
    quint16 port = 0;
    // ::1 instead of 127.0.0.1.
    bool ipv6 = false;
    QByteArray method = QByteArrayLiteral("POST");
    QByteArray target = QByteArrayLiteral("/");
    // Besides Host, Content-Length and Connection, which are always sent.
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // For the whole exchange, connecting included.
    std::chrono::milliseconds timeout { 180000 };
    // Longer answers are refused.
    qint64 maxAnswer = 256LL * 1024 * 1024;
};

// Sends the request to 127.0.0.1 (or ::1) and reads the answer, framed by its
// Content-Length or by the server closing the connection. Throws
// LoopbackHttpError.
LoopbackHttpAnswer exchangeLoopback(const LoopbackHttpRequest& request);

} // namespace mirovanti
