#pragma once

// The machine a project lives on: its files, watches, processes, git and
// listening ports, the same for this machine (LocalHost), a connected server
// and a server that is down (OfflineHost).
//
// Asynchronous members return a QFuture that fails with a HostError and may
// end on another thread; continue it on the context's own thread with
// receivedBy(context, future).then(context, ...) (see ReceivedFuture.h). Streams
// of output and watch events are HostStream objects (see HostStream.h).

#include "core/Host/HostError.h"
#include "core/Host/HostStream.h"
#include "core/Host/HostValues.h"

#include <QFuture>
#include <memory>
#include <vector>

namespace mirovanti {

// A process started on a host.
class HostProcess {
public:
    virtual ~HostProcess() = default;
    // The process's identifier on its host.
    virtual QString id() const = 0;
    virtual std::optional<qint32> pid() const = 0;
    // Chunks in the order the process wrote them; each stream ends when that output closes.
    virtual std::shared_ptr<HostByteStream> stdout() const = 0;
    virtual std::shared_ptr<HostByteStream> stderr() const = 0;
    virtual QFuture<void> writeStdin(const QByteArray& data) = 0;
    virtual QFuture<void> closeStdin() = 0;
    virtual QFuture<void> signal(HostSignal signal) = 0;
    // Finishes with the status once the process has ended; any number of
    // callers get the same status.
    virtual QFuture<HostExitStatus> wait() = 0;
};

// A program in a pseudo-terminal of a host. No host opens one yet; its
// members arrive with the first host that does.
class HostPTY {
public:
    virtual ~HostPTY() = default;
};

// A live file watch; events flow until cancel().
class HostWatchSubscription {
public:
    virtual ~HostWatchSubscription() = default;
    virtual std::shared_ptr<HostStream<HostWatchEvent>> events() const = 0;
    virtual QFuture<void> cancel() = 0;
};

// A port of the host made reachable on this machine.
class HostPortForward {
public:
    virtual ~HostPortForward() = default;
    virtual int remotePort() const = 0;
    virtual int localPort() const = 0;
    virtual QFuture<void> close() = 0;
};

class ProjectHost {
public:
    virtual ~ProjectHost() = default;

    virtual QString id() const = 0;
    virtual bool isRemote() const = 0;
    virtual QFuture<HostInfo> info() = 0;
    virtual QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec& spec) = 0;
    virtual QFuture<std::shared_ptr<HostPTY>> openPTY(const HostPTYSpec& spec) = 0;
    // The bytes in the range, fewer when the file ends first; the whole file without one.
    virtual QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) = 0;
    virtual QFuture<void> writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode) = 0;
    virtual QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) = 0;
    virtual QFuture<HostFileAttributes> stat(const QString& path) = 0;
    virtual QFuture<void> createDirectory(const QString& path, bool recursive) = 0;
    virtual QFuture<void> moveItem(const QString& from, const QString& to) = 0;
    virtual QFuture<void> removeItem(const QString& path) = 0;
    virtual QFuture<void> trashItem(const QString& path) = 0;
    // Answer at once, never fail and never wait on the network.
    virtual HostExistence existence(const QString& path) = 0;
    virtual std::optional<HostFileAttributes> cachedAttributes(const QString& path) = 0;
    virtual QFuture<std::shared_ptr<HostWatchSubscription>> watch(
        const QString& path, HostWatchEvents events, bool recursive)
        = 0;
    // Runs git (arguments without the program's name) in the folder, with the extra variables;
    // a run past its time limit is stopped and fails (RanPastTimeLimit), as does one past the
    // output cap (OutputTooLarge).
    virtual QFuture<HostGitResult> git(const QStringList& arguments, const QString& directory,
        const QMap<QString, QString>& environment, HostTimeLimit timeLimit = defaultRunTimeLimit)
        = 0;
    virtual QFuture<std::vector<HostListeningPort>> listeningPorts() = 0;
    virtual QFuture<std::shared_ptr<HostPortForward>> forwardPort(int remotePort, std::optional<int> preferredLocalPort)
        = 0;

    // Defined once for every host.
    // The whole file.
    QFuture<QByteArray> readFile(const QString& path);
    // Starts the process without a stdin pipe (whatever the spec says), in a
    // process group of its own, and collects both outputs to the end. Fails
    // when spawn fails, when the run outlasts its time limit (its group is
    // ended) and when an output grows past its cap (see HostProcessSpec).
    QFuture<HostProcessResult> run(const HostProcessSpec& spec);
};

// Whether two hosts are the same host. A live host (this machine, a
// connected server) is only itself, so a server that reconnects as a new
// object is another host; two stand-ins of a server that is down
// (OfflineHost) are the same when they carry one id; a live host and a
// stand-in never are.
bool isSameProjectHost(const ProjectHost* a, const ProjectHost* b);

// Synchronous twins of the file, process and git operations, blocking the
// calling thread; only this machine offers them.
class BlockingProjectHost : public ProjectHost {
public:
    using ProjectHost::readFile;

    // run() on the calling thread: no stdin, whole output, the same limits;
    // fails by throwing HostError.
    virtual HostProcessResult runBlocking(const HostProcessSpec& spec) = 0;
    virtual HostGitResult gitBlocking(const QStringList& arguments, const QString& directory,
        const QMap<QString, QString>& environment, HostTimeLimit timeLimit = defaultRunTimeLimit)
        = 0;
    // Reads only a regular file, opened without waiting (a FIFO, a device is refused).
    virtual QByteArray readFileBlocking(const QString& path, std::optional<HostByteRange> range) = 0;
    // The same for a path below `noFollowBelow` (a project's folder), walked
    // down to without following a link on the way or at the file.
    virtual QByteArray readFileNoFollowBlocking(
        const QString& path, std::optional<HostByteRange> range, const QString& noFollowBelow)
        = 0;
    virtual void writeFileBlocking(const QString& path, const QByteArray& data, const HostWriteMode& mode) = 0;
    virtual std::vector<HostFileEntry> listDirectoryBlocking(const QString& path) = 0;
    virtual std::vector<HostFileEntry> listDirectoryNoFollowBlocking(const QString& path, const QString& noFollowBelow)
        = 0;
    virtual HostFileAttributes statBlocking(const QString& path) = 0;
    virtual void createDirectoryBlocking(const QString& path, bool recursive) = 0;
    // Makes the folder at `path` (`recursive`: with its missing parents, an
    // existing folder is fine) walking down from `noFollowBelow` without
    // following a link, so a folder swapped for one after the caller's
    // checks never gets the new folder made elsewhere.
    virtual void createDirectoryNoFollowBlocking(const QString& path, const QString& noFollowBelow, bool recursive)
        = 0;
    virtual void moveItemBlocking(const QString& from, const QString& to) = 0;
    virtual void removeItemBlocking(const QString& path) = 0;
    virtual void trashItemBlocking(const QString& path) = 0;
    // The same for items below `noFollowBelow`, reached without following a link on the
    // way: a link at the item itself is what is moved, removed or trashed.
    virtual void moveItemNoFollowBlocking(const QString& from, const QString& to, const QString& noFollowBelow) = 0;
    virtual void removeItemNoFollowBlocking(const QString& path, const QString& noFollowBelow) = 0;
    virtual void trashItemNoFollowBlocking(const QString& path, const QString& noFollowBelow) = 0;
};

} // namespace mirovanti
