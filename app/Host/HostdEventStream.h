#pragma once

#include "core/Host/HostdEvents.h"

#include <QUrl>
#include <QUuid>
#include <array>
#include <functional>
#include <memory>

class QObject;

namespace mirovanti {

struct HostdSubscriberLink;

// Ends its subscription when destroyed or cancelled; events not yet handed
// over are then dropped.
class HostdEventSubscription {
public:
    HostdEventSubscription() = default;
    HostdEventSubscription(HostdEventSubscription&& other) noexcept = default;
    HostdEventSubscription& operator=(HostdEventSubscription&& other) noexcept;
    ~HostdEventSubscription() { cancel(); }

    void cancel();

private:
    friend class HostdEventStream;
    explicit HostdEventSubscription(std::shared_ptr<HostdSubscriberLink> link)
        : m_link(std::move(link))
    {
    }
    std::shared_ptr<HostdSubscriberLink> m_link;
};

// The one GET "/events" connection of a host daemon, shared by every part of
// the app that follows the host. It resumes from the daemon's epoch and last
// sequence number after a drop, waiting 1, 2, 4, 8 and then 15 s between
// attempts, and never gives up by itself. It lives on the thread that made
// it, whose event loop runs it; its state may be read from any thread.
class HostdEventStream {
public:
    enum class Phase { idle, connecting, open, reconnecting };
    struct State {
        Phase phase = Phase::idle;
        int attempt = 0; // of reconnecting: attempts since the stream was last open
        bool operator==(const State&) const = default;
    };

    static constexpr std::array<int, 5> backoff {1, 2, 4, 8, 15};
    // How long one connection may last before it is dropped and resumed.
    static constexpr int requestTimeout = 86400;
    // A failed open's body is read up to this many bytes.
    static constexpr qsizetype refusalBodyLimit = 4096;

    // Waits the given seconds, then calls `resume` (from the event loop). The
    // default runs a timer; a test records the delays instead.
    using Waiter = std::function<void(int seconds, std::function<void()> resume)>;

    // No address: every attempt fails (a client that is not on a socket).
    HostdEventStream(QUrl baseURL = {}, QString token = {});
    ~HostdEventStream();
    HostdEventStream(const HostdEventStream&) = delete;
    HostdEventStream& operator=(const HostdEventStream&) = delete;

    // Every event read from now on reaches `handler` in order, on the
    // thread of `context`, until the subscription ends or `context` goes.
    // Subscriptions outlive stop() and start().
    [[nodiscard]] HostdEventSubscription subscribe(QObject* context, std::function<void(const HostdEvent&)> handler);

    // Starts the read loop unless it runs.
    void start();
    // Ends the connection and the loop; the state becomes idle. The resume
    // point is kept for a later start().
    void stop();

    State state() const;
    // Called with every change of state, on the stream's thread, the extra
    // hook after the observers.
    QUuid addStateObserver(std::function<void(const State&)> observer);
    void removeStateObserver(const QUuid& id);
    void setOnStateChange(std::function<void(const State&)> hook);

    // "/events", with "?since=…&epoch=…" once the daemon's position is known.
    QString nextTarget() const;

    void setWaiter(Waiter waiter);

private:
    friend struct HostdSubscriberLink;
    class Loop;
    std::shared_ptr<Loop> m_loop;
};

} // namespace mirovanti
