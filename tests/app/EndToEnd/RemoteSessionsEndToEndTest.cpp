// A project on a server whose host is not connected, opened in the built
// program: its session pane shows the full-size notice in place of the
// conversation, and the notice's Retry connects the host, whose failure the
// notice then tells. With the host reachable, its conversations are the
// project's, and a new session is made on the host.

#include "tests/app/EndToEnd/EndToEndFixture.h"
#include "tests/support/FakeHostDaemon.h"

#include "app/Host/HostRecordFile.h"
#include "app/Host/HostRegistry.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdRoute.h"
#include "core/Security/KeychainStore.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class RemoteSessionsEndToEnd : public test::EndToEndFixture {
protected:
    void TearDown() override
    {
        EndToEndFixture::TearDown();
        if (keptToken)
            try {
                KeychainStore::shared().remove(HostRegistry::tokenService, HostRegistry::tokenAccount(hostID));
            } catch (const KeychainStore::Failure&) {
            }
    }

    // The server "Lab" (by default its ssh port refuses at once) and a project of it, selected.
    void seedServerProject(int sshPort = 1, int hostdPort = 8788)
    {
        const QString support = home.filePath(QStringLiteral(".local/share/Mirovanti"));
        QDir().mkpath(support);
        HostRecord lab {hostID, QStringLiteral("Lab"), QStringLiteral("127.0.0.1"), QStringLiteral("dev")};
        lab.sshPort = sshPort;
        lab.hostdPort = hostdPort;
        ASSERT_FALSE(HostRecordFile::save(support + QStringLiteral("/hosts.json"), {lab}));
        billing.id = QUuid::createUuid();
        billing.name = QStringLiteral("billing");
        billing.path = QStringLiteral("/srv/billing");
        billing.hostID = hostID;
        ProjectStore store(support + QStringLiteral("/projects.json"));
        store.setProjects({billing});
        store.setSelectedProjectID(billing.id);
        store.save();
    }

    // The program reaches the daemon as it reaches a server: through ssh, here the test's stand-in for
    // the client, bound over the system's in a mount namespace of the program's own, which forwards the
    // tunnel to the daemon on this machine and reads the token from a server home of the test's. The
    // token is kept in the Secret Service of the session bus.
    void reachTheDaemonThroughSsh()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: run under dbus-run-session with an unlocked gnome-keyring, as .ci/run does";
        if (!QFile::exists(QStringLiteral("/usr/bin/unshare")) || !QFile::exists(QStringLiteral("/usr/bin/ssh")))
            GTEST_SKIP() << "unshare and an ssh to stand in for are needed";
        ChildProcess::Options probe;
        probe.executable = QStringLiteral("/usr/bin/unshare");
        probe.arguments = {QStringLiteral("--mount"), QStringLiteral("/bin/true")};
        probe.environment = ChildProcess::currentEnvironment();
        const std::unique_ptr<ChildProcess> tried = ChildProcess::start(probe);
        if (!tried->waitForFinished(20000) || tried->exitStatus() != ChildProcess::ExitStatus {})
            GTEST_SKIP() << "no mount namespace can be made here (unshare --mount needs CAP_SYS_ADMIN)";

        const QString serverHome = home.filePath(QStringLiteral("server"));
        QDir().mkpath(serverHome + QStringLiteral("/.config/mirovanti"));
        QFile token(serverHome + QStringLiteral("/.config/mirovanti/mac-token"));
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write(QByteArray(64, 'a') + '\n');
        token.close();
        keptToken = true;
        extraEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                                qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        extraEnvironment.insert(QStringLiteral("FAKE_SSH_HOME"), serverHome);
        programLauncher = {QStringLiteral("/usr/bin/unshare"), QStringLiteral("--mount"), QStringLiteral("/bin/sh"),
                           QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" /usr/bin/ssh && exec \"$@\""),
                           test::fake(QStringLiteral("ssh"))};
    }

    // Unique to the run: the token the program keeps in the shared Secret Service is this run's alone.
    const QString hostID = QStringLiteral("lab-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    Project billing;
    bool keptToken = false;
};

} // namespace

