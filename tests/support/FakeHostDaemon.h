#pragma once

// A host daemon for tests on 127.0.0.1, served on the test's own event loop:
// it records every request with the time it arrived and answers each route
// (of core/Host/HostdRoute.h) from a script; a target without one gets a 404
// with an empty body, as a daemon that does not know the route. Bodies and
// error bodies are written by the wire coder.

#include "core/Host/HostError.h"
#include "core/Host/HostdInfo.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/HostdWire.h"
#include "core/Net/LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <vector>

namespace mirovanti::test {

class FakeHostDaemon {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };
    struct Received {
        HttpRequest request;
        qint64 atMs = 0; // since the daemon started
    };

    FakeHostDaemon()
        : m_server([this](const HttpRequest& request, const HttpReply& reply) { handle(request, reply); })
    {
        m_clock.start();
        m_server.listen();
    }

    QUrl address() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.port())); }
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
            send(waiting->reply, waiting->answer);
            waiting = m_waiting.erase(waiting);
        }
    }

    const std::vector<Received>& received() const { return m_received; }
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
    void handle(const HttpRequest& request, const HttpReply& reply)
    {
        m_received.push_back({request, m_clock.elapsed()});
        Answer answer {404, {}};
        if (auto script = m_script.find(request.target); script != m_script.end() && !script->empty()) {
            answer = script->front();
            if (script->size() > 1)
                script->erase(script->begin());
        }
        if (m_held.contains(request.target)) {
            m_waiting.push_back({request.target, reply, answer});
            return;
        }
        send(reply, answer);
    }
    static void send(const HttpReply& reply, const Answer& answer)
    {
        HttpResponse response;
        response.status = answer.status;
        response.reason = answer.status < 300 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Error");
        response.headers = {{"Content-Type", "application/json"},
                            {"Content-Length", QByteArray::number(answer.body.size())}};
        response.body = answer.body;
        reply.send(response);
    }

    struct Waiting {
        QString target;
        HttpReply reply;
        Answer answer;
    };

    LoopbackHttpServer m_server;
    QSet<QString> m_held;
    std::vector<Waiting> m_waiting;
    QElapsedTimer m_clock;
    QHash<QString, std::vector<Answer>> m_script;
    std::vector<Received> m_received;
};

} // namespace mirovanti::test
