#pragma once

// The ssh connection-sharing master of one server, carrying the local tunnel
// to its host daemon. Commands, file reads, extra port forwards and other ssh
// command lines of the app (remote terminals, tool sign-ins) ride on the same
// master through its control socket, built by the static builders below.
//
// Make it with std::make_shared: its work runs on the thread pool and keeps
// the object alive while it runs. Every ssh runs through the runner (this
// machine's host) with the inherited environment, so SSH_AUTH_SOCK reaches it.

#include "app/Host/HostRecord.h"
#include "core/Host/ProjectHost.h"

#include <QFuture>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mirovanti {

// What tests change: the ssh program, the clock and the file read's time limit.
struct SSHConnectionOptions {
    QString sshPath = QStringLiteral("/usr/bin/ssh");
    // Monotonic; the readiness deadline is read from it.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    std::chrono::milliseconds fileReadLimit = std::chrono::seconds(20);
};

class SSHConnection : public std::enable_shared_from_this<SSHConnection> {
public:
    using Options = SSHConnectionOptions;

    SSHConnection(HostRecord record, ProjectHost& runner, Options options = {});
    ~SSHConnection();

    const HostRecord& record() const { return m_record; }
    const QString& controlPath() const { return m_controlPath; }
    std::optional<int> localPort() const;
    // The pid of the running master, none without one.
    std::optional<qint32> masterPid() const;
    // Finishes with the master's status once it has ended; a failed future
    // while no master was ever started.
    QFuture<HostExitStatus> masterExit() const;

    // Opens the master (or reuses a live, ready one) and gives the local
    // tunnel port; fails with a HostError whose sentence the user reads.
    QFuture<int> connect();
    // Closes the master; never fails.
    QFuture<void> disconnect();

    // Over the live master; without one they fail with notConnected and start nothing.
    // `command` is shell text: callers quote every value they put into it with shellQuoted.
    QFuture<HostProcessResult> runRemote(const QString& command, std::chrono::milliseconds timeout);
    // Hands each chunk of both outputs to `output` (from two threads) and gives the exit status.
    QFuture<HostExitStatus> runRemoteStreaming(const QString& command, std::function<void(const QString&)> output);
    // A small text file on the server, trimmed; a leading "~/" names the remote home.
    QFuture<QString> readRemoteFile(const QString& path);
    // Gives the local port the server port is forwarded to.
    QFuture<int> forward(int remotePort, std::optional<int> preferredLocalPort);
    // Never fails; runs without a live master too.
    QFuture<void> cancelForward(int localPort, int remotePort);

    // "$XDG_RUNTIME_DIR/mirovanti-ssh", else "<temporary folder>/mirovanti-ssh-<uid>".
    static QString controlFolder();
    // "<folder>/<name>.ctl", at most 86 bytes while the folder leaves room for 8 characters.
    static QString controlSocketPath(const QString& hostID);
    static QString controlSocketPath(const QString& hostID, const QString& folder);
    // Makes the folder (0700) and checks it is a real folder of ours with mode 0700;
    // otherwise the sentence saying it is not private.
    static std::optional<QString> preparePrivateFolder(const QString& folder);
    // Why ssh could read the record's user or address as an option; none when safe.
    static std::optional<QString> destinationProblem(const HostRecord& host);
    // "user@address", which every builder puts right after "--".
    static QString target(const HostRecord& host);

    static QStringList baseArguments(const HostRecord& host, const QString& controlPath);
    static QStringList masterArguments(const HostRecord& host, const QString& controlPath, int localPort);
    static QStringList controlArguments(const HostRecord& host, const QString& controlPath, const QString& operation);
    static QStringList forwardArguments(
        const HostRecord& host, const QString& controlPath, const QString& operation, int localPort, int remotePort);
    static QStringList shellArguments(const HostRecord& host, const QString& controlPath, const QString& command);
    static QStringList readFileArguments(const HostRecord& host, const QString& controlPath, const QString& path);
    // The path as one shell word: a leading "~/" bare, the rest single-quoted.
    static QString remotePathWord(const QString& path);
    // A port on 127.0.0.1 that was free a moment ago (0: any); none when it is taken.
    static std::optional<int> bindProbe(int port);
    // Whether the process is a master for this control path left by an
    // earlier run: ours, named ssh, with "-M" and "-S" followed by the path.
    static bool isStaleMaster(
        const QString& command, quint32 ownerUid, const QStringList& arguments, const QString& controlPath);

private:
    struct Master;

    HostProcessResult runControl(const QStringList& arguments, std::chrono::milliseconds timeout);
    void stopMaster(const std::shared_ptr<Master>& master);
    std::shared_ptr<Master> liveMaster() const;
    void reapStaleMasters();
    int connectBlocking();
    // The master forwarding `port`, once it answers; none when its port was
    // taken meanwhile and `mayRetry`.
    std::optional<int> startMaster(int port, bool mayRetry);
    void disconnectBlocking();

    const HostRecord m_record;
    const QString m_controlPath;
    ProjectHost& m_runner;
    const Options m_options;

    mutable std::mutex m_mutex;
    std::optional<int> m_localPort;
    // The latest master, kept after it ended for its status and output.
    std::shared_ptr<Master> m_master;
    // Whether the master is still ours to use and stop (masterProcess set).
    bool m_masterHeld = false;
    bool m_lastCheckOK = false;
};

} // namespace mirovanti
