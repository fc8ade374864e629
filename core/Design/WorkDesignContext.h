#pragma once

#include <QStringList>
#include <QUuid>

namespace mirovanti {

// The design a design agent works on: the work project it belongs to, the
// design's own folder and the folders the agent may read.
struct WorkDesignContext {
    QUuid workProjectID;
    QString workRoot;
    QString designRoot;
    QStringList referenceDirs;
};

} // namespace mirovanti
