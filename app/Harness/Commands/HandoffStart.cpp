/*
 * Keeps one process-wide callable in a function-local static; install replaces it, and start tests
 * it first because calling an empty std::function would throw std::bad_function_call.
 */
#include "app/Harness/Commands/HandoffStart.h"

#include "core/Foundation/Error.h"

namespace mirovanti::HandoffStart {

namespace {

Start& installed()
{
    static Start start;
    return start;
}

} // namespace

void install(Start start)
{
    installed() = std::move(start);
}

void start(HarnessSession& thread, const QString& to, const Project& project)
{
    if (!installed())
        throw Error(QStringLiteral("The app is not ready."));
    installed()(thread, to, project);
}

} // namespace mirovanti::HandoffStart
