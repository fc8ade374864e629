#pragma once

#include "core/Net/HttpRequest.h"
#include "core/Net/HttpResponse.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;

namespace mirovanti {

// The answer a handler owes one request. Copies refer to the same connection.
class HttpReply {
public:
    // Writes the response and closes the connection once it has gone out,
    // saying so ("Connection: close") unless the response names its own.
    // Does nothing when the client has gone or an answer was already sent.
    void send(const HttpResponse& response) const;
    // The client is still there and has no answer yet.
    bool isPending() const;
    // Called once if the client stops sending or the connection ends while
    // the answer is still owed; at once when that has already happened. A
    // client that only half-closed still gets an answer sent after; one
    // waiting on a person should not be kept waiting.
    void onClientGone(std::function<void()> gone) const;

    // The streaming form: the head goes out (the response's body follows it
    // as the first bytes) and the connection stays open for write() until
    // close() or the client goes, which onClientGone reports. Bytes the
    // client sends meanwhile are read and dropped.
    void startStream(const HttpResponse& head) const;
    void write(const QByteArray& bytes) const;
    // What was handed to write() and has not reached the socket yet.
    qsizetype unsentBytes() const;
    void close() const;

private:
    friend class HttpConnection;
    explicit HttpReply(QObject* connection)
        : m_connection(connection)
    {
    }
    QPointer<QObject> m_connection;
};

// What a server makes of a request from its head alone, before any body is read.
struct HttpHeadVerdict {
    // Sent at once; the body is never read.
    std::optional<HttpResponse> answer;
    // From someone not known: the body must be small and quick, and the
    // reading slot goes to a newcomer when the server is full.
    bool stranger = false;
};

// An HTTP/1.1 server on 127.0.0.1 that reads one request per connection and
// hands it to its handler, on the thread that owns the server. A request past
// the size limits, or one the server is too busy to read, gets its error
// status before the close, and so does a body that stops coming (408). A
// busy answer (503) says when to try again. A connection whose head can never be a request is
// closed without an answer; so is one whose head is not whole by the head
// deadline, one that stays silent for the idle time while its request arrives
// or its answer leaves, and one whose client stops sending before its request
// is whole. A client that stops sending after a whole
// request still gets its answer. While the handler works the connection waits
// as long as the client does.
class LoopbackHttpServer : public QObject {
public:
    using Handler = std::function<void(const HttpRequest&, const HttpReply&)>;
    using HeadJudge = std::function<HttpHeadVerdict(const HttpRequest& head)>;

    explicit LoopbackHttpServer(Handler handler, HttpLimits limits = {}, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Port 0 lets the system choose. False when the port cannot be had.
    bool listen(quint16 port = 0);
    // Without one, every head is read on to its body as a known client's.
    void setHeadJudge(HeadJudge judge) { m_judge = std::move(judge); }
    // The same port on 127.0.0.1 and ::1, for clients that may try either;
    // 127.0.0.1 alone where the machine has no ::1.
    bool listenOnBothLoopbacks(quint16 port = 0);
    bool isListening() const;
    // Stops taking connections; those already taken are still answered.
    void close();
    quint16 port() const;
    QString errorString() const;
    // Connections accepted and not yet closed.
    int connectionCount() const { return m_connections; }
    // Of those, the ones whose request is still arriving.
    int readingCount() const { return m_reading; }

private:
    friend class HttpConnection;
    class Listener;

    // Reads what the reading connections have received, then closes the one
    // that has waited longest of those that may give way; false when there
    // is still no room for the newcomer.
    bool makeRoom(const QObject* newcomer);

    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QTcpServer> m_server6;
    Handler m_handler;
    HeadJudge m_judge;
    HttpLimits m_limits;
    int m_connections = 0;
    int m_reading = 0;
};

} // namespace mirovanti
