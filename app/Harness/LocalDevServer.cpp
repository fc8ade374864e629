/*
 * Runs a project's development server as a child process and follows it through idle, starting,
 * running and failed. start() first probes the address the command should serve at and adopts a
 * server that answers there; otherwise launch() runs the command. readOutput() turns starting into
 * running at the first log line with a local address, and ended() turns the exit into failed, or
 * into idle when stop() asked for it. A restart of a running process is a stop with a flag that
 * ended() acts on. For a remote project only the command is looked up.
 */
#include "app/Harness/LocalDevServer.h"

#include "app/Harness/HarnessStage.h"
#include "app/Host/HostRegistry.h"
#include "app/Phone/ExpoProject.h"
#include "core/Host/HostFiles.h"
#include "core/Net/LoopbackHttpClient.h"
#include "core/System/ChildProcess.h"

#include <QPointer>
#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>

namespace mirovanti {

namespace {

// Whether a plain HTTP request to the address gets an HTTP answer, of any
// status; "localhost" is asked on both loopbacks.
bool answersHTTP(const QUrl& address, std::chrono::milliseconds timeout)
{
    const QString host = address.host().toLower();
    for (const bool ipv6 : {false, true}) {
        if (host != QLatin1String("localhost") && ipv6 != (host == QLatin1String("::1")))
            continue;
        LoopbackHttpRequest request;
        request.port = quint16(address.port());
        request.ipv6 = ipv6;
        request.method = QByteArrayLiteral("GET");
        request.target = address.path(QUrl::FullyEncoded).toLatin1();
        if (!request.target.startsWith('/'))
            request.target.prepend('/');
        request.timeout = timeout;
        request.maxAnswer = 64LL * 1024 * 1024;
        try {
            exchangeLoopback(request);
            return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

} // namespace

LocalDevServer::LocalDevServer(std::optional<DevCommand> command, QObject* parent)
    : DevServer(parent)
    , m_command(std::move(command))
{
}

LocalDevServer::LocalDevServer(HostRegistry& hosts, const QString& hostID, const QString& root, QObject* parent)
    : DevServer(parent)
    , m_remote(true)
{
    // The host may connect after this object is gone, so the callback checks a guarded pointer.
    QPointer<LocalDevServer> self(this);
    m_hostObservation = hosts.onConnect(hostID, [self, root](std::shared_ptr<ProjectHost> host) {
        if (self)
            self->detect(host, root);
    });
}

void LocalDevServer::detect(const std::shared_ptr<ProjectHost>& host, const QString& root)
{
    // A reconnect during a search must not start a second one.
    if (m_detecting)
        return;
    m_detecting = true;
    withHostFiles(host, [root](HostFiles& files) { return ExpoProject::detect(files, root); })
        .then(this, [this](QFuture<std::optional<DevCommand>> done) {
            m_detecting = false;
            try {
                m_command = awaitHostResult(done);
            } catch (const std::exception&) {
                return; // the host went away meanwhile: searched again once it is back
            }
            // Reached only when the search finished, with or without a command. After a failure
            // the observation stays, so the next connection searches again.
            m_hostObservation.reset();
            if (m_command)
                Q_EMIT changed();
        });
}

bool LocalDevServer::isProbed(const QUrl& address)
{
    static const QStringList loopback
        = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    return address.isValid() && address.scheme() == QLatin1String("http") && address.port() > 0
        && loopback.contains(address.host().toLower());
}

LocalDevServer::~LocalDevServer()
{
    // The notifier goes before its descriptor is closed, as it must not watch a closed one.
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
    // The process check also covers a server still shutting down, and the starting state covers a
    // probe in progress, when there is no process yet.
    if (m_process || m_state.kind == State::Kind::starting || m_state.kind == State::Kind::running)
        return;
    m_fix.reset();
    if (m_remote) {
        setState(State::failed(QStringLiteral("The dev server of a project on a server can't be started from here")));
        return;
    }
    if (!m_command) {
        setState(State::failed(QStringLiteral("Nothing in this project starts a web app")));
        return;
    }
    const int attempt = ++m_attempt;
    setState(State::starting());
    const QString expected = m_command->expectedURL.value_or(QString());
    if (!isProbed(QUrl(expected))) {
        launch();
        return;
    }
    runOnPool([address = QUrl(expected), timeout = probeTimeout] { return answersHTTP(address, timeout); })
        .then(this, [this, attempt, expected](QFuture<bool> answered) {
            // A stop() during the probe makes this answer stale: start() took attempt 1, stop()
            // raised the counter to 2, and the answer carrying 1 is dropped.
            if (attempt != m_attempt)
                return;
            // A probe that ended without a result counts as nobody answering.
            if (answered.resultCount() == 0 || !answered.result()) {
                launch();
                return;
            }
            m_external = true;
            setState(State::running(expected));
        });
}

void LocalDevServer::launch()
{
    // The command line is ours (a package manager and a script name), run
    // word by word without a shell.
    ChildProcess::Options options;
    options.executable = QStringLiteral("/usr/bin/env");
    // Split at spaces only, so "npm run web" gives three arguments and env finds npm on the PATH;
    // quotes would have no effect.
    options.arguments = m_command->line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    options.environment = ChildProcess::currentEnvironment();
    options.environment.insert(QStringLiteral("BROWSER"), QStringLiteral("none"));
    options.workingDirectory = m_command->directory;
    options.stdoutMode = ChildProcess::Stdio::pipe();
    // Both streams share one pipe, so an address or an error is found whichever stream the tool
    // writes it to.
    options.stderrMode = ChildProcess::Stdio::toStdout();
    options.newProcessGroup = true;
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
    // Only whole lines are decoded; the rest waits for the next read, so a UTF-8 character split
    // between two reads stays intact. "ab\ncd" logs "ab" and keeps "cd".
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QString line = QString::fromUtf8(m_pending.left(end)).remove(QLatin1Char('\r'));
        m_pending.remove(0, end + 1);
        m_log.append(line);
        if (m_log.size() > logLimit)
            m_log.removeFirst();
        grew = true;
        if (m_state.kind == State::Kind::starting)
            if (const auto address = HarnessStage::localURL(line)) {
                // Set directly rather than through setState(), because the signal after the loop
                // already reports the new lines and the new state together.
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
    // Must be cleared before the restart below, since start() returns at once while a process is
    // held.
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
    // Outdates a probe still in progress, so its answer can neither launch nor adopt a server
    // after the stop.
    ++m_attempt;
    // An adopted server is not the app's to end.
    m_external = false;
    if (!m_process) {
        setState(State::idle());
        return;
    }
    // Tells ended() that this exit was wanted; without it the stop would be reported as a failure.
    // The state changes only once the process has ended.
    m_stopping = true;
    m_process->sendSignal(SIGTERM, true);
}

void LocalDevServer::restart()
{
    // With no process, stop() takes effect at once and start() can follow directly. An adopted
    // server that still answers is simply adopted again.
    if (!m_process) {
        stop();
        start();
        return;
    }
    m_restart = true;
    stop();
}

} // namespace mirovanti
