/*
 * Holds the list of configured hosts, saves it, and runs each host's connection from ssh tunnel to
 * live RemoteHost. connect passes one Attempt through a chain of futures: tunnel, token, daemon
 * info, then bringUp, which starts the per-host services and at last reports connected. The
 * SSHConnection stored in connections marks the current attempt, and the steps check it, because
 * disconnect or a later connect can take over in between. setConnection keeps states, m_live, the
 * signal and the subscribers in step. A failing attempt ends in fail, a live host in disconnect or
 * masterExited.
 */
#include "app/Host/HostRegistry.h"

#include "app/Host/BridgeClient.h"
#include "app/Host/HostPhoneRegistration.h"
#include "app/Host/HostUpdates.h"
#include "app/Host/HostRecordFile.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/PortEventWatcher.h"
#include "app/Host/PortForwardTable.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Host/RemoteHost.h"
#include "app/Host/RemoteRosterSync.h"
#include "app/Host/SSHConnection.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdInfo.h"
#include "core/Host/HostdWire.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "core/Security/KeychainStore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>

namespace mirovanti {

namespace {

// A connect that found itself no longer the host's current one.
class Superseded : public Error {
public:
    Superseded()
        : Error(QStringLiteral("superseded"))
    {
    }
};

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isRefusedToken(const HostError& error)
{
    // A refusal comes in two forms, as Unauthorized or as a Remote error with the code "http_401".
    // Both must count, or a stale token would stay stored and be tried again.
    return error.kind() == HostError::Kind::Unauthorized
        || (error.kind() == HostError::Kind::Remote && error.code() == QLatin1String("http_401"));
}

} // namespace

// What one connect has gathered so far, shared by its continuations. connect fills id, record and
// ssh, the tunnel gives baseURL, withToken sets token and client, and bringUp sets host. client is
// still null when a failure comes before a token was found.
struct HostRegistry::Attempt {
    QString id;
    HostRecord record;
    std::shared_ptr<SSHConnection> ssh;
    QUrl baseURL;
    QString token;
    std::shared_ptr<HostdClient> client;
    std::shared_ptr<RemoteHost> host;
};

HostRegistry& HostRegistry::shared()
{
    // Lives as long as the program: features ask it until the very end.
    static HostRegistry* registry = new HostRegistry;
    return *registry;
}

HostRegistry::HostRegistry(QString filePath)
    : secrets(&KeychainStore::shared())
    , m_file(HostRecordFile::file(filePath.isEmpty() ? AppPaths::support(QStringLiteral("hosts.json")) : filePath))
{
    makeSSH = [](const HostRecord& record) { return std::make_shared<SSHConnection>(record, LocalHost::shared()); };
    makeClient = [](const QUrl& baseURL, const QString& token) {
        // Its network access belongs to this thread; the last owner may let go elsewhere.
        QObject* home = QCoreApplication::instance();
        return std::shared_ptr<HostdClient>(new HostdHttpClient(baseURL, token), [home](HostdClient* client) {
            if (QThread::currentThread() == home->thread())
                delete client;
            else
                QMetaObject::invokeMethod(home, [client] { delete client; }, Qt::QueuedConnection);
        });
    };
    makeBridge = [](const QUrl& baseURL, const QString& token, const QString& hostID) {
        return std::make_unique<BridgeClient>(baseURL, token, hostID);
    };
    cleanUp = [](const QString&, const std::shared_ptr<HostdClient>&) { return QtFuture::makeReadyFuture(); };
    hosts = HostRecordFile::load(m_file);
    unreadableFile = m_file.setAsideAs();
    keptNotice = m_file.notice();
}

HostRegistry::~HostRegistry() = default;

// ---- Records

const HostRecord* HostRegistry::host(const QString& id) const
{
    // The returned pointer leads into the hosts vector: add and remove can leave it dangling, so
    // it is for immediate use.
    const auto it = std::find_if(hosts.begin(), hosts.end(), [&](const HostRecord& host) { return host.id == id; });
    return it == hosts.end() ? nullptr : &*it;
}

QStringList HostRegistry::takenIDs() const
{
    // The ids of kept records count as taken as well, so a new host does not collide with one that
    // is in the file but not in hosts.
    QStringList taken = m_file.kept.ids();
    for (const HostRecord& host : hosts)
        taken << host.id;
    return taken;
}

std::optional<QString> HostRegistry::saveRefusal() const
{
    return m_file.isReadOnly() ? std::optional(m_file.refusal()) : std::nullopt;
}

void HostRegistry::save()
{
    // A failed write is only logged. The list in memory stays changed and hostsChanged still goes
    // out.
    if (const std::optional<QString> problem = HostRecordFile::save(m_file, hosts))
        qWarning("HostRegistry: hosts.json is not saved: %s", qPrintable(*problem));
    Q_EMIT hostsChanged();
    // A host listed again under its id is no longer missing: its failure said only that.
    for (const HostRecord& record : hosts)
        if (const auto state = states.constFind(record.id); state != states.cend()
            && state->kind == HostConnectionState::Kind::failed && state->message == unlistedText)
            setConnection(record.id, {HostConnectionState::Kind::disconnected, {}});
}

void HostRegistry::forgetToken(const QString& id)
{
    // The copy in memory goes at once, the keychain's a little later on the pool. That job
    // captures store and account rather than this, so it does not touch the registry from another
    // thread.
    m_heldTokens.remove(id);
    // Off the main thread: the keychain answers over D-Bus.
    runOnPool([store = secrets, account = tokenAccount(id)] {
        try {
            store->remove(tokenService, account);
        } catch (const std::exception& error) {
            qWarning("HostRegistry: could not delete a host token: %s", error.what());
        }
    });
}

void HostRegistry::add(const HostRecord& record)
{
    // Asked before the erase, which would make a listed host look new. A record under an id
    // already listed replaces the old one and moves to the end.
    const bool listed = host(record.id);
    std::erase_if(hosts, [&](const HostRecord& each) { return each.id == record.id; });
    hosts.push_back(record);
    save();
    // A project of a host added again under its id no longer shows it missing.
    if (!listed)
        Q_EMIT connectionChanged(record.id);
}

void HostRegistry::update(const HostRecord& record)
{
    const auto it = std::find_if(hosts.begin(), hosts.end(), [&](const HostRecord& each) { return each.id == record.id; });
    if (it == hosts.end())
        return;
    // The new record takes the old one's place, and the old one comes back for the comparison
    // below. A changed displayName alone leaves the token; an sshPort going from 22 to 2222 drops
    // it.
    const HostRecord old = std::exchange(*it, record);
    save();
    if (old.address == record.address && old.user == record.user && old.sshPort == record.sshPort
        && old.hostdPort == record.hostdPort)
        return;
    // The token belongs to the daemon at that address, and a failure to the old address.
    forgetToken(record.id);
    if (states.value(record.id).kind == HostConnectionState::Kind::failed)
        setConnection(record.id, {HostConnectionState::Kind::disconnected, {}}, nullptr);
}

void HostRegistry::remove(const QString& id)
{
    const bool listed = host(id);
    std::erase_if(hosts, [&](const HostRecord& each) { return each.id == id; });
    save();
    if (listed)
        Q_EMIT connectionChanged(id);
    forgetToken(id);
    // Queued, so the teardown runs from the event loop after remove has returned. It works from
    // the id alone and does not need the erased record.
    if (connections.contains(id))
        QMetaObject::invokeMethod(this, [this, id] { disconnect(id); }, Qt::QueuedConnection);
}

// ---- Live hosts

std::shared_ptr<ProjectHost> HostRegistry::liveHost(const QString& id) const
{
    // bringUp fills m_live before the host is connected, so the map alone is not enough: without
    // the state check, callers would get a host whose setup is still running.
    const auto state = states.constFind(id);
    if (state == states.cend() || state->kind != HostConnectionState::Kind::connected)
        return {};
    return m_live.value(id);
}

HostdClient* HostRegistry::client(const QString& id) const
{
    const auto remote = std::dynamic_pointer_cast<RemoteHost>(liveHost(id));
    return remote ? remote->client().get() : nullptr;
}

void HostRegistry::setConnection(const QString& id, const HostConnectionState& state, std::shared_ptr<ProjectHost> live)
{
    const auto previous = states.constFind(id);
    const bool changed = previous == states.cend() || !(*previous == state);
    const bool wasConnected = previous != states.cend() && previous->kind == HostConnectionState::Kind::connected;
    states.insert(id, state);
    const bool connected = state.kind == HostConnectionState::Kind::connected;
    // A connected state without a live host keeps the one in m_live; any other state drops it.
    // Both maps are updated before the signal, so a slot that asks liveHost sees the new state.
    if (connected && live)
        m_live.insert(id, live);
    else if (!connected)
        m_live.remove(id);
    if (changed)
        Q_EMIT connectionChanged(id);
    // Subscribers are called only on the step into connected, so setting connected twice announces
    // the host once.
    if (!connected || wasConnected || !m_live.value(id))
        return;
    std::erase_if(m_subscribers, [](const std::weak_ptr<Subscriber>& each) { return each.expired(); });
    for (const std::weak_ptr<Subscriber>& each : m_subscribers)
        if (const auto subscriber = each.lock(); subscriber && subscriber->id == id)
            announce(subscriber, m_live.value(id));
}

HostRegistry::Subscription HostRegistry::onConnect(const QString& id,
                                                   std::function<void(std::shared_ptr<ProjectHost>)> callback)
{
    auto subscriber = std::make_shared<Subscriber>(Subscriber {id, std::move(callback)});
    // The list holds a weak reference, so the callback lives only as long as the handle returned
    // to the caller; expired entries are cleared at a later connect. A host that is already
    // connected is announced too, so subscribing late misses nothing.
    m_subscribers.push_back(subscriber);
    if (const std::shared_ptr<ProjectHost> live = liveHost(id))
        announce(subscriber, live);
    return subscriber;
}

void HostRegistry::announce(const std::shared_ptr<Subscriber>& subscriber, std::shared_ptr<ProjectHost> host)
{
    // Later, from the event loop: a subscriber may drop its handle meanwhile.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = std::weak_ptr(subscriber), host] {
            if (const auto alive = weak.lock())
                alive->callback(host);
        },
        Qt::QueuedConnection);
}

