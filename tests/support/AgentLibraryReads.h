#pragma once

// The agent library answers on this thread once its file work on the host
// layer's pool is done: these wait for that answer, never for a time.

#include "app/Models/AgentLibrary.h"
#include "core/Host/HostFiles.h"
#include "tests/support/TestEnvironment.h"

#include <QFuture>
#include <gtest/gtest.h>
#include <type_traits>

namespace mirovanti::test {

// What the library's work answered, once it has come back; the work's failure is thrown.
template <typename T> T libraryAnswer(QFuture<T> future)
{
    const bool answered = waitUntil([&] { return future.isFinished(); });
    if (!answered)
        ADD_FAILURE() << "the library never answered";
    if constexpr (std::is_void_v<T>) {
        if (answered)
            future.waitForFinished();
    } else {
        return answered ? future.result() : T {};
    }
}

// The shared library of the folder once it has read the folder's definitions as they are now, and no
// reading asked before has yet to begin: the one asked as the library was made could otherwise begin on
// another pool thread after this one, and after a list the test sets, and replace it.
inline AgentLibrary& readLibrary(const QString& projectPath)
{
    AgentLibrary& library = AgentLibrary::library(projectPath);
    if (!HostFiles::waitingPool().waitForDone(eventTimeoutMs))
        ADD_FAILURE() << "the library's earlier readings never ended";
    libraryAnswer(library.reload());
    return library;
}

} // namespace mirovanti::test
