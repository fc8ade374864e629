// What a server decides from a request's head before it reads the body, and
// how a burst of connections is answered when the reading slots are full.

#include "core/Net/LoopbackHttpServer.h"

#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace mirovanti;
using test::RawHttpClient;

namespace {

// "/open" is anyone's, "/known" a known client's; every other head is turned away at once.
HttpHeadVerdict judgeByPath(const HttpRequest& head)
{
    // A stranger's body is still read, but under the tighter maxStrangerBody and strangerDeadline.
    if (head.target == QLatin1String("/open"))
        return { .stranger = true };
    if (head.target == QLatin1String("/known"))
        return {};
    // A verdict that carries an answer ends the request at its head: the body is not waited for
    // and the handler is not called.
    const QByteArray body = R"({"error":"unauthorized"})";
    return { .answer = HttpResponse { .status = 401,
                 .reason = "Unauthorized",
                 .headers = { { "Content-Length", QByteArray::number(body.size()) } },
                 .body = body } };
}

// Echoes the body of each request that judgeByPath lets through. `handled` therefore counts the
// requests that got past both the verdict and the limits, not the answers sent.
struct JudgedServer {
    explicit JudgedServer(HttpLimits limits)
        : server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                ++handled;
                reply.send({ .headers = { { "Content-Length", QByteArray::number(request.body.size()) } },
                    .body = request.body });
            },
            judgeByPath, limits)
    {
        EXPECT_TRUE(server.listen());
    }
    // Declared before `server` so that it is still there while the server, whose handler writes
    // it, is being destroyed.
    int handled = 0;
    LoopbackHttpServer server;
};

// Announces `length` bytes of body without adding them, so a case can send all, some or none.
QByteArray postHead(const QByteArray& target, qint64 length)
{
    return "POST " + target + " HTTP/1.1\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

} // namespace

TEST(LoopbackHttpServerHead, IsJudgedBeforeTheBodyIsRead)
{
    // The two 300 ms limits act on different clients: strangerDeadline bounds a stranger's whole
    // request, while bodyIdle bounds the silence in the middle of a body. A known client's body
    // may be up to 4 MiB, a stranger's 16 bytes.
    const HttpLimits limits { .maxBody = 4 * 1024 * 1024,
        .maxStrangerBody = 16,
        .strangerDeadline = std::chrono::milliseconds(300),
        .bodyIdle = std::chrono::milliseconds(300) };
    JudgedServer judged(limits);
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray status; // the start of the answer
        QByteArray body; // empty: not checked
    };
    // 17 bytes are one over the stranger's 16 and are refused from the announced length, as no
    // body is sent. 16 are allowed, but with three sent the other 13 never come and the wait ends
    // in a 408. The known client passes with 1,000,000 bytes, far over the stranger's limit.
    const Case cases[] = {
        { "a turned-away head announcing a large body", postHead("/elsewhere", 1000000),
            "HTTP/1.1 401 Unauthorized\r\n", R"({"error":"unauthorized"})" },
        { "a stranger's small body", postHead("/open", 5) + "hello", "HTTP/1.1 200 OK\r\n", "hello" },
        { "a stranger's body over its limit", postHead("/open", 17), "HTTP/1.1 413 Content Too Large\r\n", {} },
        { "a stranger's body that stops coming", postHead("/open", 16) + "abc", "HTTP/1.1 408 Request Timeout\r\n",
            R"({"error":"request body too slow"})" },
        { "a known client's body that stops coming", postHead("/known", 1000) + "abc",
            "HTTP/1.1 408 Request Timeout\r\n", {} },
        { "a known client's large body", postHead("/known", 1000000) + QByteArray(1000000, 'k'), "HTTP/1.1 200 OK\r\n",
            {} },
    };
    for (const Case& c : cases) {
        RawHttpClient client(judged.server.port());
        ASSERT_TRUE(client.send(c.bytes)) << c.name;
        ASSERT_TRUE(client.readUntilClosed()) << c.name;
        EXPECT_TRUE(client.received.startsWith(c.status)) << c.name << ": " << client.received.left(80).toStdString();
        if (!c.body.isEmpty())
            EXPECT_EQ(client.body(), c.body) << c.name;
    }
    // The two are the stranger's "hello" and the known client's large body; the other four cases
    // were answered by the server itself.
    EXPECT_EQ(judged.handled, 2);
    // A refused or timed-out request must give its reading slot back, or the slots would run out
    // over time.
    EXPECT_TRUE(test::waitUntil([&] { return judged.server.readingCount() == 0; }));
}

