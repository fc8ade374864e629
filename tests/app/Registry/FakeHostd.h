#pragma once

// A host daemon for tests on this machine's loopback: it records every
// request and answers from a table the test fills ("POST /sessions/…"),
// 200 with "{}" otherwise; a held route answers only when the test says so.
// With it, a remote project's mirrors reach a host through the real client.

#include "Host/HostRegistry.h"
#include "Host/HostdClient.h"
#include "Host/RemoteSessionBinding.h"
#include "Models/Project.h"
#include "Net/LoopbackHttpServer.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

namespace mirovanti::test {

class FakeHostd {
public:
    struct Request {
        QString method;
        QString target;
        QHash<QString, QString> headers;
        Json body;
        QString route() const { return method + QLatin1Char(' ') + target; }
    };
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
    };

    FakeHostd()
        : m_server([this](const HttpRequest& request, const HttpReply& reply) {
            Json body;
            try {
                body = request.body.isEmpty() ? Json() : Json::parse(request.body.toStdString());
            } catch (const std::exception&) {
                body = "not JSON";
            }
            requests.push_back({request.method, request.target, request.headers, body});
            const QString route = requests.back().route();
            if (held.contains(route)) {
                waiting.push_back({route, reply});
                return;
            }
            answer(reply, answers.value(route));
        })
    {
        EXPECT_TRUE(m_server.listen());
    }

    QString baseURL() const { return QStringLiteral("http://127.0.0.1:") + QString::number(m_server.port()); }

    static void answer(const HttpReply& reply, const Answer& answer)
    {
        reply.send({.status = answer.status,
                    .reason = answer.status == 200 ? QByteArray("OK") : QByteArray("Error"),
                    .headers = {{"Content-Type", "application/json"},
                                {"Content-Length", QByteArray::number(answer.body.size())},
                                {"Connection", "close"}},
                    .body = answer.body});
    }
    // Answers the held requests of a route.
    void release(const QString& route)
    {
        held.remove(route);
        for (auto& [heldRoute, reply] : waiting)
            if (heldRoute == route)
                answer(reply, answers.value(route));
    }
    // The routes asked, in order.
    QStringList routes() const
    {
        QStringList out;
        for (const Request& request : requests)
            out << request.route();
        return out;
    }
    const Request* last(const QString& route) const
    {
        for (auto request = requests.rbegin(); request != requests.rend(); ++request)
            if (request->route() == route)
                return &*request;
        return nullptr;
    }

    std::vector<Request> requests;
    QHash<QString, Answer> answers;
    QSet<QString> held;
    std::vector<std::pair<QString, HttpReply>> waiting;

private:
    LoopbackHttpServer m_server;
};

// A connected host: its daemon, client and binding, registered for its id.
class ConnectedHost {
public:
    explicit ConnectedHost(QString hostID = QStringLiteral("h1"))
        : client(std::make_shared<HostdClient>(hostd.baseURL(), QStringLiteral("host-token")))
        , binding(hostID, client)
    {
        binding.active = true;
        client->events.setState(HostdEventStream::State::open);
        HostRegistry::shared().sessionBindings.insert(hostID, &binding);
    }
    ~ConnectedHost() { HostRegistry::shared().sessionBindings.remove(binding.hostID); }

    FakeHostd hostd;
    std::shared_ptr<HostdClient> client;
    RemoteSessionBinding binding;
};

inline Project serverProject(const QString& hostID = QStringLiteral("h1"))
{
    Project project;
    project.name = QStringLiteral("server app");
    project.path = QStringLiteral("/srv/app");
    project.hostID = hostID;
    return project;
}

} // namespace mirovanti::test
