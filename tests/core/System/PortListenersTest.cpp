// Finding and stopping what listens on a port among a process's own: its
// group and descendants, read from /proc, on a port the test picks.

#include "core/System/ChildProcess.h"
#include "core/System/PortListeners.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <unistd.h>

using namespace mirovanti;

namespace {

// This test process's own port, which no other program takes.
quint16 ownPort()
{
    return test::programPorts().value(QStringLiteral("MIROVANTI_DEV_PORT")).toUShort();
}

std::unique_ptr<ChildProcess> startListener(quint16 port, const QString& ready, bool ownSession)
{
    ChildProcess::Options options;
    options.executable = ownSession ? QStringLiteral("/usr/bin/setsid") : test::fake(QStringLiteral("listen-port"));
    options.arguments = {QString::number(port), ready};
    if (ownSession)
        options.arguments.prepend(test::fake(QStringLiteral("listen-port")));
    options.environment = ChildProcess::currentEnvironment();
    return ChildProcess::start(options);
}

bool hasPid(const std::vector<PortListeners::Identity>& family, qint32 pid)
{
    return std::any_of(family.begin(), family.end(), [&](const PortListeners::Identity& i) { return i.pid == pid; });
}

} // namespace

TEST(PortListeners, TheListeningSocketsOfAPortAreFoundAndTheirHolder)
{
    // Ports of this process's own: a port the system picks for one family may be another program's in the
    // other, and its listener would count too.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, ownPort() + 1));
    const QSet<quint64> sockets = PortListeners::listeningSockets(server.serverPort());
    ASSERT_EQ(sockets.size(), 1);
    EXPECT_TRUE(PortListeners::holdsAny(::getpid(), sockets));
    EXPECT_TRUE(PortListeners::listeningSockets(ownPort()).isEmpty());
    QTcpServer six;
    if (six.listen(QHostAddress::LocalHostIPv6, ownPort() + 2))
        EXPECT_EQ(PortListeners::listeningSockets(six.serverPort()).size(), 1) << "IPv6 listeners count too";
}

TEST(PortListeners, OnlyTheFamilysListenersAreSignalled)
{
    QTemporaryDir dir;
    const quint16 port = ownPort();
    // The test's own listener: not of the family.
    const auto outside = startListener(port, dir.path() + "/outside", false);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(dir.path() + "/outside"); }));

    // A shell that starts one listener in a session of its own and one sleeper in its group.
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"),
                         QStringLiteral("/usr/bin/setsid %1 %2 %3/left & sleep 300 & wait")
                             .arg(test::fake(QStringLiteral("listen-port")))
                             .arg(port)
                             .arg(dir.path())};
    options.environment = ChildProcess::currentEnvironment();
    options.newProcessGroup = true;
    const auto root = ChildProcess::start(options);
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(dir.path() + "/left"); }));
    QFile leftFile(dir.path() + "/left");
    ASSERT_TRUE(leftFile.open(QIODevice::ReadOnly));
    const qint32 left = leftFile.readAll().toInt();

    const auto family = PortListeners::family(root->pid());
    EXPECT_TRUE(hasPid(family, root->pid()));
    EXPECT_TRUE(hasPid(family, left)) << "a descendant in another session";
    EXPECT_FALSE(hasPid(family, outside->pid()));
    EXPECT_FALSE(hasPid(family, ::getpid()));

    const std::vector<qint32> signalled = PortListeners::signalListeners(family, port, SIGTERM);
    EXPECT_EQ(signalled, std::vector<qint32> {left});
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(left); }));
    EXPECT_FALSE(outside->exitStatus());

    // Once a process is gone, its identity never matches a newcomer.
    EXPECT_TRUE(PortListeners::signalListeners({{left, 1, 0}}, port, SIGTERM).empty());
    EXPECT_TRUE(PortListeners::family(::getpid()).empty());
    root->sendSignal(SIGTERM, true);
    outside->sendSignal(SIGTERM);
    EXPECT_TRUE(root->waitForFinished(5000));
    EXPECT_TRUE(outside->waitForFinished(5000));
}
