#pragma once

// A stream of items with one consumer and no limit: the producer yields from
// any thread, items wait until the consumer attaches and then arrive in the
// order yielded, followed by the end.
//
//   process->stdout()->consume(this, [](const QByteArray& chunk) { ... }, [] { ... });
//
// With a context object the callbacks run on its thread (and stop when it is
// destroyed); with none they run on whichever thread yields, one at a time.

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace mirovanti {

// Carries deliveries to a context object's thread through a queued
// connection, which Qt drops safely when the context is destroyed meanwhile.
class HostStreamRelay : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void deliver(const std::function<void()>& work);
};

template <typename T> class HostStream {
public:
    static std::shared_ptr<HostStream> create() { return std::make_shared<HostStream>(); }

    // Ignored once the stream has finished.
    void yield(T item)
    {
        std::unique_lock lock(m_mutex);
        if (m_finished)
            return;
        m_items.push_back(std::move(item));
        drain(lock);
    }

    void finish()
    {
        std::unique_lock lock(m_mutex);
        if (m_finished)
            return;
        m_finished = true;
        drain(lock);
    }

    bool isFinished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    // Attaches the one consumer; a second one is ignored.
    void consume(QObject* context, std::function<void(const T&)> onItem, std::function<void()> onEnd = {})
    {
        std::unique_lock lock(m_mutex);
        Q_ASSERT(!m_attached);
        if (m_attached)
            return;
        m_attached = true;
        if (context) {
            m_relay = std::make_unique<HostStreamRelay>();
            QObject::connect(
                m_relay.get(), &HostStreamRelay::deliver, context, [](const std::function<void()>& work) { work(); },
                Qt::QueuedConnection);
        }
        m_onItem = std::move(onItem);
        m_onEnd = std::move(onEnd);
        drain(lock);
    }

private:
    // Hands over what is waiting. One thread delivers at a time, so items keep
    // their order even when several threads yield.
    void drain(std::unique_lock<std::mutex>& lock)
    {
        if (!m_attached || m_draining)
            return;
        m_draining = true;
        while (!m_items.empty() || (m_finished && !m_endDelivered)) {
            std::deque<T> batch;
            batch.swap(m_items);
            const bool end = m_finished && !m_endDelivered;
            m_endDelivered = m_endDelivered || end;
            auto deliver = [batch = std::move(batch), end, onItem = m_onItem, onEnd = m_onEnd] {
                for (const T& item : batch)
                    onItem(item);
                if (end && onEnd)
                    onEnd();
            };
            lock.unlock();
            if (m_relay)
                Q_EMIT m_relay->deliver(std::move(deliver));
            else
                deliver();
            lock.lock();
        }
        m_draining = false;
    }

    mutable std::mutex m_mutex;
    std::deque<T> m_items;
    bool m_finished = false;
    bool m_endDelivered = false;
    bool m_attached = false;
    bool m_draining = false;
    std::unique_ptr<HostStreamRelay> m_relay;
    std::function<void(const T&)> m_onItem;
    std::function<void()> m_onEnd;
};

using HostByteStream = HostStream<QByteArray>;

} // namespace mirovanti
