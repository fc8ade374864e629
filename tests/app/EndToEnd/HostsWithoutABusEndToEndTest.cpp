// A server as a new user meets it where no session bus (so no Secret
// Service) answers: the built program reaches a real sshd on this machine's
// loopback with a key of the user's own, through the system's OpenSSH client
// run knowing only that server's key. The daemon's token is read from the
// server and kept until quit, the quit leaves no ssh of the program running,
// and the next start asks the server for the token again.

#include "tests/app/EndToEnd/ServerProjectFixture.h"

#include "core/Host/HostdRoute.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/LocalSSHServer.h"

#include <QDirIterator>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class HostsWithoutABusEndToEnd : public test::ServerProjectFixture {
protected:
    // A master the program left behind would keep a port of this machine open: it goes with the test.
    void TearDown() override
    {
        for (const qint32 pid : runningMasters().keys())
            ::kill(pid, SIGKILL);
        test::ServerProjectFixture::TearDown();
    }

    // The command lines of the ssh masters whose control sockets are in this run's folder, by pid.
    QMap<qint32, QString> runningMasters() const
    {
        const QByteArray folder = home.filePath(QStringLiteral("run/mirovanti-ssh")).toUtf8();
        QMap<qint32, QString> masters;
        QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (processes.hasNext()) {
            const QString process = processes.next();
            QFile cmdline(process + QStringLiteral("/cmdline"));
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = cmdline.readAll().replace('\0', ' ');
            if (line.contains(folder) && line.contains(" -M "))
                masters.insert(QFileInfo(process).fileName().toInt(), QString::fromUtf8(line));
        }
        return masters;
    }
    void writeServerToken(const QString& serverHome, char digit)
    {
        QDir().mkpath(serverHome + QStringLiteral("/.config/mirovanti"));
        QFile token(serverHome + QStringLiteral("/.config/mirovanti/mac-token"));
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write(QByteArray(64, digit) + '\n');
    }
    // The server project is shown and its host connected as a person connects it.
    ::testing::AssertionResult connectedThroughRetry()
    {
        if (!test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("billing"); }, 60000))
            return ::testing::AssertionFailure() << "no server project; notes:\n" << contextLog().toStdString();
        focusWindow();
        if (!clickPlaceUntil(QStringLiteral("remoteNoticeRetry"),
                [&] { return note(QStringLiteral("remoteNotice")) == QLatin1String("none"); }))
            return ::testing::AssertionFailure() << "the host did not connect; notes:\n"
                                                 << contextLog().toStdString() << programErrors().toStdString();
        return ::testing::AssertionSuccess();
    }
    QString lastToken(const test::FakeHostDaemon& daemon) const
    {
        const auto asked = daemon.requestsFor(HostdRoutes::info().target());
        return asked.empty() ? QString()
                             : asked.back().request.header(QStringLiteral("authorization")).value_or(QString());
    }
};

} // namespace

TEST_F(HostsWithoutABusEndToEnd, AServerConnectsWithItsTokenFromTheServerAndTheQuitLeavesNoSsh)
{
    ASSERT_FALSE(environment().contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"))) << "the run has a session bus";
    if (!QFileInfo(test::LocalSSHServer::sshd).isExecutable())
        SKIP_MISSING("no " + test::LocalSSHServer::sshd.toStdString());
    // The system's client, copied, so the wrapper bound over it still reaches it.
    const QString client = home.filePath(QStringLiteral("ssh-client"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/bin/ssh"), client));
    ASSERT_TRUE(QFile::setPermissions(client, QFile::ReadOwner | QFile::ExeOwner));
    test::LocalSSHServer server(client);
    const QString problem = server.start();
    ASSERT_TRUE(problem.isEmpty()) << problem.toStdString();
    ASSERT_NO_FATAL_FAILURE(runWithSshReplacedBy(server.ssh()));
    if (IsSkipped())
        return;

    test::FakeHostDaemon daemon;
    daemon.capabilities(QStringList {});
    daemon.greetEvents();
    ASSERT_NO_FATAL_FAILURE(seedServerProject(server.port(), daemon.address().port()));
    daemon.answer(HostdRoutes::projects(), { { 200, "[]" } });
    daemon.answer(HostdRoutes::sessions(serverProject.id), { { 200, "[]" } });
    // The host takes the project and its roster as they are sent.
    daemon.unscripted = [](const HttpRequest& request) -> std::optional<test::FakeHostDaemon::Answer> {
        if (request.method == QLatin1String("PUT") && request.target.startsWith(QLatin1String("/projects/")))
            return test::FakeHostDaemon::Answer { 200, "{}" };
        return std::nullopt;
    };
    HostRecord lab = *HostRegistry(home.filePath(QStringLiteral(".local/share/Mirovanti/hosts.json"))).host(hostID);
    lab.user = test::LocalSSHServer::userName();
    lab.sshKeyPath = server.path(QStringLiteral("id_client"));
    ASSERT_FALSE(HostRecordFile::save(home.filePath(QStringLiteral(".local/share/Mirovanti/hosts.json")), { lab }));
    ASSERT_NO_FATAL_FAILURE(writeServerToken(server.serverHome(), 'a'));
    skipEngineSetup();

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(connectedThroughRetry());
    // The notice can be gone while the connect is still on its way to the daemon.
    const QString bearerA = QStringLiteral("Bearer ") + QString(64, QLatin1Char('a'));
    EXPECT_TRUE(test::waitUntil([&] { return lastToken(daemon) == bearerA; }, 60000))
        << lastToken(daemon).toStdString();
    ASSERT_FALSE(runningMasters().isEmpty()) << "no master to end";
    saveWindowPicture(QStringLiteral("e2e-server-without-a-bus"));

    ASSERT_NO_FATAL_FAILURE(quitProgram());
    EXPECT_EQ(runningMasters().values(), QStringList()) << "an ssh master outlived the program";

    // The next start has no token kept: the server's, changed meanwhile, is the one sent.
    ASSERT_NO_FATAL_FAILURE(writeServerToken(server.serverHome(), 'b'));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(connectedThroughRetry());
    const QString bearerB = QStringLiteral("Bearer ") + QString(64, QLatin1Char('b'));
    EXPECT_TRUE(test::waitUntil([&] { return lastToken(daemon) == bearerB; }, 60000))
        << lastToken(daemon).toStdString();
}
