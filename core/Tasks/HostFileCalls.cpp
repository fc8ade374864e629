/*
 * Gives file operations one synchronous form over two kinds of host. Each call goes straight to
 * the host's blocking twin when the constructor found one; otherwise it starts the asynchronous
 * operation and waits for its future. Either way failures reach the caller as exceptions, which
 * isHostNotFound can then sort. The pool at the end supplies threads on which such waiting may
 * happen.
 */
#include "Tasks/HostFileCalls.h"

namespace mirovanti {

namespace {

// Waits for the host's answer; a failure is rethrown as the host raised it.
template <typename T>
T awaitHostCall(QFuture<T> future)
{
    // Rethrows an exception stored in the future, so the checks below see only calls that ended
    // without one.
    future.waitForFinished();
    if constexpr (std::is_void_v<T>) {
        if (future.isCanceled())
            throw HostError::cancelled();
    } else {
        // A future can finish without a result, and result() must not be called on it then.
        if (future.isCanceled() || future.resultCount() == 0)
            throw HostError::cancelled();
        return future.result();
    }
}

} // namespace

// The cast gives null for a host without blocking twins, which selects the awaited path
// everywhere. Only a reference is kept, so the host must outlive this object.
HostFileCalls::HostFileCalls(ProjectHost& host)
    : m_host(host)
    , m_blocking(dynamic_cast<BlockingProjectHost*>(&host))
{
}

QByteArray HostFileCalls::read(const QString& path) const
{
    return m_blocking ? m_blocking->readFileBlocking(path, std::nullopt) : awaitHostCall(m_host.readFile(path));
}

void HostFileCalls::write(const QString& path, const QByteArray& data, const HostWriteMode& mode) const
{
    if (m_blocking)
        m_blocking->writeFileBlocking(path, data, mode);
    else
        awaitHostCall(m_host.writeFile(path, data, mode));
}

std::vector<HostFileEntry> HostFileCalls::list(const QString& path) const
{
    return m_blocking ? m_blocking->listDirectoryBlocking(path) : awaitHostCall(m_host.listDirectory(path));
}

HostFileAttributes HostFileCalls::stat(const QString& path) const
{
    return m_blocking ? m_blocking->statBlocking(path) : awaitHostCall(m_host.stat(path));
}

void HostFileCalls::createDirectory(const QString& path, bool recursive) const
{
    if (m_blocking)
        m_blocking->createDirectoryBlocking(path, recursive);
    else
        awaitHostCall(m_host.createDirectory(path, recursive));
}

void HostFileCalls::move(const QString& from, const QString& to) const
{
    if (m_blocking)
        m_blocking->moveItemBlocking(from, to);
    else
        awaitHostCall(m_host.moveItem(from, to));
}

void HostFileCalls::remove(const QString& path) const
{
    if (m_blocking)
        m_blocking->removeItemBlocking(path);
    else
        awaitHostCall(m_host.removeItem(path));
}

bool HostFileCalls::present(const QString& path) const
{
    if (m_blocking)
        return m_host.existence(path).kind != HostExistence::Kind::Missing;
    try {
        // Only success or failure counts; the attributes are dropped. A cancelled call also lands
        // in the catch and counts as present.
        stat(path);
        return true;
    } catch (...) {
        return !isHostNotFound(std::current_exception());
    }
}

bool isHostNotFound(const std::exception_ptr& error)
{
    // An exception_ptr reveals its type only by being thrown again. It must not be null.
    try {
        std::rethrow_exception(error);
    } catch (const HostError& hostError) {
        return hostError.kind() == HostError::Kind::NotFound;
    } catch (...) {
        return false;
    }
}

QThreadPool& TaskBoardWork::pool()
{
    // Never destroyed: a call still waiting on a slow server must not hold up the exit.
    static QThreadPool* threads = [] {
        auto* created = new QThreadPool;
        // At most eight calls wait at once; further work queues until a thread is free.
        created->setMaxThreadCount(8);
        return created;
    }();
    return *threads;
}

} // namespace mirovanti
