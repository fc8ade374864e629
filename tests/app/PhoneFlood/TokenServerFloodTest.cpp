// The servers of the agents' browser and design tools under floods from an
// outsider without their token, each built with a desktop's 1,024
// descriptors: a caller with the token is answered throughout, and no
// tokenless request costs the GUI thread anything.

#include "tests/app/PhoneFlood/LoopbackClients.h"
#include "tests/app/PhoneFlood/PairedPhoneServer.h"

#include "app/Agent/BrowserControlServer.h"
#include "app/Design/DesignStudioBridge.h"
#include "core/Brisenta/BrisentaDesignBridge.h"

#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <set>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// One of the servers, listening, and how a call to it is made.
struct TokenServer {
    std::shared_ptr<void> held;
    quint16 port = 0;
    // A whole call to the route the test installed; with the token or without.
    std::function<QByteArray(bool withToken)> call;
};

QByteArray postOf(const QByteArray& path, const QByteArray& tokenHeader, const QByteArray& body)
{
    return "POST /" + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + tokenHeader
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

const Json okAnswer = Json { { "ok", true } };

TokenServer controlServer()
{
    auto server = std::make_shared<BrowserControlServer>();
    server->setHandler([](const QString&, const Json&) { return QtFuture::makeReadyFuture(okAnswer); });
    server->start();
    const QByteArray token = server->token().toUtf8();
    return { server, server->port(), [token](bool withToken) {
                return postOf("call", withToken ? "X-Mirovanti-Token: " + token + "\r\n" : QByteArray(), "{}");
            } };
}

TokenServer designStudioBridge()
{
    auto bridge = std::make_shared<DesignStudioBridge>(home() + QStringLiteral("/design/bridge.json"));
    bridge->setRoute(QStringLiteral("call"), [](const Json&, DesignStudioBridge::Reply reply) { reply(okAnswer); });
    bridge->start();
    const QByteArray token = bridge->token().toUtf8();
    return { bridge, bridge->port(), [token](bool withToken) {
                return postOf("call", withToken ? "X-Mirovanti-Token: " + token + "\r\n" : QByteArray(), "{}");
            } };
}

TokenServer canvasBridge()
{
    auto bridge = std::make_shared<BrisentaDesignBridge>(home() + QStringLiteral("/mcp/design-endpoint.json"));
    bridge->handler = [](const QString&, const Json&, const BrisentaDesignBridge::Answer& answer) { answer(okAnswer); };
    bridge->start();
    // The canvas's older name for its token.
    const QByteArray token = bridge->token().toUtf8();
    return { bridge, bridge->port(), [token](bool withToken) {
                return postOf("call", withToken ? "X-Brisenta-Token: " + token + "\r\n" : QByteArray(), "{}");
            } };
}

QByteArray tokenlessHead()
{
    return "POST /call HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n";
}

} // namespace

