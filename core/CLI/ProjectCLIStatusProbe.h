#pragma once

#include "core/CLI/ProjectCLIRecord.h"
#include "core/CLI/ProjectCLIStatus.h"
#include "core/Foundation/Environment.h"

#include <QString>
#include <QStringList>
#include <chrono>

namespace mirovanti::ProjectCLIStatusProbe {

// What one command run printed (standard output and error interleaved) and
// how it ended: the exit code, or the signal number; 1 when nothing ran.
struct Output {
    int code = 1;
    QString text;
    bool operator==(const Output&) const = default;
};

// The status commands' time limit.
inline constexpr std::chrono::seconds statusTimeLimit {20};

// Whether the tool's login for the project is usable, as the project's launch
// environment sees it. Blocks while the status command runs: never call it on
// the GUI thread.
ProjectCLIStatus status(const ProjectCLIRecord& record, const Environment& environment);
// Whether the command (a path, or a name on the `PATH`-form search path) is an executable file.
bool installed(const QString& command, const QString& path);
// Runs `/usr/bin/env -- <arguments>` in a process group of its own with exactly
// this environment. At the limit the group gets SIGTERM, 2 s later SIGKILL.
// Reading ends half a second after the child has exited at the latest, so a
// background child holding the output open holds nobody. Throws
// ChildProcessError when it cannot start. Blocks: never call it on the GUI thread.
Output run(const QStringList& arguments, const Environment& environment, std::chrono::milliseconds timeout);
// The status that a catalog tool's status command output means.
ProjectCLIStatus parse(const QString& id, const Output& output);

} // namespace mirovanti::ProjectCLIStatusProbe
