// Bursts of whole requests, one connection each and all at once, on servers
// built with a desktop's 1,024 descriptors: every request is answered, or told
// the server is busy and when to try again, and none is closed in silence.

#include "tests/app/PhoneFlood/LoopbackClients.h"
#include "tests/app/PhoneFlood/PairedPhoneServer.h"

#include "app/Agent/BrowserControlServer.h"

#include "tests/support/RawHttpClient.h"

#include <gtest/gtest.h>
#include <iostream>
#include <memory>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Sends whole requests all at once to the phone server and the control server and sorts what each
// connection heard by status line. Each server is built through DesktopDescriptorLimit, which
// holds the process to 1,024 descriptors during the build and then raises the limit for the
// clients, as both sides live in this process. A test first asks clientsMayOpen() and skips if the
// hard limit is too low. expectEveryOneAnswered() then runs the bursts, and the tokenless tests
// reuse it with 10,000 connections.
class PhoneServerBurst : public PairedPhoneServer {
protected:
    void SetUp() override
    {
        // The base SetUp runs inside build(), so the server it makes sees the low limit. The
        // assertion returns only from the lambda, and build() still goes on to raise the limit.
        limit.build([this] { ASSERT_NO_FATAL_FAILURE(PairedPhoneServer::SetUp()); });
    }

    // Notes the limits when the fixture is constructed, before SetUp lowers them, and puts them
    // back when it is destroyed.
    DesktopDescriptorLimit limit;
};

// Each burst's answers: 200 or 503 with Retry-After, nothing else; none closed with no bytes.
void expectEveryOneAnswered(
    quint16 port, const QByteArray& request, const char* server, std::initializer_list<int> counts = { 300, 3000 })
{
    for (const int count : counts) {
        SCOPED_TRACE(count);
        const RequestBurst burst(port, count, request);
        // The burst gives up by itself after 60 seconds, so this longer wait normally sees it end
        // even when answers are missing. received() may be read only after done(), as the burst's
        // thread writes it until then.
        ASSERT_TRUE(waitUntil([&] { return burst.done(); }, 120000));
        const std::map<QByteArray, int> heard = burstHeard(burst.received());
        int answered = 0;
        for (const auto& [status, times] : heard) {
            // A connection closed without a byte has an empty status line, and burstHeard() marks
            // a 503 that lacks the header with " without Retry-After"; both fail here.
            EXPECT_TRUE(status == "HTTP/1.1 200 OK" || status == "HTTP/1.1 503 Service Unavailable")
                << times << " heard \"" << status.toStdString() << '"';
            answered += times;
            std::cout << server << ", " << count << " at once: " << times << " heard \"" << status.toStdString()
                      << "\"\n";
        }
        EXPECT_EQ(answered, count);
    }
}

} // namespace

TEST_F(PhoneServerBurst, EveryWholeRequestIsAnsweredOrToldToComeBack)
{
    // Asks for a hard limit of at least 3000 + 2 * 1024 = 5048 descriptors, which leaves room
    // beside the clients.
    if (!limit.clientsMayOpen(3000))
        GTEST_SKIP() << "the hard descriptor limit is too low for 3,000 clients";
    expectEveryOneAnswered(
        server.port(), "GET /phone/projects HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n", "phone server");
}

TEST(ControlServerBurst, EveryWholeCallIsAnsweredOrToldToComeBack)
{
    DesktopDescriptorLimit limit;
    if (!limit.clientsMayOpen(3000))
        GTEST_SKIP() << "the hard descriptor limit is too low for 3,000 clients";
    BrowserControlServer server;
    // Answers at once with a finished future, so the burst measures the server and not a handler's
    // work.
    server.setHandler([](const QString& path, const Json&) {
        return QtFuture::makeReadyFuture(Json { { "path", path.toStdString() } });
    });
    limit.build([&] { server.start(); });
    // The port is 0 until the server listens, and the request needs the real one.
    ASSERT_TRUE(waitUntil([&] { return server.port() != 0; }));
    const QByteArray body = R"({"n":1})";
    const QByteArray request = "POST /call HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                               "X-Mirovanti-Token: "
        + server.token().toUtf8() + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    expectEveryOneAnswered(server.port(), request, "control server");
    // Sockets that say nothing, more than the server may hold, lock no caller out.
    std::vector<std::unique_ptr<RawHttpClient>> silent;
    // Kept in the vector so that these sockets stay open while the single call below is made.
    for (int i = 0; i < 600; ++i)
        silent.push_back(std::make_unique<RawHttpClient>(server.port()));
    const RequestBurst call(server.port(), 1, request);
    ASSERT_TRUE(waitUntil([&] { return call.done(); }, 60000));
    EXPECT_EQ(statusLine(call.received().front()), "HTTP/1.1 200 OK");
}

TEST_F(PhoneServerBurst, TenThousandTokenlessPingsAtOnceAreEachAnsweredOrToldToComeBack)
{
    // Here the hard limit must be at least 10000 + 2048 = 12048.
    if (!limit.clientsMayOpen(10000))
        GTEST_SKIP() << "the hard descriptor limit is too low for 10,000 clients";
    expectEveryOneAnswered(server.port(), "GET /phone/ping HTTP/1.1\r\n\r\n", "phone server, tokenless pings", { 10000 });
}

TEST(ControlServerBurst, TenThousandTokenlessCallsAtOnceAreEachAnsweredOrToldToComeBack)
{
    DesktopDescriptorLimit limit;
    if (!limit.clientsMayOpen(10000))
        GTEST_SKIP() << "the hard descriptor limit is too low for 10,000 clients";
    BrowserControlServer server;
    server.setHandler([](const QString&, const Json&) { return QtFuture::makeReadyFuture(Json::object()); });
    limit.build([&] { server.start(); });
    ASSERT_TRUE(waitUntil([&] { return server.port() != 0; }));
    // Refused from its head, with the server's 200 and its error.
    expectEveryOneAnswered(server.port(),
        "POST /call HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
        "control server, tokenless calls", { 10000 });
}
