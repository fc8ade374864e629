/*
 * Starts a command with its output piped, then loops over one poll that waits for output, the
 * command's end or the next time limit. Each pass reads the clock once, collects an exit, sends
 * the signals that are due and only then works out how long to sleep. After the loop the pipe is
 * closed and the exit status joins the output in the result.
 */
#include "core/System/DeadlineRun.h"

#include "core/System/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// Suspend does not count against a deadline.
double deadlineNowMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

} // namespace

DeadlineRun::Result DeadlineRun::run(ChildProcess::Options options, const Limits& limits,
                                     const std::function<void()>& onDeadline)
{
    options.stdinMode = ChildProcess::Stdio::null();
    options.stdoutMode = ChildProcess::Stdio::pipe();
    options.stderrMode = ChildProcess::Stdio::toStdout();
    options.newProcessGroup = true;
    const std::unique_ptr<ChildProcess> child = ChildProcess::start(options);
    UniqueFd output(child->takeStdout());
    // Wakes the wait when the command ends while a child of it holds the pipe;
    // unlike a watch opened on its pid now, it also sees an end that came first.
    const int exitWatch = child->exitDescriptor();

    const double deadline = deadlineNowMs() + limits.deadlineMs;
    std::optional<double> exitedAt;
    std::optional<double> killAt;
    bool killed = false;
    Result result;
    while (true) {
        const double now = deadlineNowMs();
        if (!exitedAt && child->waitForFinished(0))
            exitedAt = now;
        // The exit is checked first, so a command found ended in this pass is not marked as timed
        // out. With a deadline of 5000 and a grace of 2000, SIGTERM goes out at about 5000 ms and
        // SIGKILL at about 7000 ms.
        if (!exitedAt && !killAt && now >= deadline) {
            result.timedOut = true;
            child->sendSignal(SIGTERM, true);
            killAt = now + limits.killGraceMs;
            if (onDeadline)
                onDeadline();
        }
        if (!exitedAt && killAt && !killed && now >= *killAt) {
            child->sendSignal(SIGKILL, true);
            killed = true;
        }
        if (exitedAt && (output.get() < 0 || now - *exitedAt >= limits.drainMs))
            break;

        double wait = -1; // killed: only its end remains
        if (exitedAt)
            wait = *exitedAt + limits.drainMs - now;
        else if (!killAt)
            wait = deadline - now;
        else if (!killed)
            wait = *killAt - now;
        // poll skips negative descriptors. The exit descriptor stays readable after the end, so
        // watching it during the drain would make the loop spin.
        pollfd watched[2] = { { output.get(), POLLIN, 0 }, { exitedAt ? -1 : exitWatch, POLLIN, 0 } };
        // At least 1 ms, since 0.4 would truncate to 0 and poll would return at once.
        const int ready = ::poll(watched, 2, wait < 0 ? -1 : int(std::max(1.0, wait)));
        if (ready < 0 && errno != EINTR)
            break;
        if (watched[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[65536];
            const ssize_t count = ::read(output.get(), buffer, sizeof buffer);
            if (count > 0)
                result.output.append(buffer, count);
            else if (count == 0 || errno != EINTR)
                output.reset();
        }
    }
    // Closed before the wait: after a failed poll the command may still run, and blocked on a full
    // pipe it would not end.
    output.reset();
    child->waitForFinished();
    result.status = child->exitStatus().value_or(ChildProcess::ExitStatus {});
    return result;
}

} // namespace mirovanti
