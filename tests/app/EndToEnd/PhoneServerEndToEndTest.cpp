// The launch starts the phone server: the built program answers a phone's
// ping on loopback and refuses what needs a paired phone.

#include "core/Net/LoopbackHttpServer.h"
#include "core/Tasks/TaskFile.h"
#include "tests/app/EndToEnd/PhonePairingFixture.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/RealPeer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>

using namespace mirovanti;

namespace {

class PhoneServerEndToEnd : public test::PhonePairingFixture {
protected:
    // The program with its phone server on this test process's own port.
    void startOnItsPort()
    {
        port = phonePort();
        ASSERT_NE(port, 0);
        skipEngineSetup();
        startProgram();
    }

    // Quits and starts the program again with fresh notes.
    void restartProgram()
    {
        ASSERT_NO_FATAL_FAILURE(quitProgram());
        QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        startProgram();
    }

    // Settings ▸ Account, opened from the keyboard, lists the paired phones as `listed`.
    ::testing::AssertionResult accountPaneLists(const QString& listed)
    {
        focusWindow();
        keys(QStringLiteral("ctrl+comma"));
        return listedPhones(listed);
    }

    quint16 port = 0;
};

} // namespace

TEST_F(PhoneServerEndToEnd, TheLaunchedProgramAnswersAPhonesPingOnBothLoopbacks)
{
    startOnItsPort();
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
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
    ASSERT_FALSE(startSecretService().isEmpty());
    startOnItsPort();
    ASSERT_TRUE(openThePhonePane());
    ASSERT_TRUE(test::waitUntil([&] { return !ask("GET /phone/ping HTTP/1.1\r\n\r\n").isEmpty(); }, 30000))
        << contextLog().toStdString();
    const QByteArray token = pairedToken();
    ASSERT_FALSE(token.isEmpty());
    const auto projects = [&] {
        test::RawHttpClient phone(port);
        const bool sent = phone.isConnected()
            && phone.send("GET /phone/projects HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n");
        return sent && phone.readUntilClosed() ? phone.received : QByteArray();
    };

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
        const QByteArray answer = projects();
        std::cout << "the paired phone's projects with 200 idle connections open: " << took.elapsed() << " ms"
                  << std::endl;
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << round << ": " << answer.left(80).constData();
        EXPECT_TRUE(Json::parse(bodyOf(answer).toStdString(), nullptr, false).contains("projects"))
            << round << ": " << bodyOf(answer).left(200).constData();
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

    // curl holds a body over 1 MB until it is told to send it; a ping without
    // a token takes no such body, and says so before curl sends it.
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
    EXPECT_TRUE(result.startsWith(QStringLiteral("413 "))) << result.toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("Expect: 100-continue"))) << trace.toStdString();
    EXPECT_FALSE(trace.contains(QStringLiteral("< HTTP/1.1 100 Continue"))) << trace.toStdString();
}

// Another copy of the program holds the port at launch: the Phone pane says
// why it is not listening; once the port is let go, the phone server listens
// without a restart and a code the pane shows pairs.
TEST_F(PhoneServerEndToEnd, APortTakenAtLaunchIsTakenOnceFreed)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
    ASSERT_FALSE(startSecretService().isEmpty());
    LoopbackHttpServer holder(
        [](const HttpRequest&, const HttpReply& reply) {
            reply.send({ .headers = { { "Content-Length", "4" } }, .body = "held" });
        },
        HttpHeadVerdict::readOn);
    ASSERT_TRUE(holder.listenOnBothLoopbacks(phonePort()));
    startOnItsPort();
    const QString failed = QStringLiteral("phone server failed to start: ");
    ASSERT_TRUE(test::waitUntil([&] { return programErrors().contains(failed); })) << programErrors().toStdString();
    const QString logged = programErrors();
    const qsizetype from = logged.indexOf(failed) + failed.size();
    const QString reason = logged.mid(from, logged.indexOf(u'\n', from) - from).trimmed();
    ASSERT_FALSE(reason.isEmpty());
    ASSERT_TRUE(openThePhonePane());
    EXPECT_TRUE(test::waitUntil([&] {
        return note(QStringLiteral("phonePane.socket")) == QLatin1String("not listening")
            && note(QStringLiteral("phonePane.socketFailure")) == reason;
    })) << note(QStringLiteral("phonePane.socket")).toStdString() << " / "
        << note(QStringLiteral("phonePane.socketFailure")).toStdString() << " / " << reason.toStdString();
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
    EXPECT_TRUE(test::waitUntil([&] {
        return note(QStringLiteral("phonePane.socket")) == QStringLiteral("listening on 127.0.0.1:%1").arg(port);
    })) << note(QStringLiteral("phonePane.socket")).toStdString();
    const QByteArray token = pairedToken();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(get("projects", token).startsWith("HTTP/1.1 200 OK"));
}

