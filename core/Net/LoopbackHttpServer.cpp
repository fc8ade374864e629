#include "core/Net/LoopbackHttpServer.h"

#include "core/System/UniqueFd.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace mirovanti {

// One accepted connection on its own descriptor. Qt's sockets end a
// connection as soon as the client stops sending, which would lose the answer
// of a client that half-closes after its request; here the two directions
// end apart.
class HttpConnection final : public QObject {
public:
    HttpConnection(int fd, LoopbackHttpServer& server)
        : QObject(&server)
        , m_server(server)
        , m_fd(fd)
        , m_reader(server.m_limits)
        , m_readable(fd, QSocketNotifier::Read)
        , m_writable(fd, QSocketNotifier::Write)
    {
        ++m_server.m_connections;
        ++m_server.m_reading;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        m_writable.setEnabled(false);
        connect(&m_readable, &QSocketNotifier::activated, this, &HttpConnection::read);
        connect(&m_writable, &QSocketNotifier::activated, this, &HttpConnection::write);
        m_idle.setSingleShot(true);
        m_idle.setInterval(server.m_limits.idle);
        connect(&m_idle, &QTimer::timeout, this, &HttpConnection::close);
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(server.m_limits.deadline);
        connect(&m_deadline, &QTimer::timeout, this, &HttpConnection::close);
        m_headDeadline.setSingleShot(true);
        m_headDeadline.setInterval(server.m_limits.headDeadline);
        connect(&m_headDeadline, &QTimer::timeout, this, &HttpConnection::close);
        m_bodyIdle.setSingleShot(true);
        m_bodyIdle.setInterval(server.m_limits.bodyIdle.value_or(std::chrono::milliseconds(0)));
        connect(&m_bodyIdle, &QTimer::timeout, this, [this] { refuse(408); });
        m_strangerDeadline.setSingleShot(true);
        m_strangerDeadline.setInterval(server.m_limits.strangerDeadline);
        connect(&m_strangerDeadline, &QTimer::timeout, this, [this] { refuse(408); });
        m_idle.start();
        m_headDeadline.start();
        // Connections that send nothing, or strangers, cannot lock the others
        // out: past the cap the one silent longest (or a stranger) gives way,
        // and with none to give way the newcomer is told the server is busy.
        if (m_server.m_reading > server.m_limits.maxReading && !m_server.makeRoom(this) && m_phase == Phase::Reading)
            refuse(503);
    }

    ~HttpConnection() override
    {
        if (m_phase == Phase::Reading)
            --m_server.m_reading;
        if (m_phase != Phase::Closed)
            --m_server.m_connections;
    }

    bool isPending() const { return m_phase == Phase::Answering; }
    bool isReading() const { return m_phase == Phase::Reading; }
    bool givesWay() const { return m_phase == Phase::Reading && (!m_reader.hasHead() || m_stranger); }
    // What the socket holds now, before its notifier would say so.
    void readArrived() { read(); }
    void end() { close(); }

    void onClientGone(std::function<void()> gone)
    {
        if ((isPending() && !m_clientDone) || m_phase == Phase::Streaming)
            m_gone.push_back(std::move(gone));
        else if (!m_answered || m_streamed)
            gone();
    }

    void startStream(const HttpResponse& head)
    {
        if (!isPending())
            return;
        m_phase = Phase::Streaming;
        m_answered = true;
        m_streamed = true;
        if (m_clientDone) {
            close();
            return;
        }
        m_output = head.serialized();
        write();
    }

    void writeStream(const QByteArray& bytes)
    {
        if (m_phase != Phase::Streaming)
            return;
        const bool idle = m_output.isEmpty();
        m_output.append(bytes);
        if (idle)
            write();
    }

    qsizetype unsentBytes() const { return m_output.size(); }

    void send(HttpResponse response)
    {
        if (!isPending())
            return;
        // One request a connection: an HTTP/1.1 client not told so keeps the
        // connection and may send its next request into our close.
        const bool says = std::any_of(response.headers.cbegin(), response.headers.cend(),
            [](const auto& header) { return header.first.compare("Connection", Qt::CaseInsensitive) == 0; });
        if (!says)
            response.headers.append({ QByteArrayLiteral("Connection"), QByteArrayLiteral("close") });
        m_phase = Phase::Writing;
        m_answered = true;
        // After a "100 Continue" that may not all be out yet.
        m_output.append(response.serialized());
        m_idle.start();
        write();
    }

private:
    enum class Phase {
        Reading, // the request is arriving
        Answering, // the handler has it
        Writing, // the answer is leaving
        Draining, // answered: waits for the client to close
        Streaming, // the head went out; writes follow until either side ends
        Closed,
    };