// ---- Connecting

namespace {

// Runs `next` with the future's value on the registry's thread while the
// attempt is still its host's current one; any failure goes to `failed`.
template <typename T, typename Current, typename Next, typename Failed>
void afterward(QFuture<T> future, QObject* context, Current current, Next next, Failed failed)
{
    // The continuation takes the future itself, not its value, so it runs on failure too. Waiting
    // then throws, and the same catch receives Superseded from current and whatever next throws,
    // so a chain has one way out.
    receivedBy(context, future).then(context, [current, next, failed](QFuture<T> done) {
        try {
            if constexpr (std::is_void_v<T>) {
                done.waitForFinished();
                current();
                next();
            } else {
                T value = awaitHostResult(done);
                current();
                next(std::move(value));
            }
        } catch (...) {
            failed(std::current_exception());
        }
    });
}

} // namespace

void HostRegistry::connect(const QString& id)
{
    const HostConnectionState::Kind kind = states.value(id).kind;
    if (kind == HostConnectionState::Kind::connecting || kind == HostConnectionState::Kind::connected)
        return;
    const HostRecord* record = host(id);
    if (!record) {
        setConnection(id, {HostConnectionState::Kind::failed, unlistedText});
        return;
    }
    // Nothing runs for a destination ssh could read as an option.
    if (const std::optional<QString> problem = SSHConnection::destinationProblem(*record)) {
        setConnection(id, {HostConnectionState::Kind::failed, *problem});
        return;
    }
    setConnection(id, {HostConnectionState::Kind::connecting, {}});
    auto attempt = std::make_shared<Attempt>();
    attempt->id = id;
    attempt->record = *record;
    attempt->ssh = makeSSH(*record);
    // From here on this attempt is the current one: its SSHConnection is the mark that current and
    // fail compare with.
    connections.insert(id, attempt->ssh);

    const auto current = [this, attempt] {
        // After a disconnect the map gives null, and after a new connect another SSHConnection;
        // either way this attempt is outdated.
        if (connections.value(attempt->id) != attempt->ssh)
            throw Superseded();
    };
    const auto failed = [this, attempt](const std::exception_ptr& error) { fail(attempt, error); };
    const QString account = tokenAccount(id);
    const KeychainStore* store = secrets;

    const auto withToken = [this, attempt, current, failed, store, account](const QString& token) {
        attempt->token = token;
        attempt->client = makeClient(attempt->baseURL, token);
        // Asking for info tests tunnel, daemon and token together before bringUp starts anything
        // for the host.
        QFuture<HostdInfo> info = receivedBy(this, attempt->client->info())
            .onFailed([this, id = attempt->id, port = attempt->record.hostdPort, store, account](
                          const HostError& error) -> HostdInfo {
                // The tunnel took the connection, but the server's end of it refused.
                if (error.kind() == HostError::Kind::NotConnected)
                    throw ConnectFailure(QStringLiteral("SSH works, but nothing answers on hostd port %1").arg(port));
                if (isRefusedToken(error)) {
                    // Both copies of a refused token are dropped, so the next connect reads the
                    // server's file again. This attempt does not retry: the error goes on to fail.
                    m_heldTokens.remove(id);
                    runOnPool([store, account] {
                        try {
                            store->remove(tokenService, account);
                        } catch (const std::exception&) {
                        }
                    });
                }
                throw;
            });
        afterward(info, this, current, [this, attempt](const HostdInfo& info) {
            if (info.host.hostdVersion)
                hostVersions.insert(attempt->id, *info.host.hostdVersion);
            else
                hostVersions.remove(attempt->id);
            bringUp(attempt);
        }, failed);
    };

    afterward(attempt->ssh->connect(), this, current, [this, attempt, current, failed, store, account, withToken](int port) {
        // port is the tunnel's end on this computer, so the client talks to the loopback address
        // and ssh carries the traffic to the server.
        attempt->baseURL = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        // Three sources are tried in order: this map, the keychain, then the token file on the
        // server. The map comes first because it holds tokens the keychain did not take.
        if (const auto held = m_heldTokens.constFind(attempt->id); held != m_heldTokens.cend()) {
            withToken(*held);
            return;
        }
        // A keychain that does not answer holds no token: the server's file is read.
        QFuture<std::optional<QString>> saved = runOnPool([store, account]() -> std::optional<QString> {
            try {
                return store->get(tokenService, account);
            } catch (const KeychainStore::Failure& failure) {
                qWarning("HostRegistry: the keychain gave no host token: %s", failure.what());
                return std::nullopt;
            }
        });
        afterward(saved, this, current, [this, attempt, current, failed, store, account, withToken](const std::optional<QString>& token) {
            if (token) {
                withToken(*token);
                return;
            }
            const QString path = QStringLiteral("~/") + QString::fromLatin1(HostdWire::tokenRelativePath);
            // Only a transport error that names a missing file becomes the setup hint; another
            // failure keeps its own text.
            QFuture<QString> read = attempt->ssh->readRemoteFile(path).onFailed([path](const HostError& error) -> QString {
                if (error.kind() == HostError::Kind::Transport
                    && error.detail().contains(QLatin1String("No such file or directory")))
                    throw ConnectFailure(QStringLiteral("mirovanti-hostd is not set up on this server: no token file at ")
                                         + path);
                throw;
            });
            afterward(read, this, current, [this, attempt, current, failed, store, account, withToken, path](const QString& text) {
                // The trim drops a final line break, which would make 65 characters out of 64 and
                // refuse a good token.
                const QString token = text.trimmed();
                if (token.size() != 64 || !std::all_of(token.begin(), token.end(), isHex))
                    throw ConnectFailure(QStringLiteral("The token file %1 on this server is not 64 hex characters: "
                                                        "restart mirovanti-hostd there so it writes the file again, "
                                                        "then Connect again.")
                                             .arg(path));
                // The token is used only after this write has ended, so if the daemon refuses it,
                // the removal queued by withToken comes after the write and not before it.
                QFuture<bool> stored = runOnPool([store, account, token] {
                    try {
                        store->set(token, tokenService, account);
                        return true;
                    } catch (const KeychainStore::Failure& failure) {
                        qWarning("HostRegistry: a host token is kept until quit: %s", failure.what());
                        return false;
                    }
                });
                afterward(stored, this, current, [this, attempt, withToken, token](bool kept) {
                    // Like the other secrets without a keychain: in memory until quit.
                    if (!kept)
                        m_heldTokens.insert(attempt->id, token);
                    withToken(token);
                }, failed);
            }, failed);
        }, failed);
    }, failed);
}

