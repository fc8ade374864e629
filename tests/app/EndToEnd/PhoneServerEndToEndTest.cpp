// The launch starts the phone server: the built program answers a phone's
// ping on loopback and refuses what needs a paired phone.

#include "core/Net/LoopbackHttpServer.h"
#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/support/RawHttpClient.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PhoneServerEndToEnd : public test::EndToEndFixture { };

// A loopback port nothing listens on now.
quint16 freePort()
{
    LoopbackHttpServer probe([](const HttpRequest&, const HttpReply&) {});
    return probe.listenOnBothLoopbacks() ? probe.port() : 0;
}

} // namespace

TEST_F(PhoneServerEndToEnd, TheLaunchedProgramAnswersAPhonesPingOnBothLoopbacks)
{
    const quint16 port = freePort();
    ASSERT_NE(port, 0);
    extraEnvironment.insert(QStringLiteral("MIROVANTI_PHONE_PORT"), QString::number(port));
    skipEngineSetup();
    startProgram();
    QByteArray answer;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            test::RawHttpClient phone(port);
            if (!phone.isConnected() || !phone.send("GET /phone/ping HTTP/1.1\r\n\r\n") || !phone.readUntilClosed())
                return false;
            answer = phone.received;
            return !answer.isEmpty();
        },
        30000))
        << contextLog().toStdString();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.constData();
    const Json ping = Json::parse(answer.mid(answer.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
    EXPECT_EQ(ping.value("app", ""), "Mirovanti");
    EXPECT_EQ(ping.value("ok", false), true);

    test::RawHttpClient refused(port, test::RawHttpClient::Family::v6);
    ASSERT_TRUE(refused.send("GET /phone/projects HTTP/1.1\r\nAuthorization: Bearer nope\r\n\r\n"));
    ASSERT_TRUE(refused.readUntilClosed());
    EXPECT_TRUE(refused.received.startsWith("HTTP/1.1 401 Unauthorized\r\n"));
    EXPECT_EQ(refused.body(), R"({"error":"unauthorized"})");
}
