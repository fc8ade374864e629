/*
 * Requests are parsed by hand: bytes gather per socket until one request is whole, which is then
 * recorded in `requests` and answered at once with JSON taken from the public fields. Those fields
 * are read as the answer is composed, so a test sets them before the client sends. Everything runs
 * from socket signals, so the thread's event loop must keep turning while a test waits.
 */
#pragma once

// A loopback stand-in of the design service (account, teams, sign-out and
// publishing, each answered from `answers` by method and path) and of the
// usage-ingest `/ingest`, recording every request.

#include <QHash>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace mirovanti::test {

class IngestStandIn : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray authorization;
        QByteArray body;
        QByteArray contentType;
        QByteArray deleteToken; // x-delete-token
    };
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    int accountStatus = 200;
    QByteArray accountBody = R"({"id":"user-1","email":"ada@example.com","name":"Ada"})";
    int ingestStatus = 200;
    // By "METHOD /path"; what is not here is answered with `ingestStatus`.
    QMap<QByteArray, Answer> answers;
    std::vector<Request> requests;

    IngestStandIn()
    {
        // No port is given, so the system picks a free one; url() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // The socket is also the context object, so the connection ends with it.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const char* path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path)));
    }

    // The service goes away: connections are refused from now on.
    void close()
    {
        m_server.close();
        // Closing the server only stops listening. Accepted sockets are its children and stay open
        // until aborted here.
        for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
            socket->abort();
    }

    int posts() const
    {
        return int(std::count_if(requests.begin(), requests.end(), [](const Request& r) { return r.method == "POST"; }));
    }

private:
    void read(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so each socket keeps its unread bytes between
        // signals.
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        Request request;
        const QList<QByteArray> first = lines[0].trimmed().split(' ');
        // value() yields an empty array for a missing word, where indexing would be out of range.
        request.method = first.value(0);
        request.path = first.value(1);
        // Stays 0 without a Content-Length header, as for a plain GET, and the request then ends
        // with its headers.
        qsizetype length = 0;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "authorization")
                request.authorization = value;
            else if (name == "content-type")
                request.contentType = value;
            else if (name == "x-delete-token")
                request.deleteToken = value;
            else if (name == "content-length")
                length = value.toLongLong();
        }
        // With headerEnd 50 and length 20, 74 bytes are needed; until then the buffer stays whole
        // and the headers are parsed again next time.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, headerEnd + 4 + length);
        requests.push_back(request);
        const bool account = request.path == "/auth/me";
        int status = account ? accountStatus : ingestStatus;
        QByteArray body = account ? accountBody : QByteArray("{}");
        // An entry here wins over both defaults, even for /auth/me. The key holds the path as
        // sent, query included.
        if (const auto it = answers.constFind(request.method + ' ' + request.path); it != answers.cend()) {
            status = it->status;
            body = it->body;
        }
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
};

} // namespace mirovanti::test