// On a session bus where neither a Secret Service nor a notification server
// answers, the launch says inside the window what is kept only until quit;
// a phone pairs with the code shown and works until then, and after a
// restart its refused token tells it to pair again.
TEST_F(PhoneServerEndToEnd, WithoutASecretServiceAPhoneIsKeptUntilQuit)
{
    const QString bus = test::startPrivateBus();
    ASSERT_FALSE(bus.isEmpty());
    extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    startOnItsPort();
    EXPECT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("keychainNotice")) == QLatin1String("Secrets are kept only until you quit"); },
        30000))
        << programErrors().toStdString();
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("keychainNoticeShown")) == QLatin1String("window"); }))
        << note(QStringLiteral("keychainNoticeShown")).toStdString();
    saveScreenPicture(QStringLiteral("keychain-notice-in-window"));

    ASSERT_TRUE(openThePhonePane());
    ASSERT_TRUE(test::waitUntil([&] { return !ask("GET /phone/ping HTTP/1.1\r\n\r\n").isEmpty(); }, 30000));
    const QByteArray token = pairedToken();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_TRUE(get("projects", token).startsWith("HTTP/1.1 200 OK"));
    saveScreenPicture(QStringLiteral("phone-pane-e2e-no-secret-service"));

    ASSERT_NO_FATAL_FAILURE(restartProgram());
    const QByteArray refused = settledGet("projects", token);
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 401 ")) << refused.constData();
    const Json body = Json::parse(bodyOf(refused).toStdString(), nullptr, false);
    EXPECT_EQ(body.value("pairAgain", false), true) << refused.constData();
    EXPECT_NE(body.value("error", "").find("pair it again"), std::string::npos) << refused.constData();
    ASSERT_TRUE(accountPaneLists(QStringLiteral("Test Phone: Needs to pair again: its secret was not kept")));
}

// A phone's secret lives in the Secret Service: with it the phone's token
// still works after a restart; started where none answers, the phone is
// listed as needing to pair again and its token is refused.
TEST_F(PhoneServerEndToEnd, APairedPhoneOutlivesARestartOnlyWithTheSecretService)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
    ASSERT_FALSE(startSecretService().isEmpty());
    startOnItsPort();
    ASSERT_TRUE(openThePhonePane());
    const QByteArray token = pairedToken();
    ASSERT_FALSE(token.isEmpty());

    ASSERT_NO_FATAL_FAILURE(restartProgram());
    QByteArray projects = settledGet("projects", token);
    EXPECT_TRUE(projects.startsWith("HTTP/1.1 200 OK")) << projects.constData();
    EXPECT_TRUE(get("ping", token).startsWith("HTTP/1.1 200 OK"));
    ASSERT_TRUE(accountPaneLists(QStringLiteral("Test Phone: Paired with a code")));

    const QString bare = test::startPrivateBus();
    ASSERT_FALSE(bare.isEmpty());
    extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bare);
    ASSERT_NO_FATAL_FAILURE(restartProgram());
    projects = settledGet("projects", token);
    EXPECT_TRUE(projects.startsWith("HTTP/1.1 401 ")) << projects.constData();
    ASSERT_TRUE(accountPaneLists(QStringLiteral("Test Phone: Needs to pair again: its secret was not kept")));
    saveScreenPicture(QStringLiteral("phone-pane-e2e-account-secret-lost"));
}