TEST_F(RemoteSessionsEndToEnd, AServerProjectShowsTheNoticeAndItsRetryTriesTheHost)
{
    ASSERT_NO_FATAL_FAILURE(seedServerProject());
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("billing"); }, 60000))
        << contextLog().toStdString();

    const QString offline = QStringLiteral("Couldn’t load sessions from Lab | Host offline. Retry to reconnect.");
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("remoteNotice")) == offline; }, 60000))
        << contextLog().toStdString();

    focusWindow();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("remoteNoticeRetry"),
                                [&] { return note(QStringLiteral("remoteNotice")) != offline; }))
        << contextLog().toStdString();
    // The host is tried: the notice tells why it could not be reached.
    QString shown;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            shown = note(QStringLiteral("remoteNotice"));
            // With Retry offered again.
            return shown != offline && shown.startsWith(QStringLiteral("Couldn’t load sessions from Lab | "))
                && note(QStringLiteral("remoteNoticeRetry")).contains(u',');
        },
        60000))
        << contextLog().toStdString();
    EXPECT_GT(shown.size(), QStringLiteral("Couldn’t load sessions from Lab | ").size()) << "a reason is given";
    saveWindowPicture(QStringLiteral("remote-notice-failed"));
}

TEST_F(RemoteSessionsEndToEnd, NewSessionOnAServerProjectIsMadeOnTheHostAndSelected)
{
    ASSERT_NO_FATAL_FAILURE(reachTheDaemonThroughSsh());
    if (IsSkipped())
        return;
    test::FakeHostDaemon daemon;
    daemon.capabilities(QStringList {});
    daemon.greetEvents();
    ASSERT_NO_FATAL_FAILURE(seedServerProject(22, daemon.address().port()));
    // The host's one conversation, with words in it.
    const QUuid onHost = QUuid::createUuid();
    daemon.answer(HostdRoutes::sessions(billing.id),
                  {{200, QStringLiteral(R"([{"conversation":"%1","engine":"claude","title":"Invoices","items":2}])")
                             .arg(uuidText(onHost))
                             .toUtf8()}});
    daemon.answer(HostdRoutes::items(onHost, std::nullopt, 200),
                  {{200, R"({"items":[{"id":"u1","kind":"user","text":"Why do invoices round down?"},)"
                         R"({"id":"a1","kind":"assistant","text":"They round half to even."}]})"}});
    // A conversation is created in a project the host knows.
    daemon.answer(HostdRoutes::registerProject(billing.id, {billing.path, billing.name, QStringLiteral("project")}),
                  {{200, "{}"}});
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("billing"); }, 60000))
        << contextLog().toStdString();

    // The host is connected as a person connects it, and its conversation is shown.
    focusWindow();
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("remoteNoticeRetry"), [&] {
        return note(QStringLiteral("session")) == uuidText(onHost).left(8);
    })) << contextLog().toStdString() << programErrors().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("remoteNotice")) == QLatin1String("none"); }, 60000))
        << contextLog().toStdString();

    const QString createTarget = HostdRoutes::sessions(billing.id).target();
    focusWindow();
    keys(QStringLiteral("ctrl+t"));
    QString shown;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            shown = note(QStringLiteral("session"));
            return !shown.isEmpty() && shown != uuidText(onHost).left(8);
        },
        60000))
        << "Ctrl+T selected no new conversation; notes:\n" << contextLog().toStdString();
    saveWindowPicture(QStringLiteral("e2e-remote-new-session"));

    // Its first message creates it on the host, under the id the window shows.
    sendMessage(QStringLiteral("Round half up instead"));
    const auto created = [&] {
        for (const test::FakeHostDaemon::Received& received : daemon.requestsFor(createTarget))
            if (received.request.method == QLatin1String("POST"))
                return Json::parse(received.request.body.toStdString(), nullptr, false);
        return Json();
    };
    ASSERT_TRUE(test::waitUntil([&] { return !created().is_null(); }, 60000))
        << "the host was asked to create nothing; notes:\n" << contextLog().toStdString();
    EXPECT_TRUE(QString::fromStdString(created().value("id", std::string())).startsWith(shown, Qt::CaseInsensitive))
        << created().dump();
}
