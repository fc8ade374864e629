#include "app/Host/RemoteHost.h"

#include "app/Host/HostdCall.h"
#include "app/Host/HostdClient.h"
#include "app/Host/PortForwardTable.h"
#include "app/Host/SSHConnection.h"
#include "core/Host/HostFutures.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/HostdProcessMessages.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/HostdWire.h"

#include <QTimer>
#include <atomic>

namespace mirovanti {

namespace {

std::shared_ptr<QObject> clientContext()
{
    // Deleted on its own thread, whichever thread lets it go.
    return std::shared_ptr<QObject>(new QObject, [](QObject* context) { context->deleteLater(); });
}

} // namespace

RemoteHost::RemoteHost(QString id, std::shared_ptr<HostdClient> client, std::shared_ptr<SSHConnection> ssh)
    : m_id(std::move(id))
    , m_ssh(std::move(ssh))
    , m_link {std::move(client), clientContext(), m_loss}
{
    HostdEventStream& events = m_link.client->events();
    m_invalidation = events.subscribe(m_link.context.get(), [cache = m_cache](const HostdEvent& event) {
        if (event.name != QLatin1String(HostdEventName::fsChanged))
            return;
        try {
            cache->invalidate(HostdWire::decode<HostdFSChangedEvent>(event.data).path);
        } catch (const DecodeError&) {
        }
    });
    events.setOnStateChange([loss = std::weak_ptr(m_loss)](const HostdEventStream::State& state) {
        if (state.phase != HostdEventStream::Phase::reconnecting || state.attempt < lostAttempt)
            return;
        if (const auto alive = loss.lock())
            alive->hostLost();
    });
}

RemoteHost::~RemoteHost()
{
    std::lock_guard guard(m_mutex);
    m_invalidation.cancel();
}

void RemoteHost::close()
{
    HostdEventSubscription invalidation;
    {
        std::lock_guard guard(m_mutex);
        invalidation = std::move(m_invalidation);
    }
    invalidation.cancel();
    m_cache->clear();
    m_loss->close();
}

template <typename T> QFuture<T> RemoteHost::call(std::function<QFuture<T>(HostdClient&)> work)
{
    return callOnThreadOf<T>(m_link.context.get(), [client = m_link.client, work = std::move(work)] { return work(*client); });
}

QFuture<void> RemoteHost::sendDiscarding(const HostdRoute& route)
{
    return call<QByteArray>([route](HostdClient& client) { return client.send(route); })
        .then(QtFuture::Launch::Sync, [](const QByteArray&) {});
}

QFuture<HostInfo> RemoteHost::info()
{
    return call<HostdInfo>([](HostdClient& client) { return client.info(); })
        .then(QtFuture::Launch::Sync, [](const HostdInfo& info) { return info.host; });
}

QFuture<std::shared_ptr<HostProcess>> RemoteHost::spawn(const HostProcessSpec& spec)
{
    // Subscribed before the request: output and even the exit may come first.
    const std::shared_ptr<EventTap> tap = EventTap::open(m_link.client->events(), m_link.context.get());
    const HostdRoute route = HostdRoutes::spawn(HostdProcessRequest::from(spec));
    return call<QByteArray>([route](HostdClient& client) { return client.send(route); })
        .then(QtFuture::Launch::Sync,
              [tap, link = m_link, merge = spec.mergeStderr](const QByteArray& body) -> std::shared_ptr<HostProcess> {
                  const auto started = HostdClient::decodeReply<HostdProcessStarted>(body, "HostdProcessStarted");
                  return RemoteProcess::make(started, merge, link, tap);
              })
        .onFailed([tap](const std::exception&) -> std::shared_ptr<HostProcess> {
            tap->cancel();
            throw;
        });
}

QFuture<std::shared_ptr<HostPTY>> RemoteHost::openPTY(const HostPTYSpec&)
{
    return QtFuture::makeExceptionalFuture<std::shared_ptr<HostPTY>>(
        std::make_exception_ptr(HostError::unsupported(QStringLiteral("PTY over hostd is Phase 5"))));
}

QFuture<QByteArray> RemoteHost::readFile(const QString& path, std::optional<HostByteRange> range)
{
    return call<QByteArray>([path, range](HostdClient& client) { return client.readFile(path, range); });
}

QFuture<void> RemoteHost::writeFile(const QString& path, const QByteArray& data, const HostWriteMode& mode)
{
    return call<void>([path, data, mode](HostdClient& client) { return client.writeFile(path, data, mode); })
        .then(QtFuture::Launch::Sync, [cache = m_cache, path] { cache->drop(path); });
}

QFuture<std::vector<HostFileEntry>> RemoteHost::listDirectory(const QString& path)
{
    return call<std::vector<HostFileEntry>>([path](HostdClient& client) { return client.list(path); })
        .then(QtFuture::Launch::Sync, [cache = m_cache](const std::vector<HostFileEntry>& entries) {
            for (const HostFileEntry& entry : entries)
                cache->setPresent(entry.path, entry.attributes);
            return entries;
        });
}

QFuture<HostFileAttributes> RemoteHost::stat(const QString& path)
{
    return call<HostFileAttributes>([path](HostdClient& client) { return client.stat(path); })
        .then(QtFuture::Launch::Sync,
              [cache = m_cache, path](QFuture<HostFileAttributes> done) {
                  try {
                      const HostFileAttributes attributes = awaitHostResult(done);
                      cache->setPresent(path, attributes);
                      return attributes;
                  } catch (const HostError& error) {
                      if (error.kind() == HostError::Kind::NotFound)
                          cache->setMissing(path);
                      throw;
                  }
              });
}

QFuture<void> RemoteHost::createDirectory(const QString& path, bool recursive)
{
    return sendDiscarding(HostdRoutes::makeDirectory(path, recursive))
        .then(QtFuture::Launch::Sync, [cache = m_cache, path] { cache->drop(path); });
}

QFuture<void> RemoteHost::moveItem(const QString& from, const QString& to)
{
    return sendDiscarding(HostdRoutes::moveItem(from, to)).then(QtFuture::Launch::Sync, [cache = m_cache, from, to] {
        cache->setMissing(from);
        cache->drop(to);
    });
}

QFuture<void> RemoteHost::removeItem(const QString& path)
{
    return sendDiscarding(HostdRoutes::removeItem(path))
        .then(QtFuture::Launch::Sync, [cache = m_cache, path] { cache->setMissing(path); });
}

QFuture<void> RemoteHost::trashItem(const QString& path)
{
    return sendDiscarding(HostdRoutes::trashItem(path))
        .then(QtFuture::Launch::Sync, [cache = m_cache, path] { cache->setMissing(path); });
}

HostExistence RemoteHost::existence(const QString& path)
{
    return m_cache->existence(path);
}

std::optional<HostFileAttributes> RemoteHost::cachedAttributes(const QString& path)
{
    return m_cache->attributes(path);
}

QFuture<std::shared_ptr<HostWatchSubscription>> RemoteHost::watch(const QString& path, HostWatchEvents events,
                                                                  bool recursive)
{
    const std::shared_ptr<EventTap> tap = EventTap::open(m_link.client->events(), m_link.context.get());
    const HostdRoute route = HostdRoutes::watch(path, events, recursive);
    return call<QByteArray>([route](HostdClient& client) { return client.send(route); })
        .then(QtFuture::Launch::Sync,
              [tap, link = m_link](const QByteArray& body) -> std::shared_ptr<HostWatchSubscription> {
                  const auto started = HostdClient::decodeReply<HostdWatchStarted>(body, "HostdWatchStarted");
                  return std::make_shared<RemoteWatchSubscription>(started.id, link, tap);
              })
        .onFailed([tap](const std::exception&) -> std::shared_ptr<HostWatchSubscription> {
            tap->cancel();
            throw;
        });
}

QFuture<HostGitResult> RemoteHost::git(const QStringList& arguments, const QString& directory,
                                       const QMap<QString, QString>& environment, HostTimeLimit timeLimit)
{
    const HostdRoute route = HostdRoutes::git(arguments, directory, environment);
    HostProcessSpec named(QStringLiteral("git"));
    named.arguments = arguments;
    return call<HostGitResult>([route, name = named.commandName(), timeLimit](HostdClient& client) {
        QFuture<HostGitResult> reply = client.send(route).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            const auto response = HostdClient::decodeReply<HostdGitResponse>(body, "HostdGitResponse");
            return HostGitResult {response.exitCode, response.stdout, response.stderr};
        });
        // The daemon's run cannot be stopped from here; its answer is no longer awaited.
        auto promise = std::make_shared<QPromise<HostGitResult>>();
        auto settled = std::make_shared<std::atomic_bool>(false);
        promise->start();
        QTimer::singleShot(timeLimit, [promise, settled, name, timeLimit] {
            if (settled->exchange(true))
                return;
            promise->setException(std::make_exception_ptr(HostError::ranPastTimeLimit(name, timeLimit)));
            promise->finish();
        });
        reply.then(QtFuture::Launch::Sync, [promise, settled](QFuture<HostGitResult> done) {
            if (settled->exchange(true))
                return;
            try {
                promise->addResult(awaitHostResult(done));
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return promise->future();
    });
}

QFuture<std::vector<HostListeningPort>> RemoteHost::listeningPorts()
{
    return call<std::vector<HostListeningPort>>([](HostdClient& client) { return client.ports(); });
}

QFuture<std::shared_ptr<HostPortForward>> RemoteHost::forwardPort(int remotePort, std::optional<int> preferredLocalPort)
{
    if (!m_ssh)
        return QtFuture::makeExceptionalFuture<std::shared_ptr<HostPortForward>>(std::make_exception_ptr(
            HostError::unsupported(QStringLiteral("port forwarding needs an ssh connection"))));
    return m_ssh->forward(remotePort, preferredLocalPort)
        .then(QtFuture::Launch::Sync, [ssh = m_ssh, remotePort](int localPort) -> std::shared_ptr<HostPortForward> {
            return std::make_shared<RemotePortForward>(remotePort, localPort, ssh);
        });
}

} // namespace mirovanti