// A day with a commit, a finished conversation and a changed task: the phone's
// refresh of the day's status has the real claude speak it, against the
// loopback model stand-in.
TEST_F(PhoneServerEndToEnd, TheDaysSummaryIsSpokenByTheClaudeThatRunsConversations)
{
    const QString cli = test::realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(test::realPeerMissing(QStringLiteral("claude")));
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
        SKIP_MISSING("gnome-keyring-daemon is needed (scripts/install-deps installs it)");
    const std::string answer = "The conversation is done.";
    const std::string summary = "დღეს shop-ში კალათა დაემატა.";
    // The conversation's automatic title asks without tools too, in its own time: every such request gets the summary.
    const Json bare = { { "text", summary }, { "bare", true } };
    test::ModelStandIn standIn(Json::array({ { { "text", answer } }, bare, bare, bare }));
    ASSERT_NE(standIn.port(), 0);
    // The real claude where npm installs it for one user, talking to the stand-in.
    const QString installed = home.filePath(QStringLiteral(".local/bin/claude"));
    ASSERT_TRUE(QFile::remove(installed) && QFile::link(cli, installed));
    extraEnvironment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), standIn.url());
    extraEnvironment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), QStringLiteral("stand-in-token"));
    extraEnvironment.insert(QStringLiteral("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"), QStringLiteral("1"));
    // claude refuses to bypass permissions as root outside a sandbox.
    if (::geteuid() == 0)
        extraEnvironment.insert(QStringLiteral("IS_SANDBOX"), QStringLiteral("1"));
    ASSERT_FALSE(startSecretService().isEmpty());

    const Project shop = seedProject(QStringLiteral("shop"));
    for (const QStringList& arguments : { QStringList { "init", "-q", "-b", "main" },
             QStringList { "-c", "user.name=Nino", "-c", "user.email=nino@example.org", "-c", "commit.gpgsign=false",
                 "commit", "-q", "--allow-empty", "-m", "Add the cart" } })
        ASSERT_EQ(QProcess::execute(QStringLiteral("git"), QStringList { "-C", shop.path } + arguments), 0);
    ProjectTask task(QStringLiteral("T1"), QStringLiteral("Pay by card"), {}, TaskStatus::doing);
    task.createdAt = task.updatedAt = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
    TaskPlan plan;
    plan.phases.emplace_back(QStringLiteral("P1"), QStringLiteral("Checkout"), QString(), std::vector { task });
    TaskFile(shop.path).write(plan);

    ASSERT_NO_FATAL_FAILURE(startOnItsPort());
    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("add the cart")));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("transcript")) == QString::fromStdString(answer); }, 90000))
        << "last transcript row: " << note(QStringLiteral("transcript")).toStdString() << "; notes:\n"
        << contextLog().toStdString();

    ASSERT_TRUE(openThePhonePane());
    const QByteArray token = pairedToken();
    ASSERT_FALSE(token.isEmpty());
    const QByteArray daily = get("status/daily?refresh=1", token);
    ASSERT_TRUE(daily.startsWith("HTTP/1.1 200 OK")) << daily.constData();
    const Json digest = Json::parse(bodyOf(daily).toStdString(), nullptr, false);
    QFile phoneLog(home.filePath(QStringLiteral(".local/share/Mirovanti/phone.log")));
    EXPECT_EQ(digest.value("spoken", ""), summary)
        << digest.dump() << "\nphone.log:\n" << (phoneLog.open(QIODevice::ReadOnly) ? phoneLog.readAll().constData() : "");

    std::vector<Json> asked = standIn.requests(QStringLiteral("/v1/messages"));
    std::erase_if(asked, [](const Json& request) {
        return !QString::fromStdString(request.at("body").at("messages").dump()).contains(QStringLiteral("შენ ხარ Mirovanti"));
    });
    ASSERT_EQ(asked.size(), 1u) << "one summary request";
    const QString facts = QString::fromStdString(asked[0].at("body").at("messages").dump());
    for (const char* fact : { "Add the cart", "Pay by card", "The conversation is done." })
        EXPECT_TRUE(facts.contains(QLatin1String(fact))) << fact << " in " << facts.toStdString();
}
