// The phone server against outsiders on its socket: however many connections
// they hold open, a paired phone's ping and projects are answered.

#include "tests/app/PhoneFlood/PairedPhoneServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

using namespace mirovanti;
using test::RawHttpClient;

namespace {

struct PhoneAttack {
    const char* name;
    int connections;
    QByteArray request; // what each attacker sends when it connects
    bool trickles; // then one more body byte a second
    QByteArray answer; // how every attacker's connection starts to be answered; empty: 408 or 503
};

using PhoneServerUnderAttack = test::PairedPhoneServer;

QByteArray attackHead(const QByteArray& path, qint64 length)
{
    return "POST /phone/" + path
        + " HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

} // namespace

TEST_F(PhoneServerUnderAttack, APairedPhoneIsAnsweredThroughout)
{
    const PhoneAttack attacks[] = {
        { "64 heads without a token announcing large bodies", 64, attackHead("projects", 1000000), false,
            "HTTP/1.1 401 Unauthorized" },
        { "200 heads without a token announcing large bodies", 200, attackHead("projects", 1000000), false,
            "HTTP/1.1 401 Unauthorized" },
        { "64 pairing bodies sent a byte a second", 64, attackHead("pair", 4000) + "{", true, {} },
        { "a pairing body of 1 MiB", 1, attackHead("pair", 1 << 20) + QByteArray(1 << 20, ' '), false,
            "HTTP/1.1 413 Content Too Large" },
    };
    for (const PhoneAttack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        slowestMs = 0;
        std::vector<std::unique_ptr<RawHttpClient>> attackers;
        std::vector<QByteArray> heard;
        for (int round = 0; round < 3; ++round) {
            // Each connection the server lets go is opened again at once.
            for (auto& attacker : attackers)
                if (attacker && attacker->readAvailable()) {
                    heard.push_back(attacker->received.left(attacker->received.indexOf("\r\n")));
                    attacker.reset();
                }
            std::erase(attackers, nullptr);
            while (int(attackers.size()) < attack.connections) {
                attackers.push_back(std::make_unique<RawHttpClient>(server.port()));
                ASSERT_TRUE(attackers.back()->send(attack.request));
            }
            if (attack.trickles)
                for (auto& attacker : attackers)
                    attacker->send(" ");
            EXPECT_EQ(phoneAsks("ping"), "HTTP/1.1 200 OK") << "round " << round;
            EXPECT_EQ(phoneAsks("projects"), "HTTP/1.1 200 OK") << "round " << round;
            if (attack.trickles) {
                // The attacker's own pace.
                QEventLoop pace;
                QTimer::singleShot(1000, &pace, &QEventLoop::quit);
                pace.exec();
            }
        }
        for (auto& attacker : attackers) {
            EXPECT_TRUE(attacker->readUntilClosed());
            heard.push_back(attacker->received.left(attacker->received.indexOf("\r\n")));
        }
        // A slow body is told it is late, or busy when it gives way to a newcomer: its head was whole.
        const std::set<QByteArray> late = { "HTTP/1.1 408 Request Timeout", "HTTP/1.1 503 Service Unavailable" };
        for (const QByteArray& answer : heard)
            if (attack.answer.isEmpty())
                EXPECT_TRUE(late.contains(answer)) << answer.toStdString();
            else
                EXPECT_EQ(answer, attack.answer);
        // Answered at all, in each round of the attack, is what tells a lock-out from a slow answer;
        // how long it took is a figure, not a bound a busy machine may outlast.
        std::cout << attack.name << ": the phone's slowest answer took " << slowestMs << " ms\n";
    }
}
