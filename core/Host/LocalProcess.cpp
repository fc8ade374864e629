/*
 * Turns the life of a child process into two output streams and an exit future. launch starts the
 * child, attaches a reader to each output and arms the time limit. finished records the status,
 * completes the future and gives the readers their drain deadline; timeLimitReached sets its flag
 * first, so that finished can tell a time-out from another exit. The callbacks on the child hold
 * the handle weakly, so it can be released while the child runs.
 */
#include "core/Host/LocalProcess.h"

#include "core/System/SystemError.h"

#include <QTimer>
#include <csignal>

namespace mirovanti {

namespace {
// How long the readers keep draining once the process has ended.
constexpr auto kDrainAfterEnd = std::chrono::milliseconds(200);
// Between asking a timed-out process to stop and ending its whole tree.
constexpr int kKillGraceMs = 2000;
} // namespace

LocalProcess::LocalProcess(bool ownsGroup)
    : m_id(uuidText(uuidFromSystemRandom()))
    , m_ownsGroup(ownsGroup)
{
    // Started here so that wait() has a valid future from the beginning.
    m_exit.start();
    m_exitFuture = m_exit.future();
}

std::shared_ptr<LocalProcess> LocalProcess::launch(const HostProcessSpec& spec, ChildProcess::Options options)
{
    options.stdinMode = spec.stdin == HostStdin::Pipe ? ChildProcess::Stdio::pipe() : ChildProcess::Stdio::null();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = spec.mergeStderr ? ChildProcess::Stdio::toStdout() : ChildProcess::Stdio::pipe();
    // The same setting goes to the constructor as m_ownsGroup, so signals address a group only
    // when the child was given its own.
    options.newProcessGroup = spec.killProcessGroup;

    std::shared_ptr<LocalProcess> process(new LocalProcess(spec.killProcessGroup));
    try {
        // Released to a raw pointer because the destructor hands the deletion to the child's
        // thread. If the start throws, m_child stays null and the destructor skips it.
        process->m_child = ChildProcess::start(options).release();
    } catch (const ChildProcessError& e) {
        throw HostError::transport(e.message());
    }
    // A strong pointer in the connection would keep the handle alive through its own child, and it
    // could not be released.
    const std::weak_ptr<LocalProcess> weak = process;
    QObject::connect(
        process->m_child, &ChildProcess::finished, process->m_child, [weak](ChildProcess::ExitStatus status) {
            if (auto self = weak.lock())
                self->finished(status);
        });

    // The callbacks hold the stream and not the process, so output still arrives after the handle
    // is gone.
    const auto stream = [](const std::shared_ptr<HostByteStream>& output, int fd) {
        return LocalPipeReader::start(
            fd, [output](const QByteArray& chunk) { output->yield(chunk); }, [output] { output->finish(); });
    };
    process->m_readers.push_back(stream(process->m_stdout, process->m_child->takeStdout()));
    // With both outputs in one pipe nothing will come here, so the stream ends at once and its
    // reader does not wait.
    if (spec.mergeStderr)
        process->m_stderr->finish();
    else
        process->m_readers.push_back(stream(process->m_stderr, process->m_child->takeStderr()));

    if (spec.timeout) {
        // With the child as context the timer fires on the child's thread and is dropped when the
        // child is deleted.
        QTimer::singleShot(*spec.timeout, process->m_child, [weak] {
            if (auto self = weak.lock())
                self->timeLimitReached();
        });
    }
    return process;
}

LocalProcess::~LocalProcess()
{
    {
        std::lock_guard lock(m_lock);
        // The exit can no longer be reported, so waiters get the cancelled error instead.
        if (!m_status) {
            m_exit.setException(std::make_exception_ptr(HostError::cancelled()));
            m_exit.finish();
        }
    }
    // Closes stdin and lets the child go; it is reaped when it ends.
    if (m_child)
        m_child->deleteLater();
}

std::optional<qint32> LocalProcess::pid() const
{
    return m_child->pid() > 0 ? std::optional<qint32>(m_child->pid()) : std::nullopt;
}

bool LocalProcess::hasEnded()
{
    std::lock_guard lock(m_lock);
    return m_status.has_value();
}

// The time-out flag outranks the signal: a child that SIGTERM ended after its limit is reported as
// TimedOut, with its code kept.
void LocalProcess::finished(const ChildProcess::ExitStatus& status)
{
    HostExitStatus exit;
    std::vector<std::shared_ptr<LocalPipeReader>> readers;
    {
        std::lock_guard lock(m_lock);
        exit.reason = m_timedOut ? HostExitStatus::Reason::TimedOut
            : status.signaled    ? HostExitStatus::Reason::Signal
                                 : HostExitStatus::Reason::Exit;
        exit.code = status.code;
        m_status = exit;
        readers = m_readers;
    }
    // Completed outside the lock, as continuations may run inside finish(). The exit is announced
    // before the outputs have ended, so their last chunks can follow it.
    m_exit.addResult(exit);
    m_exit.finish();
    // A grandchild may hold the outputs open: read what is there, then stop.
    const auto deadline = LocalPipeReader::Clock::now() + kDrainAfterEnd;
    for (const auto& reader : readers)
        reader->setDeadline(deadline);
}

void LocalProcess::timeLimitReached()
{
    {
        std::lock_guard lock(m_lock);
        // Checked under the same lock that finished takes, so an exit already recorded is not
        // followed by a signal.
        if (m_status)
            return;
        m_timedOut = true;
    }
    m_child->sendSignal(SIGTERM, m_ownsGroup);
    const std::weak_ptr<LocalProcess> weak = weak_from_this();
    QTimer::singleShot(kKillGraceMs, m_child, [weak] {
        if (auto self = weak.lock(); self && !self->hasEnded())
            self->m_child->endTree();
    });
}

// A failed write comes back in the future and is not thrown; a closed stdin is told apart from
// other system errors.
QFuture<void> LocalProcess::writeStdin(const QByteArray& data)
{
    try {
        m_child->write(data);
        return QtFuture::makeReadyFuture();
    } catch (const ChildProcessError& e) {
        const HostError error = e.kind() == ChildProcessError::Kind::StdinClosed
            ? HostError::unsupported(QStringLiteral("stdin not piped"))
            : HostError::transport(systemErrorText(e.systemError()));
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(error));
    }
}

QFuture<void> LocalProcess::closeStdin()
{
    m_child->closeStdin();
    return QtFuture::makeReadyFuture();
}

QFuture<void> LocalProcess::signal(HostSignal signal)
{
    // Nothing once the process has ended and been collected.
    m_child->sendSignal(int(signal), m_ownsGroup);
    return QtFuture::makeReadyFuture();
}

} // namespace mirovanti
