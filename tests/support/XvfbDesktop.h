#pragma once

// A desktop of a test's own: an X server (Xvfb), a private session bus and
// the accessibility bus launched on it and turned on, for tests that drive
// real windows and read them over AT-SPI. Stopped with the object.

#include "core/System/ChildProcess.h"
#include "tests/support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace mirovanti::test {

class XvfbDesktop {
public:
    // False when something could not be started: `missing` says what.
    bool start()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            missing = QStringLiteral("Xvfb is needed (scripts/install-deps installs it)");
            return false;
        }
        ChildProcess::Options server;
        server.executable = xvfb;
        server.arguments = { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("3000x2000x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp") };
        server.environment = ChildProcess::currentEnvironment();
        server.stdoutMode = ChildProcess::Stdio::pipe();
        m_display = ChildProcess::start(server);
        const int out = m_display->takeStdout();
        QByteArray number;
        char c;
        while (::read(out, &c, 1) == 1 && c != '\n')
            number += c;
        ::close(out);
        if (number.isEmpty()) {
            missing = QStringLiteral("Xvfb did not start");
            return false;
        }
        display = QStringLiteral(":") + QString::fromLatin1(number);

        bus = startPrivateBus();
        if (bus.isEmpty()) {
            missing = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        // The launcher keeps the enabled switch in GSettings: in memory here,
        // never in the person's own settings.
        ChildProcess::Options launcher;
        launcher.executable = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        launcher.arguments = { QStringLiteral("--launch-immediately") };
        launcher.environment = environment();
        launcher.environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        launcher.newProcessGroup = true;
        m_accessibility = ChildProcess::start(launcher);
        return turnAccessibilityOn();
    }

    // The program's environment on this desktop, for a child to run in.
    QMap<QString, QString> environment() const
    {
        QMap<QString, QString> env = ChildProcess::currentEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    ~XvfbDesktop()
    {
        if (m_accessibility) {
            m_accessibility->sendSignal(SIGTERM, true);
            m_accessibility->waitForFinished();
        }
        if (m_display) {
            m_display->sendSignal(SIGTERM);
            m_display->waitForFinished();
        }
    }

    QString display;
    QString bus;
    QString missing;

private:
    // What a person does in the desktop's settings, once the launcher is on
    // the bus.
    bool turnAccessibilityOn()
    {
        QDBusConnection session = QDBusConnection::connectToBus(bus, QStringLiteral("xvfb-desktop"));
        for (int tries = 0; tries < 200 && !session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus"));
             ++tries)
            QThread::msleep(50);
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Set"));
        set.setArguments({ QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                           QVariant::fromValue(QDBusVariant(true)) });
        const bool enabled = session.call(set).type() == QDBusMessage::ReplyMessage;
        QDBusConnection::disconnectFromBus(QStringLiteral("xvfb-desktop"));
        if (!enabled)
            missing = QStringLiteral("the accessibility bus did not start");
        return enabled;
    }

    std::unique_ptr<ChildProcess> m_display;
    std::unique_ptr<ChildProcess> m_accessibility;
};

// Runs this program again with the environment and a test filter, and
// answers everything it printed; `status` gets how it ended.
inline QByteArray runThisProgram(const QMap<QString, QString>& environment, const QString& filter,
                                 ChildProcess::ExitStatus& status)
{
    ChildProcess::Options run;
    run.executable = QCoreApplication::applicationFilePath();
    run.arguments = { QStringLiteral("--gtest_filter=") + filter };
    run.environment = environment;
    run.stdoutMode = ChildProcess::Stdio::pipe();
    run.stderrMode = ChildProcess::Stdio::toStdout();
    const std::unique_ptr<ChildProcess> tests = ChildProcess::start(run);
    const int report = tests->takeStdout();
    QByteArray output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report, buffer, sizeof buffer)) > 0;)
        output.append(buffer, n);
    ::close(report);
    tests->waitForFinished();
    status = tests->exitStatus().value_or(ChildProcess::ExitStatus { true, 0 });
    return output;
}

// The run of this program again passed: it ended well, ran tests, and none of them failed or was
// skipped, however many its filter chose.
inline ::testing::AssertionResult childPassed(const QByteArray& output, const ChildProcess::ExitStatus& status)
{
    static const QRegularExpression passed(QStringLiteral("\\[  PASSED  \\] ([0-9]+) tests?\\."));
    const QRegularExpressionMatch ran = passed.match(QString::fromUtf8(output));
    if (status == ChildProcess::ExitStatus { false, 0 } && ran.hasMatch() && ran.captured(1).toInt() > 0
        && !output.contains("[  FAILED  ]") && !output.contains("[  SKIPPED ]"))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the run did not pass:\n" << output.toStdString();
}

} // namespace mirovanti::test
