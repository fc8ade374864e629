#pragma once

#include "app/Host/HostRecord.h"
#include "app/Host/HostSessionBinding.h"
#include "core/Foundation/Error.h"
#include "core/Foundation/KeptRecordFile.h"

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace mirovanti {

class BridgeClient;
class HostdClient;
class KeychainStore;
class PortEventWatcher;
class ProjectHost;
class RemoteHost;
class RemoteRosterSync;
class RosterChanges;
struct HostdProjectRoles;
class SSHConnection;

// The user's remote hosts, kept in "hosts.json", and everything live for each
// connected one: its ssh master, daemon client, remote host, session binding,
// reverse bridge and port watcher. Connecting brings them up in that order and
// disconnecting (or the master's end) tears them down. Main thread.
class HostRegistry : public QObject {
    Q_OBJECT
public:
    // A connect's own failure (the server's token file).
    class ConnectFailure : public Error {
    public:
        using Error::Error;
    };

    // The service and account of a host daemon's saved token.
    static inline const QString tokenService = QStringLiteral("Mirovanti.Account");
    static QString tokenAccount(const QString& hostID) { return QStringLiteral("hostdToken.") + hostID; }

    // What the registry asks of a host's session binding, which lives above it.
    struct Binding {
        QPointer<HostSessionBinding> binding;
        std::function<void()> start;
        std::function<void()> stop;
        // Ends once the binding has read the daemon's capabilities (or failed to).
        std::function<QFuture<void>()> readCapabilities;
    };

    // What a project whose host is not in the list says.
    static inline const QString unlistedText = QStringLiteral("This project's server is not in Settings ▸ Hosts");

    static HostRegistry& shared();
    // Hosts in the file at the path; empty: "hosts.json" of the support folder.
    explicit HostRegistry(QString filePath = {});
    ~HostRegistry() override;

    // The sentence shown for a failed connection or host call.
    static QString describe(const std::exception& error);

    // ---- Records -------------------------------------------------------------

    // The configured hosts, in list order.
    std::vector<HostRecord> hosts;
    // Where a hosts file that could not be read was kept, until the Hosts
    // pane has said so; empty when it was read.
    QString unreadableFile;
    // Hosts that could not be read and are kept as they are, or a file that
    // could not be opened, until the Hosts pane has said so.
    QString keptNotice;
    const QString& filePath() const { return m_file.path(); }
    // Ids no new host may take: the listed hosts' and those of hosts kept unread.
    QStringList takenIDs() const;
    // Why no host can be added or changed this run (the file could not be
    // opened); none while they can.
    std::optional<QString> saveRefusal() const;
    // The first host with the id; none when there is none.
    const HostRecord* host(const QString& id) const;
    // Replaces every record of the id by this one, at the end.
    void add(const HostRecord& record);
    // Replaces the first record of the id in place; nothing for an unknown id.
    // A changed address, user or port forgets the daemon's saved token.
    void update(const HostRecord& record);
    // Removes the id's records and its saved token, and disconnects it.
    void remove(const QString& id);

    // ---- Connections ---------------------------------------------------------

    // Connection state per host id.
    QHash<QString, HostConnectionState> states;
    // The daemon version each host reported at its last connect.
    QHash<QString, QString> hostVersions;

    // Brings the host up; its outcome is the host's state. Nothing happens
    // while it is connecting or connected.
    void connect(const QString& id);
    // Tears the host down; ends once its ssh master is stopped.
    QFuture<void> disconnect(const QString& id);
    // Tears down every host being brought up or connected, as the quit does.
    QFuture<void> disconnectAll();

    // The live host of a connected server; none while it is not connected.
    std::shared_ptr<ProjectHost> liveHost(const QString& id) const;
    // The host of a server being brought up or connected: its session binding
    // lists conversations before the host counts as connected.
    std::shared_ptr<ProjectHost> boundHost(const QString& id) const { return m_live.value(id); }
    // The daemon client of a connected server.
    HostdClient* client(const QString& id) const;
    // Records a server's connection state, with its live host when connected.
    // Each change (equal states in a row are one) is `connectionChanged`;
    // each change to connected also reaches the subscribers of `onConnect`.
    void setConnection(const QString& id, const HostConnectionState& state, std::shared_ptr<ProjectHost> live = {});
    // Calls back on the main thread with the server's live host each time it
    // becomes connected, and right after subscribing when it is connected
    // already. Dropping the returned handle ends the subscription.
    using Subscription = std::shared_ptr<void>;
    [[nodiscard]] Subscription onConnect(const QString& id, std::function<void(std::shared_ptr<ProjectHost>)> callback);

    // Host id to the session binding of that connected host.
    QHash<QString, QPointer<HostSessionBinding>> sessionBindings;
    // Connects the host with this id again, without waiting (tests watch it).
    std::function<void(const QString& id)> connectHost = [this](const QString& id) { connect(id); };
    // The live objects of each connecting or connected host.
    QHash<QString, std::shared_ptr<SSHConnection>> connections;
    std::map<QString, std::unique_ptr<BridgeClient>> bridges;
    std::map<QString, std::unique_ptr<PortEventWatcher>> portWatchers;
    std::map<QString, std::unique_ptr<RemoteRosterSync>> rosterSyncs;

    // ---- What connecting uses (tests and the layers above replace them) -----

    const KeychainStore* secrets;
    std::function<std::shared_ptr<SSHConnection>(const HostRecord&)> makeSSH;
    std::function<std::shared_ptr<HostdClient>(const QUrl& baseURL, const QString& token)> makeClient;
    std::function<std::unique_ptr<BridgeClient>(const QUrl& baseURL, const QString& token, const QString& hostID)>
        makeBridge;
    // None: the host gets no binding.
    std::function<Binding(const QString& hostID, const std::shared_ptr<HostdClient>& client)> makeBinding;
    // The lower-case ids of the projects that live on a host.
    std::function<QSet<QString>(const QString& hostID)> projectIDs = [](const QString&) { return QSet<QString>(); };
    // The thread rosters of a host's projects and what they are built from,
    // for its roster sync; none: the host gets no roster sync.
    std::function<QMap<QUuid, HostdProjectRoles>(const QString& hostID)> rosters;
    std::function<std::shared_ptr<RosterChanges>()> rosterChanges;
    // The one-time clean-up on a host, awaited by its first connects.
    std::function<QFuture<void>(const QString& hostID, const std::shared_ptr<HostdClient>& client)> cleanUp;

Q_SIGNALS:
    // The connection state of the host with this id changed, or the host
    // came into the list or left it (which is what a project of it shows
    // while it is not connected).
    void connectionChanged(const QString& id);
    // A record was added, changed or removed.
    void hostsChanged();

private:
    struct Subscriber {
        QString id;
        std::function<void(std::shared_ptr<ProjectHost>)> callback;
    };
    struct Attempt;

    void announce(const std::shared_ptr<Subscriber>& subscriber, std::shared_ptr<ProjectHost> host);
    void save();
    void forgetToken(const QString& id);
    void fail(const std::shared_ptr<Attempt>& attempt, const std::exception_ptr& error);
    void bringUp(const std::shared_ptr<Attempt>& attempt);
    // Stops the binding, the bridge and the port watcher of the host.
    void stopPerHost(const QString& id);
    void watchMaster(const QString& id, const std::shared_ptr<SSHConnection>& ssh, const std::shared_ptr<RemoteHost>& host);
    void masterExited(const QString& id, const std::shared_ptr<RemoteHost>& host, const struct HostExitStatus& status);
    // Makes and starts the host's roster sync, once its capabilities are read.
    void startRosterSync(const QString& id);

    // hosts.json, with the records it could not read, written back with every save.
    KeptRecordFile m_file;
    QHash<QString, std::shared_ptr<ProjectHost>> m_live;
    QHash<QString, Binding> m_bindings;
    // Daemon tokens the keychain could not keep, by host id, until quit.
    QHash<QString, QString> m_heldTokens;
    std::vector<std::weak_ptr<Subscriber>> m_subscribers;
};

} // namespace mirovanti
