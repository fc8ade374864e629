#pragma once

// A Gemini Live service on this machine's loopback: it records each
// connection's opening request and every frame the client sends, answers
// the setup with setupComplete unless told otherwise, and sends what a test
// scripts or gives it.

#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti::test {

class GeminiLiveStandIn {
public:
    struct Frame {
        QByteArray bytes;
        bool binary = false;
        Json json; // null when the frame is no JSON
    };

    struct Connection {
        QNetworkRequest request;
        std::vector<Frame> frames;
        std::optional<int> closeCode; // once the client has gone
        QPointer<QWebSocket> socket;

        // The frames holding a top-level member `key`.
        std::vector<Json> with(const char* key) const
        {
            std::vector<Json> found;
            for (const Frame& frame : frames)
                if (frame.json.is_object() && frame.json.contains(key))
                    found.push_back(frame.json);
            return found;
        }
    };

    // Frames sent back, as text, in answer to one frame the client sent.
    std::function<std::vector<QByteArray>(Connection&, const Frame&)> script;
    bool completeSetup = true;
    std::vector<std::shared_ptr<Connection>> connections;

    // On a port of its own, or on `port` (one a client was already given).
    explicit GeminiLiveStandIn(quint16 port = 0)
    {
        m_server.listen(QHostAddress::LocalHost, port);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    QUrl url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws/google.ai.generativelanguage.v1beta.GenerativeService."
                                   "BidiGenerateContent")
                        .arg(m_server.serverPort()));
    }

    Connection& last() { return *connections.back(); }

    bool waitForConnection(std::size_t count = 1)
    {
        return waitUntil([&] { return connections.size() >= count; });
    }
    // Waits until the newest connection has received frames holding `key`.
    bool waitFor(const char* key, std::size_t count = 1)
    {
        return waitUntil([&] { return !connections.empty() && last().with(key).size() >= count; });
    }
    bool waitForClose()
    {
        return waitUntil([&] { return !connections.empty() && last().closeCode.has_value(); });
    }

    void sendText(const QByteArray& text)
    {
        if (!connections.empty() && last().socket)
            last().socket->sendTextMessage(QString::fromUtf8(text));
    }
    void sendBinary(const QByteArray& bytes)
    {
        if (!connections.empty() && last().socket)
            last().socket->sendBinaryMessage(bytes);
    }
    void send(const Json& message) { sendText(QByteArray::fromStdString(message.dump())); }

private:
    void accept(QWebSocket* socket)
    {
        auto connection = std::make_shared<Connection>();
        connection->request = socket->request();
        connection->socket = socket;
        const auto received = [this, connection](const QByteArray& bytes, bool binary) {
            Frame frame {bytes, binary, Json::parse(bytes.toStdString(), nullptr, false)};
            if (frame.json.is_discarded())
                frame.json = Json();
            connection->frames.push_back(frame);
            std::vector<QByteArray> replies;
            if (completeSetup && frame.json.is_object() && frame.json.contains("setup"))
                replies.push_back("{\"setupComplete\":{}}");
            if (script)
                for (QByteArray& reply : script(*connection, frame))
                    replies.push_back(std::move(reply));
            for (const QByteArray& reply : replies)
                if (connection->socket)
                    connection->socket->sendTextMessage(QString::fromUtf8(reply));
        };
        QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                         [received](const QString& text) { received(text.toUtf8(), false); });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket,
                         [received](const QByteArray& bytes) { received(bytes, true); });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [connection, socket] {
            connection->closeCode = int(socket->closeCode());
            socket->deleteLater();
        });
        connections.push_back(connection);
    }

    QWebSocketServer m_server {QStringLiteral("Gemini Live stand-in"), QWebSocketServer::NonSecureMode};
};

} // namespace mirovanti::test
