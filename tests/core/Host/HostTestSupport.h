#pragma once

#include "Host/ProjectHost.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <mutex>

namespace mirovanti::test {

// The future's value, waiting for it on this thread; its error is thrown.
template <typename T>
T await(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// Expects the operation to fail with exactly this HostError (and its sentence).
template <typename Operation>
void expectHostError(Operation&& operation, const HostError& expected)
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

// Gathers a byte stream on the threads that produce it.
class StreamCollector {
public:
    explicit StreamCollector(const std::shared_ptr<HostByteStream>& stream)
    {
        m_state->clock.start();
        stream->consume(
            nullptr,
            [state = m_state](const QByteArray& chunk) {
                std::lock_guard lock(state->mutex);
                state->bytes += chunk;
                ++state->chunks;
            },
            [state = m_state] {
                std::lock_guard lock(state->mutex);
                state->endedAt = state->clock.elapsed();
            });
    }
    QByteArray bytes() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->bytes;
    }
    int chunks() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->chunks;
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
        QByteArray bytes;
        int chunks = 0;
        qint64 endedAt = -1;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace mirovanti::test
