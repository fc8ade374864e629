#include "core/Host/ProjectHost.h"

#include "core/Host/OfflineHost.h"

#include <QPromise>
#include <typeinfo>

namespace mirovanti {

namespace {

// The outputs and the end of one process that run() collects; it resolves
// once both streams have ended and the status is known.
class Collection {
public:
    explicit Collection(std::shared_ptr<HostProcess> process)
        : m_process(std::move(process))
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
    void append(QByteArray& buffer, const QByteArray& chunk)
    {
        std::lock_guard lock(m_mutex);
        buffer += chunk;
    }
    void settle(std::unique_lock<std::mutex>& lock)
    {
        if (m_openStreams > 0 || !m_ended || !m_process)
            return;
        // Letting go of the process breaks the cycle through its streams' callbacks.
        m_process.reset();
        HostProcessResult result = std::move(m_result);
        lock.unlock();
        m_promise.addResult(std::move(result));
        m_promise.finish();
    }

    std::mutex m_mutex;
    std::shared_ptr<HostProcess> m_process;
    HostProcessResult m_result;
    int m_openStreams = 2;
    bool m_ended = false;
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
    return spawn(withoutInput)
        .then([](std::shared_ptr<HostProcess> process) {
            auto collection = std::make_shared<Collection>(process);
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
    if (a == b)
        return true;
    if (!a || !b || !dynamic_cast<const OfflineHost*>(a) || !dynamic_cast<const OfflineHost*>(b))
        return false;
    return typeid(*a) == typeid(*b) && a->id() == b->id();
}

} // namespace mirovanti
