#pragma once

// The team service's presence socket on this machine: it records every
// connection's request, the messages it receives and how each one closed,
// and sends what a test gives it.

#include "app/Team/TeamPresence.h"
#include "core/Foundation/Json.h"
#include "core/Net/LoopbackHttpServer.h"
#include "core/Workspace/WorktreeSteps.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QNetworkRequest>
#include <QUrl>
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

// The team service's hand-off API over HTTP on this machine, keeping the
// hand-offs it was given: a token names its user, each request is recorded
// as "METHOD path", and a test may fail or hold what it wants.
class FakeHandoffService {
public:
    struct Record {
        QString id, repo, branch, head, from, to, name, kind, summary;
        QString status = QStringLiteral("pending");
        QByteArray transcript;
        bool hasTranscript = false;
        // What a read of this one answers when set, as if it changed after it was listed.
        QString readStatus;
    };

    FakeHandoffService()
        : m_server([this](const HttpRequest& request, const HttpReply& reply) { handle(request, reply); },
            HttpHeadVerdict::readOn, HttpLimits { 64 * 1024, 12 * 1024 * 1024, std::chrono::milliseconds(30000) })
    {
        EXPECT_TRUE(m_server.listen());
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.port()); }
    // Points the app's team origin here.
    void serveApp() const { qputenv("MIROVANTI_TEAM_ORIGIN", origin().toUtf8()); }

    // A hand-off from `from` to `to`, as the sender's create would leave it.
    Record& add(const QString& id, const QString& repo, const QString& from, const QString& to,
                const QString& name = QStringLiteral("Fix login"))
    {
        Record record;
        record.id = id;
        record.repo = repo;
        record.branch = QStringLiteral("handoff/fix-login-abc123");
        record.head = QString(40, QLatin1Char('a'));
        record.from = from;
        record.to = to;
        record.name = name;
        record.kind = QStringLiteral("build");
        record.summary = QStringLiteral("Goal: fix the login.");
        order << id;
        records.insert(id, record);
        return records[id];
    }

    // How many requests came as "METHOD path".
    int count(const QString& call) const { return int(calls.count(call)); }

    // Answers held requests, oldest first.
    void release()
    {
        const auto held = std::exchange(m_held, {});
        for (const auto& [request, reply] : held)
            answer(request, reply);
    }
    int heldCount() const { return int(m_held.size()); }

    QHash<QString, QString> users {{QStringLiteral("tok"), QStringLiteral("me")}};
    QHash<QString, Record> records;
    QStringList order;
    QStringList calls;
    // "METHOD path" -> the status (and its error text) to answer instead.
    QHash<QString, std::pair<int, QString>> failures;
    // Requests of these "METHOD path" wait for `release`.
    QStringList hold;

private:
    void handle(const HttpRequest& request, const HttpReply& reply)
    {
        const QString call = request.method + QLatin1Char(' ') + QUrl(request.target).path();
        calls << call;
        if (hold.contains(call))
            return m_held.push_back({request, reply});
        answer(request, reply);
    }

    static Json json(const Record& record)
    {
        return Json {{"id", record.id},         {"repo", record.repo},       {"branch", record.branch},
                     {"head", record.head},     {"from_user", record.from},  {"to_user", record.to},
                     {"thread_name", record.name}, {"kind", record.kind},     {"has_transcript", record.hasTranscript ? 1 : 0},
                     {"status", record.status}, {"created_at", 1800000000.0}, {"summary", record.summary}};
    }

    static void send(const HttpReply& reply, int status, const QByteArray& body,
                     const QByteArray& type = QByteArrayLiteral("application/json"))
    {
        HttpResponse response;
        response.status = status;
        response.headers = {{"Content-Type", type}, {"Content-Length", QByteArray::number(body.size())}};
        response.body = body;
        reply.send(response);
    }

    static void sendError(const HttpReply& reply, int status, const QString& message)
    {
        send(reply, status, QByteArray::fromStdString(Json {{"error", message}}.dump()));
    }

    void answer(const HttpRequest& request, const HttpReply& reply)
    {
        const QUrl url(request.target);
        const QString call = request.method + QLatin1Char(' ') + url.path();
        if (const auto failure = failures.constFind(call); failure != failures.cend())
            return sendError(reply, failure->first, failure->second);
        const QString token = request.header(QStringLiteral("authorization")).value_or(QString()).mid(7);
        if (!users.contains(token))
            return sendError(reply, 401, QStringLiteral("Sign in again."));
        const QString user = users.value(token);
        // /teams/<team>/handoffs[/<id>[/<action>]]
        const QStringList parts = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.size() < 3 || parts[0] != QLatin1String("teams") || parts[2] != QLatin1String("handoffs"))
            return sendError(reply, 404, QStringLiteral("Not found"));
        if (parts.size() == 3 && request.method == QLatin1String("GET")) {
            Json list = Json::array();
            for (const QString& id : std::as_const(order))
                if (records.value(id).to == user)
                    list.push_back(json(records.value(id)));
            return send(reply, 200, QByteArray::fromStdString(Json {{"handoffs", list}}.dump()));
        }
        if (parts.size() == 3 && request.method == QLatin1String("POST")) {
            const Json body = request.jsonObject();
            const auto text = [&](const Json& object, const char* key) {
                const auto found = object.find(key);
                return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>())
                                                                    : QString();
            };
            Record& record = add(QStringLiteral("h-%1").arg(order.size() + 1), text(body, "repo"), user,
                                 text(body, "to"), text(body.value("thread", Json::object()), "name"));
            record.branch = text(body, "branch");
            record.head = text(body, "head");
            record.kind = text(body.value("thread", Json::object()), "kind");
            record.summary = text(body, "summary");
            return send(reply, 200, QByteArray::fromStdString(Json {{"id", record.id}}.dump()));
        }
        if (!records.contains(parts[3]))
            return sendError(reply, 404, QStringLiteral("No such hand-off."));
        Record& record = records[parts[3]];
        const QString action = parts.value(4);
        if (action.isEmpty() && request.method == QLatin1String("GET")) {
            Record read = record;
            if (!read.readStatus.isEmpty())
                read.status = read.readStatus;
            return send(reply, 200, QByteArray::fromStdString(json(read).dump()));
        }
        if (action.isEmpty() && request.method == QLatin1String("DELETE")) {
            records.remove(parts[3]);
            order.removeAll(parts[3]);
            return send(reply, 200, "{}");
        }
        if (action == QLatin1String("transcript") && request.method == QLatin1String("PUT")) {
            record.transcript = request.body;
            record.hasTranscript = true;
            return send(reply, 200, "{}");
        }
        if (action == QLatin1String("transcript") && request.method == QLatin1String("GET"))
            return send(reply, 200, record.transcript, "text/markdown");
        if (action == QLatin1String("accept") && request.method == QLatin1String("POST")) {
            record.status = QStringLiteral("accepted");
            return send(reply, 200, "{}");
        }
        sendError(reply, 404, QStringLiteral("Not found"));
    }

    LoopbackHttpServer m_server;
    std::vector<std::pair<HttpRequest, HttpReply>> m_held;
};

} // namespace mirovanti::test
