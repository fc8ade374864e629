// The launch starts the phone server: the built program answers a phone's
// ping on loopback and refuses what needs a paired phone.

#include "core/Net/LoopbackHttpServer.h"
#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/support/RawHttpClient.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <iostream>

using namespace mirovanti;

namespace {

// A loopback port nothing listens on now.
quint16 freePort()
{
    LoopbackHttpServer probe([](const HttpRequest&, const HttpReply&) {});
    return probe.listenOnBothLoopbacks() ? probe.port() : 0;
}

class PhoneServerEndToEnd : public test::EndToEndFixture {
protected:
    // The program with its phone server on a port of its own: `chosen`, else a free one.
    void startOnAFreePort(quint16 chosen = 0)
    {
        port = chosen ? chosen : freePort();
        ASSERT_NE(port, 0);
        extraEnvironment.insert(QStringLiteral("MIROVANTI_PHONE_PORT"), QString::number(port));
        skipEngineSetup();
        startProgram();
    }

    quint16 port = 0;
};

} // namespace

TEST_F(PhoneServerEndToEnd, TheLaunchedProgramAnswersAPhonesPingOnBothLoopbacks)
{
    startOnAFreePort();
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

// Connections that say nothing lock no phone out, and a request past the
// limits is told which it passed.
TEST_F(PhoneServerEndToEnd, IdleConnectionsLockNoPhoneOutAndOversizedRequestsAreAnswered)
{
    startOnAFreePort();
    const auto ping = [&] {
        test::RawHttpClient phone(port);
        const bool sent = phone.isConnected() && phone.send("GET /phone/ping HTTP/1.1\r\n\r\n");
        return sent && phone.readUntilClosed() ? phone.received : QByteArray();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !ping().isEmpty(); }, 30000)) << contextLog().toStdString();

    // Two hundred connections, half of them one byte into a request, then renewed.
    std::vector<std::unique_ptr<test::RawHttpClient>> idle;
    const auto open = [&](int count) {
        for (int i = 0; i < count; ++i) {
            idle.push_back(std::make_unique<test::RawHttpClient>(port));
            if (i % 2)
                idle.back()->send("G");
        }
    };
    open(200);
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer took;
        took.start();
        const QByteArray answer = ping();
        std::cout << "ping with 200 idle connections open: " << took.elapsed() << " ms" << std::endl;
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << round << ": " << answer.left(80).constData();
        idle.erase(idle.begin(), idle.begin() + 100);
        open(100);
    }

    const std::pair<QByteArray, QByteArray> refusals[] = {
        { "POST /phone/ping HTTP/1.1\r\nContent-Length: " + QByteArray::number(16 * 1024 * 1024 + 1) + "\r\n\r\n{}",
            "HTTP/1.1 413 Content Too Large\r\n" },
        { "GET /phone/ping HTTP/1.1\r\nX-Pad: " + QByteArray(64 * 1024, 'x') + "\r\n\r\n",
            "HTTP/1.1 431 Request Header Fields Too Large\r\n" },
    };
    for (const auto& [request, status] : refusals) {
        test::RawHttpClient client(port);
        ASSERT_TRUE(client.send(request));
        ASSERT_TRUE(client.readUntilClosed());
        EXPECT_TRUE(client.received.startsWith(status)) << client.received.left(80).constData();
        EXPECT_TRUE(Json::parse(client.body().toStdString(), nullptr, false).contains("error")) << client.body().constData();
    }

    // curl holds a body over 1 MB until it is told to send it.
    QTemporaryFile body;
    ASSERT_TRUE(body.open());
    body.write(QByteArray(1100 * 1024, 'b'));
    body.flush();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
        { "-sv", "-o", "/dev/null", "-w", "%{http_code} %{time_total}", "--data-binary", "@" + body.fileName(),
            QStringLiteral("http://127.0.0.1:%1/phone/ping").arg(port) });
    ASSERT_TRUE(test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }));
    const QString result = QString::fromUtf8(curl.readAllStandardOutput());
    const QString trace = QString::fromUtf8(curl.readAllStandardError());
    std::cout << "1.1 MB POST (status and seconds): " << result.toStdString() << std::endl;
    EXPECT_TRUE(result.startsWith(QStringLiteral("200 "))) << result.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("Expect: 100-continue"))) << trace.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("< HTTP/1.1 100 Continue"))) << trace.toStdString();
}

// Another copy of the program holds the port at launch; once it lets go, the
// phone server listens without a restart.
TEST_F(PhoneServerEndToEnd, APortTakenAtLaunchIsTakenOnceFreed)
{
    LoopbackHttpServer holder([](const HttpRequest&, const HttpReply& reply) {
        reply.send({ .headers = { { "Content-Length", "4" } }, .body = "held" });
    });
    ASSERT_TRUE(holder.listenOnBothLoopbacks(freePort()));
    startOnAFreePort(holder.port());
    ASSERT_TRUE(test::waitUntil([&] { return programErrors().contains(QStringLiteral("phone server failed to start: ")); }))
        << programErrors().toStdString();
    holder.close();
    // Tried again every 30 s.
    QByteArray answer;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            test::RawHttpClient phone(port);
            answer = phone.isConnected() && phone.send("GET /phone/ping HTTP/1.1\r\n\r\n") && phone.readUntilClosed()
                ? phone.received
                : QByteArray();
            return answer.contains("\"app\":\"Mirovanti\"");
        },
        45000))
        << answer.constData() << programErrors().toStdString();
}

// On a session bus where no Secret Service answers, the launch says what is
// kept only until quit, and no phone is paired.
TEST_F(PhoneServerEndToEnd, WithoutASecretServiceTheLaunchTellsItAndNoPhoneIsPaired)
{
    const QString busFolder = home.filePath(QStringLiteral("bus"));
    QDir().mkpath(busFolder);
    const QString bus = test::startPrivateBus(busFolder);
    ASSERT_FALSE(bus.isEmpty());
    extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    startOnAFreePort();
    EXPECT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("keychainNotice")) == QLatin1String("Secrets are kept only until you quit"); },
        30000))
        << programErrors().toStdString();

    QByteArray answer;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            test::RawHttpClient phone(port);
            answer = phone.isConnected()
                    && phone.send("POST /phone/pair HTTP/1.1\r\nContent-Length: 17\r\n\r\n{\"code\":\"123456\"}")
                    && phone.readUntilClosed()
                ? phone.received
                : QByteArray();
            return !answer.isEmpty();
        },
        30000));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 503 ")) << answer.constData();
    EXPECT_TRUE(answer.contains("this computer cannot keep a phone now")) << answer.constData();
}
