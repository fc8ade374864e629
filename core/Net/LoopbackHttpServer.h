#pragma once

#include "core/Net/HttpRequest.h"
#include "core/Net/HttpResponse.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QThread;

namespace mirovanti {

struct HttpMailbox;

// The answer a handler owes one request. Copies refer to the same connection,
// and any thread may use one: what it asks is carried to the server's I/O
// thread, and onClientGone's calls come on the server's own thread.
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
    // Ends the stream or the owed answer; onClientGone's calls are made now.
    void close() const;

    struct Link;

private:
    friend class LoopbackHttpServer;
    explicit HttpReply(std::shared_ptr<Link> link)
        : m_link(std::move(link))
    {
    }
    std::shared_ptr<Link> m_link;
};

// What a server makes of a request from its head alone, before any body is read.
struct HttpHeadVerdict {
    // Sent at once; the body is never read.
    std::optional<HttpResponse> answer;
    // From someone not known: the body must be small, quick and of a length
    // announced in its head, and the reading slot goes to a newcomer when
    // the server is full.
    bool stranger = false;
    // Asked on the I/O thread once the request read on is whole: an answer
    // it gives is sent there, and the request never reaches the handler.
    std::function<std::optional<HttpResponse>(const HttpRequest& request)> whenWhole;

    // A head whose token is `token` is read on; any other is answered
    // `refusal` at once. Compared in constant time.
    static HttpHeadVerdict requiringToken(QStringView presented, QStringView token, const HttpResponse& refusal);
    // The judge of a server whose callers carry no token (a browser's
    // redirect, a page's assets): every head is read on as a known client's.
    static HttpHeadVerdict readOn(const HttpRequest& head);
};

// An HTTP/1.1 server on 127.0.0.1 that reads one request per connection and
// hands it to its handler, on the thread that owns the server. The sockets
// are read and written on an I/O thread of the server's own, so no client
// can hold up the owner's thread: every head is judged there, and only a
// whole request judged worth reading reaches it. A request past the size limits, one whose body cannot be
// framed, one the server is too busy to read and one that is not whole in
// time (a head past the head deadline, a body past the deadline, a silence of
// the idle time) get their error status before the close. A busy answer
// (503) says when to try again, and goes to every connection that gives way,
// said anything or not, as its request may be on its way. A connection whose
// head can never be a request is closed without an answer; so is one that
// sent nothing before its time ran out and one whose client stops sending
// before its request is whole. No connection that sent a whole head is
// closed without an answer: a client that stops sending after a whole
// request still gets its answer. While the handler works the connection
// waits as long as the client does. An outsider's connection (answered from
// its head, a stranger's, or one answered before its head was whole) is
// closed once its answer is out; a known client's waits for its client to
// close. Past the cap on open connections (or the process's budget) a
// newcomer takes the place of one that may give way: an answered one
// waiting for its client to close, then the oldest without a whole request
// past its head grace; with none, newcomers wait in the kernel's queue until
// a connection closes. The budget is half the descriptors the process may
// open, and every server keeps a share of it that no other server's
// connections may take.
class LoopbackHttpServer : public QObject {
public:
    using Handler = std::function<void(const HttpRequest&, const HttpReply&)>;
    // Called on the I/O thread, once a head is whole: it may read only what
    // is safe from any thread. A server reached with a token turns a head
    // without it away here, so an outsider costs neither a reading slot nor
    // the owner's thread.
    using HeadJudge = std::function<HttpHeadVerdict(const HttpRequest& head)>;
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    LoopbackHttpServer(Handler handler, HeadJudge judge, HttpLimits limits = {}, QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    // Port 0 lets the system choose. False when the port cannot be had.
    bool listen(quint16 port = 0);
    // Headers every answer of the server's own (its refusals) carries beside
    // its JSON error. Set before listening.
    void setRefusalHeaders(Headers headers);
    // The same port on 127.0.0.1 and ::1, for clients that may try either;
    // 127.0.0.1 alone where the machine has no ::1.
    bool listenOnBothLoopbacks(quint16 port = 0);
    bool isListening() const;
    // Stops taking connections; those already taken are still answered.
    void close();
    quint16 port() const;
    QString errorString() const;
    // Connections accepted and not yet closed.
    int connectionCount() const;
    // Of those, the ones whose request is still arriving.
    int readingCount() const;
    // Requests handed to the handler so far.
    qint64 handedCount() const;

private:
    friend class HttpConnection;
    class Io;

    void startAccepting(QTcpServer& listener);
    void stopAccepting(QTcpServer& listener);
    // On the server's thread: the request goes to the handler.
    void hand(const HttpRequest& request, const std::shared_ptr<HttpReply::Link>& link);

    Handler m_handler;
    std::atomic<qint64> m_handed = 0;
    // Carries the I/O thread's work here while the server lives.
    std::shared_ptr<HttpMailbox> m_home;
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<QTcpServer> m_server6;
    std::unique_ptr<QThread> m_thread;
    // Lives on m_thread; its connections and their timers with it.
    Io* m_io = nullptr;
};

} // namespace mirovanti
