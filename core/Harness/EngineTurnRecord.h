#pragma once

// What one running turn did: its final response, the files it wrote and the
// checks it ran, in the order first reported.

#include "core/Harness/EngineWorkerReport.h"

#include <QHash>

namespace mirovanti {

struct EngineTurnRecord {
    std::optional<QString> finalResponse;
    QStringList changedFiles;
    QStringList checkIDs;
    QHash<QString, EngineWorkerReport::Check> checksByID;

    // Keeps the text as given unless it is blank.
    void respond(const QString& text);
    void changed(const QString& path);
    // A check reported again keeps its place and takes the latest values.
    void checked(const QString& id, const QString& command, bool succeeded);
    std::vector<EngineWorkerReport::Check> checks() const;
};

} // namespace mirovanti
