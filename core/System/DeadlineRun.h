#pragma once

#include "core/System/ChildProcess.h"

#include <QByteArray>
#include <functional>

namespace mirovanti {

// Runs a command to its end on the calling thread, which it blocks: standard
// output and error in one pipe, standard input the null device, the command
// leading a process group of its own so the deadline's signals reach what it
// started. At the deadline the group gets SIGTERM (and `onDeadline` is
// called), `killGraceMs` later SIGKILL; once the command has exited, output is
// still read for `drainMs` while something it started holds the pipe.
struct DeadlineRun {
    struct Limits {
        double deadlineMs = 0;
        double killGraceMs = 0;
        double drainMs = 0;
    };
    struct Result {
        QByteArray output;
        ChildProcess::ExitStatus status;
        bool timedOut = false;
    };

    // `options` names the executable, arguments, environment and folder; the
    // streams and the group are set here. Throws ChildProcessError when the
    // command cannot be started.
    static Result run(ChildProcess::Options options, const Limits& limits,
                      const std::function<void()>& onDeadline = {});
};

} // namespace mirovanti
