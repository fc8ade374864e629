#pragma once

// The file operations of a host made on the calling thread, one at a time:
// the blocking twins of a host on this machine, or the asynchronous
// operations of any other host, each awaited before the next starts. One
// procedure written against it serves both the blocking and the
// asynchronous forms of the board's operations; the awaiting form runs only
// on a worker thread (see TaskBoardWork), never on the main thread.

#include "Host/HostFutures.h"
#include "Host/ProjectHost.h"

#include <QThreadPool>

namespace mirovanti {

class HostFileCalls {
public:
    // Blocking twins when the host offers them, else awaited operations.
    explicit HostFileCalls(ProjectHost& host);

    ProjectHost& host() const { return m_host; }
    // The host offers blocking operations (this machine).
    bool isBlocking() const { return m_blocking != nullptr; }

    QByteArray read(const QString& path) const;
    void write(const QString& path, const QByteArray& data, const HostWriteMode& mode) const;
    std::vector<HostFileEntry> list(const QString& path) const;
    HostFileAttributes stat(const QString& path) const;
    void createDirectory(const QString& path, bool recursive) const;
    void move(const QString& from, const QString& to) const;
    void remove(const QString& path) const;
    // Whether something is at the path. A blocking host's quick answer counts
    // anything but missing; otherwise only a not-found stat means absent, so
    // a host that cannot answer reports presence.
    bool present(const QString& path) const;

private:
    ProjectHost& m_host;
    BlockingProjectHost* m_blocking;
};

// Whether the error is the host's not-found.
bool isHostNotFound(const std::exception_ptr& error);

namespace TaskBoardWork {

// The threads on which the asynchronous board operations wait for their
// host, apart from the shared pool that this machine's host works on.
QThreadPool& pool();

// Runs the work on those threads; an exception fails the future as thrown.
template <typename Work>
auto run(Work work) -> QFuture<std::invoke_result_t<Work&>>
{
    using T = std::invoke_result_t<Work&>;
    return QtConcurrent::run(
        &pool(), [work = std::move(work)](QPromise<T>& promise) mutable { detail::fulfil(promise, work); });
}

} // namespace TaskBoardWork

} // namespace mirovanti
