/*
 * Runs exchangeLoopback against small servers set up inside each test, and checks both the bytes
 * it sends and the result it hands back. ClientExchange makes the call on a second thread, while
 * the test thread waits in finish() before it reads the answer or the failure text. Bare
 * QTcpServers stand in where a test needs exact or broken bytes, mostly through
 * answerEveryRequest, and a LoopbackHttpServer where the request as parsed matters. An HTTP error
 * status still counts as an answer; a refused, late, cut-off or non-HTTP exchange ends as a
 * message.
 */
#include "core/Net/LoopbackHttpClient.h"

#include "core/Net/LoopbackHttpServer.h"
#include "tests/support/TestEnvironment.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace mirovanti;

namespace {

// The exchange runs on a thread of its own while this thread's loop serves.
struct ClientExchange {
    // The request is captured by value, so the caller's copy may change or go while the thread
    // runs.
    explicit ClientExchange(LoopbackHttpRequest request)
        : thread([this, request] {
            // An exception that left the thread's function would end the whole test program, so a
            // failed exchange is kept as text for the test to compare.
            try {
                answer = exchangeLoopback(request);
            } catch (const LoopbackHttpError& error) {
                failure = error.message();
            }
            // Set last: whoever sees true here also sees the finished `answer` or `failure`, which
            // have no lock of their own.
            done = true;
        })
    {
    }
    // A std::thread destroyed while joinable terminates the program, so a test that returns early
    // still waits here for the exchange to end.
    ~ClientExchange() { thread.join(); }
    // Returns false if the exchange has not ended within the given time. Read `answer` and
    // `failure` only after this returned true, as until then the other thread may be writing them.
    bool finish()
    {
        return test::waitUntil([this] { return done.load(); }, 30000);
    }

    std::optional<LoopbackHttpAnswer> answer;
    QString failure;
    std::atomic<bool> done = false;
    // Must stay the last member: members are initialised in the order of declaration, and the
    // thread starts writing the ones above as soon as it exists.
    std::thread thread;
};

// Reads each request's head, then writes `bytes` and closes. (A server that
// closes with the request unread resets the connection instead.)
void answerEveryRequest(QTcpServer& server, const QList<QByteArray>& bytes)
{
    // The lambda outlives this call, so it holds its own copy of `bytes`; `server` is held by
    // reference and owns the connection.
    QObject::connect(&server, &QTcpServer::newConnection, [&server, bytes] {
        QTcpSocket* socket = server.nextPendingConnection();
        // A head may arrive in several pieces, so the buffer is shared by all readyRead calls of
        // this socket and goes when the socket's connection does.
        auto received = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received, bytes] {
            received->append(socket->readAll());
            if (!received->contains("\r\n\r\n"))
                return;
            for (const QByteArray& part : bytes)
                socket->write(part);
            // Qt closes the socket only after the bytes written above have gone out.
            socket->disconnectFromHost();
        });
    });
}

