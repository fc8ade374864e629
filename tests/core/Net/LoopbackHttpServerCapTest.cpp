// The cap on open connections: a newcomer is never closed unread while a
// connection that may give way is open, waits in the kernel's queue while
// every connection is a request being answered, and the descriptors are one
// budget for all the servers of the process.

#include "core/Net/LoopbackHttpServer.h"

#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <sys/resource.h>
#include <vector>

using namespace mirovanti;
using test::RawHttpClient;

namespace {

HttpResponse capOk()
{
    return { .headers = { { "Content-Length", "2" } }, .body = "ok" };
}

// Answers every request at once.
struct AnsweringServer {
    explicit AnsweringServer(HttpLimits limits)
        : server(
            [](const HttpRequest&, const HttpReply& reply) { reply.send(capOk()); }, HttpHeadVerdict::readOn, limits)
    {
        EXPECT_TRUE(server.listen());
    }
    LoopbackHttpServer server;
};

// Holds every request's answer until told to answer. Requests that came together are held in the
// order the I/O thread read them, which need not be the order their clients connected in.
struct HoldingServer {
    struct Held {
        QString target;
        HttpReply reply;
    };
    explicit HoldingServer(HttpLimits limits = {})
        : server(
            [this](const HttpRequest& request, const HttpReply& reply) { held.push_back({ request.target, reply }); },
            HttpHeadVerdict::readOn, limits)
    {
        EXPECT_TRUE(server.listen());
    }
    void answerOne() { send(held.begin()); }
    // The request sent for `target`, once it is held.
    bool answer(const QString& target)
    {
        const auto found = [&] {
            return std::find_if(held.begin(), held.end(), [&](const Held& one) { return one.target == target; });
        };
        if (!test::waitUntil([&] { return found() != held.end(); }))
            return false;
        send(found());
        return true;
    }
    std::vector<Held> held;
    LoopbackHttpServer server;

private:
    void send(std::vector<Held>::iterator one)
    {
        one->reply.send(capOk());
        held.erase(one);
    }
};

QByteArray capStatus(const RawHttpClient& client)
{
    return client.received.left(client.received.indexOf("\r\n"));
}

} // namespace

