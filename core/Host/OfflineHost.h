/*
 * Stands in for a server while there is no connection to it, holding the id and the remote flag it
 * was built with. Code that keeps a ProjectHost can go on asking for both, and isSameProjectHost
 * treats two of these objects with equal ids as one host.
 */
#pragma once

#include "core/Host/ProjectHost.h"

namespace mirovanti {

// The host of a server that is not connected: every asynchronous member fails
// with notConnected, and the quick questions answer that nothing is known.
class OfflineHost : public ProjectHost {
public:
    OfflineHost(QString id, bool isRemote)
        : m_id(std::move(id))
        , m_isRemote(isRemote)
    {
    }
    using ProjectHost::readFile;

    QString id() const override { return m_id; }
    bool isRemote() const override { return m_isRemote; }
    QFuture<HostInfo> info() override;
    QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec& spec) override;
    QFuture<std::shared_ptr<HostPTY>> openPTY(const HostPTYSpec& spec) override;
    // This override would hide the base's one-argument readFile(path); the using declaration above
    // keeps it callable, and it forwards here without a range.
    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override;
    QFuture<void> writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode) override;
    QFuture<std::vector<HostFileEntry>> listDirectory(const QString& path) override;
    QFuture<HostFileAttributes> stat(const QString& path) override;
    QFuture<void> createDirectory(const QString& path, bool recursive) override;
    QFuture<void> moveItem(const QString& from, const QString& to) override;
    QFuture<void> removeItem(const QString& path) override;
    QFuture<void> trashItem(const QString& path) override;
    // Unknown rather than missing, so that a lost connection is not taken for a deleted file.
    HostExistence existence(const QString&) override { return HostExistence::unknown(); }
    std::optional<HostFileAttributes> cachedAttributes(const QString&) override { return std::nullopt; }
    QFuture<std::shared_ptr<HostWatchSubscription>> watch(
        const QString& path, HostWatchEvents events, bool recursive) override;
    // A default argument comes from the static type of the call, so this one must stay equal to
    // the default in ProjectHost.
    QFuture<HostGitResult> git(const QStringList& arguments, const QString& directory,
        const QMap<QString, QString>& environment, HostTimeLimit timeLimit = defaultRunTimeLimit) override;
    QFuture<std::vector<HostListeningPort>> listeningPorts() override;
    QFuture<std::shared_ptr<HostPortForward>> forwardPort(
        int remotePort, std::optional<int> preferredLocalPort) override;

private:
    QString m_id;
    bool m_isRemote;
};

} // namespace mirovanti
