/*
 * Serves HTML from memory over a loopback socket and records what each handled request asked for.
 * A test fills the maps, calls listen and hands a view the result of typed or address, which carry
 * the port. The maps are read anew for every request, so a page may be added after listening has
 * begun.
 */
#pragma once

// Pages for web views, served over a real loopback socket, with the requests
// that reached them.

#include "core/Net/LoopbackHttpServer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

namespace mirovanti::test {

struct PageServer {
    struct Seen {
        QString target;
        QString userAgent;
        QString cookie;
    };
    // Bodies by path; other paths answer 404.
    QHash<QString, QByteArray> pages;
    // Extra headers by path.
    QHash<QString, QList<std::pair<QByteArray, QByteArray>>> headers;
    QList<Seen> seen;
    // Declared last, so it is destroyed first, while the maps its handler reads still exist.
    std::unique_ptr<LoopbackHttpServer> server;

    PageServer()
    {
        // The handler holds this object's address, so a PageServer has to stay where it was built.
        server = std::make_unique<LoopbackHttpServer>(
            [this](const HttpRequest& request, const HttpReply& reply) {
                // Only the lookup drops the query: "/a?x=1" gets the page of "/a" but is recorded
                // whole, so requestsFor("/a") does not count it.
                const QString path = request.target.section(QLatin1Char('?'), 0, 0);
                seen.push_back({ request.target, request.header(QStringLiteral("user-agent")).value_or(QString()),
                    request.header(QStringLiteral("cookie")).value_or(QString()) });
                HttpResponse response;
                if (pages.contains(path)) {
                    response.body = pages.value(path);
                    response.headers = headers.value(path);
                } else {
                    response.status = 404;
                    response.reason = "Not Found";
                }
                using Header = std::pair<QByteArray, QByteArray>;
                response.headers.append(Header("Content-Type", "text/html; charset=utf-8"));
                response.headers.append(Header("Content-Length", QByteArray::number(response.body.size())));
                response.headers.append(Header("Connection", "close"));
                reply.send(response);
            },
            HttpHeadVerdict::readOn);
    }

    // Port 0 lets the system pick a free port.
    bool listen(quint16 port = 0) { return server->listen(port); }
    // "127.0.0.1:<port><path>", as a person types it.
    QString typed(const QString& path) const
    {
        return QStringLiteral("127.0.0.1:%1%2").arg(server->port()).arg(path);
    }
    QString address(const QString& path) const { return QStringLiteral("http://") + typed(path); }
    int requestsFor(const QString& path) const
    {
        int count = 0;
        for (const Seen& request : seen)
            count += request.target == path ? 1 : 0;
        return count;
    }
};

} // namespace mirovanti::test
