#pragma once

// The scripted loopback model API of tests/realpeer/model_api_standin.py, one
// per test, for the real agent CLIs to talk to instead of the network.

#include "core/Foundation/Json.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace mirovanti::test {

class ModelStandIn {
public:
    // Serves `replies` ({"text"} or {"tool": {"name", "input"}}, optionally
    // "delay" and "chunk_delay") in order to the conversation requests; those
    // marked "bare" go to the requests that offer no tools (a naming run).
    // port() is 0 when it did not come up.
    explicit ModelStandIn(const Json& replies)
    {
        QFile script(m_dir.filePath(QStringLiteral("script.json")));
        if (!script.open(QIODevice::WriteOnly) || script.write(dumpJson(replies)) < 0)
            return;
        script.close();
        ChildProcess::Options options;
        options.executable = QStringLiteral("/usr/bin/env");
        options.arguments = { QStringLiteral("python3"), sourceDir() + QStringLiteral("/realpeer/model_api_standin.py"),
            script.fileName(), recordPath() };
        options.environment = ChildProcess::currentEnvironment();
        options.stdoutMode = ChildProcess::Stdio::pipe();
        options.stderrMode = ChildProcess::Stdio::inherit();
        m_process = ChildProcess::start(options);
        m_port = readPort(m_process->takeStdout());
    }

    ~ModelStandIn()
    {
        if (!m_process)
            return;
        m_process->sendSignal(SIGKILL);
        m_process->waitForFinished(5000);
    }

    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Every recorded request whose path starts with `path`, oldest first:
    // {"method", "path", "body", "auth", "credential"}.
    std::vector<Json> requests(const QString& path) const
    {
        std::vector<Json> out;
        QFile file(recordPath());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            Json entry = Json::parse(line.toStdString(), nullptr, false);
            if (entry.is_object() && QString::fromStdString(entry.value("path", "")).startsWith(path))
                out.push_back(std::move(entry));
        }
        return out;
    }

    // The requests the scripted replies answer: the ones offering tools.
    std::vector<Json> conversationRequests(const QString& path) const
    {
        std::vector<Json> out;
        for (Json& entry : requests(path))
            if (entry["body"].contains("tools"))
                out.push_back(std::move(entry));
        return out;
    }

private:
    QString recordPath() const { return m_dir.filePath(QStringLiteral("record.jsonl")); }

    // The first line the stand-in prints; 0 when none comes within 15 s.
    static quint16 readPort(int fd)
    {
        QByteArray line;
        const QDeadlineTimer deadline(15000);
        while (!line.contains('\n') && !deadline.hasExpired()) {
            pollfd ready { fd, POLLIN, 0 };
            if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buffer[64];
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0)
                break;
            line.append(buffer, count);
        }
        ::close(fd);
        return line.left(line.indexOf('\n')).trimmed().toUShort();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ChildProcess> m_process;
    quint16 m_port = 0;
};

} // namespace mirovanti::test
