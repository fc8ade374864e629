/*
 * Serves scripted HTTP answers keyed by method and target, such as "GET /calls". The handler
 * stores each request, then either parks its reply in waiting, if the key is in held, or sends the
 * answer set for it. A test adds keys to held itself and ends the hold with release().
 */
#pragma once

// The call worker on loopback: every request is recorded, and each path
// answers with what the test set for it (200 and "{}" otherwise). A path can
// be held, so the test decides when its answers go out.

#include "core/Net/LoopbackHttpServer.h"

#include <QHash>
#include <QString>
#include <gtest/gtest.h>
#include <vector>

namespace mirovanti::test {

struct FakeCallWorker {
    struct Answer {
        int status = 200;
        QByteArray body = "{}";
    };

    FakeCallWorker()
        : server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                // Stored before the hold is checked, so count() and last() see a request that is
                // still waiting for its answer.
                requests.push_back(request);
                const QString key = request.method + QLatin1Char(' ') + request.target;
                if (held.contains(key)) {
                    waiting.push_back({ key, reply });
                    return;
                }
                answer(key, reply);
            },
            HttpHeadVerdict::readOn)
    {
        EXPECT_TRUE(server.listen());
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }

    void set(const QString& methodAndTarget, int status, const QByteArray& body = "{}")
    {
        answers.insert(methodAndTarget, { status, body });
    }

    // Sends the held answers of the key.
    void release(const QString& methodAndTarget)
    {
        // The key stops being held, so later requests are answered directly. Parked replies of
        // other keys are gathered in left and keep their order.
        held.remove(methodAndTarget);
        std::vector<std::pair<QString, HttpReply>> left;
        for (auto& [key, reply] : waiting) {
            if (key == methodAndTarget)
                answer(key, reply);
            else
                left.push_back({ key, reply });
        }
        waiting = left;
    }

    int count(const QString& methodAndTarget) const
    {
        return int(std::count_if(requests.begin(), requests.end(), [&](const HttpRequest& request) {
            return request.method + QLatin1Char(' ') + request.target == methodAndTarget;
        }));
    }

    // Searches from the newest request back and gives null if none matches. The pointer leads into
    // requests, so the next request to arrive may invalidate it; copy what is needed before the
    // event loop runs again.
    const HttpRequest* last(const QString& methodAndTarget) const
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->method + QLatin1Char(' ') + it->target == methodAndTarget)
                return &*it;
        return nullptr;
    }

    void answer(const QString& key, const HttpReply& reply) const
    {
        // A key without an entry yields a default Answer, 200 with "{}". The lookup happens on
        // sending, so set() still changes the answer of a held request.
        const Answer given = answers.value(key);
        reply.send({ .status = given.status,
            .reason = "X",
            .headers = { { "Content-Type", "application/json" },
                { "Content-Length", QByteArray::number(given.body.size()) } },
            .body = given.body });
    }

    QHash<QString, Answer> answers;
    QSet<QString> held;
    std::vector<std::pair<QString, HttpReply>> waiting;
    std::vector<HttpRequest> requests;
    // Declared last so that it is destroyed first, while the containers its handler uses still
    // exist.
    LoopbackHttpServer server;
};

} // namespace mirovanti::test
