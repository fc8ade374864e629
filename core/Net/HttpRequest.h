#pragma once

// One HTTP/1.1 request read from a loopback connection, and the reader that
// frames it. Every loopback server of the program reads its requests here:
// one request per connection, its body exactly Content-Length bytes or the
// chunks of a chunked one.

#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <chrono>
#include <limits>
#include <optional>

namespace mirovanti {

struct HttpRequest {
    // The first two words of the request line, as sent.
    QString method;
    QString target;
    // Names lower-cased (not trimmed), values trimmed of blanks and tabs; a
    // later line with the same name replaces an earlier one, except that the
    // lines of Transfer-Encoding join into one list.
    QHash<QString, QString> headers;
    // The announced body, or the chunks joined; bytes after it are not part
    // of the request.
    QByteArray body;

    std::optional<QString> header(const QString& lowerCaseName) const;
    // The body when it is a JSON object; anything else (no bytes, not JSON,
    // an array, a bare value, nesting deeper than the parser allows) is the
    // empty object.
    Json jsonObject() const;
};

// What one connection may cost. A request past a size limit is answered 431
// (head, or more header fields than allowed) or 413 (body) before the close, and so is one whose body cannot be
// framed without guessing: 400 for a Content-Length given as a list, twice
// with different values, not as a number, or beside a Transfer-Encoding, for
// a head line holding a bare CR or LF, or for a broken chunk; 501 for a
// transfer coding other than chunked alone.
// One that can never be a request is closed without an answer.
struct HttpLimits {
    // For a server any program on this computer may reach: a head must come
    // within 5 s, at most 64 requests are read at once, and past its first
    // 200 ms a connection without a whole head gives way to a newcomer, so
    // silent sockets cannot lock out those that speak.
    static HttpLimits reachableByAnyProgram();

    // The request line and headers, blank line included.
    qsizetype maxHead = 64 * 1024;
    qint64 maxBody = 8 * 1024 * 1024;
    // Longest silence while a request is arriving or an answer is leaving.
    std::chrono::milliseconds idle { 30000 };
    // Longest a request may take to arrive whole, from its first byte.
    std::chrono::milliseconds deadline { 30000 };
    // Longest from the accept until the head is whole.
    std::chrono::milliseconds headDeadline { 30000 };
    // Connections reading a request at once. Past it, what has already
    // arrived is read first; then one more takes the place of the one that has
    // waited longest without a whole head (or with a stranger's head); when
    // none may give way, the newcomer is answered 503.
    int maxReading = std::numeric_limits<int>::max();
    // How long after its accept a connection is let send its head before it
    // may be made to give way; meanwhile newcomers are let in past the cap.
    std::chrono::milliseconds headGrace { 0 };
    // Connections open at once, reading or not. Past it, or past half the
    // descriptors the process may open (a budget all its servers share, each
    // keeping a part no other may take), a newcomer is taken only in the
    // place of one that gives way.
    int maxConnections = 4096;
    // A body a stranger may send: at most this large (else 413), and whole
    // within the deadline from its head (else 408).
    qint64 maxStrangerBody = std::numeric_limits<qint64>::max();
    std::chrono::milliseconds strangerDeadline { 30000 };
    // Longest silence between pieces of a body before it is answered 408;
    // none means only the idle time applies.
    std::optional<std::chrono::milliseconds> bodyIdle;
    // A negative Content-Length is no request rather than an empty body.
    bool refuseNegativeLength = false;
    // Header lines of a head: past them a head of many short lines would
    // cost the I/O thread far more than its bytes say.
    int maxHeaderFields = 100;
};

// Frames one request from the bytes of a connection as they arrive. The head
// is read once its blank line is there; the request is complete when the
// announced body has arrived.
class HttpRequestReader {
public:
    enum class State {
        Reading,
        Complete,
        // Can never become a request within the limits; refusal() says
        // whether that is worth an answer.
        Refused,
    };

    explicit HttpRequestReader(HttpLimits limits = {})
        : m_limits(limits)
    {
    }

    // Past this a chunk's size line (its extensions included) is refused.
    static constexpr qsizetype maxChunkLine = 1024;

    State append(QByteArrayView bytes);
    State state() const { return m_state; }
    // Valid once Complete.
    const HttpRequest& request() const { return m_request; }
    bool hasHead() const { return m_bodyStart >= 0; }
    // The method, target and headers once the head is read; no body yet.
    const HttpRequest& head() const { return m_request; }
    // The body's length its head announced; 0 for a chunked one.
    qint64 bodyLength() const { return m_bodyLength; }
    // The body comes in chunks, its length unknown until the last.
    bool isChunked() const { return m_chunked; }
    // Once refused: 431 for a head over the limit, 413 for a body over it,
    // 400 or 501 for a body it cannot frame, 0 for bytes that are no request
    // at all.
    int refusal() const { return m_refusal; }
    // The head asked for "100 Continue" before its body is sent, and the body
    // has not come yet.
    bool awaitsContinue() const;

private:
    State readHead();
    State readChunks();
    State refuse(int status);

    HttpLimits m_limits;
    State m_state = State::Reading;
    QByteArray m_buffer;
    // Where the blank line ends, once found.
    qsizetype m_bodyStart = -1;
    qint64 m_bodyLength = 0;
    bool m_chunked = false;
    // Of a chunked body: what the unread bytes at the front of the buffer
    // start, and how much of the current chunk's data is still to come.
    enum class Chunk { Size, Data, DataEnd, Trailer } m_chunk = Chunk::Size;
    qint64 m_chunkLeft = 0;
    qsizetype m_trailerBytes = 0;
    qsizetype m_lineSearched = 0;
    // Line feeds of a head not yet whole.
    qsizetype m_headLineFeeds = 0;
    int m_refusal = 0;
    HttpRequest m_request;
};

} // namespace mirovanti
