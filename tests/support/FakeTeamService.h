#pragma once

// The team service's presence socket on this machine: it records every
// connection's request, the messages it receives and how each one closed,
// and sends what a test gives it.

#include "app/Team/TeamPresence.h"
#include "core/Workspace/WorktreeSteps.h"
#include "tests/support/TestEnvironment.h"

#include <QNetworkRequest>
#include <QObject>
#include <QStringList>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>
#include <vector>

namespace mirovanti::test {

class FakeTeamService {
public:
    struct Connection {
        QNetworkRequest request;
        QStringList received;
        std::optional<int> closeCode; // once the peer has closed
        QWebSocket* socket = nullptr;
    };

    FakeTeamService()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection()) {
                auto connection = std::make_shared<Connection>();
                connection->request = socket->request();
                connection->socket = socket;
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                                 [connection](const QString& text) { connection->received << text; });
                QObject::connect(socket, &QWebSocket::disconnected, socket, [connection, socket] {
                    connection->closeCode = int(socket->closeCode());
                    connection->socket = nullptr;
                    socket->deleteLater();
                });
                connections.push_back(connection);
            }
        });
    }

    ~FakeTeamService()
    {
        for (const QUuid& project : m_projects)
            TeamPresence::forget(project);
        if (!m_projects.isEmpty()) {
            TeamPresence::hooks().token = {};
            qunsetenv("MIROVANTI_TEAM_ORIGIN");
        }
    }

    // The presence of a project (a git repository with an origin) signed in
    // with the token "tok" and connected here, once it has applied the
    // service's first snapshot; none when it did not connect.
    TeamPresence* presenceOf(const QUuid& projectID, const QString& folder)
    {
        signIn(projectID);
        const size_t before = connections.size();
        TeamPresence* presence = TeamPresence::presence(projectID, folder, QStringLiteral("T"));
        if (!presence || !waitUntil([&] { return connections.size() > before; }))
            return nullptr;
        return apply(presence, QStringLiteral(R"({"type":"snapshot"})")) ? presence : nullptr;
    }

    // Points presence here with the token "tok"; the project's presence is
    // forgotten with the service.
    void signIn(const QUuid& projectID)
    {
        qputenv("MIROVANTI_TEAM_ORIGIN", origin().toUtf8());
        TeamPresence::hooks().token = [] { return std::optional<QString>(QStringLiteral("tok")); };
        m_projects << projectID;
    }

    // Makes the folder a git repository whose origin is on the team's
    // service, so that it has a repository id.
    static void makeRepository(const QString& folder)
    {
        const WorktreeSteps git(QStringLiteral("/usr/bin/git"), {});
        git.git({ QStringLiteral("init"), QStringLiteral("-q") }, folder);
        git.git({ QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                  QStringLiteral("https://example.invalid/team/repo.git") },
                folder);
    }

    // A teammate's task event, for `apply`.
    static QString teammateTask(const QString& repo, const QString& taskID, const QString& state,
                                const QString& userID, const QString& userName)
    {
        return QStringLiteral(R"({"type":"task","repo":"%1","task":"%2","state":"%3","user":{"id":"%4","name":"%5"},)"
                              R"("client":"C-teammate"})")
            .arg(repo, taskID, state, userID, userName);
    }

    // Sends a message as text and waits until the presence has applied it.
    bool apply(TeamPresence* presence, const QString& text)
    {
        bool applied = false;
        const QMetaObject::Connection seen = QObject::connect(presence, &TeamPresence::changed, [&] { applied = true; });
        sendText(text);
        const bool done = waitUntil([&] { return applied; });
        QObject::disconnect(seen);
        return done;
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    quint16 port() const { return m_server.serverPort(); }
    void stop() { m_server.close(); }

    // To the newest connection.
    void sendText(const QString& text) { connections.back()->socket->sendTextMessage(text); }
    void sendBinary(const QByteArray& bytes) { connections.back()->socket->sendBinaryMessage(bytes); }
    void drop() { connections.back()->socket->abort(); }

    std::vector<std::shared_ptr<Connection>> connections;

private:
    QList<QUuid> m_projects;
    QWebSocketServer m_server { QStringLiteral("fake team service"), QWebSocketServer::NonSecureMode };
};

} // namespace mirovanti::test
