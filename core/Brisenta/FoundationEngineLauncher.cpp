/*
 * Starts an engine as a ChildProcess and hands its two output pipes to an AgentProcessOutput pump
 * that feeds onLine. When the child finishes, the pump is finished first and onExit runs from its
 * completion, which keeps the exit behind the last line. The returned handle owns the child and
 * steers its input, signals and termination. After detach the child object belongs to nobody and
 * deletes itself once its end is logged.
 */
#include "core/Brisenta/FoundationEngineLauncher.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Harness/CLIEvents/AgentProcessOutput.h"
#include "core/Remote/PhoneLog.h"
#include "core/System/ChildProcess.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace mirovanti {

namespace {

EngineExit engineExit(const ChildProcess::ExitStatus& status)
{
    return {status.code, status.signaled ? EngineExit::Reason::signal : EngineExit::Reason::exit};
}

} // namespace

std::shared_ptr<EngineProcessHandle> FoundationEngineLauncher::launch(const EngineLaunchRequest& request,
                                                                      LineCallback onLine, ExitCallback onExit)
{
    const auto launch = AgentProcessPolicy::prepared(request.executable, request.arguments, request.environment,
                                                     request.toolDirectory);
    ChildProcess::Options options;
    options.executable = launch.executable;
    options.arguments = launch.arguments;
    options.environment = launch.environment;
    options.workingDirectory = request.workingDirectory.value_or(QString());
    options.stdinMode = request.stdinMode == EngineStdinMode::pipe ? ChildProcess::Stdio::pipe()
                                                                   : ChildProcess::Stdio::null();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = ChildProcess::Stdio::pipe();
    // Its own group, so everything the agent starts can be found and stopped;
    // its keeper ends all of it with the program however the program ends.
    options.newProcessGroup = true;
    // getpriority can return -1 as a real niceness, so only errno, cleared beforehand, tells a
    // failure from a value. A failure counts as niceness 0, and the sum is capped at 19, the
    // weakest priority: 24 would become 19.
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, 0);
    options.niceness = std::min(19, (errno ? 0 : niceness) + AgentProcessPolicy::agentNicenessIncrement);

    // A failed start leaves here, before the pump exists or the exit is connected, so neither
    // callback can run.
    std::unique_ptr<ChildProcess> child = ChildProcess::start(options); // throws ChildProcessError
    AgentProcessPolicy::remember(child->pid(), child->keeperPid());

    const int output = child->takeStdout();
    const int errors = child->takeStderr();
    // The taken descriptors belong to this method and are closed as soon as create returns, so
    // nothing may use these two numbers afterwards.
    auto pump = AgentProcessOutput::create(output, errors, child.get(), std::move(onLine));
    ::close(output);
    ::close(errors);

    ChildProcess* process = child.get();
    // The child is both sender and context, so the raw pointer in the lambda cannot outlive it.
    // The lambda shares the pump, which therefore stays alive until the connection goes.
    QObject::connect(process, &ChildProcess::finished, process,
                     [process, pump, onExit = std::move(onExit), sessionID = request.sessionID,
                      provider = request.provider](const ChildProcess::ExitStatus& status) {
                         PhoneLog::processExited(process->pid(), status.signaled, status.code, sessionID, provider);
                         // The exit is turned into a value now, because `status` is only a
                         // reference and the callback may run after the signal has returned.
                         pump->finish([onExit, exit = engineExit(status)] { onExit(exit); });
                     });
    return std::make_shared<FoundationEngineProcess>(std::move(child), request.stdinMode == EngineStdinMode::pipe,
                                                     std::move(pump), terminationGrace);
}

// Members are initialised in declaration order with m_process first, so the later ones must read
// m_process: the parameter is empty after the move. The pid and both identities are copied here so
// that pid() and terminate() still work after detach.
FoundationEngineProcess::FoundationEngineProcess(std::unique_ptr<ChildProcess> process, bool hasInput,
                                                 std::shared_ptr<AgentProcessOutput> pump, double terminationGrace)
    : m_process(std::move(process))
    , m_hasInput(hasInput)
    , m_pump(std::move(pump))
    , m_owner(AgentProcessPolicy::Identity::of(m_process->pid()))
    , m_keeper(AgentProcessPolicy::Identity::of(m_process->keeperPid()))
    , m_terminationGrace(terminationGrace)
    , m_pid(m_process->pid())
{
}

// A process still running when its handle goes is reaped when it ends.
FoundationEngineProcess::~FoundationEngineProcess() = default;

std::optional<qint32> FoundationEngineProcess::pid() const
{
    return m_pid > 0 ? std::optional(m_pid) : std::nullopt;
}

bool FoundationEngineProcess::isRunning() const
{
    // After detach this is false even while the child still runs.
    return m_process && !m_process->exitStatus();
}

void FoundationEngineProcess::write(const QByteArray& bytes)
{
    if (!m_hasInput)
        throw BrisentaError(QStringLiteral("The engine's stdin is not a pipe."));
    if (!m_process)
        throw BrisentaError(QStringLiteral("The engine process was given up."));
    m_process->write(bytes);
}

void FoundationEngineProcess::closeStdin()
{
    if (m_hasInput && m_process)
        m_process->closeStdin();
}

void FoundationEngineProcess::signal(int number)
{
    // Once the child's end has been collected, the system may give its pid to another process, so
    // a late signal is dropped.
    if (isRunning())
        m_process->sendSignal(number);
}

void FoundationEngineProcess::terminate()
{
    // Uses the saved identities instead of m_process, so a detached engine can still be ended.
    // Without an owner there is no root to build the tree from.
    if (!m_owner)
        return;
    AgentProcessPolicy::terminate(AgentProcessPolicy::engineTree(*m_owner, m_keeper), m_terminationGrace);
}

void FoundationEngineProcess::detach(const QUuid& sessionID)
{
    if (!m_process)
        return;
    // The empty callback takes the place of onExit, so finishing the pump reports no exit.
    m_pump->finish([] {});
    ChildProcess* process = m_process.release();
    // Removes the connection made in launch, and with it the call to onExit. This has to come
    // before the new connection below, since it drops every receiver of the signal.
    QObject::disconnect(process, &ChildProcess::finished, nullptr, nullptr);
    // A child that has already ended might never emit `finished` for a connection made now, so its
    // end is logged at once. deleteLater is used because detach may run inside one of the child's
    // own signals.
    if (const auto status = process->exitStatus()) {
        PhoneLog::processExited(m_pid, status->signaled, status->code, sessionID, QStringLiteral("detached"));
        process->deleteLater();
        return;
    }
    // Kept until it ends, so the end is collected and logged.
    QObject::connect(process, &ChildProcess::finished, process, [process, sessionID](const ChildProcess::ExitStatus& status) {
        PhoneLog::processExited(process->pid(), status.signaled, status.code, sessionID, QStringLiteral("detached"));
        process->deleteLater();
    });
}

} // namespace mirovanti
