#include "app/Host/RemoteProcess.h"

#include "app/Host/HostdCall.h"
#include "app/Host/HostdClient.h"
#include "core/Host/HostdFileMessages.h"
#include "core/Host/HostdProcessMessages.h"
#include "core/Host/HostdWire.h"

namespace mirovanti {

// ---- Loss handlers

std::optional<QUuid> RemoteHostLoss::onLost(std::function<void()> handler)
{
    std::lock_guard guard(m_mutex);
    if (m_closed)
        return std::nullopt;
    const QUuid key = QUuid::createUuid();
    m_handlers.insert(key, std::move(handler));
    return key;
}

void RemoteHostLoss::forgetLost(const std::optional<QUuid>& key)
{
    if (!key)
        return;
    std::lock_guard guard(m_mutex);
    m_handlers.remove(*key);
}

void RemoteHostLoss::hostLost()
{
    QHash<QUuid, std::function<void()>> handlers;
    {
        std::lock_guard guard(m_mutex);
        handlers.swap(m_handlers);
    }
    for (const auto& handler : std::as_const(handlers))
        handler();
}

void RemoteHostLoss::close()
{
    {
        std::lock_guard guard(m_mutex);
        m_closed = true;
    }
    hostLost();
}

bool RemoteHostLoss::isClosed() const
{
    std::lock_guard guard(m_mutex);
    return m_closed;
}

// ---- Event tap

std::shared_ptr<EventTap> EventTap::open(HostdEventStream& stream, QObject* context)
{
    auto tap = std::make_shared<EventTap>();
    HostdEventSubscription subscription = stream.subscribe(context, [weak = std::weak_ptr(tap)](const HostdEvent& event) {
        if (const auto alive = weak.lock())
            alive->receive(event);
    });
    std::lock_guard guard(tap->m_mutex);
    tap->m_subscription = std::move(subscription);
    return tap;
}

void EventTap::receive(const HostdEvent& event)
{
    std::lock_guard guard(m_mutex);
    if (m_cancelled)
        return;
    // A copy: the handler may cancel the tap, which drops m_handler.
    if (const auto handler = m_handler)
        handler(event);
    else
        m_buffer.push_back(event);
}

void EventTap::attach(std::function<void(const HostdEvent&)> handler)
{
    std::lock_guard guard(m_mutex);
    if (m_cancelled)
        return;
    m_handler = handler;
    // The handler may cancel the tap while the buffer is replayed.
    while (!m_buffer.empty() && !m_cancelled) {
        const HostdEvent event = std::move(m_buffer.front());
        m_buffer.pop_front();
        handler(event);
    }
}

void EventTap::cancel()
{
    HostdEventSubscription subscription;
    {
        std::lock_guard guard(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
        m_buffer.clear();
        m_handler = nullptr;
        subscription = std::move(m_subscription);
    }
    subscription.cancel();
}

// ---- Process

std::shared_ptr<RemoteProcess> RemoteProcess::make(
    const HostdProcessStarted& started, bool mergeStderr, RemoteHostLink link, std::shared_ptr<EventTap> tap)
{
    auto process = std::make_shared<RemoteProcess>(started, mergeStderr, std::move(link), std::move(tap));
    const std::weak_ptr<RemoteProcess> weak = process;
    std::optional<QUuid> key;
    if (const auto loss = process->m_link.loss.lock())
        key = loss->onLost([weak] {
            if (const auto alive = weak.lock())
                alive->resolve({-1, HostExitStatus::Reason::HostLost});
        });
    {
        std::lock_guard guard(process->m_mutex);
        process->m_lostKey = key;
    }
    process->m_tap->attach([weak](const HostdEvent& event) {
        if (const auto alive = weak.lock())
            alive->handle(event);
    });
    if (!key)
        process->resolve({-1, HostExitStatus::Reason::HostLost});
    return process;
}

RemoteProcess::RemoteProcess(
    const HostdProcessStarted& started, bool mergeStderr, RemoteHostLink link, std::shared_ptr<EventTap> tap)
    : m_id(started.id)
    , m_pid(started.pid)
    , m_link(std::move(link))
    , m_tap(std::move(tap))
    , m_tracker(started.id, mergeStderr)
{
}

RemoteProcess::~RemoteProcess()
{
    m_tap->cancel();
    if (const auto loss = m_link.loss.lock())
        loss->forgetLost(m_lostKey);
}

void RemoteProcess::handle(const HostdEvent& event)
{
    HostdProcessTracker::Step step;
    bool poll = false;
    {
        std::lock_guard guard(m_mutex);
        if (m_status)
            return;
        step = m_tracker.receive(event);
        // One state read in the life of the process, however many resyncs.
        poll = step.askState && !m_polledAfterResync;
        m_polledAfterResync = m_polledAfterResync || step.askState;
    }
    if (!step.stdout.isEmpty())
        m_stdout->yield(step.stdout);
    if (!step.stderr.isEmpty())
        m_stderr->yield(step.stderr);
    if (step.exit)
        resolve(*step.exit);
    if (poll)
        pollAfterResync();
}

void RemoteProcess::pollAfterResync()
{
    const std::weak_ptr<RemoteProcess> weak = weak_from_this();
    const std::shared_ptr<HostdClient> client = m_link.client;
    const QString id = m_id;
    callOnThreadOf<HostdProcessState>(m_link.context.get(), [client, id] { return client->process(id); })
        .then(QtFuture::Launch::Sync, [weak](const HostdProcessState& state) {
            if (const auto alive = weak.lock(); alive && state.exit)
                alive->resolve(state.exit->status());
        })
        .onFailed([](const std::exception&) {});
}

void RemoteProcess::resolve(const HostExitStatus& status)
{
    FutureWaiters<HostExitStatus> waiters;
    std::optional<QUuid> key;
    {
        std::lock_guard guard(m_mutex);
        if (m_status)
            return;
        m_status = status;
        waiters = std::exchange(m_waiters, {});
        key = std::exchange(m_lostKey, std::nullopt);
    }
    m_stdout->finish();
    m_stderr->finish();
    if (const auto loss = m_link.loss.lock())
        loss->forgetLost(key);
    m_tap->cancel();
    waiters.finish(status);
}

QFuture<void> RemoteProcess::writeStdin(const QByteArray& data)
{
    const std::shared_ptr<HostdClient> client = m_link.client;
    const QString id = m_id;
    return callOnThreadOf<void>(m_link.context.get(), [client, id, data] { return client->writeStdin(id, data); });
}

QFuture<void> RemoteProcess::closeStdin()
{
    const std::shared_ptr<HostdClient> client = m_link.client;
    const QString id = m_id;
    return callOnThreadOf<void>(m_link.context.get(), [client, id] { return client->closeStdin(id); })
        .onFailed([](const std::exception&) {});
}

QFuture<void> RemoteProcess::signal(HostSignal signal)
{
    const std::shared_ptr<HostdClient> client = m_link.client;
    const QString id = m_id;
    return callOnThreadOf<void>(m_link.context.get(),
                                [client, id, signal] { return client->signal(id, static_cast<qint32>(signal)); })
        .onFailed([](const std::exception&) {});
}

QFuture<HostExitStatus> RemoteProcess::wait()
{
    std::lock_guard guard(m_mutex);
    if (m_status)
        return QtFuture::makeReadyFuture(*m_status);
    return m_waiters.wait();
}

// ---- Watch

RemoteWatchSubscription::RemoteWatchSubscription(QString id, RemoteHostLink link, std::shared_ptr<EventTap> tap)
    : m_id(std::move(id))
    , m_link(std::move(link))
    , m_tap(std::move(tap))
{
    m_tap->attach([id = m_id, events = m_events](const HostdEvent& event) {
        if (event.name != QLatin1String(HostdEventName::fsChanged))
            return;
        try {
            const auto changed = HostdWire::decode<HostdFSChangedEvent>(event.data);
            if (changed.watch == id)
                events->yield(HostWatchEvent {changed.path, changed.events});
        } catch (const DecodeError&) {
        }
    });
    if (const auto loss = m_link.loss.lock())
        m_lostKey = loss->onLost([tap = m_tap, events = m_events] {
            tap->cancel();
            events->finish();
        });
    if (!m_lostKey) {
        m_tap->cancel();
        m_events->finish();
    }
}

RemoteWatchSubscription::~RemoteWatchSubscription()
{
    m_tap->cancel();
    if (const auto loss = m_link.loss.lock())
        loss->forgetLost(m_lostKey);
}

QFuture<void> RemoteWatchSubscription::cancel()
{
    m_events->finish();
    m_tap->cancel();
    if (const auto loss = m_link.loss.lock())
        loss->forgetLost(std::exchange(m_lostKey, std::nullopt));
    if (!std::exchange(m_cancelled, true)) {
        const std::shared_ptr<HostdClient> client = m_link.client;
        callOnThreadOf<void>(m_link.context.get(), [client, id = m_id] { return client->unwatch(id); })
            .onFailed([](const std::exception&) {});
    }
    return QtFuture::makeReadyFuture();
}

} // namespace mirovanti
