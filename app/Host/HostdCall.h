#pragma once

// A daemon client lives on one thread (its network access is that thread's):
// work for it from any other thread is posted there, and its future is
// relayed back. Work posted after the thread's context went fails as cancelled.

#include "core/Host/HostError.h"
#include "core/Host/HostFutures.h"

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <functional>
#include <memory>

namespace mirovanti {

template <typename T> void relayFuture(QFuture<T> future, const std::shared_ptr<QPromise<T>>& promise)
{
    future.then(QtFuture::Launch::Sync, [promise](QFuture<T> done) {
        try {
            if constexpr (std::is_void_v<T>)
                done.waitForFinished();
            else
                promise->addResult(awaitHostResult(done));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
}

template <typename T> QFuture<T> callOnThreadOf(QObject* context, std::function<QFuture<T>()> work)
{
    if (context && QThread::currentThread() == context->thread())
        return work();
    auto promise = std::shared_ptr<QPromise<T>>(new QPromise<T>, [](QPromise<T>* dropped) {
        if (!dropped->future().isFinished()) {
            dropped->setException(std::make_exception_ptr(HostError::cancelled()));
            dropped->finish();
        }
        delete dropped;
    });
    promise->start();
    QFuture<T> future = promise->future();
    if (context)
        QMetaObject::invokeMethod(
            context, [promise, work = std::move(work)] { relayFuture(work(), promise); }, Qt::QueuedConnection);
    return future;
}

} // namespace mirovanti
