/*
 * Notes each request's target, picks a route by the path without its query and lets that route
 * answer, now or later if it keeps the reply. The server starts listening in the constructor, so
 * origin() has a port to name as soon as the object exists.
 */
#pragma once

// A release feed and its download, served over a real loopback socket, with
// the requests that reached them.

#include "core/Net/LoopbackHttpServer.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>

namespace mirovanti::test {

struct UpdateServer {
    // Answers by path; other paths answer 404.
    QHash<QString, std::function<void(const HttpReply&)>> routes;
    QStringList seen; // request targets
    std::unique_ptr<LoopbackHttpServer> server;

    UpdateServer()
    {
        server = std::make_unique<LoopbackHttpServer>(
            [this](const HttpRequest& request, const HttpReply& reply) {
                // Noted before the route is looked up, so requests answered with 404 are counted
                // as well.
                seen << request.target;
                const QString path = request.target.section(QLatin1Char('?'), 0, 0);
                if (routes.contains(path))
                    return routes.value(path)(reply);
                send(reply, 404, {});
            },
            HttpHeadVerdict::readOn);
        server->listen();
    }

    // Leaving out the length makes the closing connection the sign that the body has ended.
    static void send(const HttpReply& reply, int status, const QByteArray& body, bool withLength = true)
    {
        HttpResponse response;
        response.status = status;
        response.reason = status == 200 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Not Found");
        response.body = body;
        if (withLength)
            response.headers.append(std::pair<QByteArray, QByteArray>("Content-Length", QByteArray::number(body.size())));
        response.headers.append(std::pair<QByteArray, QByteArray>("Connection", "close"));
        reply.send(response);
    }
    void serve(const QString& path, const QByteArray& body, int status = 200)
    {
        routes[path] = [body, status](const HttpReply& reply) { send(reply, status, body); };
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server->port()); }
    // Cuts the query off as the routing does, so requests for one path count together whatever
    // their parameters.
    int requestsFor(const QString& path) const
    {
        int count = 0;
        for (const QString& target : seen)
            count += target.section(QLatin1Char('?'), 0, 0) == path;
        return count;
    }
};

} // namespace mirovanti::test
