#pragma once

// Futures for blocking work done elsewhere. An exception thrown by the work
// fails the future as it was thrown (QtConcurrent alone would wrap it in
// QUnhandledException).

#include "core/Foundation/SerialQueue.h"
#include "core/Host/HostError.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>
#include <type_traits>

namespace mirovanti {

namespace detail {
template <typename T, typename Work> void fulfil(QPromise<T>& promise, Work& work)
{
    try {
        if constexpr (std::is_void_v<T>)
            work();
        else
            promise.addResult(work());
    } catch (...) {
        promise.setException(std::current_exception());
    }
}
} // namespace detail

// Runs the work on a thread pool, the shared one unless said.
template <typename Work>
auto runOnPool(Work work, QThreadPool* pool = QThreadPool::globalInstance()) -> QFuture<std::invoke_result_t<Work&>>
{
    using T = std::invoke_result_t<Work&>;
    return QtConcurrent::run(
        pool, [work = std::move(work)](QPromise<T>& promise) mutable { detail::fulfil(promise, work); });
}

// Runs the work on the queue's thread.
template <typename Work> auto runOnQueue(SerialQueue& queue, Work work) -> QFuture<std::invoke_result_t<Work&>>
{
    using T = std::invoke_result_t<Work&>;
    // Work the queue drops unrun (posted after the application object went
    // away) fails with HostError::cancelled() rather than ending cancelled:
    // an `onFailed` handler reads a bare cancellation as a result that is not
    // there, and crashes.
    auto promise = std::shared_ptr<QPromise<T>>(new QPromise<T>, [](QPromise<T>* dropped) {
        if (!dropped->future().isFinished()) {
            dropped->setException(std::make_exception_ptr(HostError::cancelled()));
            dropped->finish();
        }
        delete dropped;
    });
    promise->start();
    QFuture<T> future = promise->future();
    queue.post([promise, work = std::move(work)]() mutable {
        detail::fulfil(*promise, work);
        promise->finish();
    });
    return future;
}

// For a thread that may wait: the future's result once it has finished. It
// throws what the future failed with, and HostError::cancelled() when the
// future ended without a result, as a host's work does that was still queued
// when the application object went away, or when it would wait after that.
// Without a result type, a cancelled future is that error too, never a success.
template <typename T> T awaitHostResult(QFuture<T> future)
{
    // Once the application object is closing no host answers any more (its
    // queues drop their work), and Qt's wait would ask the shared pool, gone
    // with it, for work to run meanwhile: a crash as the program ends.
    if (!future.isFinished() && QCoreApplication::closingDown())
        throw HostError::cancelled();
    future.waitForFinished();
    if constexpr (std::is_void_v<T>) {
        if (future.isCanceled())
            throw HostError::cancelled();
    } else {
        if (future.resultCount() == 0)
            throw HostError::cancelled();
        return future.result();
    }
}

} // namespace mirovanti
