#pragma once

// A session bus of a test's own, for tests that talk D-Bus without touching
// the desktop's.

#include "core/System/ChildProcess.h"

#include <QFile>
#include <QString>
#include <unistd.h>

namespace mirovanti::test {

// Starts a dbus-daemon listening in `folder` and answers its address, empty
// when it could not start. A shell holds the daemon and stops it when this
// process exits and the pipe on its input closes.
inline QString startPrivateBus(const QString& folder)
{
    const QString config = folder + QStringLiteral("/bus.conf");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                   .arg(folder)
                   .toUtf8());
    file.close();
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    options.arguments = {QStringLiteral("-c"),
                         QStringLiteral("dbus-daemon --config-file=\"$1\" --nofork --print-address=1 & read -r _; kill $!"),
                         QStringLiteral("sh"), config};
    options.environment = ChildProcess::currentEnvironment();
    options.stdinMode = ChildProcess::Stdio::pipe();
    options.stdoutMode = ChildProcess::Stdio::pipe();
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
