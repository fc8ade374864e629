#pragma once

// The processes and file watches of a server, which live on its host daemon:
// the app's objects follow them through the host's event stream, each with a
// tap subscribed before its start request, so nothing the daemon announces
// before its reply is lost. Both end when their host is lost or closed.

#include "app/Host/HostdEventStream.h"
#include "core/Foundation/FutureWaiters.h"
#include "core/Host/HostdProcessTracker.h"
#include "core/Host/ProjectHost.h"

#include <QHash>
#include <QUuid>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace mirovanti {

class HostdClient;
struct HostdProcessStarted;

// The handlers that end a host's processes and watches when it is lost or
// closed. Safe from any thread; handlers run outside its lock.
class RemoteHostLoss {
public:
    // The handler's key; none once closed (the handler is then not kept).
    std::optional<QUuid> onLost(std::function<void()> handler);
    void forgetLost(const std::optional<QUuid>& key);
    // Runs and forgets every handler registered so far.
    void hostLost();
    // Refuses later handlers, then runs the registered ones.
    void close();
    bool isClosed() const;

private:
    mutable std::mutex m_mutex;
    bool m_closed = false;
    QHash<QUuid, std::function<void()>> m_handlers;
};

// What a process or watch needs of its host: the client, the thread the
// client lives on, its event stream and its loss handlers (held weakly).
struct RemoteHostLink {
    std::shared_ptr<HostdClient> client;
    std::shared_ptr<QObject> context;
    std::weak_ptr<RemoteHostLoss> loss;
};

// Events of the host's stream kept until a handler is attached, then handed
// to it in arrival order (on the client's thread).
class EventTap {
public:
    static std::shared_ptr<EventTap> open(HostdEventStream& stream, QObject* context);
    void attach(std::function<void(const HostdEvent&)> handler);
    // Drops handler and buffer and stops reading; safe from inside the handler.
    void cancel();

private:
    void receive(const HostdEvent& event);

    std::recursive_mutex m_mutex;
    std::deque<HostdEvent> m_buffer;
    std::function<void(const HostdEvent&)> m_handler;
    HostdEventSubscription m_subscription;
    bool m_cancelled = false;
};

class RemoteProcess final : public HostProcess, public std::enable_shared_from_this<RemoteProcess> {
public:
    static std::shared_ptr<RemoteProcess> make(
        const HostdProcessStarted& started, bool mergeStderr, RemoteHostLink link, std::shared_ptr<EventTap> tap);
    ~RemoteProcess() override;

    QString id() const override { return m_id; }
    std::optional<qint32> pid() const override { return m_pid; }
    std::shared_ptr<HostByteStream> stdout() const override { return m_stdout; }
    std::shared_ptr<HostByteStream> stderr() const override { return m_stderr; }
    QFuture<void> writeStdin(const QByteArray& data) override;
    QFuture<void> closeStdin() override;
    QFuture<void> signal(HostSignal signal) override;
    QFuture<HostExitStatus> wait() override;

    RemoteProcess(const HostdProcessStarted& started, bool mergeStderr, RemoteHostLink link,
                  std::shared_ptr<EventTap> tap);

private:
    void handle(const HostdEvent& event);
    void resolve(const HostExitStatus& status);
    void pollAfterResync();

    const QString m_id;
    const std::optional<qint32> m_pid;
    const std::shared_ptr<HostByteStream> m_stdout = HostByteStream::create();
    const std::shared_ptr<HostByteStream> m_stderr = HostByteStream::create();
    const RemoteHostLink m_link;
    const std::shared_ptr<EventTap> m_tap;

    std::mutex m_mutex;
    HostdProcessTracker m_tracker;
    std::optional<HostExitStatus> m_status;
    FutureWaiters<HostExitStatus> m_waiters;
    std::optional<QUuid> m_lostKey;
    bool m_polledAfterResync = false;
};

class RemoteWatchSubscription final : public HostWatchSubscription {
public:
    RemoteWatchSubscription(QString id, RemoteHostLink link, std::shared_ptr<EventTap> tap);
    ~RemoteWatchSubscription() override;

    const QString& id() const { return m_id; }
    std::shared_ptr<HostStream<HostWatchEvent>> events() const override { return m_events; }
    // Ends the stream at once and asks the daemon to stop the watch.
    QFuture<void> cancel() override;

private:
    const QString m_id;
    const std::shared_ptr<HostStream<HostWatchEvent>> m_events = HostStream<HostWatchEvent>::create();
    const RemoteHostLink m_link;
    const std::shared_ptr<EventTap> m_tap;
    std::optional<QUuid> m_lostKey;
    bool m_cancelled = false;
};

} // namespace mirovanti
