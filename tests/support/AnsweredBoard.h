#pragma once

// Waits for a project's board store: it refuses edits until its board has
// answered, and answers its reads and writes later.

#include "app/Models/Project.h"
#include "app/Tasks/TaskStore.h"
#include "tests/support/TestEnvironment.h"

#include <QFuture>
#include <gtest/gtest.h>

namespace mirovanti::test {

// Until the future (a load, a save, the first answer) is finished.
template <typename T> bool finished(const QFuture<T>& future)
{
    return waitUntil([&future] { return future.isFinished(); });
}

// The project's store once its board has answered, and every caller that
// waited for the answer before has had it.
inline TaskStore& answeredStore(const Project& project)
{
    TaskStore& store = TaskStore::store(project);
    EXPECT_TRUE(finished(store.answeredPlan()));
    return store;
}

} // namespace mirovanti::test
