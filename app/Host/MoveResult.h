#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <vector>

namespace mirovanti {

// A command that installs a moved project's dependencies on the server,
// chosen by a lock file at the top of the folder. The result view keys its
// rows by the whole value.
struct InstallCommand {
    QString lockfile; // the file name that selected it
    QString command;  // a shell command line, run in the copied folder

    bool operator==(const InstallCommand&) const = default;
};

inline size_t qHash(const InstallCommand& install, size_t seed = 0)
{
    return qHashMulti(seed, install.lockfile, install.command);
}

// Outcome of a finished move of a project to a server.
struct MoveResult {
    QUuid projectID; // the project's new id, on the host and in the store
    QString hostID;
    QString destination; // the resolved folder on the server
    std::int64_t fileCount = 0;
    std::int64_t bytes = 0;
    QStringList excludedPresent;
    double duration = 0; // seconds, on a monotonic clock
    QStringList warnings;
    std::vector<InstallCommand> installCommands;

    bool operator==(const MoveResult&) const = default;
};

} // namespace mirovanti