void HostRegistry::bringUp(const std::shared_ptr<Attempt>& attempt)
{
    const QString id = attempt->id;
    const std::shared_ptr<HostdClient> client = attempt->client;
    auto host = std::make_shared<RemoteHost>(id, client, attempt->ssh);
    attempt->host = host;
    // Put in while the state is still connecting, because startRosterSync and the queued phone
    // step look the host up here; liveHost hides it until connected.
    m_live.insert(id, host);

    Binding binding;
    if (makeBinding) {
        binding = makeBinding(id, client);
        m_bindings.insert(id, binding);
        sessionBindings.insert(id, binding.binding);
        if (binding.start)
            binding.start();
    }
    // The subscribers above exist before the first event.
    client->events().start();

    QMetaObject::invokeMethod(
        this,
        [this, id, client] {
            // By the time this runs the host may have been disconnected or connected anew.
            // Registering the old client then would bring back an entry that forget has removed.
            const auto live = std::dynamic_pointer_cast<RemoteHost>(m_live.value(id));
            if (!live || live->client() != client)
                return;
            HostPhoneRegistration& phone = HostPhoneRegistration::shared();
            phone.clients.insert(id, client);
            phone.refresh(id);
        },
        Qt::QueuedConnection);

    std::unique_ptr<BridgeClient> bridge = makeBridge(attempt->baseURL, attempt->token, id);
    BridgeClient* started = bridge.get();
    // The map owns the bridge before start runs, so stopPerHost can find it from the first moment.
    // The raw pointer is needed because the move empties bridge.
    bridges[id] = std::move(bridge);
    started->start();

    auto watcher = std::make_unique<PortEventWatcher>(*client, host, [this, id] { return projectIDs(id); });
    PortEventWatcher* watching = watcher.get();
    portWatchers[id] = std::move(watcher);
    watching->start();

    const auto current = [this, attempt] {
        if (connections.value(attempt->id) != attempt->ssh)
            throw Superseded();
    };
    const auto failed = [this, attempt](const std::exception_ptr& error) { fail(attempt, error); };
    QFuture<void> capabilities = binding.readCapabilities ? binding.readCapabilities() : QtFuture::makeReadyFuture();
    // The roster sync waits for the capabilities, and connected waits for cleanUp as well, so
    // subscribers do not meet a host that is still being set up. A failure of either future ends
    // in fail.
    afterward(capabilities, this, current, [this, attempt, current, failed] {
        startRosterSync(attempt->id);
        afterward(cleanUp(attempt->id, attempt->client), this, current, [this, attempt] {
            setConnection(attempt->id, {HostConnectionState::Kind::connected, {}}, attempt->host);
            watchMaster(attempt->id, attempt->ssh, attempt->host);
            // Only the shared registry asks for updates; one built on its own does not touch
            // HostUpdates.
            if (this == &shared())
                HostUpdates::shared().check(attempt->id);
        }, failed);
    }, failed);
}

