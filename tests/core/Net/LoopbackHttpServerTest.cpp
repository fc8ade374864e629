/*
 * Drives a LoopbackHttpServer over real loopback sockets and compares the raw bytes a client gets
 * with the server's own counts of connections and handled requests. A typical test sets limits,
 * connects a RawHttpClient, sends hand-written bytes and waits for the close. The handler gets a
 * request once it is whole and answers through an HttpReply, at once as in EchoServer or later
 * from a kept copy. After an answer the server waits for the client to close, so tests close their
 * clients before they expect the connection count to fall. Later tests cover the addresses
 * listened on, which connection gives way, and streams.
 */
#include "core/Net/LoopbackHttpServer.h"
#include "core/Foundation/Json.h"

#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace mirovanti;
using test::RawHttpClient;

namespace {

HttpResponse echoResponse(const HttpRequest& request)
{
    return { .headers = { { "Content-Length", QByteArray::number(request.body.size()) } }, .body = request.body };
}

// The body of the last response, after any "100 Continue".
QByteArray lastBody(const RawHttpClient& client)
{
    // Searches from the end, as an interim answer has a blank line of its own. This works as long
    // as the body itself contains no blank line.
    return client.received.mid(client.received.lastIndexOf("\r\n\r\n") + 4);
}

// A server that answers every request with its own body and counts them.
struct EchoServer {
    // The handler holds `this`, so an EchoServer has to stay where it was built.
    explicit EchoServer(HttpLimits limits = {})
        : server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                ++requests;
                reply.send(echoResponse(request));
            },
            HttpHeadVerdict::readOn, limits)
    {
        EXPECT_TRUE(server.listen());
    }
    // Counts the requests that reached the handler; what the server refuses or times out by itself
    // does not show here.
    int requests = 0;
    LoopbackHttpServer server;
};

