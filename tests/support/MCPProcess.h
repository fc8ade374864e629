#pragma once

// One MCP mode of the real `mirovanti`, spoken to over its pipes while this
// thread's event loop keeps serving (a fake control server may live here).

#include "Foundation/Json.h"
#include "TestEnvironment.h"

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>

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
    explicit MCPProcess(const QStringList& arguments, const QProcessEnvironment& env = mcpModeEnvironment())
    {
        m_process.setProcessEnvironment(env);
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
    QByteArray m_pending;
    QByteArray m_errors;
    QHash<QByteArray, Json> m_replies;
};

} // namespace mirovanti::test
