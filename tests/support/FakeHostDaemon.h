#pragma once

// A host daemon for tests on 127.0.0.1, served on the test's own event loop:
// it records every request with the time it arrived and answers each route
// (of core/Host/HostdRoute.h) from a script; a target without one gets a 404
// with an empty body, as a daemon that does not know the route. Bodies and
// error bodies are written by the wire coder. GET "/events" (with any query)
// is streamed from scripted connections: frames written after their delays,
// the connection kept open or closed. The reverse bridge is a websocket
// server at bridgeAddress() that sends request frames and records replies;
// a silent bridge completes the handshake and then answers nothing, not even
// a ping.

#include "core/Host/HostError.h"
#include "core/Host/HostdEvents.h"
#include "core/Host/HostdInfo.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/HostdWire.h"
#include "core/Net/HttpRequest.h"
#include "core/Net/HttpResponse.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QCryptographicHash>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti::test {

class FakeHostDaemon {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        bool drop = false; // the connection is closed without an answer
    };
    struct Received {
        HttpRequest request;
        qint64 atMs = 0; // since the daemon started
    };
    // One connection of the event stream: each step's bytes written after
    // its delay, then the connection stays open or is closed.
    struct EventStep {
        int delayMs = 0;
        QByteArray bytes;
    };
    struct EventConnection {
        std::vector<EventStep> steps;
        bool close = false;
    };

    FakeHostDaemon()
    {
        m_clock.start();
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_bridgeServer, &QTcpServer::newConnection, &m_bridgeServer, [this] { acceptBridge(); });
        QObject::connect(&m_webSockets, &QWebSocketServer::newConnection, &m_webSockets, [this] { openBridge(); });
        m_bridgeServer.listen(QHostAddress::LocalHost);
    }

    // ---- The reverse bridge --------------------------------------------------

    struct BridgeOpening {
        QString path;
        QByteArray authorization;
    };
    QUrl bridgeAddress() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_bridgeServer.serverPort())); }
    // New bridge connections get no pong and no answer at all...
    bool silentBridge = false;
    // ...but for their first pings this many: a half-open bridge.
    int silentBridgePongs = 0;
    // Every bridge handshake, silent ones included.
    std::vector<BridgeOpening> bridgeOpenings;
    // Bridge connections that ended, and the close code of each.
    std::vector<int> bridgeCloseCodes;
    // Every reply frame, in the order it arrived.
    std::vector<QByteArray> bridgeReplies;
    // Sent to every open (not silent) bridge.
    void sendBridge(const QByteArray& frame, bool binary = false)
    {
        for (const QPointer<QWebSocket>& socket : m_bridges)
            if (socket && socket->state() == QAbstractSocket::ConnectedState) {
                if (binary)
                    socket->sendBinaryMessage(frame);
                else
                    socket->sendTextMessage(QString::fromUtf8(frame));
            }
    }
    int openBridges() const
    {
        int open = 0;
        for (const QPointer<QWebSocket>& socket : m_bridges)
            open += socket && socket->state() == QAbstractSocket::ConnectedState;
        return open;
    }
    void dropBridges()
    {
        for (const QPointer<QWebSocket>& socket : m_bridges)
            if (socket)
                socket->abort();
    }

    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    // Each request for the target takes the next answer; the last one repeats.
    void answer(const QString& target, std::vector<Answer> answers) { m_script.insert(target, std::move(answers)); }
    void answer(const HostdRoute& route, std::vector<Answer> answers) { answer(route.target(), std::move(answers)); }
    // The route answers with the record, written as the daemon writes it.
    void reply(const HostdRoute& route, const Json& record) { answer(route, {{200, HostdWire::encode(record)}}); }
    // The route is refused with the error's status and error body.
    void refuse(const HostdRoute& route, const HostError& error)
    {
        answer(route, {{error.httpStatus(), HostdWire::encode(HostdErrorBody {error.wireDetail()}.toJson())}});
    }
    // GET "/host/info" with these capabilities; none leaves the list out.
    void capabilities(const std::optional<QStringList>& names)
    {
        const HostdInfo info {HostInfo(QStringLiteral("box"), QStringLiteral("Build box"), QStringLiteral("Linux"),
                                       QStringLiteral("x86_64"), QStringLiteral("/home/dev")),
                              QStringLiteral("e1"), 7, names};
        reply(HostdRoutes::info(), info.toJson());
    }

    // Answers a request that no script takes (none: a 404 with an empty body), for
    // targets a test cannot know beforehand.
    std::function<std::optional<Answer>(const HttpRequest&)> unscripted;

    // Requests for the target wait for their answer until it is released.
    void hold(const QString& target) { m_held.insert(target); }
    void release(const QString& target)
    {
        m_held.remove(target);
        for (auto waiting = m_waiting.begin(); waiting != m_waiting.end();) {
            if (waiting->target != target) {
                ++waiting;
                continue;
            }
            send(waiting->socket, waiting->answer);
            waiting = m_waiting.erase(waiting);
        }
    }

    // Event stream connections that no scripted answer of their exact target
    // takes get these in turn, the last repeating.
    void streamEvents(std::vector<EventConnection> connections) { m_events = std::move(connections); }
    // Every connection greets with this hello and stays open.
    void greetEvents(const QString& epoch = QStringLiteral("e1"), quint64 seq = 0)
    {
        streamEvents({{{{0, helloFrame(epoch, seq, false)}}}});
    }
    // Written to every open event stream.
    void pushEvents(const QByteArray& bytes)
    {
        for (const QPointer<QTcpSocket>& socket : m_eventSockets)
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                socket->write(bytes);
    }
    // Ends every open event stream.
    void dropEvents()
    {
        for (const QPointer<QTcpSocket>& socket : m_eventSockets)
            if (socket)
                socket->disconnectFromHost();
        m_eventSockets.clear();
    }
    int openEventStreams() const
    {
        int open = 0;
        for (const QPointer<QTcpSocket>& socket : m_eventSockets)
            open += socket && socket->state() == QAbstractSocket::ConnectedState;
        return open;
    }

    static QByteArray eventFrame(std::optional<quint64> id, const QString& name, const QByteArray& data)
    {
        QByteArray frame;
        if (id)
            frame += "id: " + QByteArray::number(*id) + '\n';
        if (!name.isEmpty())
            frame += "event: " + name.toUtf8() + '\n';
        return frame + "data: " + data + "\n\n";
    }
    static QByteArray helloFrame(const QString& epoch, quint64 seq, bool resync)
    {
        return eventFrame(std::nullopt, QString::fromLatin1(HostdEventName::hello),
                          HostdWire::encode(HostdHello {epoch, seq, resync}.toJson()));
    }

    // Every request but those of the event stream, in order.
    const std::vector<Received>& received() const { return m_received; }
    // The requests of the event stream, in order.
    const std::vector<Received>& eventRequests() const { return m_eventRequests; }
    // The requests for one target.
    std::vector<Received> requestsFor(const QString& target) const
    {
        std::vector<Received> out;
        for (const Received& r : m_received)
            if (r.request.target == target)
                out.push_back(r);
        return out;
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            auto reader = std::make_shared<HttpRequestReader>(HttpLimits {64 * 1024, 80 * 1024 * 1024, {}});
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, reader] {
                if (reader->state() != HttpRequestReader::State::Reading) {
                    socket->readAll();
                    return;
                }
                if (reader->append(socket->readAll()) == HttpRequestReader::State::Complete)
                    handle(reader->request(), socket);
            });
        }
    }

    void handle(const HttpRequest& request, QTcpSocket* socket)
    {
        const bool events
            = request.target == QLatin1String("/events") || request.target.startsWith(QLatin1String("/events?"));
        (events ? m_eventRequests : m_received).push_back({request, m_clock.elapsed()});
        const auto script = m_script.find(request.target);
        const bool scripted = script != m_script.end() && !script->empty();
        if (events && !scripted && !m_events.empty() && request.method == QLatin1String("GET")) {
            stream(socket);
            return;
        }
        Answer answer {404, {}};
        if (scripted) {
            answer = script->front();
            if (script->size() > 1)
                script->erase(script->begin());
        } else if (unscripted) {
            answer = unscripted(request).value_or(answer);
        }
        if (m_held.contains(request.target)) {
            m_waiting.push_back({request.target, socket, answer});
            return;
        }
        send(socket, answer);
    }

    static void send(const QPointer<QTcpSocket>& socket, const Answer& answer)
    {
        if (!socket)
            return;
        if (answer.drop) {
            socket->disconnectFromHost();
            return;
        }
        HttpResponse response;
        response.status = answer.status;
        response.reason = answer.status < 300 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Error");
        response.headers = {{"Content-Type", "application/json"},
                            {"Content-Length", QByteArray::number(answer.body.size())},
                            {"Connection", "close"}};
        response.body = answer.body;
        socket->write(response.serialized());
        socket->disconnectFromHost();
    }

    void stream(QTcpSocket* socket)
    {
        const EventConnection connection = m_events.front();
        if (m_events.size() > 1)
            m_events.erase(m_events.begin());
        m_eventSockets.push_back(socket);
        // A connection that will end says how long it is: the client then
        // takes all of it before the close, however fast that comes.
        QByteArray length;
        if (connection.close) {
            qsizetype total = 0;
            for (const EventStep& step : connection.steps)
                total += step.bytes.size();
            length = "Content-Length: " + QByteArray::number(total) + "\r\n";
        }
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                      "Connection: close\r\n" + length + "\r\n");
        play(socket, std::make_shared<EventConnection>(connection), 0);
    }

    static void play(const QPointer<QTcpSocket>& socket, const std::shared_ptr<EventConnection>& connection, size_t step)
    {
        if (!socket)
            return;
        if (step == connection->steps.size()) {
            if (connection->close)
                socket->disconnectFromHost();
            return;
        }
        const auto write = [socket, connection, step] {
            if (!socket)
                return;
            socket->write(connection->steps[step].bytes);
            play(socket, connection, step + 1);
        };
        if (connection->steps[step].delayMs == 0)
            write();
        else
            QTimer::singleShot(connection->steps[step].delayMs, socket.data(), write);
    }

    void acceptBridge()
    {
        while (QTcpSocket* socket = m_bridgeServer.nextPendingConnection()) {
            if (!silentBridge) {
                m_webSockets.handleConnection(socket);
                continue;
            }
            auto head = std::make_shared<QByteArray>();
            auto frames = std::make_shared<QByteArray>();
            auto pongs = std::make_shared<int>(silentBridgePongs);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                bridgeCloseCodes.push_back(0);
                socket->deleteLater();
            });
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head, frames, pongs] {
                const QByteArray bytes = socket->readAll();
                if (head->endsWith("\r\n\r\n")) {
                    // Frames after the handshake go unanswered, but for the pongs still owed.
                    *frames += bytes;
                    answerPings(socket, *frames, *pongs);
                    return;
                }
                *head += bytes;
                if (!head->contains("\r\n\r\n"))
                    return;
                QByteArray key, authorization;
                for (const QByteArray& line : head->split('\n')) {
                    const QByteArray trimmed = line.trimmed();
                    if (trimmed.toLower().startsWith("sec-websocket-key:"))
                        key = trimmed.mid(18).trimmed();
                    if (trimmed.toLower().startsWith("authorization:"))
                        authorization = trimmed.mid(14).trimmed();
                }
                bridgeOpenings.push_back({QString::fromUtf8(head->split(' ').value(1)), authorization});
                *head = "\r\n\r\n";
                const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                                   QCryptographicHash::Sha1).toBase64();
                socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Accept: " + accept + "\r\n\r\n");
            });
        }
    }

    // Answers the whole masked client frames at the front of `frames` (a
    // ping with its pong while `pongs` lasts) and keeps a partial one.
    static void answerPings(QTcpSocket* socket, QByteArray& frames, int& pongs)
    {
        while (frames.size() >= 6) {
            const quint8 opcode = quint8(frames[0]) & 0x0f;
            const int length = quint8(frames[1]) & 0x7f;
            if (length >= 126 || frames.size() < 6 + length)
                return;
            QByteArray payload = frames.mid(6, length);
            for (int i = 0; i < length; ++i)
                payload[i] = char(payload[i] ^ frames[2 + i % 4]);
            frames.remove(0, 6 + length);
            if (opcode == 0x9 && pongs > 0) {
                --pongs;
                socket->write(QByteArray(1, char(0x8a)) + char(length) + payload);
            }
        }
    }

    void openBridge()
    {
        while (QWebSocket* socket = m_webSockets.nextPendingConnection()) {
            bridgeOpenings.push_back({socket->requestUrl().path(), socket->request().rawHeader("Authorization")});
            m_bridges.push_back(socket);
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this](const QString& text) { bridgeReplies.push_back(text.toUtf8()); });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                             [this](const QByteArray& bytes) { bridgeReplies.push_back(bytes); });
            QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
                bridgeCloseCodes.push_back(int(socket->closeCode()));
                socket->deleteLater();
            });
        }
    }

    struct Waiting {
        QString target;
        QPointer<QTcpSocket> socket;
        Answer answer;
    };

    QTcpServer m_server;
    QSet<QString> m_held;
    std::vector<Waiting> m_waiting;
    QElapsedTimer m_clock;
    QHash<QString, std::vector<Answer>> m_script;
    std::vector<Received> m_received;
    std::vector<Received> m_eventRequests;
    std::vector<EventConnection> m_events;
    std::vector<QPointer<QTcpSocket>> m_eventSockets;
    QTcpServer m_bridgeServer;
    QWebSocketServer m_webSockets {QStringLiteral("fake hostd"), QWebSocketServer::NonSecureMode};
    std::vector<QPointer<QWebSocket>> m_bridges;
};

} // namespace mirovanti::test
