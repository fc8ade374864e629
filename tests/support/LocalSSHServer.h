/*
 * Runs a real sshd for tests, with every file it needs in a temporary folder that goes away with
 * the object. start() makes the keys, writes the configuration, launches sshd and waits for its
 * log to say it listens, and only then writes the ssh wrappers, because the known hosts entry
 * carries the final port. So port() and both wrapper paths are of use only after start() has
 * returned an empty string.
 */
#pragma once

#include "app/Host/SSHConnection.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <pwd.h>
#include <unistd.h>

namespace mirovanti::test {

// An sshd of the test's own on a free loopback port, in the foreground, with
// its own host key, authorized key and server home; and ssh wrappers that
// run `sshProgram` knowing its host key (or none) and no configuration or
// agent, so nothing reads or writes the real home's ssh files.
class LocalSSHServer {
public:
    static inline const QString sshd = QStringLiteral("/usr/sbin/sshd");
    // The user the server lets in with the client key: whoever runs the test.
    static QString userName()
    {
        const passwd* entry = ::getpwuid(::getuid());
        return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
    }

    explicit LocalSSHServer(QString sshProgram = QStringLiteral("/usr/bin/ssh"))
        : m_sshProgram(std::move(sshProgram))
    {
    }
    ~LocalSSHServer()
    {
        // sshd is stopped before the members go, while its folder still exists. It gets ten
        // seconds to end by itself before it is killed.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Empty when it runs, else why not.
    QString start()
    {
        if (!m_folder.isValid())
            return QStringLiteral("no temporary folder");
        // The empty -N sets no passphrase, so nothing prompts. Each run also writes a .pub file;
        // only id_client's is authorized below, which leaves id_wrong as a well-formed key the
        // server refuses.
        for (const char* key : {"host_key", "id_client", "id_wrong"}) {
            if (QProcess::execute(QStringLiteral("/usr/bin/ssh-keygen"),
                                  {"-q", "-t", "ed25519", "-N", "", "-C", "fixture", "-f", path(QString::fromLatin1(key))})
                != 0)
                return QStringLiteral("ssh-keygen failed");
        }
        QDir().mkpath(serverHome());
        if (!writeFixtureFile(path(QStringLiteral("authorized_keys")), readFixtureFile(path(QStringLiteral("id_client.pub")))))
            return QStringLiteral("no authorized keys");
        // sshd running as root wants its privilege separation folder.
        if (::getuid() == 0 && !QDir().mkpath(QStringLiteral("/run/sshd")))
            return QStringLiteral("no /run/sshd");
        // A free port may be taken before sshd binds it: try another.
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_port = SSHConnection::bindProbe(0).value_or(0);
            // Written anew on each attempt, since the port is part of it.
            if (!writeFixtureFile(path(QStringLiteral("sshd_config")), config()))
                return QStringLiteral("no sshd configuration");
            // -D keeps sshd in the foreground, so m_process is the server itself and can stop it;
            // -e sends its log to standard error, which the wait below reads.
            m_process.start(sshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), path(QStringLiteral("sshd_config"))});
            QByteArray log;
            // The log is gathered across reads because the awaited text may come in pieces. An
            // early exit, as when the port is taken, ends the wait too.
            waitUntil([&] {
                log += m_process.readAllStandardError();
                return log.contains("Server listening on") || m_process.state() == QProcess::NotRunning;
            });
            if (log.contains("Server listening on"))
                return writeWrappers();
            // The process must have ended before the next attempt, as QProcess does not start
            // while it is still running.
            m_process.kill();
            m_process.waitForFinished(10000);
            // Only the last attempt's log is kept for the final message.
            m_failure = QString::fromUtf8(log);
        }
        return QStringLiteral("sshd did not start: ") + m_failure;
    }

    int port() const { return m_port; }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QString serverHome() const { return path(QStringLiteral("home")); }
    // ssh that knows this server's host key, and one that knows no host.
    QString ssh() const { return path(QStringLiteral("ssh")); }
    QString sshKnowingNoHost() const { return path(QStringLiteral("ssh-unknown")); }

private:
    // With passwords and keyboard-interactive off, login rests on the key. StrictModes is off
    // because sshd would otherwise refuse an authorized keys file lying below folders that others
    // can write to. SetEnv makes sessions see the fixture's home instead of the user's own, and
    // only local forwarding (ssh -L) is allowed.
    QByteArray config() const
    {
        return QStringLiteral("ListenAddress 127.0.0.1\n"
                              "Port %1\n"
                              "HostKey %2\n"
                              "PidFile none\n"
                              "AuthorizedKeysFile %3\n"
                              "StrictModes no\n"
                              "UsePAM no\n"
                              "PasswordAuthentication no\n"
                              "KbdInteractiveAuthentication no\n"
                              "AllowTcpForwarding local\n"
                              "SetEnv HOME=%4\n")
            .arg(m_port)
            .arg(path(QStringLiteral("host_key")), path(QStringLiteral("authorized_keys")), serverHome())
            .toUtf8();
    }

    QString writeWrappers() const
    {
        const QByteArray hostKey = readFixtureFile(path(QStringLiteral("host_key.pub"))).split(' ').mid(0, 2).join(' ');
        if (!writeFixtureFile(path(QStringLiteral("known_hosts")), "[127.0.0.1]:" + QByteArray::number(m_port) + ' ' + hostKey + '\n')
            || !writeFixtureFile(path(QStringLiteral("known_none")), QByteArray()))
            return QStringLiteral("no known hosts");
        // exec replaces the shell, so signals and the exit status pass straight between the caller
        // and ssh, and the quoted "$@" keeps arguments with spaces in one piece.
        const auto wrapper = [this](const QString& knownHosts) {
            return QStringLiteral("#!/bin/sh\nexec %1 -F /dev/null -o UserKnownHostsFile=%2 "
                                  "-o GlobalKnownHostsFile=/dev/null -o IdentityAgent=none -o IdentitiesOnly=yes \"$@\"\n")
                .arg(m_sshProgram, path(knownHosts))
                .toUtf8();
        };
        const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        if (!writeFixtureFile(ssh(), wrapper(QStringLiteral("known_hosts")), runnable)
            || !writeFixtureFile(sshKnowingNoHost(), wrapper(QStringLiteral("known_none")), runnable))
            return QStringLiteral("no ssh wrapper");
        return {};
    }

    // A short write counts as failure. Empty permissions leave the file with the default ones.
    static bool writeFixtureFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions = {})
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return false;
        file.close();
        return permissions == QFile::Permissions() || file.setPermissions(permissions);
    }
    // A file that cannot be opened reads as empty, the same as an empty file.
    static QByteArray readFixtureFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_sshProgram;
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
    QString m_failure;
};

} // namespace mirovanti::test
