#pragma once

#include "core/Host/ProjectHost.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <mutex>

namespace mirovanti::test {

// The future's value, waiting for it on this thread; its error is thrown.
template <typename T> T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Expects the operation to fail with exactly this HostError (and its sentence).
template <typename Operation> void expectHostError(Operation&& operation, const HostError& expected)
{
    try {
        operation();
        ADD_FAILURE() << "succeeded; expected: " << expected.message().toStdString();
    } catch (const HostError& error) {
        EXPECT_TRUE(error == expected) << "got: " << error.message().toStdString()
                                       << "; expected: " << expected.message().toStdString();
        EXPECT_EQ(error.message(), expected.message());
    }
}

// Gathers a stream's items on the threads that produce them.
template <typename T> class StreamCollector {
public:
    explicit StreamCollector(const std::shared_ptr<HostStream<T>>& stream)
    {
        m_state->clock.start();
        stream->consume(
            nullptr,
            [state = m_state](const T& item) {
                std::lock_guard lock(state->mutex);
                state->items.push_back(item);
            },
            [state = m_state] {
                std::lock_guard lock(state->mutex);
                state->endedAt = state->clock.elapsed();
            });
    }
    std::vector<T> items() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->items;
    }
    // The chunks of a byte stream joined.
    QByteArray bytes() const requires std::is_same_v<T, QByteArray>
    {
        QByteArray joined;
        for (const QByteArray& chunk : items())
            joined += chunk;
        return joined;
    }
    bool ended() const { return endedAt() >= 0; }
    // Milliseconds from the collector's start to the stream's end; -1 before it.
    qint64 endedAt() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->endedAt;
    }

private:
    struct State {
        std::mutex mutex;
        QElapsedTimer clock;
        std::vector<T> items;
        qint64 endedAt = -1;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace mirovanti::test
