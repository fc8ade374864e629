#pragma once

// A session bus of a test's own, for tests that talk D-Bus without touching
// the desktop's.

#include "core/System/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <stdlib.h>
#include <unistd.h>

namespace mirovanti::test {

// Starts a dbus-daemon listening in a folder of its own and answers its
// address, empty when it could not start. A shell holds the daemon; when this
// process exits and the pipe on its input closes, it stops the daemon and
// removes the folder.
inline QString startPrivateBus()
{
    QByteArray folder = QFile::encodeName(QDir::tempPath() + QStringLiteral("/mirovanti-bus-XXXXXX"));
    if (!::mkdtemp(folder.data()))
        return {};
    QFile file(QFile::decodeName(folder) + QStringLiteral("/bus.conf"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("<busconfig><type>session</type><listen>unix:dir=" + folder
               + "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    file.close();
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"),
                         QStringLiteral("dbus-daemon --config-file=\"$1/bus.conf\" --nofork --print-address=1 & "
                                        "read -r _; kill $!; wait $!; rm -rf \"$1\""),
                         QStringLiteral("sh"), QFile::decodeName(folder)};
    options.environment = ChildProcess::currentEnvironment();
    options.stdinMode = ChildProcess::Stdio::pipe();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    // The shell ends the daemon when this process's end closes its input: killed with this
    // process instead, it would leave the daemon running.
    options.lifetime = ChildProcess::Lifetime::Detached;
    ChildProcess* bus = ChildProcess::start(options).release(); // kept until the process exits
    const int out = bus->takeStdout();
    QByteArray address;
    char c;
    while (::read(out, &c, 1) == 1 && c != '\n')
        address += c;
    ::close(out);
    return QString::fromUtf8(address);
}

} // namespace mirovanti::test
