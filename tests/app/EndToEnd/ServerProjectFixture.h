#pragma once

// End-to-end runs of a project on a server: the server "Lab", a project of
// it selected, and the program reaching a test's host daemon through ssh.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include "app/Host/HostRecordFile.h"
#include "app/Host/HostRegistry.h"
#include "core/Security/KeychainStore.h"

#include <QDir>
#include <gtest/gtest.h>

namespace mirovanti::test {

class ServerProjectFixture : public EndToEndFixture {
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

    // The server "Lab" (by default its ssh port refuses at once) and its project at `path`, selected.
    void seedServerProject(int sshPort = 1, int hostdPort = 8788, const QString& name = QStringLiteral("billing"),
        const QString& path = QStringLiteral("/srv/billing"))
    {
        const QString support = home.filePath(QStringLiteral(".local/share/Mirovanti"));
        QDir().mkpath(support);
        HostRecord lab { hostID, QStringLiteral("Lab"), QStringLiteral("127.0.0.1"), QStringLiteral("dev") };
        lab.sshPort = sshPort;
        lab.hostdPort = hostdPort;
        ASSERT_FALSE(HostRecordFile::save(support + QStringLiteral("/hosts.json"), { lab }));
        serverProject.id = QUuid::createUuid();
        serverProject.name = name;
        serverProject.path = path;
        serverProject.hostID = hostID;
        ProjectStore store(support + QStringLiteral("/projects.json"));
        store.setProjects({ serverProject });
        store.setSelectedProjectID(serverProject.id);
        store.save();
    }

    // The program reaches the daemon as it reaches a server: through ssh, here the test's stand-in for
    // the client, bound over the system's in a mount namespace of the program's own, which forwards the
    // tunnel to the daemon on this machine and reads the token from a server home of the test's. The
    // token is kept in the Secret Service of the session bus.
    void reachTheDaemonThroughSsh()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            SKIP_MISSING("no session bus: run under dbus-run-session with an unlocked gnome-keyring, as .ci/run does");
        ASSERT_NO_FATAL_FAILURE(runWithSshReplacedBy(test::fake(QStringLiteral("ssh"))));
        if (IsSkipped())
            return;

        const QString serverHome = home.filePath(QStringLiteral("server"));
        QDir().mkpath(serverHome + QStringLiteral("/.config/mirovanti"));
        QFile token(serverHome + QStringLiteral("/.config/mirovanti/mac-token"));
        ASSERT_TRUE(token.open(QIODevice::WriteOnly));
        token.write(QByteArray(64, 'a') + '\n');
        token.close();
        keptToken = true;
        extraEnvironment.insert(
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        extraEnvironment.insert(QStringLiteral("FAKE_SSH_HOME"), serverHome);
    }

    // The program starts in a mount namespace of its own in which `ssh` stands
    // over the system's /usr/bin/ssh; skipped where no such namespace can be made.
    void runWithSshReplacedBy(const QString& ssh)
    {
        if (!QFile::exists(QStringLiteral("/usr/bin/unshare")) || !QFile::exists(QStringLiteral("/usr/bin/ssh")))
            SKIP_MISSING("unshare and an ssh to stand in for are needed");
        ChildProcess::Options probe;
        probe.executable = QStringLiteral("/usr/bin/unshare");
        probe.arguments = { QStringLiteral("--mount"), QStringLiteral("/bin/true") };
        probe.environment = ChildProcess::currentEnvironment();
        const std::unique_ptr<ChildProcess> tried = ChildProcess::start(probe);
        if (!tried->waitForFinished(20000) || tried->exitStatus() != ChildProcess::ExitStatus {})
            GTEST_SKIP() << "no mount namespace can be made here (unshare --mount needs CAP_SYS_ADMIN)";
        programLauncher = { QStringLiteral("/usr/bin/unshare"), QStringLiteral("--mount"), QStringLiteral("/bin/sh"),
            QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" /usr/bin/ssh && exec \"$@\""), ssh };
    }

    // Unique to the run: the token the program keeps in the shared Secret Service is this run's alone.
    const QString hostID = QStringLiteral("lab-") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    Project serverProject;
    bool keptToken = false;
};

} // namespace mirovanti::test
