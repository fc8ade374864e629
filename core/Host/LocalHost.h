#pragma once

// The host of a project on this machine. It holds no state and may be called
// from any thread. The asynchronous file operations run their blocking twin on
// the shared thread pool; paths are used as given, not confined to a project.

#include "core/Host/ProjectHost.h"
#include "core/System/ChildProcess.h"

namespace mirovanti {

class LocalHost final : public BlockingProjectHost {
public:
    static LocalHost& shared();
    // The same host for what takes a host as a shared pointer; it owns nothing.
    static std::shared_ptr<ProjectHost> sharedHost();
    using ProjectHost::readFile;

    QString id() const override { return QStringLiteral("local"); }
    bool isRemote() const override { return false; }
    QFuture<HostInfo> info() override;

    // Processes: a bare executable name runs through /usr/bin/env, which finds
    // it on the search path of the child's environment.
    QFuture<std::shared_ptr<HostProcess>> spawn(const HostProcessSpec& spec) override;
    QFuture<std::shared_ptr<HostPTY>> openPTY(const HostPTYSpec& spec) override;
    HostProcessResult runBlocking(const HostProcessSpec& spec) override;

    // Files.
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
    QByteArray readFileBlocking(const QString& path, std::optional<HostByteRange> range) override;
    QByteArray readFileNoFollowBlocking(
        const QString& path, std::optional<HostByteRange> range, const QString& noFollowBelow) override;
    void writeFileBlocking(const QString& path, const QByteArray& data, const HostWriteMode& mode) override;
    std::vector<HostFileEntry> listDirectoryBlocking(const QString& path) override;
    std::vector<HostFileEntry> listDirectoryNoFollowBlocking(const QString& path, const QString& noFollowBelow) override;
    HostFileAttributes statBlocking(const QString& path) override;
    void createDirectoryBlocking(const QString& path, bool recursive) override;
    void createDirectoryNoFollowBlocking(const QString& path, const QString& noFollowBelow, bool recursive) override;
    void moveItemBlocking(const QString& from, const QString& to) override;
    void removeItemBlocking(const QString& path) override;
    void trashItemBlocking(const QString& path) override;
    void moveItemNoFollowBlocking(const QString& from, const QString& to, const QString& noFollowBelow) override;
    void removeItemNoFollowBlocking(const QString& path, const QString& noFollowBelow) override;
    void trashItemNoFollowBlocking(const QString& path, const QString& noFollowBelow) override;

    // Watches, git, ports.
    QFuture<std::shared_ptr<HostWatchSubscription>> watch(
        const QString& path, HostWatchEvents events, bool recursive) override;
    QFuture<HostGitResult> git(const QStringList& arguments, const QString& directory,
        const QMap<QString, QString>& environment, HostTimeLimit timeLimit = defaultRunTimeLimit) override;
    HostGitResult gitBlocking(const QStringList& arguments, const QString& directory,
        const QMap<QString, QString>& environment, HostTimeLimit timeLimit = defaultRunTimeLimit) override;
    // How this host runs git, for features that start it themselves: through
    // /usr/bin/env, with the program's environment less every GIT_ variable,
    // plus the given ones.
    static HostProcessSpec gitSpec(
        const QStringList& arguments, const QString& directory, const QMap<QString, QString>& environment);
    QFuture<std::vector<HostListeningPort>> listeningPorts() override;
    // The listening ports in `lsof -F pcn` output, each port once, in order.
    static std::vector<HostListeningPort> parseLsof(const QString& text);
    QFuture<std::shared_ptr<HostPortForward>> forwardPort(
        int remotePort, std::optional<int> preferredLocalPort) override;

private:
    LocalHost() = default;
    static ChildProcess::Options makeProcess(const HostProcessSpec& spec);
    static HostProcessResult runPiped(ChildProcess::Options options, const HostProcessSpec& spec);
};

// A local port is reachable already: the forward is the port itself.
class LocalPortForward : public HostPortForward {
public:
    explicit LocalPortForward(int port)
        : m_port(port)
    {
    }
    int remotePort() const override { return m_port; }
    int localPort() const override { return m_port; }
    QFuture<void> close() override { return QtFuture::makeReadyFuture(); }

private:
    int m_port;
};

} // namespace mirovanti
