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
// reads, listings, new folders and writes alike; a move, a removal or the
// trash takes a link at the item itself as the item, never what it leads to.
class HostFiles {
public:
    explicit HostFiles(ProjectHost& host, const std::optional<QString>& projectRoot = std::nullopt);

    ProjectHost& host() const { return m_host; }
    // The same host's files with `projectRoot` as the project's folder.
    HostFiles below(const QString& projectRoot) const { return HostFiles(m_host, projectRoot); }
    // Where file work runs that may wait: on a disk, a FIFO, a server.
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

// Runs file work against a host on the host layer's waiting pool, this
// machine's too: a project's files never make the calling thread wait (a FIFO,
// a slow disk), and a server's work waits for host futures that may need the
// shared pool's threads. The answer is read where the caller continues (a
// continuation with a context, or awaitHostResult). The work's exception fails
// the future.
template <typename Work>
auto withHostFiles(const std::shared_ptr<ProjectHost>& host, Work work)
    -> QFuture<std::invoke_result_t<Work&, HostFiles&>>
{
    return runOnPool(
        [host, work]() mutable {
            HostFiles files(*host);
            return work(files);
        },
        &HostFiles::waitingPool());
}

} // namespace mirovanti