    void read()
    {
        char buffer[65536];
        while (m_phase != Phase::Closed) {
            const ssize_t n = ::recv(m_fd.get(), buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    close();
                return;
            }
            if (n == 0) {
                clientStoppedSending();
                return;
            }
            // Whatever follows a whole request is not read as one.
            if (m_phase != Phase::Reading)
                continue;
            if (!m_deadline.isActive())
                m_deadline.start();
            m_idle.start();
            const auto state = m_reader.append(QByteArrayView(buffer, n));
            if (state == HttpRequestReader::State::Refused) {
                if (m_reader.refusal() != 0)
                    refuse(m_reader.refusal());
                else
                    close();
                return;
            }
            if (m_reader.hasHead() && !m_judged && !judgeHead())
                return;
            if (state == HttpRequestReader::State::Complete) {
                answer();
            } else if (!m_continued && m_reader.awaitsContinue()) {
                // The client holds its body back until told to send it.
                m_continued = true;
                m_output.append(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
                write();
            } else if (m_reader.hasHead() && m_server.m_limits.bodyIdle) {
                m_bodyIdle.start();
            }
        }
    }

    // Once per connection, when its head is whole: false when that already
    // answered it.
    bool judgeHead()
    {
        m_judged = true;
        m_headDeadline.stop();
        if (!m_server.m_judge)
            return true;
        HttpHeadVerdict verdict = m_server.m_judge(m_reader.head());
        if (verdict.answer) {
            answerNow(std::move(*verdict.answer));
            return false;
        }
        m_stranger = verdict.stranger;
        if (!m_stranger)
            return true;
        if (m_reader.bodyLength() > m_server.m_limits.maxStrangerBody) {
            refuse(413);
            return false;
        }
        m_strangerDeadline.start();
        return true;
    }

    // Answers a request the limits turn away, with a JSON error, and closes.
    void refuse(int status)
    {
        static const std::map<int, std::pair<QByteArray, QByteArray>> refusals = {
            { 408, { "Request Timeout", "request body too slow" } },
            { 413, { "Content Too Large", "request body too large" } },
            { 431, { "Request Header Fields Too Large", "request head too large" } },
            { 503, { "Service Unavailable", "server busy" } },
        };
        const auto& [reason, error] = refusals.at(status);
        const QByteArray body = R"({"error":")" + error + R"("})";
        HttpResponse response { .status = status,
            .reason = reason,
            .headers
            = { { "Content-Type", "application/json" }, { "Content-Length", QByteArray::number(body.size()) } },
            .body = body };
        if (status == 503)
            response.headers.append({ QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1") });
        answerNow(std::move(response));
    }

    // An answer of the server's own while the request is still arriving.
    void answerNow(HttpResponse response)
    {
        if (m_phase != Phase::Reading)
            return;
        --m_server.m_reading;
        m_phase = Phase::Answering;
        stopReadingTimers();
        send(std::move(response));
    }

    void stopReadingTimers()
    {
        m_idle.stop();
        m_deadline.stop();
        m_headDeadline.stop();
        m_bodyIdle.stop();
        m_strangerDeadline.stop();
    }

    void answer()
    {
        m_phase = Phase::Answering;
        --m_server.m_reading;
        stopReadingTimers();
        try {
            m_server.m_handler(m_reader.request(), HttpReply(this));
        } catch (const std::exception& error) {
            qWarning("Mirovanti: a loopback request failed: %s", error.what());
            close();
        }
    }

    void clientStoppedSending()
    {
        m_readable.setEnabled(false);
        if (m_phase == Phase::Reading || m_phase == Phase::Draining || m_phase == Phase::Streaming) {
            close();
            return;
        }
        m_clientDone = true;
        if (m_phase == Phase::Answering)
            tellGone();
    }

    void tellGone()
    {
        for (const auto& gone : std::exchange(m_gone, {}))
            gone();
    }

    void write()
    {
        while (!m_output.isEmpty()) {
            const ssize_t n = ::send(m_fd.get(), m_output.constData(), size_t(m_output.size()), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    m_writable.setEnabled(true);
                    return;
                }
                close();
                return;
            }
            m_output.remove(0, n);
            if (m_phase == Phase::Writing)
                m_idle.start();
        }
        m_writable.setEnabled(false);
        // A "100 Continue" went out while the body is still to come.
        if (m_phase == Phase::Streaming || m_phase == Phase::Reading)
            return;
        if (m_clientDone) {
            close();
            return;
        }
        // Closing with the client's bytes still unread would reset the
        // connection and could lose the answer: end our side and wait for it.
        m_phase = Phase::Draining;
        ::shutdown(m_fd.get(), SHUT_WR);
        m_readable.setEnabled(true);
    }

    void close()
    {
        if (m_phase == Phase::Closed)
            return;
        const bool owed = m_phase == Phase::Answering || m_phase == Phase::Streaming;
        if (m_phase == Phase::Reading)
            --m_server.m_reading;
        m_phase = Phase::Closed;
        stopReadingTimers();
        m_readable.setEnabled(false);
        m_writable.setEnabled(false);
        // The descriptor and the count go now; the object when the loop comes by.
        m_fd.reset();
        --m_server.m_connections;
        deleteLater();
        if (owed)
            tellGone();
    }

    LoopbackHttpServer& m_server;
    UniqueFd m_fd;
    HttpRequestReader m_reader;
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    QTimer m_idle;
    QTimer m_deadline;
    QTimer m_headDeadline;
    QTimer m_bodyIdle;
    QTimer m_strangerDeadline;
    QByteArray m_output;
    Phase m_phase = Phase::Reading;
    bool m_clientDone = false;
    bool m_answered = false;
    bool m_streamed = false;
    bool m_continued = false;
    bool m_judged = false;
    bool m_stranger = false;
    std::vector<std::function<void()>> m_gone;
};

// Hands accepted descriptors to connections of our own.
class LoopbackHttpServer::Listener final : public QTcpServer {
public:
    explicit Listener(LoopbackHttpServer& owner)
        : m_owner(owner)
    {
    }

protected:
    void incomingConnection(qintptr fd) override { new HttpConnection(int(fd), m_owner); }

private:
    LoopbackHttpServer& m_owner;
};

void HttpReply::send(const HttpResponse& response) const
{
    if (auto* connection = static_cast<HttpConnection*>(m_connection.data()))
        connection->send(response);
}

void HttpReply::onClientGone(std::function<void()> gone) const
{
    if (auto* connection = static_cast<HttpConnection*>(m_connection.data()))
        connection->onClientGone(std::move(gone));
    else
        gone();
}

void HttpReply::startStream(const HttpResponse& head) const
{
    if (auto* connection = static_cast<HttpConnection*>(m_connection.data()))
        connection->startStream(head);
}

void HttpReply::write(const QByteArray& bytes) const
{
    if (auto* connection = static_cast<HttpConnection*>(m_connection.data()))
        connection->writeStream(bytes);
}

qsizetype HttpReply::unsentBytes() const
{
    const auto* connection = static_cast<const HttpConnection*>(m_connection.data());
    return connection ? connection->unsentBytes() : 0;
}

void HttpReply::close() const
{
    if (auto* connection = static_cast<HttpConnection*>(m_connection.data()))
        connection->end();
}

bool HttpReply::isPending() const
{
    const auto* connection = static_cast<const HttpConnection*>(m_connection.data());
    return connection && connection->isPending();
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, HttpLimits limits, QObject* parent)
    : QObject(parent)
    , m_server(std::make_unique<Listener>(*this))
    , m_server6(std::make_unique<Listener>(*this))
    , m_handler(std::move(handler))
    , m_limits(limits)
{
    // Bursts of agents' calls arrive together; the default backlog of 50 would drop some.
    m_server->setListenBacklogSize(1024);
    m_server6->setListenBacklogSize(1024);
}

bool LoopbackHttpServer::makeRoom(const QObject* newcomer)
{
    // In a burst the accepts come before the reads: a request already in its
    // socket is no reason to turn anyone away.
    const QObjectList connections = children();
    for (QObject* child : connections)
        if (auto* connection = dynamic_cast<HttpConnection*>(child); connection && connection->isReading())
            connection->readArrived();
    if (m_reading <= m_limits.maxReading)
        return true;
    // Children come in the order of their accept: the first that may give way has waited longest.
    for (QObject* child : connections) {
        auto* connection = dynamic_cast<HttpConnection*>(child);
        if (connection && connection != newcomer && connection->givesWay()) {
            connection->end();
            return true;
        }
    }
    return false;
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The connections (its only children) go first, while the counter they
    // update still exists.
    const QObjectList connections = children();
    qDeleteAll(connections);
}

bool LoopbackHttpServer::listen(quint16 port)
{
    return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, port);
}

bool LoopbackHttpServer::listenOnBothLoopbacks(quint16 port)
{
    if (!listen(port))
        return false;
    if (m_server6->isListening() || m_server6->listen(QHostAddress::LocalHostIPv6, m_server->serverPort()))
        return true;
    // A machine without ::1 is still served on 127.0.0.1; a port someone else
    // holds there is not ours.
    if (m_server6->serverError() != QAbstractSocket::AddressInUseError)
        return true;
    m_server->close();
    return false;
}

void LoopbackHttpServer::close()
{
    m_server->close();
    m_server6->close();
}

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackHttpServer::errorString() const
{
    return m_server->errorString().isEmpty() ? m_server6->errorString() : m_server->errorString();
}

} // namespace mirovanti
