#pragma once

#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>

namespace mirovanti {

// Outcome of a finished move of a project to a server.
struct MoveResult {
    QUuid projectID; // the project's id on the host
    QString hostID;
    QString destination;
    std::int64_t fileCount = 0;
    std::int64_t bytes = 0;
    QStringList excludedPresent;
    double duration = 0; // seconds
    QStringList warnings;
    QStringList installCommands;
};

} // namespace mirovanti
