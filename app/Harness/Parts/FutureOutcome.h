#pragma once

// How a finished future ended, for chains that go on whatever happened.

#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"

#include <QFuture>
#include <QObject>
#include <exception>
#include <utility>

namespace mirovanti {

// The error a finished future ended with; a cancelled one is HostError's
// cancelled. None when it succeeded.
template <typename T>
std::exception_ptr futureFailure(QFuture<T> future)
{
    try {
        future.waitForFinished();
        if (future.isCanceled())
            return std::make_exception_ptr(HostError::cancelled());
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

// The sentence an error shows.
inline QString failureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Calls `done` with the future's failure (none on success) once it ends,
// on the context's thread, unless the context went.
template <typename T, typename Done>
void whenFinished(QFuture<T> future, QObject* context, Done done)
{
    receivedBy(context, future).then(context, [done](QFuture<T> ended) { done(futureFailure(ended)); })
        .onCanceled(context, [done] { done(std::make_exception_ptr(HostError::cancelled())); });
}

} // namespace mirovanti
