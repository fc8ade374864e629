#pragma once

// One MCP mode of the real `mirovanti`, spoken to over its pipes while this
// thread's event loop keeps serving (a fake control server may live here).

#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <optional>
#include <string>

namespace mirovanti::test {

// The process environment without anything that tells a server mode where
// the app is, which servers a session enabled, or that a display is there.
inline QProcessEnvironment mcpModeEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& prefix :
        { QStringLiteral("MIROVANTI_"), QStringLiteral("BRISENTA_"), QStringLiteral("QELMAR_") })
        for (const QString& name :
            { QStringLiteral("PORT"), QStringLiteral("TOKEN"), QStringLiteral("STAGE"), QStringLiteral("MCP_SERVERS") })
            env.remove(prefix + name);
    for (const QString& name :
        { QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM") })
        env.remove(name);
    return env;
}

class MCPProcess {
public:
    // Started in `folder` when one is given, else in this process's own.
    explicit MCPProcess(const QStringList& arguments, const QProcessEnvironment& env = mcpModeEnvironment(),
        const QString& folder = {})
    {
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(folder);
        m_process.start(mirovantiExecutable(), arguments);
        m_process.waitForStarted();
    }
    ~MCPProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // One line as it stands, valid JSON or not.
    void send(const char* line) { m_process.write(QByteArray(line) + '\n'); }
    void send(const Json& message) { m_process.write(QByteArray::fromStdString(message.dump()) + '\n'); }
    // Bytes as they stand, line feeds and all.
    void sendBytes(QByteArrayView bytes) { m_process.write(bytes.toByteArray()); }

    // The result of one tools/call (null when no answer or an error came).
    Json callTool(const QString& tool, const Json& arguments)
    {
        const Json id = "call-" + std::to_string(++m_calls);
        send(Json { { "jsonrpc", "2.0" }, { "id", id }, { "method", "tools/call" },
            { "params", { { "name", tool }, { "arguments", arguments } } } });
        const auto reply = replyTo(id);
        return reply ? reply->value("result", Json()) : Json();
    }
    // The text of a tool result's first content element.
    static QString resultText(const Json& result)
    {
        return result.is_object() && result.contains("content")
            ? QString::fromStdString(result["content"][0].value("text", std::string()))
            : QString();
    }

    // The reply with this id, once it has come.
    std::optional<Json> replyTo(const Json& id, int timeoutMs = 60000)
    {
        waitUntil([&] { return read(), m_replies.contains(QByteArray::fromStdString(id.dump())); }, timeoutMs);
        const QByteArray key = QByteArray::fromStdString(id.dump());
        return m_replies.contains(key) ? std::optional(m_replies.value(key)) : std::nullopt;
    }

    // Ends the input and waits for the process; every line it wrote is then in `lines`.
    bool finish(int timeoutMs = 30000)
    {
        m_process.closeWriteChannel();
        const bool ended = waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeoutMs);
        read();
        return ended;
    }
    int exitCode() const { return m_process.exitCode(); }
    QByteArray errors()
    {
        m_errors += m_process.readAllStandardError();
        return m_errors;
    }

    QList<QByteArray> lines;

private:
    void read()
    {
        m_pending += m_process.readAllStandardOutput();
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            lines << line;
            const Json message = Json::parse(line.begin(), line.end(), nullptr, false);
            if (message.is_object() && message.contains("id"))
                m_replies.insert(QByteArray::fromStdString(message["id"].dump()), message);
        }
    }

    QProcess m_process;
    int m_calls = 0;
    QByteArray m_pending;
    QByteArray m_errors;
    QHash<QByteArray, Json> m_replies;
};

// The official MCP SDK's client (tests/realpeer/mcp_sdk_client.mjs, the SDK
// installed by `make realpeer`) run against `mirovanti <arguments>`.
struct MCPSDKClientRun {
    std::optional<Json> report; // what the client printed
    std::string skipped; // why it could not run at all: node or the SDK missing
    std::string failure; // why it printed no report
};

// `calls` is one tools/call's params as JSON text, an array of them, or empty.
inline MCPSDKClientRun runMCPSDKClient(
    const QStringList& arguments, const QString& calls = {}, const QProcessEnvironment& env = mcpModeEnvironment())
{
    MCPSDKClientRun run;
    const QString root = QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()
        || !QFileInfo::exists(root + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json"))) {
        run.skipped = "the MCP SDK is not installed under " + root.toStdString()
            + ": `make realpeer` installs it with npm ci (node or the registry missing)";
        return run;
    }
    QProcess client;
    client.setProcessEnvironment(env);
    client.start(node,
        QStringList { sourceDir() + QStringLiteral("/realpeer/mcp_sdk_client.mjs"), root, calls, mirovantiExecutable() }
            + arguments);
    if (!waitUntil([&] { return client.state() == QProcess::NotRunning; }, 60000)) {
        client.kill();
        client.waitForFinished(10000);
        run.failure = "the client did not finish";
        return run;
    }
    const QByteArray out = client.readAllStandardOutput();
    Json report = Json::parse(out.begin(), out.end(), nullptr, false);
    if (client.exitCode() != 0 || !report.is_object())
        run.failure = client.readAllStandardError().toStdString() + out.toStdString();
    else
        run.report = std::move(report);
    return run;
}

} // namespace mirovanti::test
