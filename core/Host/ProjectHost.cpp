/*
 * Builds what all hosts share on top of their virtual members: the whole-file read, the collected
 * run and the identity test. A run goes through spawn() and hands the process to a shared
 * Collection, which is fed by the callbacks of both outputs and of wait(). Whichever of the three
 * ends comes last publishes the result, so they may arrive in any order and on different threads.
 */
#include "core/Host/ProjectHost.h"

#include "core/Host/OfflineHost.h"

#include <QPromise>
#include <typeinfo>

namespace mirovanti {

namespace {

// The outputs and the end of one process that run() collects; it resolves
// once both streams have ended and the status is known, failing when the
// process ran past its time limit or printed past its cap.
class Collection {
public:
    Collection(std::shared_ptr<HostProcess> process, const HostProcessSpec& spec)
        : m_process(std::move(process))
        , m_name(spec.commandName())
        , m_timeLimit(spec.runTimeLimit())
        , m_outputLimit(spec.runOutputLimit())
    {
        m_promise.start();
    }

    QFuture<HostProcessResult> future() { return m_promise.future(); }
    void appendOut(const QByteArray& chunk) { append(m_result.stdout, chunk); }
    void appendErr(const QByteArray& chunk) { append(m_result.stderr, chunk); }
    void streamEnded()
    {
        std::unique_lock lock(m_mutex);
        --m_openStreams;
        settle(lock);
    }
    void ended(const HostExitStatus& status)
    {
        std::unique_lock lock(m_mutex);
        m_result.status = status;
        m_ended = true;
        settle(lock);
    }

private:
    // The cap holds for each output by itself. With a cap of 10 and 8 bytes held, a chunk of 2
    // still fits; a chunk of 3 is dropped whole, and the process is killed.
    void append(QByteArray& buffer, const QByteArray& chunk)
    {
        std::shared_ptr<HostProcess> stop;
        {
            std::lock_guard lock(m_mutex);
            // Chunks that come after the overflow are discarded, but the streams are still read to
            // their end, which settle() waits for.
            if (m_overflowed)
                return;
            if (buffer.size() + chunk.size() <= m_outputLimit) {
                buffer += chunk;
                return;
            }
            m_overflowed = true;
            m_result = {};
            // The copy keeps the process alive for the signal, which is sent after the lock is
            // released: a callback that came back into this object on the same thread would
            // deadlock on m_mutex.
            stop = m_process;
        }
        if (stop)
            stop->signal(HostSignal::Kill);
    }
    void settle(std::unique_lock<std::mutex>& lock)
    {
        // An empty m_process also marks a run that is already settled, so the promise is finished
        // only once.
        if (m_openStreams > 0 || !m_ended || !m_process)
            return;
        // Letting go of the process breaks the cycle through its streams' callbacks.
        m_process.reset();
        HostProcessResult result = std::move(m_result);
        const bool overflowed = m_overflowed;
        // Continuations of the future may run inside finish(), so the lock must not be held by
        // then.
        lock.unlock();
        // Overflow is tested first because the kill it caused shapes the exit status; the cap is
        // the real reason for the end.
        if (overflowed)
            m_promise.setException(std::make_exception_ptr(HostError::printedPastLimit(m_name, m_outputLimit)));
        else if (result.status.reason == HostExitStatus::Reason::TimedOut)
            m_promise.setException(std::make_exception_ptr(HostError::ranPastTimeLimit(m_name, m_timeLimit)));
        else
            m_promise.addResult(std::move(result));
        m_promise.finish();
    }

    std::mutex m_mutex;
    std::shared_ptr<HostProcess> m_process;
    const QString m_name;
    const std::chrono::milliseconds m_timeLimit;
    const qint64 m_outputLimit;
    HostProcessResult m_result;
    // One for each consume() call in run(); the two must change together.
    int m_openStreams = 2;
    bool m_ended = false;
    bool m_overflowed = false;
    QPromise<HostProcessResult> m_promise;
};

} // namespace

QFuture<QByteArray> ProjectHost::readFile(const QString& path)
{
    return readFile(path, std::nullopt);
}

QFuture<HostProcessResult> ProjectHost::run(const HostProcessSpec& spec)
{
    HostProcessSpec withoutInput = spec;
    withoutInput.stdin = HostStdin::None;
    // The host enforces the limit; Collection merely recognises the TimedOut status that follows.
    withoutInput.timeout = spec.runTimeLimit();
    // At its limit the host ends the run's whole group.
    withoutInput.killProcessGroup = true;
    // The continuation returns a future itself, which unwrap() flattens. When spawn fails the
    // continuation is skipped and its error reaches the caller.
    return spawn(withoutInput)
        .then([withoutInput](std::shared_ptr<HostProcess> process) {
            auto collection = std::make_shared<Collection>(process, withoutInput);
            // Both outputs drain at the same time, on the threads that produce them.
            process->stdout()->consume(
                nullptr, [collection](const QByteArray& chunk) { collection->appendOut(chunk); },
                [collection] { collection->streamEnded(); });
            process->stderr()->consume(
                nullptr, [collection](const QByteArray& chunk) { collection->appendErr(chunk); },
                [collection] { collection->streamEnded(); });
            process->wait().then([collection](const HostExitStatus& status) { collection->ended(status); });
            return collection->future();
        })
        .unwrap();
}

bool isSameProjectHost(const ProjectHost* a, const ProjectHost* b)
{
    // Two null pointers count as the same host.
    if (a == b)
        return true;
    if (!a || !b || !dynamic_cast<const OfflineHost*>(a) || !dynamic_cast<const OfflineHost*>(b))
        return false;
    // A subclass of OfflineHost matches only its own exact type, even under an equal id.
    return typeid(*a) == typeid(*b) && a->id() == b->id();
}

} // namespace mirovanti
