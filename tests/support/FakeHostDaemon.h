#pragma once

// A host daemon for tests on 127.0.0.1, served on the test's own event loop:
// it records every request with the time it arrived and answers each route
// (of core/Host/HostdRoute.h) from a script; a target without one gets a 404
// with an empty body, as a daemon that does not know the route. Bodies and
// error bodies are written by the wire coder. GET "/events" (with any query)
// is streamed from scripted connections: frames written after their delays,
// the connection kept open or closed.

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
#include <QUrl>
#include <memory>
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
};

} // namespace mirovanti::test
