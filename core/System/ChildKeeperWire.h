#pragma once

// What the program and a child's keeper (core/System/Keeper) tell each other
// over their two pipes. Plain values, so the keeper needs nothing but libc.
//
// The keeper runs as
//   mirovanti-keeper <command fd> <report fd> <g or -> <folder or ""> <path> <argv0> <arguments...>
// with the child's environment, and reports first `started` or `failed`, then
// `exited` once the child has ended. A command is two bytes; the end of the
// command pipe (the program is gone) ends every descendant, as `endTree` does.

namespace mirovanti::keeper {

// Where a child that never ran its program failed.
enum Step : int { StepNone, StepPrepare, StepFolder, StepExec };

struct Report {
    enum Kind : int { Started = 1, Failed, Exited };
    int kind = 0;
    // Started: the child's pid. Failed: the step. Exited: 1 when a signal ended it.
    int first = 0;
    // Failed: the error number. Exited: the exit code or the signal's number.
    int second = 0;
};

enum Command : char {
    SignalChild = 's', // the second byte is the signal's number
    SignalGroup = 'g', // the same, to the group the child leads
    EndTree = 'k', // every descendant is killed; the second byte is not read
};

} // namespace mirovanti::keeper