void HostRegistry::fail(const std::shared_ptr<Attempt>& attempt, const std::exception_ptr& error)
{
    if (attempt->client)
        attempt->client->events().stop();
    bool superseded = false;
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const Superseded&) {
        superseded = true;
    } catch (const std::exception& failure) {
        message = describe(failure);
    }
    // The attempt closes its own ssh in both cases. A superseded one then leaves the maps and the
    // state alone, since they belong to whoever took over.
    QFuture<void> stopped = attempt->ssh->disconnect();
    if (superseded)
        return;
    // The state stays connecting until ssh has closed, and connect ignores calls meanwhile. The
    // check below is needed because a disconnect may have taken over during the wait.
    receivedBy(this, stopped).then(this, [this, attempt, message] {
        if (connections.value(attempt->id) != attempt->ssh)
            return;
        connections.remove(attempt->id);
        setConnection(attempt->id, {HostConnectionState::Kind::failed, message});
    });
}

// ---- Disconnecting

void HostRegistry::stopPerHost(const QString& id)
{
    // Shared by disconnect and masterExited. Each piece is stopped only if it is there, so a host
    // that did not reach bringUp passes through as well.
    HostPhoneRegistration::shared().forget(id);
    sessionBindings.remove(id);
    if (const Binding binding = m_bindings.take(id); binding.stop)
        binding.stop();
    if (const auto bridge = bridges.find(id); bridge != bridges.end()) {
        // Moved out and erased before stop, so code that runs during stop finds no entry and
        // cannot stop the same bridge twice. The watcher and the roster sync follow the same
        // order.
        std::unique_ptr<BridgeClient> stopping = std::move(bridge->second);
        bridges.erase(bridge);
        stopping->stop();
    }
    if (const auto watcher = portWatchers.find(id); watcher != portWatchers.end()) {
        std::unique_ptr<PortEventWatcher> stopping = std::move(watcher->second);
        portWatchers.erase(watcher);
        stopping->cancel();
    }
    if (const auto sync = rosterSyncs.find(id); sync != rosterSyncs.end()) {
        std::unique_ptr<RemoteRosterSync> stopping = std::move(sync->second);
        rosterSyncs.erase(sync);
        stopping->stop();
    }
}

