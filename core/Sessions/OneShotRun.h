#pragma once

#include "core/Foundation/Environment.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti {

// One headless run of an engine CLI for a single answer, in a private folder
// made for it (0700, under $XDG_RUNTIME_DIR when set, else the temporary
// folder) that is its working folder and is removed when the run ends, also
// after a kill. Its input goes to an "input" file and its output to an
// "output" file in that folder (0600). A run past its limit is asked to
// stop (TERM to its process group) and killed when it does not. Blocking:
// run it off the GUI thread.
struct OneShotRun {
    QString executable;
    QStringList arguments;
    Environment environment; // the child's whole environment
    double timeoutSeconds = 20;
    // The folder's name starts with "mirovanti-<purpose>-".
    QString purpose;
    // The input file on standard input; else the null device.
    bool inputOnStandardInput = true;
    // The error output kept in an "error" file; else dropped.
    bool keepError = false;
    // At most this much of "output" and "error" is read.
    qint64 readLimit = 65536;
    // Called with the run's folder before the start: writes what the command
    // needs there and completes its arguments; false gives up the run.
    std::function<bool(const QString& folder, QStringList& arguments)> prepare;

    struct Outcome {
        enum class End { notRun, exited, signaled, timedOut };
        End end = End::notRun;
        int status = 0; // the exit status or the signal
        QByteArray output;
        QByteArray error;
        QString problem; // why it did not run
    };

    Outcome run(const QByteArray& input) const;
};

} // namespace mirovanti
