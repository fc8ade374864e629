#pragma once

#include "core/Host/HostFutures.h"
#include "core/Host/ProjectHost.h"

namespace mirovanti {

// The file operations of a project's host, answered before they return: this
// machine's run on the calling thread, a server's are awaited. A server's
// answers arrive on the main thread, so that thread never uses a server here.
// Failures are HostErrors. Reads take regular files only, open without
// waiting and read at most a stated size. What lies below the project's
// folder is a project's file: on this machine it is reached without following
// a link, on the way or at its last step, for reads, listings, new folders and
// writes alike; a move, a removal or the trash takes a link at the item itself
// as the item, never what it leads to. Nothing is written through a link.
class HostFiles {
public:
    // The most a read takes when the caller names no size.
    static constexpr qint64 readLimit = 64'000'000;
    // For a file that is meant to be large: a copied asset, a bundle's part.
    static constexpr qint64 largeReadLimit = 1'000'000'000;

    // The files of the project at `projectRoot`; an empty root fails.
    HostFiles(ProjectHost& host, const QString& projectRoot);
    // A file the person picked in the editor: a link leads where the person
    // meant it to, read and written through, with the reads' other rules.
    static HostFiles pickedByPerson(ProjectHost& host);

    ProjectHost& host() const { return m_host; }
    // The same host's files with `projectRoot` as the project's folder.
    HostFiles below(const QString& projectRoot) const { return HostFiles(m_host, projectRoot); }
    // Where file work runs that may wait: on a disk, a FIFO, a server.
    static QThreadPool& waitingPool();

    // At most `limit` bytes: a larger file fails with "<path> is larger than N MB.".
    QByteArray read(const QString& path, qint64 limit = readLimit);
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

    HostFiles(ProjectHost& host, std::optional<QString> projectRoot);

    ProjectHost& m_host;
    BlockingProjectHost* m_blocking;
    std::optional<QString> m_root; // none for a file the person picked
};

// Runs file work against a host on the host layer's waiting pool, this
// machine's too: a project's files never make the calling thread wait (a FIFO,
// a slow disk), and a server's work waits for host futures that may need the
// shared pool's threads. The answer is read where the caller continues (a
// continuation with a context, or awaitHostResult). The work's exception fails
// the future.
template <typename Work>
auto withHostFiles(const std::shared_ptr<ProjectHost>& host, const QString& projectRoot, Work work)
    -> QFuture<std::invoke_result_t<Work&, HostFiles&>>
{
    return runOnPool(
        [host, projectRoot, work]() mutable {
            HostFiles files(*host, projectRoot);
            return work(files);
        },
        &HostFiles::waitingPool());
}

// The same for the file the person picked in the editor.
template <typename Work>
auto withPickedFile(const std::shared_ptr<ProjectHost>& host, Work work)
    -> QFuture<std::invoke_result_t<Work&, HostFiles&>>
{
    return runOnPool(
        [host, work]() mutable {
            HostFiles files = HostFiles::pickedByPerson(*host);
            return work(files);
        },
        &HostFiles::waitingPool());
}

} // namespace mirovanti