void HostRegistry::startRosterSync(const QString& id)
{
    const auto live = std::dynamic_pointer_cast<RemoteHost>(m_live.value(id));
    if (!live || !rosters || !rosterChanges)
        return;
    auto sync = std::make_unique<RemoteRosterSync>(
        live->client(), [this, id] { return rosters(id); }, rosterChanges());
    RemoteRosterSync* starting = sync.get();
    rosterSyncs[id] = std::move(sync);
    starting->start();
}

QFuture<void> HostRegistry::disconnect(const QString& id)
{
    stopPerHost(id);
    // Taking both entries out first outdates a running attempt and makes masterExited ignore the
    // exit that this disconnect causes.
    const auto host = std::dynamic_pointer_cast<RemoteHost>(m_live.take(id));
    const std::shared_ptr<SSHConnection> ssh = connections.take(id);
    QFuture<void> closing = QtFuture::makeReadyFuture();
    if (host) {
        host->client()->events().stop();
        closing = PortForwardTable::table(host)->closeAll();
        host->close();
        PortForwardTable::forget(id);
    }
    // The state changes at once; the returned future tells when the forwards and ssh have finished
    // closing.
    setConnection(id, {HostConnectionState::Kind::disconnected, {}});
    if (!ssh)
        return closing;
    // The forwards are cancelled through the master before it goes.
    return receivedBy(this, closing).then(this, [ssh] { return ssh->disconnect(); }).unwrap();
}

