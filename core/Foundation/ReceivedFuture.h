#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <exception>
#include <memory>
#include <type_traits>

namespace mirovanti {

namespace detail {
// Hands what the future ended with (its results, failure or cancellation) to the promise, and ends it.
template <typename T> void passOn(QFuture<T> ended, QPromise<T>& promise)
{
    try {
        ended.waitForFinished(); // throws what the work failed with
        if constexpr (!std::is_void_v<T>) {
            if constexpr (std::is_copy_constructible_v<T>) {
                for (int index = 0; index < ended.resultCount(); ++index)
                    promise.addResult(ended.resultAt(index));
            } else if (ended.resultCount() > 0) {
                promise.addResult(ended.takeResult());
            }
        }
        if (ended.isCanceled())
            promise.future().cancel();
    } catch (...) {
        promise.setException(std::current_exception());
    }
    promise.finish();
}
} // namespace detail

// The same future, but ending on the receiver's thread, and cancelled
// instead once the receiver is gone. Work that ends on another thread is
// continued through it: Qt 6.4's `then(context, …)` looks at the context
// from the thread the work ended on, which crashes when the receiver is
// destroyed in that moment, and a continuation attached just as such a
// future ends can run twice. A watcher hears of the end under the future's
// own lock, so continuations attached to this one run where they are
// attached. A future that has already ended is copied at once, so what is
// ready is still continued before the caller goes on.
template <typename T>
QFuture<T> receivedBy(QObject* receiver, QFuture<T> future)
{
    // Elsewhere the watcher would belong to no thread that runs an event loop, and the future would never end.
    if (!receiver || receiver->thread() != QThread::currentThread())
        qFatal("receivedBy: called off the receiver's thread");
    QPromise<T> promise;
    promise.start();
    QFuture<T> received = promise.future();
    if (future.isFinished()) {
        detail::passOn(std::move(future), promise);
        return received;
    }
    // The watcher is the receiver's child: when the receiver goes, so do the
    // watcher and the promise, which then ends cancelled. Once the application
    // object has gone, as when statics are destroyed at exit, nothing is
    // continued any more: what would run could reach objects already destroyed.
    const auto ending = std::shared_ptr<QPromise<T>>(new QPromise<T>(std::move(promise)), [](QPromise<T>* left) {
        if (QCoreApplication::instance())
            delete left;
    });
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, ending] {
        // A continuation may destroy the receiver, and with it the watcher and this slot: nothing of
        // theirs is touched once the promise ends.
        const QFuture<T> ended = watcher->future();
        watcher->deleteLater();
        const std::shared_ptr<QPromise<T>> kept = ending;
        detail::passOn(ended, *kept);
    });
    watcher->setFuture(std::move(future));
    return received;
}

} // namespace mirovanti