TEST(LoopbackHttpServer, AnswersOnceWhenTheRequestIsWhole)
{
    EchoServer echo;
    RawHttpClient client(echo.server.port());
    ASSERT_TRUE(client.isConnected());
    // Two of the five announced bytes, so the request is not whole and the handler must not run
    // yet.
    ASSERT_TRUE(client.send("POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nab"));
    test::waitUntil([&] { return echo.server.connectionCount() == 1; });
    client.readAvailable();
    EXPECT_EQ(echo.requests, 0);
    EXPECT_TRUE(client.received.isEmpty());

    // The rest, and a second request that is never read as one.
    ASSERT_TRUE(client.send("cdeGET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(client.readUntilClosed());
    // The answer says the connection ends with it, so no client sends a second request into the close.
    EXPECT_EQ(client.received, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nabcde");
    EXPECT_EQ(echo.requests, 1);
    // The server waits for the client to close before it lets go.
    EXPECT_EQ(echo.server.connectionCount(), 1);
    client.close();
    EXPECT_TRUE(test::waitUntil([&] { return echo.server.connectionCount() == 0; }));
}

TEST(LoopbackHttpServer, AResponseThatNamesItsConnectionKeepsItsOwnWord)
{
    LoopbackHttpServer server(
        [](const HttpRequest&, const HttpReply& reply) {
            // The name is in lower case on purpose: header names match in any case, and a server
            // that compared them exactly would add a second Connection line.
            reply.send({ .headers = { { "connection", "close" }, { "Content-Length", "0" } } });
        },
        HttpHeadVerdict::readOn);
    ASSERT_TRUE(server.listen());
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(client.readUntilClosed());
    EXPECT_EQ(client.received, "HTTP/1.1 200 OK\r\nconnection: close\r\nContent-Length: 0\r\n\r\n");
}

TEST(LoopbackHttpServer, LargeBodiesGoBothWays)
{
    EchoServer echo;
    QByteArray body(8 * 1024 * 1024, 'x');
    // Marks the body so that lost or swapped pieces show up. The step is 4096 + 3, so the marks
    // move by three bytes from one 4 KiB block to the next. The letters change too: 'a' at 0, then
    // 'r' at 4099, as 4099 % 26 is 17.
    for (qsizetype i = 0; i < body.size(); i += 4099)
        body[i] = char('a' + i % 26);
    RawHttpClient client(echo.server.port());
    ASSERT_TRUE(
        client.send("POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body));
    ASSERT_TRUE(client.readUntilClosed());
    // Compared inside EXPECT_TRUE so that a failure does not print two bodies of 8 MiB.
    EXPECT_TRUE(client.body() == body);
}

TEST(LoopbackHttpServer, ClosesWithoutAnAnswerWhatCanNeverBeARequest)
{
    // The idle time is what ends the second and third case, which would otherwise hold the test
    // until the default limit.
    const HttpLimits limits { .maxHead = 1024, .maxBody = 64, .idle = std::chrono::milliseconds(300) };
    EchoServer echo(limits);
    // A request begun and left unfinished is told so; nothing else is.
    const std::pair<const char*, QByteArray> cases[] = {
        { "head that is not text", "POST /\xfe HTTP/1.1\r\n\r\n" },
        { "silent client", "" },
        { "client that stops half-way", "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n{}" },
    };
    for (const auto& [name, bytes] : cases) {
        RawHttpClient client(echo.server.port());
        ASSERT_TRUE(client.send(bytes)) << name;
        EXPECT_TRUE(client.readUntilClosed()) << name;
        // The view compares the characters; `==` on the plain pointers would compare addresses.
        if (QByteArrayView(name) == "client that stops half-way") {
            // Its head was whole and two of its four body bytes came, so there is a request to
            // answer, and the text names the body as the slow part.
            EXPECT_TRUE(client.received.startsWith("HTTP/1.1 408 Request Timeout\r\n")) << name;
            EXPECT_EQ(client.body(), R"({"error":"request body too slow"})") << name;
        } else {
            EXPECT_TRUE(client.received.isEmpty()) << name;
        }
    }
    EXPECT_EQ(echo.requests, 0);
    EXPECT_TRUE(test::waitUntil([&] { return echo.server.connectionCount() == 0; }));
}

TEST(LoopbackHttpServer, ARequestPastASizeLimitIsToldWhichBeforeTheClose)
{
    const HttpLimits limits { .maxHead = 1024, .maxBody = 64 };
    EchoServer echo(limits);
    const QByteArray line = "POST / HTTP/1.1\r\n";
    // Builds a head of exactly `size` bytes, its closing blank line included. The request line
    // takes 17 and "A: " with the final line breaks takes 7, so a size of 1024 leaves 1000 for the
    // value.
    const auto head = [&](qsizetype size) { return line + "A: " + QByteArray(size - line.size() - 7, 'x') + "\r\n\r\n"; };
    const auto body = [](int size) { return "POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(size) + "\r\n\r\n"
                                         + QByteArray(size, 'b'); };
    struct Case {
        const char* name;
        QByteArray bytes;
        QByteArray answer; // none: the echo
    };
    // Both limits are inclusive: 1024 and 64 pass, 1025 and 65 do not. The 4096 bytes without a
    // line end show that the server does not wait for the end of a head that is already too long.
    const Case cases[] = {
        { "head at the limit", head(1024), {} },
        { "head one over", head(1025),
            "HTTP/1.1 431 Request Header Fields Too Large\r\n" },
        { "head without end past the limit", QByteArray(4096, 'x'),
            "HTTP/1.1 431 Request Header Fields Too Large\r\n" },
        { "body at the limit", body(64), {} },
        { "body one over", body(65), "HTTP/1.1 413 Content Too Large\r\n" },
    };
    for (const Case& c : cases) {
        RawHttpClient client(echo.server.port());
        ASSERT_TRUE(client.send(c.bytes)) << c.name;
        ASSERT_TRUE(client.readUntilClosed()) << c.name;
        if (c.answer.isEmpty()) {
            EXPECT_TRUE(client.received.startsWith("HTTP/1.1 200 OK\r\n")) << c.name;
            continue;
        }
        EXPECT_TRUE(client.received.startsWith(c.answer)) << c.name << ": " << client.received.left(80).toStdString();
        EXPECT_TRUE(client.received.contains("Content-Type: application/json\r\n")) << c.name;
        // With these arguments a parse error gives a discarded value instead of an exception, and
        // contains() is then false, so a body that is not JSON fails the check below.
        const Json error = Json::parse(client.body().toStdString(), nullptr, false);
        EXPECT_TRUE(error.contains("error")) << c.name << ": " << client.body().toStdString();
    }
    // The two requests exactly at a limit; a refused one must not reach the handler.
    EXPECT_EQ(echo.requests, 2);
}

TEST(LoopbackHttpServer, AChunkedBodyReachesTheHandlerAndAmbiguousFramingIsRefused)
{
    EchoServer echo;
    const QByteArray post = "POST / HTTP/1.1\r\n";
    // The chunks of 3 and 2 bytes join to "abcde", without their size lines. A negative chunk size
    // and two lengths that disagree leave the end of the body undefined, hence 400. A coding the
    // server does not undo is a 501.
    const std::pair<QByteArray, QByteArray> cases[] = {
        { post + "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "HTTP/1.1 200 OK\r\n" },
        { post + "Transfer-Encoding: chunked\r\n\r\n-3\r\nabc\r\n0\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n" },
        { post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", "HTTP/1.1 501 Not Implemented\r\n" },
        { post + "Content-Length: 5\r\nContent-Length: 4\r\n\r\nabcde", "HTTP/1.1 400 Bad Request\r\n" },
    };
    for (const auto& [bytes, status] : cases) {
        RawHttpClient client(echo.server.port());
        ASSERT_TRUE(client.send(bytes));
        ASSERT_TRUE(client.readUntilClosed());
        EXPECT_TRUE(client.received.startsWith(status)) << client.received.toStdString();
        if (status.contains(" 200 "))
            EXPECT_EQ(client.body(), "abcde");
        else
            EXPECT_TRUE(Json::parse(client.body().toStdString(), nullptr, false).contains("error"));
    }
    EXPECT_EQ(echo.requests, 1);
}

TEST(LoopbackHttpServer, ABodyAwaitingContinueIsToldToComeAtOnce)
{
    const HttpLimits limits { .maxBody = 64 };
    EchoServer echo(limits);
    RawHttpClient client(echo.server.port());
    // Written with a capital C, as the expectation has to match in any case.
    ASSERT_TRUE(client.send("POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 2\r\n\r\n"));
    // The client holds its two bytes back until it has the go-ahead, so without an interim answer
    // both sides would wait for each other.
    ASSERT_TRUE(test::waitUntil([&] { return client.readAvailable() || !client.received.isEmpty(); }));
    EXPECT_EQ(client.received, "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.send("ok"));
    ASSERT_TRUE(client.readUntilClosed());
    // `received` was not cleared, so it holds the interim and the final answer one after the
    // other; lastBody() skips past both heads.
    EXPECT_TRUE(client.received.startsWith("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(lastBody(client), "ok");

    // Too large to take: refused instead, and no body is asked for.
    RawHttpClient large(echo.server.port());
    // One byte over the limit of 64. The refusal rests on the announced length, and it comes in
    // place of the interim answer, not after it.
    ASSERT_TRUE(large.send("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 65\r\n\r\n"));
    ASSERT_TRUE(large.readUntilClosed());
    EXPECT_TRUE(large.received.startsWith("HTTP/1.1 413 ")) << large.received.toStdString();
    EXPECT_EQ(echo.requests, 1);
}

TEST(LoopbackHttpServer, AHeadNotWholeByTheHeadDeadlineIsToldSo)
{
    const HttpLimits limits { .headDeadline = std::chrono::milliseconds(300) };
    EchoServer echo(limits);
    RawHttpClient silent(echo.server.port());
    RawHttpClient partial(echo.server.port());
    ASSERT_TRUE(partial.send("GET / HTTP/1.1\r\n"));
    // Bare line feeds never end a head.
    RawHttpClient bare(echo.server.port());
    // The two line feeds look like a blank line, but the server waits for carriage returns as
    // well, so this client runs into the same deadline as the partial one.
    ASSERT_TRUE(bare.send("GET / HTTP/1.1\n\n"));
    // A head in time is answered even when its body takes longer.
    RawHttpClient slowBody(echo.server.port());
    // Its head is whole at once, which takes it out of the head deadline's reach.
    ASSERT_TRUE(slowBody.send("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n"));
    ASSERT_TRUE(silent.readUntilClosed());
    ASSERT_TRUE(partial.readUntilClosed());
    ASSERT_TRUE(bare.readUntilClosed());
    // A client that sent nothing has no request to be answered, so its connection is closed
    // without a word.
    EXPECT_TRUE(silent.received.isEmpty());
    for (const RawHttpClient* late : { &partial, &bare }) {
        EXPECT_TRUE(late->received.startsWith("HTTP/1.1 408 Request Timeout\r\n")) << late->received.toStdString();
        EXPECT_EQ(late->body(), R"({"error":"request too slow"})");
    }
    // The other three have run out of time by now, while this connection is open and has been sent
    // nothing.
    EXPECT_FALSE(slowBody.readAvailable());
    ASSERT_TRUE(slowBody.send("ok"));
    ASSERT_TRUE(slowBody.readUntilClosed());
    EXPECT_EQ(slowBody.body(), "ok");
}

TEST(LoopbackHttpServer, HalfClosedClientStillGetsItsAnswer)
{
    // A copy of the reply outlives the handler's call, which is what lets the answer be sent
    // later.
    std::optional<HttpReply> kept;
    LoopbackHttpServer server(
        [&](const HttpRequest&, const HttpReply& reply) { kept = reply; }, HttpHeadVerdict::readOn);
    ASSERT_TRUE(server.listen());
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.send("GET / HTTP/1.1\r\n\r\n"));
    // The server now reads the end of the input. It must not take that for a client that left, as
    // the other direction still works.
    client.shutdownWrite();
    ASSERT_TRUE(test::waitUntil([&] { return kept.has_value(); }));
    // The delay gives the server time to notice the half-close before there is an answer to send.
    // The timer fires while readUntilClosed() below is waiting.
    QTimer::singleShot(200, [&] { kept->send({ .headers = { { "Content-Length", "2" } }, .body = "ok" }); });
    ASSERT_TRUE(client.readUntilClosed());
    EXPECT_EQ(client.body(), "ok");
}

TEST(LoopbackHttpServer, TellsTheHandlerWhenItsClientGoesBeforeTheAnswer)
{
    std::vector<HttpReply> waiting;
    std::vector<int> told;
    bool answerAtOnce = false;
    LoopbackHttpServer server(
        [&](const HttpRequest&, const HttpReply& reply) {
            // The callback keeps the index and not a reference to the element, because a later
            // push_back may move the vector's storage.
            const size_t index = told.size();
            told.push_back(0);
            // Registered before any answer goes out, so the client answered at once has a callback
            // too, and its count staying 0 means something.
            reply.onClientGone([&told, index] { ++told[index]; });
            if (answerAtOnce)
                reply.send({ .headers = { { "Content-Length", "2" } }, .body = "ok" });
            waiting.push_back(reply);
        },
        HttpHeadVerdict::readOn);
    ASSERT_TRUE(server.listen());
    const QByteArray request = "GET / HTTP/1.1\r\n\r\n";
    // One at a time, so that the replies line up with the clients.
    auto leaves = std::make_unique<RawHttpClient>(server.port());
    RawHttpClient resets(server.port());
    RawHttpClient halfCloses(server.port());
    RawHttpClient answered(server.port());
    for (RawHttpClient* client : { leaves.get(), &resets, &halfCloses }) {
        const size_t before = waiting.size();
        ASSERT_TRUE(client->send(request));
        ASSERT_TRUE(test::waitUntil([&] { return waiting.size() == before + 1; }));
    }
    // From here on the handler answers within its own call; the three requests before are still
    // unanswered.
    answerAtOnce = true;
    ASSERT_TRUE(answered.send(request));
    ASSERT_TRUE(answered.readUntilClosed());

    // The two calls differ: this one destroys the client object behind the pointer, the next calls
    // the client's own reset(), which breaks the connection off.
    leaves.reset();
    resets.reset();
    halfCloses.shutdownWrite();
    // The half-closed client is reported as well, since an end of input looks the same whether the
    // client left or just stopped sending. Being told does not end the reply.
    ASSERT_TRUE(test::waitUntil([&] { return told[0] == 1 && told[1] == 1 && told[2] == 1; }));
    // A client that only stopped sending still gets its answer.
    waiting[2].send({ .headers = { { "Content-Length", "2" } }, .body = "ok" });
    ASSERT_TRUE(halfCloses.readUntilClosed());
    EXPECT_EQ(halfCloses.body(), "ok");
    answered.close();
    // One connection may remain: `leaves` closed in an orderly way and its request was not
    // answered, so the server still holds it as a possible half-close.
    ASSERT_TRUE(test::waitUntil([&] { return server.connectionCount() <= 1; }));
    EXPECT_EQ(told, (std::vector<int> { 1, 1, 1, 0 }));

    // Asked after the client went, the handler is told at once; after its answer, never.
    int late = 0;
    for (const HttpReply& reply : waiting)
        reply.onClientGone([&] { ++late; });
    // The two are `leaves` and `resets`, which went without an answer. The replies of `halfCloses`
    // and `answered` have been sent, so their new callbacks are not run.
    EXPECT_EQ(late, 2);
}

TEST(LoopbackHttpServer, AnswersLaterAndForgetsClientsThatLeft)
{
    std::vector<HttpReply> waiting;
    LoopbackHttpServer server(
        [&](const HttpRequest&, const HttpReply& reply) { waiting.push_back(reply); }, HttpHeadVerdict::readOn);
    ASSERT_TRUE(server.listen());
    const QByteArray request = "GET / HTTP/1.1\r\n\r\n";

    auto stays = std::make_unique<RawHttpClient>(server.port());
    auto leaves = std::make_unique<RawHttpClient>(server.port());
    RawHttpClient resets(server.port());
    ASSERT_TRUE(stays->send(request));
    ASSERT_TRUE(leaves->send(request));
    ASSERT_TRUE(resets.send(request));
    ASSERT_TRUE(test::waitUntil([&] { return waiting.size() == 3; }));
    // A reset ends the connection at once; an orderly close may be a client
    // that only stopped sending, so that one waits for its answer.
    resets.reset();
    leaves.reset();
    // `stays` and `leaves` are the two that still count; the reset one is gone although its reply
    // is unanswered.
    ASSERT_TRUE(test::waitUntil([&] { return server.connectionCount() == 2; }));

    // One of these replies belongs to the connection that was reset. Sending on it has to be
    // harmless, and it is no longer pending afterwards either.
    for (const HttpReply& reply : waiting) {
        reply.send({ .headers = { { "Content-Length", "2" } }, .body = "ok" });
        // A second answer to the same request is not written.
        reply.send({ .body = "again" });
        EXPECT_FALSE(reply.isPending());
    }
    ASSERT_TRUE(stays->readUntilClosed());
    EXPECT_EQ(stays->body(), "ok");
    // The answer has been read, but the server holds the connection until the client's side is
    // closed too.
    stays.reset();
    EXPECT_TRUE(test::waitUntil([&] { return server.connectionCount() == 0; }));
}

// The listening sockets of this machine on a port, as the kernel lists them:
// "address:port" in its hexadecimal form.
QStringList listenersOnPort(quint16 port)
{
    // This table covers IPv4 sockets. If it cannot be opened the list is empty, and the comparison
    // with one expected entry fails.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    // The kernel writes the port as four upper-case hexadecimal digits, so 8080 is looked for as
    // ":1F90".
    const QString suffix = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    QStringList out;
    for (const QByteArray& line : table.readAll().split('\n')) {
        // The columns are padded with blanks, which simplified() reduces to one each. Field 1 is
        // then the local address and field 3 the state, where 0A means listening.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields[3] == "0A" && QString::fromLatin1(fields[1]).endsWith(suffix))
            out << QString::fromLatin1(fields[1]);
    }
    return out;
}

TEST(LoopbackHttpServer, ListensOnLoopbackOnly)
{
    EchoServer echo;
    ASSERT_NE(echo.server.port(), 0);
    EXPECT_EQ(listenersOnPort(echo.server.port()),
        QStringList { QStringLiteral("0100007F:%1").arg(echo.server.port(), 4, 16, QLatin1Char('0')).toUpper() });

    LoopbackHttpServer second([](const HttpRequest&, const HttpReply&) {}, HttpHeadVerdict::readOn);
    // The port is held by the first server, so listening has to fail and leave a reason behind.
    EXPECT_FALSE(second.listen(echo.server.port()));
    EXPECT_FALSE(second.errorString().isEmpty());
}

TEST(LoopbackHttpServer, DestroyedServerLeavesRepliesHarmless)
{
    std::optional<HttpReply> kept;
    auto server = std::make_unique<LoopbackHttpServer>(
        [&](const HttpRequest&, const HttpReply& reply) { kept = reply; }, HttpHeadVerdict::readOn);
    ASSERT_TRUE(server->listen());
    RawHttpClient client(server->port());
    ASSERT_TRUE(client.send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(test::waitUntil([&] { return kept.has_value(); }));
    // The request is still unanswered here, so the reply outlives the server it points to. Sending
    // must then do nothing, and the client sees a close without any bytes.
    server.reset();
    kept->send({ .body = "late" });
    EXPECT_FALSE(kept->isPending());
    ASSERT_TRUE(client.readUntilClosed());
    EXPECT_TRUE(client.received.isEmpty());
}

TEST(LoopbackHttpServer, ARequestNotWholeByItsDeadlineIsToldSo)
{
    // Each byte comes well within the idle time, the whole not within the deadline.
    const HttpLimits limits { .idle = std::chrono::milliseconds(60000), .deadline = std::chrono::milliseconds(400) };
    EchoServer echo(limits);
    RawHttpClient client(echo.server.port());
    const QByteArray request = "POST /x HTTP/1.1\r\nContent-Length: 100\r\n\r\n";
    ASSERT_TRUE(client.send(request));
    bool closed = false;
    // One byte every 50 ms reaches the 400 ms deadline after about eight of the 100 announced.
    // Without a deadline the body would be whole after some five seconds, and the handler would
    // run.
    for (int i = 0; i < 100 && !closed; ++i) {
        // Waiting in an event loop and not in a sleep lets timers and sockets of this thread go on
        // working between the bytes.
        QEventLoop wait;
        QTimer::singleShot(50, &wait, &QEventLoop::quit);
        wait.exec();
        client.send("x");
        closed = client.readAvailable();
    }
    // Once the loop has seen the close there is nothing left to wait for; otherwise the close may
    // still be on its way.
    EXPECT_TRUE(closed || client.readUntilClosed());
    EXPECT_TRUE(client.received.startsWith("HTTP/1.1 408 Request Timeout\r\n")) << client.received.toStdString();
    EXPECT_EQ(echo.requests, 0);
}

TEST(LoopbackHttpServer, PastTheReadingCapTheLongestSilentGivesWay)
{
    for (const RawHttpClient::Family family : { RawHttpClient::Family::v4, RawHttpClient::Family::v6 }) {
        const HttpLimits limits { .maxReading = 3 };
        LoopbackHttpServer server(
            [&](const HttpRequest& request, const HttpReply& reply) { reply.send(echoResponse(request)); },
            HttpHeadVerdict::readOn, limits);
        ASSERT_TRUE(server.listenOnBothLoopbacks());
        std::vector<std::unique_ptr<RawHttpClient>> silent;
        for (int i = 0; i < 3; ++i) {
            silent.push_back(std::make_unique<RawHttpClient>(server.port(), family));
            // Waiting for each connection to be counted before the next one opens fixes their age,
            // so that silent[0] is known to be the oldest.
            ASSERT_TRUE(test::waitUntil([&] { return server.readingCount() == i + 1; }));
        }
        // The "100 Continue" shows the server has read the head.
        const auto sendHead = [](RawHttpClient& client) {
            // A failed ASSERT inside this lambda leaves the lambda, not the test.
            ASSERT_TRUE(client.send("POST /x HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n"));
            ASSERT_TRUE(test::waitUntil([&] { return client.readAvailable() || !client.received.isEmpty(); }));
            ASSERT_EQ(client.received, "HTTP/1.1 100 Continue\r\n\r\n");
        };
        // One byte is not a head: the second still gives way before the third.
        ASSERT_TRUE(silent[1]->send("P"));
        sendHead(*silent[2]);
        // The fourth connection for three slots. silent[0] and silent[1] have no whole head, and
        // the older of them goes.
        RawHttpClient extra(server.port(), family);
        ASSERT_TRUE(silent[0]->readUntilClosed());
        EXPECT_TRUE(silent[0]->received.startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
        // With its head in, `extra` is out of the running, which leaves silent[1] as the one that
        // may give way to `another`.
        sendHead(extra);
        RawHttpClient another(server.port(), family);
        ASSERT_TRUE(silent[1]->readUntilClosed());
        EXPECT_TRUE(silent[1]->received.startsWith("HTTP/1.1 503 Service Unavailable\r\n"));
        // The three are silent[2], `extra` and `another`: a newcomer replaces a connection, and
        // the number stays at the cap.
        EXPECT_EQ(server.readingCount(), 3);
        // Every reading one has its head now: the next is told the server is busy.
        sendHead(another);
        // With nobody left to give way it is the newcomer that is refused, and it hears so without
        // having sent a byte.
        RawHttpClient busy(server.port(), family);
        ASSERT_TRUE(busy.readUntilClosed());
        EXPECT_TRUE(busy.received.startsWith("HTTP/1.1 503 Service Unavailable\r\n")) << busy.received.toStdString();
        EXPECT_EQ(busy.body(), R"({"error":"server busy"})");
        // Those with heads still get their answers.
        for (RawHttpClient* client : { silent[2].get(), &extra, &another }) {
            ASSERT_TRUE(client->send("ok"));
            ASSERT_TRUE(client->readUntilClosed());
            EXPECT_EQ(lastBody(*client), "ok");
        }
    }
}

TEST(LoopbackHttpServer, ANegativeLengthIsRefusedWhereTheLimitsSaySo)
{
    HttpLimits limits;
    limits.refuseNegativeLength = true;
    EchoServer echo(limits);
    RawHttpClient client(echo.server.port());
    ASSERT_TRUE(client.send("POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n"));
    ASSERT_TRUE(client.readUntilClosed());
    // Closed without an answer, unlike the bad framings above that get a 400.
    EXPECT_TRUE(client.received.isEmpty());
    EXPECT_EQ(echo.requests, 0);
}

TEST(LoopbackHttpServer, ListensOnBothLoopbacksOnOnePort)
{
    LoopbackHttpServer server(
        [](const HttpRequest& request, const HttpReply& reply) { reply.send(echoResponse(request)); },
        HttpHeadVerdict::readOn);
    ASSERT_TRUE(server.listenOnBothLoopbacks());
    for (const RawHttpClient::Family family : { RawHttpClient::Family::v4, RawHttpClient::Family::v6 }) {
        RawHttpClient client(server.port(), family);
        // The same two-byte body goes to either address, so the one port number must be served on
        // both.
        ASSERT_TRUE(client.send("POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nv6"));
        ASSERT_TRUE(client.readUntilClosed());
        EXPECT_EQ(client.body(), "v6");
    }
    // Taken on one of the two: the port cannot be had.
    LoopbackHttpServer second([](const HttpRequest&, const HttpReply&) {}, HttpHeadVerdict::readOn);
    EXPECT_FALSE(second.listenOnBothLoopbacks(server.port()));
    // The call fails as a whole: no listener may stay behind on one of the addresses.
    EXPECT_FALSE(second.isListening());
}

// Run again inside a network namespace of its own whose loopback has no ::1.
TEST(LoopbackHttpServer, WithoutIPv6LoopbackBothLoopbacksMeans127001)
{
    // The branch for the child process. The variable, set by the parent below, also keeps the
    // child from starting a child of its own.
    if (qEnvironmentVariableIsSet("MIROVANTI_WITHOUT_IPV6")) {
        LoopbackHttpServer server(
            [](const HttpRequest& request, const HttpReply& reply) { reply.send(echoResponse(request)); },
            HttpHeadVerdict::readOn);
        ASSERT_TRUE(server.listenOnBothLoopbacks()) << server.errorString().toStdString();
        RawHttpClient client(server.port());
        ASSERT_TRUE(client.send("POST /x HTTP/1.1\r\nContent-Length: 2\r\n\r\nv4"));
        ASSERT_TRUE(client.readUntilClosed());
        EXPECT_EQ(client.body(), "v4");
        return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MIROVANTI_WITHOUT_IPV6"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // Error output is merged in, so that the skip message below can show why unshare or the shell
    // gave up.
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The path given after the script becomes its $0. A new network namespace starts with its
    // loopback down, so it is brought up before IPv6 is switched off on it. Through exec the test
    // program replaces the shell, and its exit code becomes the child's.
    child.start(QStringLiteral("unshare"),
        { "-n", "sh", "-c",
            "ip link set lo up && sysctl -qw net.ipv6.conf.lo.disable_ipv6=1 && exec \"$0\" "
            "--gtest_filter=LoopbackHttpServer.WithoutIPv6LoopbackBothLoopbacksMeans127001",
            QCoreApplication::applicationFilePath() });
    // Also ends when unshare could not be started at all; the output then lacks the marker looked
    // for below and the test is skipped.
    ASSERT_TRUE(test::waitUntil([&] { return child.state() == QProcess::NotRunning; }));
    const QString output = QString::fromUtf8(child.readAll());
    // googletest prints this when a test begins. Without it the setup failed before the test could
    // run, which says nothing about the server.
    if (!output.contains(QStringLiteral("[ RUN")))
        GTEST_SKIP() << "no network namespace of its own here (unshare needs root): " << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough, as a filter that matches no test also ends with 0.
    // Renaming this test means changing the filter above.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(LoopbackHttpServer, AStreamStaysOpenForWritesUntilEitherSideEnds)
{
    std::vector<HttpReply> streams;
    int gone = 0;
    LoopbackHttpServer server(
        [&](const HttpRequest&, const HttpReply& reply) {
            // Sends the head and the first bytes but keeps the connection open, so more can follow
            // through write().
            reply.startStream({ .headers = { { "Connection", "keep-alive" } }, .body = "hello\n" });
            reply.onClientGone([&] { ++gone; });
            streams.push_back(reply);
        },
        HttpHeadVerdict::readOn);
    ASSERT_TRUE(server.listen());
    RawHttpClient client(server.port());
    ASSERT_TRUE(client.send("GET /events HTTP/1.1\r\n\r\n"));
    // The bytes may arrive in pieces, so the condition reads on until the expected end is there.
    ASSERT_TRUE(test::waitUntil([&] {
        client.readAvailable();
        return client.received.endsWith("hello\n");
    }));
    // The head goes out as given: no length is added, since a stream has none to announce.
    EXPECT_EQ(client.received, "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\nhello\n");
    // What the client sends on a stream is dropped.
    ASSERT_TRUE(client.send("ignored"));
    streams[0].write("one\n");
    ASSERT_TRUE(test::waitUntil([&] {
        client.readAvailable();
        return client.received.endsWith("one\n");
    }));
    // What write() was given waits in the server until the socket takes it; the count falls to 0
    // when all of it has been handed on.
    EXPECT_TRUE(test::waitUntil([&] { return streams[0].unsentBytes() == 0; }));
    EXPECT_EQ(gone, 0);
    streams[0].close();
    // Checked without waiting: close() runs the callback before it returns, so the handler is told
    // of an end that it caused itself.
    EXPECT_EQ(gone, 1);
    ASSERT_TRUE(client.readUntilClosed());

    // The client leaving ends the stream and says so.
    RawHttpClient leaves(server.port());
    ASSERT_TRUE(leaves.send("GET /events HTTP/1.1\r\n\r\n"));
    // The second stream must exist before its client leaves, as its callback is registered in the
    // handler.
    ASSERT_TRUE(test::waitUntil([&] { return streams.size() == 2; }));
    leaves.close();
    // One call for each stream: the first from close(), the second from the client that went.
    EXPECT_TRUE(test::waitUntil([&] { return gone == 2; }));
    EXPECT_TRUE(test::waitUntil([&] { return server.connectionCount() == 0; }));
}

} // namespace