TEST(LoopbackHttpClient, ReachesTheIPv6LoopbackNamingItAsTheHost)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6))
        GTEST_SKIP() << "no IPv6 loopback here";
    auto head = std::make_shared<QByteArray>();
    QObject::connect(&server, &QTcpServer::newConnection, [&server, head] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head] {
            head->append(socket->readAll());
            if (!head->contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    ClientExchange exchange({.port = server.serverPort(), .ipv6 = true, .method = "GET"});
    ASSERT_TRUE(exchange.finish());
    ASSERT_TRUE(exchange.answer) << exchange.failure.toStdString();
    EXPECT_EQ(exchange.answer->status, 204);
    // An IPv6 address stands in brackets so that its colons are not taken for the one before the
    // port. The line breaks on both sides make this match a whole header line.
    EXPECT_TRUE(head->contains("\r\nHost: [::1]:" + QByteArray::number(server.serverPort()) + "\r\n"))
        << head->toStdString();
}

TEST(LoopbackHttpClient, PostsAndReadsTheAnswerByItsLength)
{
    HttpRequest seen;
    LoopbackHttpServer server(
        [&](const HttpRequest& request, const HttpReply& reply) {
            seen = request;
            // The body is nine characters and two line feeds, 11 bytes in all, so a client that
            // trimmed the end or stopped at a line would return something else.
            reply.send({ .status = 500,
                .reason = "Internal Server Error",
                .headers = { { "Content-Length", "11" } },
                .body = "{\"a\":\"b\"}\n\n" });
        },
        HttpHeadVerdict::readOn);
    ASSERT_TRUE(server.listen());
    LoopbackHttpRequest request;
    request.port = server.port();
    request.target = "/batch";
    request.headers = { { "X-Mirovanti-Stage", "design\r\nX-Mirovanti-Token: forged" } };
    request.body = "{\"steps\":[]}";
    ClientExchange exchange(request);
    ASSERT_TRUE(exchange.finish());
    ASSERT_TRUE(exchange.answer) << exchange.failure.toStdString();
    EXPECT_EQ(exchange.answer->status, 500);
    EXPECT_EQ(exchange.answer->body, "{\"a\":\"b\"}\n\n");
    // The request above names no method, so this also pins the default.
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/batch");
    EXPECT_EQ(seen.body, "{\"steps\":[]}");
    // A value cannot end its header line and start another.
    EXPECT_EQ(seen.header("x-mirovanti-stage"), "designX-Mirovanti-Token: forged");
    EXPECT_EQ(seen.header("x-mirovanti-token"), std::nullopt);
}

TEST(LoopbackHttpClient, FailuresSayWhy)
{
    // A port that was just given up refuses connections.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 freed = closed.serverPort();
    closed.close();

    // A server that accepts and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));

    // A server that answers half a body and leaves; another that is not HTTP.
    QTcpServer partial;
    ASSERT_TRUE(partial.listen(QHostAddress::LocalHost));
    // The head promises 10 bytes and two come, so the close falls 8 bytes short.
    answerEveryRequest(partial, { "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{}" });
    QTcpServer garbage;
    ASSERT_TRUE(garbage.listen(QHostAddress::LocalHost));
    // The blank line makes this a complete head, so it is the first line that gives it away and
    // not a missing end.
    answerEveryRequest(garbage, { "SSH-2.0-OpenSSH\r\n\r\n" });

    struct Case {
        quint16 port;
        // Short just for the silent server, where running out of time is the expected result; the
        // others get 30 seconds so that a slow machine does not turn their reason into a timeout.
        std::chrono::milliseconds timeout;
        QString reason;
    };
    const Case cases[] = {
        { freed, std::chrono::milliseconds(30000), QStringLiteral("Connection refused") },
        { silent.serverPort(), std::chrono::milliseconds(300), QStringLiteral("The request timed out.") },
        { partial.serverPort(), std::chrono::milliseconds(30000),
            QStringLiteral("The connection closed before the answer was complete.") },
        { garbage.serverPort(), std::chrono::milliseconds(30000), QStringLiteral("The server's answer is not HTTP.") },
    };
    for (const auto& [port, timeout, reason] : cases) {
        LoopbackHttpRequest request;
        request.port = port;
        request.timeout = timeout;
        ClientExchange exchange(request);
        ASSERT_TRUE(exchange.finish());
        EXPECT_FALSE(exchange.answer);
        EXPECT_EQ(exchange.failure, reason);
    }
}

TEST(LoopbackHttpClient, AnswerWithoutLengthEndsWithTheConnection)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Without a Content-Length the close is the proper end of the body, unlike the cut-off answer
    // in FailuresSayWhy. The body is written in two parts, which the client has to join.
    answerEveryRequest(server, { "HTTP/1.0 200 OK\r\n\r\n{\"ok\":", "true}" });
    LoopbackHttpRequest request;
    request.port = server.serverPort();
    ClientExchange exchange(request);
    ASSERT_TRUE(exchange.finish());
    ASSERT_TRUE(exchange.answer) << exchange.failure.toStdString();
    EXPECT_EQ(exchange.answer->body, "{\"ok\":true}");
}

} // namespace
