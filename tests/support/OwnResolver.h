#pragma once

// A test that must see the name lookups the program makes runs again in
// namespaces of its own: a network with only its loopback, and a mount in
// which the system's resolver configuration names 127.0.0.1, so a lookup
// reaches a UDP listener on port 53 there and nothing leaves the machine.
// WebRTC gathers nothing on a network of only a loopback, so such a test runs
// in place as well: `if (!OwnResolver::inside()) OwnResolver::rerun();`.

#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace mirovanti::test::OwnResolver {

inline constexpr char marker[] = "MIROVANTI_OWN_RESOLVER";
inline constexpr quint16 port = 53;

// Inside, with the resolver and the loopback set up on the first call.
inline bool inside()
{
    const QByteArray conf = qgetenv(marker);
    if (conf.isEmpty())
        return false;
    static const bool ready = [&] {
        if (mount(conf.constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            ADD_FAILURE() << "the resolver configuration was not mounted: " << std::strerror(errno);
            return false;
        }
        // A new network's loopback starts down.
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request {};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0
            && (request.ifr_flags |= IFF_UP, ioctl(s, SIOCSIFFLAGS, &request) == 0);
        if (s >= 0)
            close(s);
        if (!up)
            ADD_FAILURE() << "the loopback did not come up: " << std::strerror(errno);
        return up;
    }();
    return ready;
}

// Runs the current test alone in the namespaces and takes its result; without namespaces, says so (and
// fails under CI).
inline void rerun()
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString conf = folder.filePath(QStringLiteral("resolv.conf"));
    QFile file(conf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("nameserver 127.0.0.1\n") > 0);
    file.close();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    QStringList arguments;
    // Root makes them directly; anyone else as root of a user namespace of their own.
    if (geteuid() != 0)
        arguments << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    arguments << QStringLiteral("--mount") << QStringLiteral("--net") << QCoreApplication::applicationFilePath()
              << QStringLiteral("--gtest_filter=%1.%2").arg(QString::fromUtf8(test->test_suite_name()),
                                                              QString::fromUtf8(test->name()));
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(marker), conf);
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QStringLiteral("unshare"), arguments);
    const auto missing = [](const std::string& why) {
        if (onCI())
            ADD_FAILURE() << "missing under CI: " << why;
        else
            std::cerr << "lookups not heard: " << why << '\n';
    };
    if (!run.waitForStarted(-1))
        return missing("no unshare to make a network and a resolver of the test's own");
    run.waitForFinished(-1);
    const QByteArray output = run.readAll();
    if (!output.contains("[ RUN      ]"))
        return missing("no namespaces for a network and a resolver of the test's own: " + output.trimmed().toStdString());
    EXPECT_TRUE(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0 && output.contains("[  PASSED  ] 1 test"))
        << output.toStdString();
}

} // namespace mirovanti::test::OwnResolver