TEST(LoopbackHttpServerCap, SilentSocketsPastTheirGraceGiveWayToARequest)
{
    AnsweringServer answering({ .headGrace = std::chrono::milliseconds(100), .maxConnections = 8 });
    LoopbackHttpServer& server = answering.server;
    std::vector<std::unique_ptr<RawHttpClient>> silent;
    for (int i = 0; i < 8; ++i)
        silent.push_back(std::make_unique<RawHttpClient>(server.port()));
    ASSERT_TRUE(test::waitUntil([&] { return server.connectionCount() == 8; }));
    RawHttpClient newcomer(server.port());
    ASSERT_TRUE(newcomer.send("GET /x HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(newcomer.readUntilClosed());
    EXPECT_EQ(capStatus(newcomer), "HTTP/1.1 200 OK");
    // The oldest silent one went, told the server is busy: its request may have been on its way.
    ASSERT_TRUE(silent.front()->readUntilClosed());
    EXPECT_EQ(capStatus(*silent.front()), "HTTP/1.1 503 Service Unavailable");
    EXPECT_TRUE(silent.front()->received.contains("\r\nRetry-After: 1\r\n"));
    EXPECT_LE(server.connectionCount(), 8);
}

TEST(LoopbackHttpServerCap, AnAnswerWaitingForItsClientToCloseGoesFirst)
{
    AnsweringServer answering({ .maxConnections = 4 });
    LoopbackHttpServer& server = answering.server;
    // Each reads its answer and keeps the socket: the server waits for it to close.
    std::vector<std::unique_ptr<RawHttpClient>> answered;
    for (int i = 0; i < 4; ++i) {
        answered.push_back(std::make_unique<RawHttpClient>(server.port()));
        ASSERT_TRUE(answered.back()->send("GET /x HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(answered.back()->readUntilClosed());
    }
    EXPECT_EQ(server.connectionCount(), 4);
    RawHttpClient newcomer(server.port());
    ASSERT_TRUE(newcomer.send("GET /x HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(newcomer.readUntilClosed());
    EXPECT_EQ(capStatus(newcomer), "HTTP/1.1 200 OK");
    for (const auto& client : answered)
        EXPECT_EQ(capStatus(*client), "HTTP/1.1 200 OK");
}

TEST(LoopbackHttpServerCap, WhileEveryConnectionIsBeingAnsweredNewcomersWait)
{
    HoldingServer holding({ .maxConnections = 4 });
    LoopbackHttpServer& server = holding.server;
    std::vector<std::unique_ptr<RawHttpClient>> waiting;
    for (int i = 0; i < 6; ++i) {
        waiting.push_back(std::make_unique<RawHttpClient>(server.port()));
        ASSERT_TRUE(waiting.back()->send("GET /x HTTP/1.1\r\n\r\n"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return holding.held.size() == 4; }));
    EXPECT_EQ(server.connectionCount(), 4);
    // Each answer that goes out lets one more in; none is closed unread.
    for (int answered = 0; answered < 6; ++answered) {
        ASSERT_TRUE(test::waitUntil([&] { return !holding.held.empty(); })) << answered;
        holding.answerOne();
        EXPECT_LE(server.connectionCount(), 4);
    }
    for (const auto& client : waiting) {
        ASSERT_TRUE(client->readUntilClosed());
        EXPECT_EQ(capStatus(*client), "HTTP/1.1 200 OK");
    }
}

TEST(LoopbackHttpServerCap, TheDescriptorsAreOneBudgetForEveryServerOfTheProcess)
{
    // Half of 64 for the clients of both servers together, of which each
    // keeps an eighth (4) that the other's clients may not take.
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    const rlimit low { 64, before.rlim_max };
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    auto first = std::make_unique<HoldingServer>();
    auto second = std::make_unique<HoldingServer>();
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    const auto open = [&] { return first->server.connectionCount() + second->server.connectionCount(); };
    std::vector<std::unique_ptr<RawHttpClient>> clients;
    for (int i = 0; i < 30; ++i) {
        clients.push_back(std::make_unique<RawHttpClient>(first->server.port()));
        ASSERT_TRUE(clients.back()->send("GET /" + QByteArray::number(i) + " HTTP/1.1\r\n\r\n"));
    }
    ASSERT_TRUE(test::waitUntil([&] { return first->held.size() == 28; }));
    for (int i = 0; i < 5; ++i) {
        clients.push_back(std::make_unique<RawHttpClient>(second->server.port()));
        ASSERT_TRUE(clients.back()->send("GET /x HTTP/1.1\r\n\r\n"));
    }
    // The second's share is there for it at once, however many the first has waiting.
    ASSERT_TRUE(test::waitUntil([&] { return second->held.size() == 4; }));
    EXPECT_EQ(open(), 32);
    // The first server's answers, once their clients have them and close,
    // make room for the requests still waiting at either.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(first->answer(QStringLiteral("/%1").arg(i)));
        ASSERT_TRUE(clients[size_t(i)]->readUntilClosed());
        EXPECT_EQ(capStatus(*clients[size_t(i)]), "HTTP/1.1 200 OK");
        clients[size_t(i)]->close();
    }
    ASSERT_TRUE(test::waitUntil([&] { return second->held.size() == 5 && first->held.size() == 27; }));
    EXPECT_LE(open(), 32);
    while (!first->held.empty())
        first->answerOne();
    while (!second->held.empty())
        second->answerOne();
    for (size_t i = 3; i < clients.size(); ++i) {
        ASSERT_TRUE(clients[i]->readUntilClosed());
        EXPECT_EQ(capStatus(*clients[i]), "HTTP/1.1 200 OK");
    }
}
