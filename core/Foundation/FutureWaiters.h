#pragma once

#include <QFuture>
#include <QPromise>
#include <exception>
#include <memory>
#include <vector>

namespace mirovanti {

// Everyone waiting for one piece of work. A QFuture takes a single
// continuation, so each waiter gets a future of its own, and all of them end
// when the work does. Not thread-safe: one thread adds and ends.
template <typename T>
class FutureWaiters {
public:
    QFuture<T> wait()
    {
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        m_promises.push_back(promise);
        return promise->future();
    }

    template <typename... Value>
    void finish(const Value&... value)
    {
        for (const auto& promise : take()) {
            if constexpr (sizeof...(Value) > 0)
                promise->addResult(value...);
            promise->finish();
        }
    }

    void fail(const std::exception_ptr& error)
    {
        for (const auto& promise : take()) {
            promise->setException(error);
            promise->finish();
        }
    }

private:
    std::vector<std::shared_ptr<QPromise<T>>> take() { return std::exchange(m_promises, {}); }

    std::vector<std::shared_ptr<QPromise<T>>> m_promises;
};

} // namespace mirovanti
