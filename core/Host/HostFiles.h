#pragma once

#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"

namespace mirovanti {

// The file operations of a project's host, answered before they return: this
// machine's run on the calling thread, a server's are awaited. A server's
// answers arrive on the main thread, so that thread never uses a server here.
// Failures are HostErrors. Reads take regular files only. With a project's
// folder given, what lies below it is a project's file: on this machine it is
// reached without following a link, on the way or at its last step, for
// reads, listings, new folders and writes alike.
class HostFiles {
public:
    explicit HostFiles(ProjectHost& host, const std::optional<QString>& projectRoot = std::nullopt);

    ProjectHost& host() const { return m_host; }
    // The same host's files with `projectRoot` as the project's folder.
    HostFiles below(const QString& projectRoot) const { return HostFiles(m_host, projectRoot); }
    // Where work that waits for a server runs.
    static QThreadPool& waitingPool();

    // At most `limit` bytes: a larger file fails with "<path> is larger than N MB.".
    QByteArray read(const QString& path, std::optional<qint64> limit = std::nullopt);
    void write(const QString& path, const QByteArray& data, const HostWriteMode& mode = {});
    std::vector<HostFileEntry> list(const QString& path);
    HostFileAttributes stat(const QString& path);
    // Whether something is at the path; false for any failure to tell.
    bool exists(const QString& path);
    void createDirectory(const QString& path, bool recursive);
    void move(const QString& from, const QString& to);
    void remove(const QString& path);
    // Moves the item to the host's trash.
    void trash(const QString& path);

private:
    // The project's folder when `path` lies below it on this machine.
    std::optional<QString> confinement(const QString& path) const;

    ProjectHost& m_host;
    BlockingProjectHost* m_blocking;
    std::optional<QString> m_root;
};

// Runs file work against a host where waiting is allowed: on the calling
// thread for this machine (the future is finished on return), on a pool of
// its own for a server, since the work waits for host futures that may need
// the shared pool's threads. The work's exception fails the future.
template <typename Work>
auto withHostFiles(const std::shared_ptr<ProjectHost>& host, Work work)
    -> QFuture<std::invoke_result_t<Work&, HostFiles&>>
{
    using Result = std::invoke_result_t<Work&, HostFiles&>;
    if (host->isRemote())
        return runOnPool(
            [host, work]() mutable {
                HostFiles files(*host);
                return work(files);
            },
            &HostFiles::waitingPool());
    QPromise<Result> promise;
    promise.start();
    HostFiles files(*host);
    auto here = [&] { return work(files); };
    detail::fulfil(promise, here);
    promise.finish();
    return promise.future();
}

} // namespace mirovanti
