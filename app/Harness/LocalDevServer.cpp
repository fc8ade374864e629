#include "app/Harness/LocalDevServer.h"

#include "app/Harness/HarnessStage.h"
#include "app/Phone/ExpoProject.h"
#include "core/System/ChildProcess.h"

#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>

namespace mirovanti {

LocalDevServer::LocalDevServer(const std::optional<QString>& root, QObject* parent)
    : DevServer(parent)
    , m_command(root ? ExpoProject::detect(*root) : std::nullopt)
{
}

LocalDevServer::~LocalDevServer()
{
    m_output.reset();
    if (m_outputFd >= 0)
        ::close(m_outputFd);
    if (m_process) {
        m_process->sendSignal(SIGTERM, true);
        m_process->detach();
    }
}

std::optional<QString> LocalDevServer::fixFor(const QStringList& log)
{
    for (const QString& line : log)
        if (line.contains(QLatin1String("react-native-web")) || line.contains(QLatin1String("@expo/metro-runtime")))
            return QStringLiteral("npx expo install react-dom react-native-web @expo/metro-runtime");
    return std::nullopt;
}

void LocalDevServer::setState(const State& state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}

void LocalDevServer::start()
{
    if (m_process || m_state.kind == State::Kind::starting || m_state.kind == State::Kind::running)
        return;
    m_fix.reset();
    if (!m_command) {
        setState(State::failed(QStringLiteral("Nothing in this project starts a web app")));
        return;
    }
    // The command line is ours (a package manager and a script name), run
    // word by word without a shell.
    ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/env");
    options.arguments = m_command->line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    options.environment = ChildProcess::currentEnvironment();
    options.environment.insert(QStringLiteral("BROWSER"), QStringLiteral("none"));
    options.workingDirectory = m_command->directory;
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = ChildProcess::Stdio::toStdout();
    options.newProcessGroup = true;
    setState(State::starting());
    try {
        m_process = ChildProcess::start(options);
    } catch (const std::exception& error) {
        setState(State::failed(QString::fromUtf8(error.what())));
        return;
    }
    m_outputFd = m_process->takeStdout();
    m_output = std::make_unique<QSocketNotifier>(m_outputFd, QSocketNotifier::Read);
    connect(m_output.get(), &QSocketNotifier::activated, this, &LocalDevServer::readOutput);
    connect(m_process.get(), &ChildProcess::finished, this,
            [this](ChildProcess::ExitStatus status) { ended(status.code, status.signaled); });
}

void LocalDevServer::readOutput()
{
    char buffer[4096];
    const ssize_t count = ::read(m_outputFd, buffer, sizeof buffer);
    if (count <= 0) {
        m_output.reset();
        ::close(m_outputFd);
        m_outputFd = -1;
        return;
    }
    m_pending.append(buffer, count);
    bool grew = false;
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end)).remove(QLatin1Char('\r'));
        m_pending.remove(0, end + 1);
        m_log.append(line);
        if (m_log.size() > logLimit)
            m_log.removeFirst();
        grew = true;
        if (m_state.kind == State::Kind::starting)
            if (const auto address = HarnessStage::localURL(line)) {
                m_state = State::running(*address);
            }
    }
    if (grew)
        Q_EMIT changed();
}

void LocalDevServer::ended(int code, bool signaled)
{
    m_output.reset();
    if (m_outputFd >= 0)
        ::close(m_outputFd);
    m_outputFd = -1;
    m_process.reset();
    const bool stopped = m_stopping;
    m_stopping = false;
    if (stopped) {
        setState(State::idle());
        if (std::exchange(m_restart, false))
            start();
        return;
    }
    m_fix = fixFor(m_log);
    setState(State::failed(signaled ? QStringLiteral("The server ended on signal %1").arg(code)
                                    : QStringLiteral("The server exited with code %1").arg(code)));
}

void LocalDevServer::stop()
{
    if (!m_process) {
        setState(State::idle());
        return;
    }
    m_stopping = true;
    m_process->sendSignal(SIGTERM, true);
}

void LocalDevServer::restart()
{
    if (!m_process) {
        start();
        return;
    }
    m_restart = true;
    stop();
}

} // namespace mirovanti