TEST(TokenServerFlood, ACallerWithTheTokenIsAnsweredBesideEveryFloodAtADesktopsDescriptorLimit)
{
    using enum Flood::Renewal;
    const std::pair<const char*, TokenServer (*)()> servers[] = {
        { "browser control server", controlServer },
        { "design-studio endpoint", designStudioBridge },
        { "canvas design bridge", canvasBridge },
    };
    struct Row {
        const char* name;
        int sockets;
        bool wholeRequest; // else the head alone, or nothing
        bool sendsHead;
        Flood::Renewal renewal;
        std::optional<std::chrono::milliseconds> trickle;
        // Every status line an outsider may hear besides none; one let go to make room hears 503.
        std::set<QByteArray> answers;
    };
    const Row rows[] = {
        { "64 tokenless heads held open", 64, false, true, whenDropped, {}, { "HTTP/1.1 200 OK" } },
        { "1,000 tokenless heads held open", 1000, false, true, whenDropped, {}, { "HTTP/1.1 200 OK" } },
        { "64 tokenless heads trickling a byte a second", 64, false, true, whenDropped, std::chrono::seconds(1),
            { "HTTP/1.1 200 OK" } },
        { "1,000 silent sockets", 1000, false, false, whenDropped, {}, { "HTTP/1.1 503 Service Unavailable" } },
        { "1,000 whole tokenless requests, renewed at each answer", 1000, true, true, atAnswer, {},
            { "HTTP/1.1 200 OK", "HTTP/1.1 503 Service Unavailable" } },
    };
    for (const auto& [serverName, make] : servers) {
        DesktopDescriptorLimit limit;
        if (!limit.clientsMayOpen(1000))
            GTEST_SKIP() << "the hard descriptor limit is too low for 1,000 clients";
        TokenServer server;
        limit.build([&] { server = make(); });
        ASSERT_NE(server.port, 0) << serverName;
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(serverName) + ": " + row.name);
            const QByteArray request = row.wholeRequest ? server.call(false) : row.sendsHead ? tokenlessHead() : "";
            QElapsedTimer sinceTick;
            qint64 longestGap = 0;
            int ticks = 0;
            QTimer ticking;
            ticking.setInterval(10);
            QObject::connect(&ticking, &QTimer::timeout, [&] {
                longestGap = std::max(longestGap, sinceTick.restart());
                ++ticks;
            });
            std::vector<CallerBeside::Answer> answers;
            std::map<QByteArray, int> heard;
            {
                Flood flood(server.port, row.sockets, request, row.renewal, row.trickle);
                ASSERT_TRUE(waitUntil([&] { return flood.underWay(512); }, 60000))
                    << flood.connected() << " connected, " << flood.renewed() << " renewed";
                if (row.renewal == atAnswer) {
                    // Refused without the GUI thread, which is kept busy meanwhile:
                    // more answers than those each socket may have had on its way.
                    const QByteArray refused = "HTTP/1.1 200 OK";
                    const int before = flood.heard(refused);
                    EXPECT_TRUE(
                        holdThreadUntil([&] { return flood.heard(refused) >= before + row.sockets + 200; }, 20000))
                        << flood.heard(refused) - before << " refused while the GUI thread was busy";
                }
                sinceTick.start();
                ticking.start();
                const CallerBeside caller(server.port, { { "call", server.call(true) } });
                ASSERT_TRUE(waitUntil([&] { return caller.asked() >= 8; }, 120000)) << caller.asked() << " asked";
                ticking.stop();
                answers = caller.answers();
                heard = flood.heard();
            }
            for (const auto& [answer, count] : heard)
                EXPECT_TRUE(answer.isEmpty() || row.answers.contains(answer))
                    << count << " heard \"" << answer.toStdString() << '"';
            std::vector<qint64> took;
            // What tells a lock-out from a slow answer: every call was answered, while the flood
            // went on (the caller gives up on a call long before the test on the flood), and the
            // GUI thread ran between the calls. How long either took is a figure for the
            // benchmarks, not a bound a busy machine may outlast.
            for (const CallerBeside::Answer& answer : answers) {
                EXPECT_EQ(answer.status, "call: HTTP/1.1 200 OK");
                EXPECT_EQ(answer.body, R"({"ok":true})");
                took.push_back(answer.ms);
            }
            std::sort(took.begin(), took.end());
            if (row.renewal == atAnswer)
                EXPECT_GE(ticks, int(answers.size())) << "the GUI thread's longest gap " << longestGap << " ms";
            std::cout << serverName << ", " << row.name << ": the caller's median " << took[took.size() / 2]
                      << " ms, worst " << took.back() << " ms; the GUI thread's longest gap " << longestGap << " ms\n";
        }
    }
}

namespace {

// The phone server and the three token servers, all built with a desktop's 1,024 descriptors.
class PhoneServerBesideTokenServerFloods : public PairedPhoneServer {
protected:
    void SetUp() override
    {
        limit.build([this] {
            ASSERT_NO_FATAL_FAILURE(PairedPhoneServer::SetUp());
            for (TokenServer (*make)() : { controlServer, designStudioBridge, canvasBridge })
                servers.push_back(make());
        });
    }

    DesktopDescriptorLimit limit;
    std::vector<TokenServer> servers;
};

} // namespace

TEST_F(PhoneServerBesideTokenServerFloods, ThePhoneIsAnsweredEveryTimeWhileTheOtherServersAreFlooded)
{
    if (!limit.clientsMayOpen(3000))
        GTEST_SKIP() << "the hard descriptor limit is too low for 3,000 clients";
    struct Row {
        const char* name;
        // The request an outsider sends each server; empty for none.
        std::function<QByteArray(const TokenServer&)> request;
    };
    const Row rows[] = {
        { "1,000 silent sockets at each", [](const TokenServer&) { return QByteArray(); } },
        { "1,000 tokenless heads held open at each", [](const TokenServer&) { return tokenlessHead(); } },
        { "1,000 whole tokenless requests at each, their sockets held after their answers",
            [](const TokenServer& server) { return server.call(false); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<CallerBeside::Answer> answers;
        {
            std::vector<std::unique_ptr<Flood>> floods;
            for (const TokenServer& server : servers)
                floods.push_back(
                    std::make_unique<Flood>(server.port, 1000, row.request(server), Flood::Renewal::whenDropped));
            for (const auto& flood : floods)
                ASSERT_TRUE(waitUntil([&] { return flood->underWay(512); }, 60000))
                    << flood->connected() << " connected, " << flood->renewed() << " renewed";
            const CallerBeside phone(server.port(), token, { "ping", "projects" });
            ASSERT_TRUE(waitUntil([&] { return phone.asked() >= 8; }, 120000)) << phone.asked() << " asked";
            answers = phone.answers();
        }
        // Answered at all: a phone starved of descriptors hears nothing, or a 503.
        std::vector<qint64> took;
        for (const CallerBeside::Answer& answer : answers) {
            EXPECT_TRUE(answer.status.endsWith(": HTTP/1.1 200 OK")) << answer.status.toStdString();
            took.push_back(answer.ms);
        }
        std::sort(took.begin(), took.end());
        std::cout << row.name << ": the phone's median " << took[took.size() / 2] << " ms, worst " << took.back()
                  << " ms over " << took.size() << " answers\n";
    }
}