QFuture<void> HostRegistry::disconnectAll()
{
    QList<QFuture<void>> closing;
    // keys() is a copy, needed because disconnect takes entries out of connections during the
    // loop.
    for (const QString& id : connections.keys())
        closing << disconnect(id);
    if (closing.isEmpty())
        return QtFuture::makeReadyFuture();
    // The single results are not looked at, so one host that fails to close does not make the
    // whole future fail.
    return QtFuture::whenAll(closing.begin(), closing.end()).then([](const QList<QFuture<void>>&) {});
}

void HostRegistry::watchMaster(const QString& id, const std::shared_ptr<SSHConnection>& ssh,
                               const std::shared_ptr<RemoteHost>& host)
{
    receivedBy(this, ssh->masterExit())
        .then(this, [this, id, host](QFuture<HostExitStatus> ended) {
            // Used when waiting for the exit itself fails: -1 with HostLost gives the text "ssh
            // exited: status -1".
            HostExitStatus status {-1, HostExitStatus::Reason::HostLost};
            try {
                status = awaitHostResult(ended);
            } catch (const std::exception&) {
            }
            masterExited(id, host, status);
        });
}

void HostRegistry::masterExited(const QString& id, const std::shared_ptr<RemoteHost>& host, const HostExitStatus& status)
{
    // A host that was disconnected or replaced is no longer the one in m_live, and its late exit
    // must not tear down its successor.
    if (m_live.value(id) != host)
        return;
    stopPerHost(id);
    host->client()->events().stop();
    host->close();
    // Both entries go before setConnection emits its signal, so a slot that connects again does
    // not find the ended connection.
    m_live.remove(id);
    connections.remove(id);
    // The forwards ended with the master.
    PortForwardTable::forget(id);
    // Exit code 0 counts as an ordinary end. Code 255 gives "ssh exited: status 255", and signal
    // 15 gives "ssh exited: signal 15".
    if (status.reason == HostExitStatus::Reason::Exit && status.code == 0)
        setConnection(id, {HostConnectionState::Kind::disconnected, {}});
    else
        setConnection(id, {HostConnectionState::Kind::failed,
                           QStringLiteral("ssh exited: %1 %2")
                               .arg(status.reason == HostExitStatus::Reason::Signal ? QStringLiteral("signal")
                                                                                    : QStringLiteral("status"))
                               .arg(status.code)});
}

// ---- Texts

QString HostRegistry::describe(const std::exception& error)
{
    if (const auto* host = dynamic_cast<const HostError*>(&error)) {
        switch (host->kind()) {
        case HostError::Kind::NotConnected:
            return QStringLiteral("not connected");
        case HostError::Kind::Unauthorized:
            return QStringLiteral("hostd refused the token");
        case HostError::Kind::TimedOut:
            return QStringLiteral("The host daemon did not answer within %1 seconds.").arg(HostdHttpClient::requestTimeout);
        case HostError::Kind::Cancelled:
            return QStringLiteral("cancelled");
        case HostError::Kind::Remote:
            // With the code "http_500" and no detail the text is "http_500", so the failure does
            // not lose its reason.
            return host->detail().isEmpty() ? host->code() : host->detail();
        default:
            break;
        }
    }
    // Every other error carries its own sentence.
    return QString::fromUtf8(error.what());
}

} // namespace mirovanti
