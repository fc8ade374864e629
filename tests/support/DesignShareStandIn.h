/*
 * Runs an HTTP server whose handler notes each request in seen, then picks an Answer by method and
 * target. The reply goes out at once, or is parked in m_held with a function that will fetch the
 * answer, until release() sends what is parked. A test points its client at origin(), sets answers
 * and hold flags, and reads seen or count() afterwards.
 */
#pragma once

// The design-share service on loopback: it records every request and answers
// each call with what the test set, by default as the real service would.

#include "core/Net/LoopbackHttpServer.h"

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace mirovanti::test {

class DesignShareStandIn {
public:
    struct Seen {
        QString method;
        QString target;
        std::optional<QString> authorization;
        std::optional<QString> type;
        QByteArray body;
    };
    struct Answer {
        int status = 200;
        QByteArray body = QByteArrayLiteral("{}");
    };

    Answer create {200, QByteArrayLiteral(R"({"slug":"abc","token":"tok-1","url":"https://share.example/abc"})")};
    // One per bundle put, in order; {} (nothing missing) once they run out.
    std::deque<Answer> bundles;
    Answer asset;
    Answer remove;
    // While set, those calls are answered only by release().
    bool holdCreate = false;
    bool holdBundles = false;
    bool holdRemove = false;
    std::vector<Seen> seen;

    explicit DesignShareStandIn(QString prefix = {})
        : m_prefix(std::move(prefix))
        , m_server([this](const HttpRequest& request, const HttpReply& reply) { answer(request, reply); },
              HttpHeadVerdict::readOn, HttpLimits { .maxBody = 16 * 1024 * 1024 })
    {
        // Listening starts in the body, when m_held, which is declared after the server, already
        // exists for the handler to use.
        m_server.listen();
    }

    QString origin() const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(m_prefix); }
    // The target is matched by part, so "/api/shares" also counts a call to
    // /api/shares/abc/assets/1.
    int count(const QString& method, const QString& targetPart = {}) const
    {
        int n = 0;
        for (const Seen& request : seen)
            n += request.method == method && request.target.contains(targetPart);
        return n;
    }
    int heldCount() const { return int(m_held.size()); }
    void release()
    {
        // The flags drop first, so calls that come after this are answered at once. Taking the
        // list out of m_held leaves it empty for a later hold while the parked replies go out in
        // the order they arrived.
        holdCreate = holdBundles = holdRemove = false;
        for (const auto& [reply, answer] : std::exchange(m_held, {}))
            reply.send(respond(answer()));
    }

private:
    static HttpResponse respond(const Answer& answer)
    {
        HttpResponse response;
        response.status = answer.status;
        response.reason = answer.status < 300 ? QByteArrayLiteral("OK") : QByteArrayLiteral("Failed");
        response.headers = {{"Content-Type", "application/json"},
                            {"Content-Length", QByteArray::number(answer.body.size())}};
        response.body = answer.body;
        return response;
    }
    // With two answers queued, the first two puts take them in turn and the third gets the
    // default, 200 with {}. The entry is taken when the reply is sent, so a test can still queue
    // answers for a put that is already held.
    Answer nextBundle()
    {
        if (bundles.empty())
            return {};
        Answer next = bundles.front();
        bundles.pop_front();
        return next;
    }
    void answer(const HttpRequest& request, const HttpReply& reply)
    {
        seen.push_back({request.method, request.target, request.header(QStringLiteral("authorization")),
                        request.header(QStringLiteral("content-type")), request.body});
        const QString shares = m_prefix + QStringLiteral("/api/shares");
        // The function runs only when the reply is sent, so a held call gets the value its Answer
        // has at release, not the one it had on arrival.
        const auto answerOrHold = [&](bool hold, std::function<Answer()> answer) {
            if (hold)
                m_held.emplace_back(reply, std::move(answer));
            else
                reply.send(respond(answer()));
        };
        if (request.method == u"POST" && request.target == shares)
            return answerOrHold(holdCreate, [this] { return create; });
        if (request.method == u"DELETE")
            return answerOrHold(holdRemove, [this] { return remove; });
        // Must come before the general PUT case, which would otherwise take asset uploads for
        // bundles and use up a queued answer. Asset calls have no hold flag.
        if (request.method == u"PUT" && request.target.contains(QStringLiteral("/assets/")))
            return reply.send(respond(asset));
        if (request.method == u"PUT")
            return answerOrHold(holdBundles, [this] { return nextBundle(); });
        reply.send(respond({404, QByteArrayLiteral(R"({"error":"no such call"})")}));
    }

    QString m_prefix;
    LoopbackHttpServer m_server;
    std::vector<std::pair<HttpReply, std::function<Answer()>>> m_held;
};

} // namespace mirovanti::test
