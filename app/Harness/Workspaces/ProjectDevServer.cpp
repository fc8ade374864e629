/*
 * Launches or adopts a project's web server and follows it until it exits or is stopped. A start
 * resolves the command, resets what the last run left, checks ports on the machine concerned, then
 * spawns a process or takes over a listener. Once a process runs, the address it prints and an
 * HTTP probe race to report it as running, and whichever comes first cancels the probing. Work
 * finished on the pool or by the host is received on this object, where it compares its copy of
 * m_attempt or m_watch, or its Run, with the current one and drops out when stale. Code that
 * starts or stops something must therefore advance those counters before anything else.
 */
#include "app/Harness/Workspaces/ProjectDevServer.h"

#include "app/Harness/Workspaces/HarnessStage.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/PortForwardTable.h"
#include "app/Models/Project.h"
#include "app/Phone/ExpoProject.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Harness/CLIEvents/LineReader.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Net/LoopbackHttpClient.h"

#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <map>

namespace mirovanti {

namespace {

// How many ports after the preferred one are tried: with 8081 preferred, 8082 up to and including
// 8101.
constexpr int devServerPortsTried = 20;

// The registry shares ownership with callers. Retired servers stay alive here because the
// callbacks for their process's output and exit run on the server object.
struct DevServerRegistry {
    std::map<QUuid, std::shared_ptr<ProjectDevServer>> servers;
    // Replaced or forgotten: still stopped at quit while what they ran ends.
    std::vector<std::shared_ptr<ProjectDevServer>> retired;
};

// Never ended by the process's exit: the quit stops them while the application exists.
DevServerRegistry& devServers()
{
    static auto* registry = new DevServerRegistry;
    return *registry;
}

QString serverAddress(int port)
{
    return QStringLiteral("http://localhost:%1").arg(port);
}

// The first port to try: the command's own, else 8081. Runs of the whole program side by side
// each start from a port of their own.
int firstDevServerPort(const DevCommand& command)
{
    // An unset or non-numeric variable reads as 0 and is passed over. The upper bound keeps the
    // later candidates within 16 bits: 65515 is accepted, since 65515 + 20 is 65535, and 65516 is
    // not.
    if (const int port = qEnvironmentVariableIntValue("MIROVANTI_DEV_PORT"); port > 0 && port + devServerPortsTried < 65536)
        return port;
    const QUrl expected(command.expectedURL.value_or(QString()));
    return expected.isValid() && expected.port() > 0 ? expected.port() : 8081;
}

QString takenPortMessage(int port)
{
    return QStringLiteral("Port %1 is taken and nothing near it is free.").arg(port);
}

QString failureText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Whether a plain HTTP request to this computer's port gets an HTTP answer,
// of any status, on either loopback.
bool answersHTTP(const QUrl& address, std::chrono::milliseconds timeout)
{
    // A server may listen on one address family alone, so IPv4 is asked first and IPv6 after it
    // fails. Each request has its own timeout, so a silent port can take about twice the given
    // time.
    for (const bool ipv6 : {false, true}) {
        LoopbackHttpRequest request;
        request.port = quint16(address.port());
        request.ipv6 = ipv6;
        request.method = QByteArrayLiteral("GET");
        request.target = QByteArrayLiteral("/");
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

// One process this object started, with what is left of its output and its exit.
struct ProjectDevServer::Run {
    // attach() gives its callbacks weak references to this object, so dropping m_run normally
    // silences the process's remaining output and exit.
    std::shared_ptr<HostProcess> process;
    // One reader for each stream, so that a line cut off at the end of a stdout chunk is never
    // joined to text from stderr.
    LineReader out;
    LineReader err;
    // Stdout and stderr. ended() waits for this to reach 0 and for exitCode to be set, in
    // whichever order they happen.
    int openStreams = 2;
    std::optional<int> exitCode;
};

// What this computer's port check found for a start.
struct ProjectDevServer::LocalPlan {
    // adopt and taken leave line and spec empty; run fills both, and the code that receives the
    // plan relies on that when it dereferences spec.
    enum class Kind { adopt, run, taken } kind = Kind::run;
    int port = 0;
    std::optional<QString> note;
    QString line;
    std::optional<HostProcessSpec> spec;
};

std::shared_ptr<ProjectDevServer> ProjectDevServer::server(const Project& project)
{
    DevServerRegistry& registry = devServers();
    std::shared_ptr<ProjectHost> host = ProjectStore::host(project);
    if (const auto held = registry.servers.find(project.id); held != registry.servers.end()) {
        if (held->second->projectPath == project.path) {
            // Each lookup offers the current host; rebind() ignores it while a process or a busy
            // state still depends on the old one.
            held->second->rebind(host);
            return held->second;
        }
        held->second->stop();
        registry.retired.push_back(held->second);
        registry.servers.erase(held);
    }
    auto made = std::make_shared<ProjectDevServer>(project.id, project.path, std::move(host));
    // The callback holds a QPointer because it may be called after the server is gone. The
    // observation itself is kept in the server, so it is released with it.
    if (project.hostID)
        made->m_hostObservation
            = HostRegistry::shared().onConnect(*project.hostID, [self = QPointer(made.get())](std::shared_ptr<ProjectHost> live) {
                  if (self)
                      self->rebind(std::move(live));
              });
    registry.servers[project.id] = made;
    return made;
}

// Passing true makes stop() call terminateTree() directly for local processes instead of queueing
// it on the pool, so those calls have been made before finishTerminations() is reached.
void ProjectDevServer::stopAll()
{
    DevServerRegistry& registry = devServers();
    for (const auto& [id, server] : registry.servers)
        server->stop(true);
    for (const auto& server : registry.retired)
        server->stop(true);
    DevServer::finishTerminations();
}

void ProjectDevServer::forget(const QUuid& projectID)
{
    DevServerRegistry& registry = devServers();
    const auto held = registry.servers.find(projectID);
    if (held == registry.servers.end())
        return;
    // This copy keeps the server alive across the erase. The entry is removed before stop() emits
    // changed(), so a listener that looks the project up again does not get the server being
    // dropped.
    std::shared_ptr<ProjectDevServer> server = held->second;
    registry.servers.erase(held);
    registry.retired.push_back(server);
    server->stop();
}

ProjectDevServer::ProjectDevServer(const QUuid& projectID, const QString& projectPath,
                                   std::shared_ptr<ProjectHost> host, QObject* parent)
    : DevServer(parent)
    , projectID(projectID)
    , projectPath(projectPath)
    , m_host(std::move(host))
{
}

ProjectDevServer::~ProjectDevServer() = default;

bool ProjectDevServer::isBusy() const
{
    // An adopted server counts as busy too, although m_run is empty for it.
    return m_state.kind == State::Kind::starting || m_state.kind == State::Kind::running;
}

void ProjectDevServer::setState(const State& state)
{
    // The state is stored before the signal, so listeners read the new one. consume() and
    // noticeKnownFailure() assign m_state directly instead, to send one signal for a whole batch
    // of lines.
    m_state = state;
    Q_EMIT changed();
}

void ProjectDevServer::note(const QString& line)
{
    // Adds to the log without a signal; callers emit changed() themselves. Once the log holds
    // logLimit lines, each new line pushes out the oldest.
    m_log.append(line);
    if (m_log.size() > logLimit)
        m_log.remove(0, m_log.size() - logLimit);
}

// ---- The command --------------------------------------------------------------

std::optional<DevCommand> ProjectDevServer::command() const
{
    if (m_detected)
        return *m_detected;
    // The first call without a known command starts a search and returns nothing; changed() tells
    // the caller when to ask again. The flag keeps repeated calls to this getter from starting a
    // search each time, even after one that found nothing, until rebind() clears it.
    if (!m_backgroundResolveStarted) {
        m_backgroundResolveStarted = true;
        const_cast<ProjectDevServer*>(this)->resolveCommand();
    }
    return std::nullopt;
}

QFuture<std::optional<DevCommand>> ProjectDevServer::resolveCommand()
{
    if (m_detected)
        return QtFuture::makeReadyFuture(*m_detected);
    const QString root = projectPath;
    // rebind() invalidates the ticket through change(). The continuation then returns a fresh
    // search on the new host, and unwrap() flattens that nested future, so the original caller
    // receives the later answer.
    const NewestAnswer::Ticket ticket = m_commandAnswers.ask();
    return receivedBy(this,
        withHostFiles(m_host, root, [root](HostFiles& files) { return ExpoProject::detect(files, root); }))
        .then(this, [this, ticket](QFuture<std::optional<DevCommand>> done) -> QFuture<std::optional<DevCommand>> {
            // The project moved to another host meanwhile: what it holds tells.
            if (!m_commandAnswers.isCurrent(ticket))
                return resolveCommand();
            std::optional<DevCommand> found;
            try {
                found = awaitHostResult(done);
            } catch (const std::exception&) {
                // the host went away: searched again when asked again
                return QtFuture::makeReadyFuture(std::optional<DevCommand>());
            }
            // Nothing found is not kept: the next ask searches again.
            if (found && !m_detected) {
                // Overlapping searches can both succeed; the first one to arrive is kept and
                // changed() is emitted once.
                m_detected = found;
                Q_EMIT changed();
            }
            return QtFuture::makeReadyFuture(found);
        })
        .unwrap();
}

void ProjectDevServer::rebind(std::shared_ptr<ProjectHost> host)
{
    // The host must stay the one that owns the process: stop() and begin() ask m_host whether to
    // signal remotely or to end a local process tree. m_run is checked besides isBusy() because a
    // process can outlive a failed state, as it does when a fix is offered.
    if (isSameProjectHost(m_host.get(), host.get()) || m_run || isBusy())
        return;
    m_host = std::move(host);
    m_commandAnswers.change();
    // Only a stored "nothing" is discarded; a command already found is kept for the new host.
    if (m_detected && !*m_detected)
        m_detected.reset();
    m_backgroundResolveStarted = false;
}

// ---- Starting -----------------------------------------------------------------

void ProjectDevServer::start()
{
    if (isBusy())
        return;
    // The state does not become starting until the search is done, so a second start() can get
    // past the check above. It takes the next number, say 2, and the continuation holding 1
    // returns without launching.
    const int attempt = ++m_attempt;
    resolveCommand().then(this, [this, attempt](QFuture<std::optional<DevCommand>> resolved) {
        if (attempt != m_attempt)
            return;
        const std::optional<DevCommand> found = awaitHostResult(resolved);
        if (!found) {
            setState(State::failed(QStringLiteral("Nothing in this project starts a web app.")));
            return;
        }
        // adopt() can make the server running during the search without advancing m_attempt, so
        // the busy check is repeated here.
        if (!isBusy())
            begin(*found);
    });
}

void ProjectDevServer::begin(const DevCommand& command)
{
    // What an earlier start left running no longer counts; it is stopped.
    if (const std::shared_ptr<Run> earlier = std::exchange(m_run, nullptr); earlier && !m_stopping)
        terminate(earlier->process, m_host->isRemote(), false);
    // The earlier process is no longer m_run, so its exit will not reach ended() to clear this
    // flag. Left true, it would make the new process's exit look like a requested stop and hide
    // its failure.
    m_stopping = false;
    m_log.clear();
    m_fix.reset();
    m_external = false;
    // Set before the port check begins, so that a further start() or a rebind() is refused while
    // the check is under way.
    setState(State::starting());
    const int preferred = firstDevServerPort(command);
    if (m_host->isRemote())
        beginRemote(command, preferred);
    else
        beginLocal(command, preferred);
}

void ProjectDevServer::beginLocal(const DevCommand& command, int preferred)
{
    const int attempt = m_attempt;
    // The port and process checks read /proc and the shell's PATH: off this thread.
    receivedBy(this, runOnPool([command, preferred] {
        LocalPlan plan;
        plan.port = preferred;
        if (const auto held = DevServer::listener(quint16(preferred))) {
            // A listener working from the command's own directory is this project's server, so it
            // is adopted rather than started a second time on another port.
            if (DevServer::isOurs(*held, command.directory)) {
                plan.kind = LocalPlan::Kind::adopt;
                return plan;
            }
            // Assumed until the loop finds a free port. If 8081 and 8082 are held, the plan
            // becomes run on 8083; if all the candidates are held, it stays taken.
            plan.kind = LocalPlan::Kind::taken;
            for (int port = preferred + 1; port <= preferred + devServerPortsTried; ++port)
                if (!DevServer::listener(quint16(port))) {
                    plan.kind = LocalPlan::Kind::run;
                    plan.port = port;
                    plan.note = QStringLiteral("Port %1 belongs to another project (%2); starting this one on %3.")
                                    .arg(preferred)
                                    .arg(held->cwd)
                                    .arg(port);
                    break;
                }
            if (plan.kind == LocalPlan::Kind::taken)
                return plan;
        }
        // Only an Expo command is told which port to use. Other commands run unchanged, and the
        // address they print can replace the guess made here.
        plan.line = command.isExpo ? command.line + QStringLiteral(" --port %1").arg(plan.port) : command.line;
        plan.spec = DevServer::spec(command, plan.line, std::nullopt, false);
        return plan;
    })).then(this, [this, attempt, preferred](QFuture<LocalPlan> checked) {
        // A stop during the check ends the start here, before a process exists.
        if (attempt != m_attempt)
            return;
        const LocalPlan plan = awaitHostResult(checked);
        switch (plan.kind) {
        case LocalPlan::Kind::adopt:
            // m_run stays empty for an adopted server, so stop() merely returns to idle and leaves
            // that process running.
            m_external = true;
            note(QStringLiteral("Found this project's own server already running on %1.").arg(serverAddress(preferred)));
            setState(State::running(serverAddress(preferred)));
            return;
        case LocalPlan::Kind::taken:
            setState(State::failed(takenPortMessage(preferred)));
            return;
        case LocalPlan::Kind::run:
            if (plan.note)
                note(*plan.note);
            note(QStringLiteral("$ ") + plan.line);
            Q_EMIT changed();
            run(plan.line, plan.port, *plan.spec);
            return;
        }
    });
}

void ProjectDevServer::beginRemote(const DevCommand& command, int preferred)
{
    const int attempt = m_attempt;
    receivedBy(this, m_host->listeningPorts())
        .then(this, [this, attempt, command, preferred](QFuture<std::vector<HostListeningPort>> listed) {
            if (attempt != m_attempt)
                return;
            std::vector<HostListeningPort> ports;
            try {
                ports = awaitHostResult(listed);
            } catch (const std::exception&) {
                // A host that does not list its ports has none.
            }
            const auto holder = std::find_if(ports.begin(), ports.end(),
                                             [&](const HostListeningPort& each) { return each.port == preferred; });
            int port = preferred;
            if (holder != ports.end()) {
                // The host's list names the project that holds a port, which takes the place of
                // the directory comparison used locally.
                if (holder->projectID == projectID) {
                    adoptRemote(preferred);
                    return;
                }
                const auto taken = [&](int candidate) {
                    return std::any_of(ports.begin(), ports.end(),
                                       [&](const HostListeningPort& each) { return each.port == candidate; });
                };
                // Zero means no free port yet and also ends the loop at the first hit. Candidates
                // are compared with the list already fetched, so the host is not asked again.
                port = 0;
                for (int candidate = preferred + 1; candidate <= preferred + devServerPortsTried && !port; ++candidate)
                    if (!taken(candidate))
                        port = candidate;
                if (!port) {
                    setState(State::failed(takenPortMessage(preferred)));
                    return;
                }
                note(QStringLiteral("Port %1 belongs to another project; starting this one on %2.")
                         .arg(preferred)
                         .arg(port));
            }
            const QString line = command.isExpo ? command.line + QStringLiteral(" --port %1").arg(port) : command.line;
            note(QStringLiteral("$ ") + line);
            Q_EMIT changed();
            run(line, port, DevServer::spec(command, line, std::nullopt, true));
        });
}

void ProjectDevServer::adoptRemote(int port)
{
    const int attempt = m_attempt;
    const QString address = serverAddress(port);
    // The continuation captures the table as well, because it needs it to translate the address
    // once the forward is open.
    const std::shared_ptr<PortForwardTable> table = PortForwardTable::table(m_host);
    table->forward(port).then(this, [this, attempt, address, table](QFuture<std::shared_ptr<HostPortForward>> opened) {
        if (attempt != m_attempt)
            return;
        try {
            awaitHostResult(opened);
        } catch (const std::exception& error) {
            setState(State::failed(failureText(error)));
            return;
        }
        m_external = true;
        note(QStringLiteral("Found this project's own server already running on %1.").arg(address));
        // The log names the address on the host, while the state carries the one reachable from
        // this computer, which may have a different port.
        setState(State::running(table->localURL(address).value_or(address)));
    });
}

void ProjectDevServer::run(const QString& line, int port, const HostProcessSpec& spec)
{
    // Recorded before the spawn, so the command is known even when the process cannot be started.
    m_lastCommand = line;
    const int attempt = m_attempt;
    // Stopping during the spawn leaves the server idle with no m_run, so rebind() may replace
    // m_host before the process arrives. This copy still describes the host that spawned it.
    const std::shared_ptr<ProjectHost> host = m_host;
    receivedBy(this, host->spawn(spec))
        .then(this, [this, attempt, port, host](QFuture<std::shared_ptr<HostProcess>> spawned) {
            std::shared_ptr<HostProcess> process;
            try {
                process = awaitHostResult(spawned);
            } catch (const std::exception& error) {
                if (attempt == m_attempt)
                    setState(State::failed(failureText(error)));
                return;
            }
            // The state is checked besides the attempt because adopt() can switch to running
            // during the spawn without changing m_attempt.
            if (attempt != m_attempt || m_state.kind != State::Kind::starting) {
                terminate(process, host->isRemote(), false); // stopped while it was being started
                return;
            }
            auto started = std::make_shared<Run>();
            started->process = process;
            // Must come before attach(), since consume() discards lines from a run that is not
            // m_run.
            m_run = started;
            attach(started);
            const std::shared_ptr<PortForwardTable> table = PortForwardTable::table(host);
            const int known = table->localPort(port).value_or(port);
            if (!host->isRemote()) {
                watchServerAppearing(serverAddress(known));
                return;
            }
            // If the forward fails, the probe still watches the port known beforehand, and the
            // process is left running.
            table->forward(port).then(this, [this, started, known](QFuture<std::shared_ptr<HostPortForward>> opened) {
                int local = known;
                try {
                    local = awaitHostResult(opened)->localPort();
                } catch (const std::exception&) {
                }
                // The process may have exited or been replaced while the forward was opening; its
                // port must not be watched then.
                if (started == m_run)
                    watchServerAppearing(serverAddress(local));
            });
        });
}

// ---- Output and exit -----------------------------------------------------------

void ProjectDevServer::attach(const std::shared_ptr<Run>& run)
{
    const std::weak_ptr<Run> weak = run;
    const auto reading = [this, weak](bool errors) {
        return [this, weak, errors](const QByteArray& chunk) {
            if (const std::shared_ptr<Run> run = weak.lock())
                consume(run, (errors ? run->err : run->out).lines(chunk));
        };
    };
    const auto ending = [this, weak] {
        if (const std::shared_ptr<Run> run = weak.lock())
            streamEnded(run);
    };
    run->process->stdout()->consume(this, reading(false), ending);
    run->process->stderr()->consume(this, reading(true), ending);
    receivedBy(this, run->process->wait()).then(this, [this, weak](QFuture<HostExitStatus> waited) {
        const std::shared_ptr<Run> run = weak.lock();
        if (!run)
            return;
        try {
            run->exitCode = awaitHostResult(waited).code;
        } catch (const std::exception&) {
            // A failed wait still counts as an exit, so the server does not stay running for good.
            run->exitCode = -1;
        }
        // The exit may be reported before the pipes are drained. With code 1 and one stream still
        // open nothing happens here; streamEnded() brings the count to 0 and calls ended(1).
        if (run->openStreams == 0 && run == m_run)
            ended(*run->exitCode);
    });
}

void ProjectDevServer::streamEnded(const std::shared_ptr<Run>& run)
{
    // The exit counts once the last output before it is in the log.
    if (--run->openStreams == 0 && run->exitCode && run == m_run)
        ended(*run->exitCode);
}

void ProjectDevServer::consume(const std::shared_ptr<Run>& run, const QList<QByteArray>& lines)
{
    // Only the current process speaks for the server.
    if (run != m_run)
        return;
    bool noted = false;
    for (const QByteArray& bytes : lines) {
        const QString decoded = QString::fromUtf8(bytes);
        // Decoding replaces invalid bytes, so text that does not encode back to the same bytes was
        // not valid UTF-8.
        if (decoded.toUtf8() != bytes)
            continue; // not UTF-8
        const QString line = plain(decoded);
        if (line.trimmed().isEmpty())
            continue;
        note(line);
        noted = true;
        noticeKnownFailure(line);
        // The first address printed wins, and later ones are ignored while running. A failed state
        // does not block this: a process kept alive beside an offered fix can still become running
        // when it prints an address.
        if (m_state.kind != State::Kind::running)
            if (const std::optional<QString> address = HarnessStage::localURL(line)) {
                // Cancels the probe, whose pending answer would otherwise still be acted on. The
                // signal follows after the loop.
                ++m_watch;
                m_state = State::running(PortForwardTable::table(m_host)->localURL(*address).value_or(*address));
            }
    }
    if (noted)
        Q_EMIT changed();
}

void ProjectDevServer::noticeKnownFailure(const QString& line)
{
    // The first fix found is kept for the rest of the run, and a line must name one of these
    // packages to be considered.
    if (m_fix || (!line.contains(QLatin1String("react-native-web")) && !line.contains(QLatin1String("react-dom"))))
        return;
    // A line that contains the install command is offered whole, trimmed, so packages and versions
    // it lists are preserved. A line that only says to install react-native-web gets the fixed
    // command, and a mere mention of react-dom sets nothing.
    if (line.contains(QLatin1String("npx expo install")))
        m_fix = line.trimmed();
    else if (line.contains(QLatin1String("Install react-native-web")))
        m_fix = QStringLiteral("npx expo install react-native-web");
    // The process is kept: the fix is run beside it.
    if (m_fix)
        m_state = State::failed(QStringLiteral("This app has no web build yet."));
}

void ProjectDevServer::ended(int code)
{
    m_run.reset();
    ++m_watch;
    // Reads and clears the flag in one step, so a requested stop ends in idle whatever the exit
    // code, and the next exit is judged afresh.
    if (std::exchange(m_stopping, false)) {
        setState(State::idle());
        return;
    }
    // Keeps the state as it is, so that the log's last lines do not replace the explanation that
    // goes with the fix.
    if (m_fix) {
        Q_EMIT changed();
        return;
    }
    // With 10 lines in the log this joins those from index 7 on; with 2, the start is clamped to 0
    // and both are used. An empty log falls back to the exit code.
    const QString last = m_log.mid(std::max<qsizetype>(0, m_log.size() - 3)).join(QLatin1Char(' '));
    setState(State::failed(last.isEmpty() ? QStringLiteral("The server exited (%1).").arg(code) : last));
}

// ---- Readiness -----------------------------------------------------------------

void ProjectDevServer::watchServerAppearing(const QString& address)
{
    // Taking a new generation makes any earlier probe chain stop at its next check.
    probe(address, ++m_watch, 1);
}

void ProjectDevServer::probe(const QString& address, int generation, int attempt)
{
    // The delay comes before each request, the first included. With the default values, 30
    // attempts mean at least 60 seconds of waiting, plus the time the requests take.
    QTimer::singleShot(probeInterval, this, [this, address, generation, attempt] {
        if (generation != m_watch || m_state.kind != State::Kind::starting)
            return;
        const QUrl url(address);
        if (!url.isValid() || url.port() <= 0)
            return;
        // The timeout is copied on this thread, so the pool task does not touch the object.
        receivedBy(this, runOnPool([url, timeout = probeTimeout] { return answersHTTP(url, timeout); }))
            .then(this, [this, address, generation, attempt](QFuture<bool> answered) {
                // Checked again because the output may have announced an address, or a stop may
                // have come, while the request was out.
                if (generation != m_watch || m_state.kind != State::Kind::starting)
                    return;
                if (awaitHostResult(answered)) {
                    ++m_watch;
                    setState(State::running(address));
                } else if (attempt < probeAttempts) {
                    // After the last attempt no further probe is scheduled and the state stays
                    // starting; a printed address or the process's exit can still change it.
                    probe(address, generation, attempt + 1);
                }
            });
    });
}

// ---- Stopping ------------------------------------------------------------------

void ProjectDevServer::terminate(const std::shared_ptr<HostProcess>& process, bool remote, bool now)
{
    // A remote process is signalled through its host, because terminateTree() acts on process ids
    // of this computer.
    if (remote) {
        process->signal(HostSignal::Terminate);
        return;
    }
    const std::optional<qint32> pid = process->pid();
    if (!pid)
        return;
    // The pool variant captures just the number, so the process object may be released before the
    // task runs.
    if (now)
        DevServer::terminateTree(*pid);
    else
        runOnPool([pid = *pid] { DevServer::terminateTree(pid); });
}

void ProjectDevServer::stop()
{
    stop(false);
}

void ProjectDevServer::stop(bool now)
{
    // Advancing both counters cancels a pending search, port check or spawn as well as the probe,
    // even when there is no process yet.
    ++m_attempt;
    ++m_watch;
    m_external = false;
    // terminate() can do nothing for a local process without an id, so there is no exit to wait
    // for and the server goes straight to idle below.
    if (m_run && (m_host->isRemote() || m_run->process->pid())) {
        // Idle once it has ended.
        m_stopping = true;
        // m_stopping is already set here, so an exit that follows is taken as requested and not as
        // a failure.
        terminate(m_run->process, m_host->isRemote(), now);
        Q_EMIT changed();
        return;
    }
    m_run.reset();
    setState(State::idle());
}

void ProjectDevServer::restart()
{
    stop();
    // Read after stop(), which advances the counter. A further stop, start or restart during the
    // pause changes it again, so of two quick restarts only the second goes on.
    const int attempt = m_attempt;
    QTimer::singleShot(restartPause, this, [this, attempt] {
        if (attempt != m_attempt)
            return;
        // The old process's exit, whenever it comes, is no longer this server's.
        m_run.reset();
        m_stopping = false;
        // While the old process is ending, stop() leaves the state at starting or running, and
        // start() would return at once; idle lets it proceed.
        setState(State::idle());
        start();
    });
}

void ProjectDevServer::adopt(const QString& address)
{
    // A process of its own takes precedence, even one that is still ending.
    if (m_run)
        return;
    // Ends a running probe so that it cannot overwrite the adopted address. m_attempt is left
    // alone; a start still in progress notices the running state instead.
    ++m_watch;
    m_external = true;
    m_fix.reset();
    setState(State::running(address));
}

} // namespace mirovanti
