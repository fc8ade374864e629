#pragma once

// The built `mirovanti` in one of its MCP server modes, spoken to over real
// pipes: requests go in as lines, replies come back one line each.

#include "Foundation/Json.h"
#include "System/ChildProcess.h"
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <csignal>
#include <memory>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace mirovanti::test {

class MCPServerProcess {
public:
    explicit MCPServerProcess(const QStringList& arguments, const QString& workingDirectory = {})
    {
        ChildProcess::Options options;
        options.executable = mirovantiExecutable();
        options.arguments = arguments;
        options.environment = ChildProcess::currentEnvironment();
        options.workingDirectory = workingDirectory;
        options.stdinMode = ChildProcess::Stdio::pipe();
        options.stdoutMode = ChildProcess::Stdio::pipe();
        options.stderrMode = ChildProcess::Stdio::pipe();
        m_process = ChildProcess::start(options);
        m_stdout = m_process->takeStdout();
        m_stderr = m_process->takeStderr();
    }

    ~MCPServerProcess()
    {
        if (!m_process->exitStatus()) {
            m_process->sendSignal(SIGKILL);
            m_process->waitForFinished(5000);
        }
        ::close(m_stdout);
        ::close(m_stderr);
    }

    // Raw bytes onto the server's input.
    void send(QByteArrayView bytes) { m_process->write(bytes); }

    // The next reply line; none when the server says nothing for `timeoutMs`.
    std::optional<QByteArray> readLine(int timeoutMs = 15000)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            if (const qsizetype end = m_pending.indexOf('\n'); end >= 0) {
                QByteArray line = m_pending.left(end);
                m_pending.remove(0, end + 1);
                return line;
            }
            if (!readSome(m_stdout, m_pending, deadline))
                return std::nullopt;
        }
    }

    // Sends one request and reads its reply (null when none came).
    Json request(const Json& message)
    {
        send(dumpJson(message) + '\n');
        const auto line = readLine();
        return line ? Json::parse(line->toStdString(), nullptr, false) : Json();
    }

    // The result object of one tools/call.
    Json call(const QString& tool, const Json& arguments)
    {
        return request({{"jsonrpc", "2.0"}, {"id", ++m_lastID}, {"method", "tools/call"},
                           {"params", {{"name", tool}, {"arguments", arguments}}}})
            .value("result", Json());
    }

    // Closes the input and waits for the end: the exit code (-1 when it
    // did not end or was killed) with what was printed after the last line read.
    struct Ending {
        int exitCode = -1;
        QByteArray output;
        QByteArray errorOutput;
    };
    Ending finish()
    {
        m_process->closeStdin();
        Ending ending;
        const QDeadlineTimer deadline(15000);
        while (readSome(m_stdout, m_pending, deadline)) {
        }
        ending.output = std::exchange(m_pending, {});
        while (readSome(m_stderr, ending.errorOutput, deadline)) {
        }
        if (m_process->waitForFinished(int(deadline.remainingTime())) && !m_process->exitStatus()->signaled)
            ending.exitCode = m_process->exitStatus()->code;
        return ending;
    }

    // The text of a tool result's one content element.
    static QString text(const Json& result)
    {
        return QString::fromStdString(result.at("content").at(0).value("text", std::string()));
    }

private:
    // False at the end of the stream or when the time is up.
    static bool readSome(int fd, QByteArray& into, const QDeadlineTimer& deadline)
    {
        pollfd ready {fd, POLLIN, 0};
        if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
            return false;
        char buffer[65536];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            return false;
        into.append(buffer, count);
        return true;
    }

    std::unique_ptr<ChildProcess> m_process;
    int m_stdout = -1;
    int m_stderr = -1;
    QByteArray m_pending;
    int m_lastID = 0;
};

} // namespace mirovanti::test
