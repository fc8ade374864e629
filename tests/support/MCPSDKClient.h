#pragma once

// The official MCP SDK client that `make realpeer` installs into the build
// folder (npm ci of tests/mcpclient), connected to one of the program's MCP
// server modes by tests/mcpclient/mcp_client.mjs.

#include "Foundation/Json.h"
#include "System/ChildProcess.h"
#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace mirovanti::test {

inline QString mcpSDKModules()
{
    return QStringLiteral(MIROVANTI_BINARY_DIR "/mcpclient/node_modules");
}

// Empty when the client is installed; otherwise why its tests skip.
inline std::string mcpSDKClientMissing()
{
    if (QFileInfo::exists(mcpSDKModules() + QStringLiteral("/@modelcontextprotocol/sdk/package.json")))
        return {};
    return QStringLiteral("the MCP SDK client is not installed under %1/mcpclient: `make realpeer` installs it with "
                          "npm ci (npm missing or the registry unreachable)")
        .arg(QStringLiteral(MIROVANTI_BINARY_DIR))
        .toStdString();
}

// Runs the client on `plan` ({"args", "cwd", "calls"}; the command is the
// built executable) and returns its report; none, with the reason in
// `failure`, when it fails.
inline std::optional<Json> runMCPSDKClient(Json plan, std::string& failure)
{
    // The script beside a link to the installed modules, so node finds them.
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("mcp_client.mjs"));
    QFile::copy(sourceDir() + QStringLiteral("/mcpclient/mcp_client.mjs"), script);
    QFile::link(mcpSDKModules(), folder.filePath(QStringLiteral("node_modules")));
    plan["command"] = mirovantiExecutable();
    QFile planFile(folder.filePath(QStringLiteral("plan.json")));
    if (!planFile.open(QIODevice::WriteOnly) || planFile.write(dumpJson(plan)) < 0) {
        failure = "cannot write the client's plan";
        return std::nullopt;
    }
    planFile.close();

    ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/env");
    options.arguments = {QStringLiteral("node"), script, planFile.fileName()};
    options.environment = ChildProcess::currentEnvironment();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = ChildProcess::Stdio::pipe();
    const auto process = ChildProcess::start(options);
    int outputs[2] {process->takeStdout(), process->takeStderr()};
    QByteArray printed[2];
    const QDeadlineTimer deadline(60000);
    while ((outputs[0] >= 0 || outputs[1] >= 0) && !deadline.hasExpired()) {
        pollfd ready[2] {{outputs[0], POLLIN, 0}, {outputs[1], POLLIN, 0}};
        if (::poll(ready, 2, int(deadline.remainingTime())) <= 0)
            break;
        for (int i = 0; i < 2; ++i) {
            if (outputs[i] < 0 || !(ready[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t count = ::read(outputs[i], buffer, sizeof buffer);
            if (count > 0) {
                printed[i].append(buffer, count);
            } else {
                ::close(outputs[i]);
                outputs[i] = -1;
            }
        }
    }
    for (const int output : outputs)
        if (output >= 0)
            ::close(output);
    if (!process->waitForFinished(10000)) {
        process->sendSignal(SIGKILL);
        process->waitForFinished(5000);
        failure = "the MCP SDK client did not finish";
        return std::nullopt;
    }
    if (process->exitStatus()->code != 0) {
        failure = printed[1].toStdString();
        return std::nullopt;
    }
    Json report = Json::parse(printed[0].toStdString(), nullptr, false);
    if (!report.is_object()) {
        failure = "the client printed no report: " + printed[0].toStdString();
        return std::nullopt;
    }
    return report;
}

} // namespace mirovanti::test
