#pragma once

// The project host of a connected server: every operation is one call of the
// host daemon's client, on the client's thread, whatever thread asks. It
// remembers what it learnt of paths (corrected by the daemon's "fs.changed"
// events), ends its processes and watches when the host is lost (the event
// stream at reconnection attempt 4 or later) or closed, and forwards ports
// through the host's ssh master. Made on the client's thread.

#include "app/Host/HostdEventStream.h"
#include "app/Host/RemoteProcess.h"
#include "core/Host/ProjectHost.h"
#include "core/Host/RemoteAttributeCache.h"

#include <memory>
#include <mutex>

namespace mirovanti {

class HostdClient;
class SSHConnection;

class RemoteHost final : public ProjectHost {
public:
    // The reconnection attempt of the event stream from which the host counts as lost.
    static constexpr int lostAttempt = 4;

    RemoteHost(QString id, std::shared_ptr<HostdClient> client, std::shared_ptr<SSHConnection> ssh);
    ~RemoteHost() override;
    RemoteHost(const RemoteHost&) = delete;
    RemoteHost& operator=(const RemoteHost&) = delete;
    using ProjectHost::readFile;

    const std::shared_ptr<HostdClient>& client() const { return m_link.client; }
    const std::shared_ptr<SSHConnection>& ssh() const { return m_ssh; }
    // Ends the cache's following of events, empties it and ends every live
    // process and watch; later ones end at once. Operations still reach the daemon.
    void close();
    bool isClosed() const { return m_loss->isClosed(); }
    // Ends every live process and watch, without closing the host.
    void hostLost() { m_loss->hostLost(); }

    QString id() const override { return m_id; }
    bool isRemote() const override { return true; }
    QFuture<HostInfo> info() override;
    QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec& spec) override;
    QFuture<std::shared_ptr<HostPTY>> openPTY(const HostPTYSpec& spec) override;
    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override;
    QFuture<void> writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode) override;
    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override;
    QFuture<HostFileAttributes> stat(const QString& path) override;
    QFuture<void> createDirectory(const QString& path, bool recursive) override;
    QFuture<void> moveItem(const QString& from, const QString& to) override;
    QFuture<void> removeItem(const QString& path) override;
    QFuture<void> trashItem(const QString& path) override;
    HostExistence existence(const QString& path) override;
    std::optional<HostFileAttributes> cachedAttributes(const QString& path) override;
    QFuture<std::shared_ptr<HostWatchSubscription>> watch(const QString& path, HostWatchEvents events,
                                                          bool recursive) override;
    QFuture<HostGitResult> git(const QStringList& arguments, const QString& directory,
                               const QMap<QString, QString>& environment, HostTimeLimit timeLimit = defaultRunTimeLimit) override;
    QFuture<std::vector<HostListeningPort>> listeningPorts() override;
    QFuture<std::shared_ptr<HostPortForward>> forwardPort(int remotePort, std::optional<int> preferredLocalPort) override;

private:
    template <typename T> QFuture<T> call(std::function<QFuture<T>(HostdClient&)> work);
    // A route whose reply body is not read.
    QFuture<void> sendDiscarding(const struct HostdRoute& route);

    const QString m_id;
    const std::shared_ptr<SSHConnection> m_ssh;
    const std::shared_ptr<RemoteAttributeCache> m_cache = std::make_shared<RemoteAttributeCache>();
    const std::shared_ptr<RemoteHostLoss> m_loss = std::make_shared<RemoteHostLoss>();
    RemoteHostLink m_link;

    std::mutex m_mutex;
    HostdEventSubscription m_invalidation;
};

} // namespace mirovanti