TEST(LoopbackHttpServerHead, AStrangerGivesWayWhenTheSlotsAreFull)
{
    // Two slots, which the stranger and the known client fill between them, so the third
    // connection forces a choice.
    const HttpLimits limits { .maxReading = 2, .maxStrangerBody = 1024 };
    JudgedServer judged(limits);
    RawHttpClient stranger(judged.server.port());
    RawHttpClient known(judged.server.port());
    // The "100 Continue" shows the server has read and judged the head.
    for (auto [client, target] : { std::pair { &stranger, "/open" }, { &known, "/known" } }) {
        ASSERT_TRUE(client->send(
            "POST " + QByteArray(target) + " HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 100\r\n\r\n"));
        // readAvailable() has to be called first, as it is what moves arrived bytes into
        // `received`.
        ASSERT_TRUE(test::waitUntil([&] { return client->readAvailable() || !client->received.isEmpty(); }));
        ASSERT_EQ(client->received, "HTTP/1.1 100 Continue\r\n\r\n");
        // Drops the interim answer, so that the checks below see the final one at the start of
        // `received`.
        client->received.clear();
    }
    // A newcomer whose bytes are still to come takes the stranger's place, not
    // the known client's; the stranger's head was whole, so it is told why.
    RawHttpClient newcomer(judged.server.port());
    // The newcomer has sent nothing yet: its connection alone is enough to push the stranger out.
    ASSERT_TRUE(stranger.readUntilClosed());
    EXPECT_TRUE(stranger.received.startsWith("HTTP/1.1 503 Service Unavailable\r\n")) << stranger.received.toStdString();
    EXPECT_TRUE(stranger.received.contains("\r\nRetry-After: 1\r\n"));
    ASSERT_TRUE(newcomer.send(postHead("/known", 2) + "ok"));
    ASSERT_TRUE(newcomer.readUntilClosed());
    EXPECT_EQ(newcomer.body(), "ok");
    // The known client kept its slot through all this, so its 100 announced bytes are still
    // accepted and echoed.
    ASSERT_TRUE(known.send(QByteArray(100, 'x')));
    ASSERT_TRUE(known.readUntilClosed());
    EXPECT_EQ(known.body(), QByteArray(100, 'x'));
}

TEST(LoopbackHttpServerHead, ABurstOfWholeRequestsIsAnsweredNeverReset)
{
    // Both sizes are above the 64 reading slots, the second nearly eight times as large.
    for (const int burst : { 100, 500 }) {
        const HttpLimits limits { .maxReading = 64 };
        LoopbackHttpServer server(
            [](const HttpRequest&, const HttpReply& reply) {
                reply.send({ .headers = { { "Content-Length", "2" } }, .body = "ok" });
            },
            HttpHeadVerdict::readOn, limits);
        ASSERT_TRUE(server.listen());
        // Every connection and its whole request are in before the server's loop comes by.
        std::vector<std::unique_ptr<RawHttpClient>> clients;
        for (int i = 0; i < burst; ++i) {
            clients.push_back(std::make_unique<RawHttpClient>(server.port()));
            ASSERT_TRUE(clients.back()->send("GET /burst HTTP/1.1\r\n\r\n"));
        }
        int answered = 0;
        int busy = 0;
        for (const auto& client : clients) {
            ASSERT_TRUE(client->readUntilClosed());
            // A busy answer counts only with its Retry-After line. A connection that was reset or
            // closed without a word falls in neither count, and the sum below then misses the
            // burst.
            if (client->received.startsWith("HTTP/1.1 200 OK\r\n"))
                ++answered;
            else if (client->received.startsWith("HTTP/1.1 503 Service Unavailable\r\n")
                && client->received.contains("\r\nRetry-After: "))
                ++busy;
        }
        EXPECT_EQ(answered + busy, burst) << burst << " sent, " << answered << " answered, " << busy << " told busy";
    }
}

TEST(LoopbackHttpServerHead, AHeadWithoutTheTokenIsAnsweredAtOnceAndHoldsNoSlot)
{
    // The refusal keeps the default status, which is 200, so its body is what tells it apart from
    // an answer of the handler.
    const QByteArray refusalBody = R"({"error":"unauthorized"})";
    const HttpResponse refusal { .headers
        = { { "Content-Type", "application/json" }, { "Content-Length", QByteArray::number(refusalBody.size()) } },
        .body = refusalBody };
    int handled = 0;
    LoopbackHttpServer server(
        [&](const HttpRequest& request, const HttpReply& reply) {
            ++handled;
            reply.send(
                { .headers = { { "Content-Length", QByteArray::number(request.body.size()) } }, .body = request.body });
        },
        [&](const HttpRequest& head) {
            // A missing header is judged as an empty token, so it takes the same path as a wrong
            // one.
            return HttpHeadVerdict::requiringToken(
                head.header(QStringLiteral("x-mirovanti-token")).value_or(QString()), u"secret", refusal);
        },
        HttpLimits { .maxReading = 2 });
    ASSERT_TRUE(server.listen());
    std::vector<std::unique_ptr<RawHttpClient>> outsiders;
    // No header at all, the right length with the last letter in the wrong case, and a longer
    // value that begins with the token. A comparison that ignored case or looked at the beginning
    // alone would let one of them in.
    for (const QByteArray& token : { QByteArray(), QByteArray("secreT"), QByteArray("secret-and-more") }) {
        outsiders.push_back(std::make_unique<RawHttpClient>(server.port()));
        ASSERT_TRUE(outsiders.back()->send("POST /call HTTP/1.1\r\n"
            + (token.isNull() ? QByteArray() : "X-Mirovanti-Token: " + token + "\r\n")
            + "Content-Length: 1000000\r\n\r\n"));
    }
    // Each is answered without its body, still connected.
    for (const auto& outsider : outsiders) {
        // There are three outsiders for two reading slots, and each announced a million bytes that
        // it does not send. Had they held their slots, one of them would have had to give way with
        // a 503.
        ASSERT_TRUE(outsider->readUntilClosed());
        EXPECT_TRUE(outsider->received.startsWith("HTTP/1.1 200 OK\r\n")) << outsider->received.toStdString();
        EXPECT_EQ(outsider->body(), refusalBody);
    }
    EXPECT_EQ(server.readingCount(), 0);
    RawHttpClient caller(server.port());
    ASSERT_TRUE(caller.send("POST /call HTTP/1.1\r\nX-Mirovanti-Token: secret\r\nContent-Length: 2\r\n\r\nok"));
    ASSERT_TRUE(caller.readUntilClosed());
    EXPECT_EQ(caller.body(), "ok");
    // Just the caller with the exact token reached the handler.
    EXPECT_EQ(handled, 1);
}
