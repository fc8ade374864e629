#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace mirovanti {

// Names one opened design: the Work project (a code project whose folder
// holds the design catalog), the host it lives on, its folder there, the
// design and the design's folder. All paths are the host's.
struct WorkDesignContext {
    QUuid workProjectID;
    QString hostID; // "local" for this machine
    QString workRoot;
    std::optional<QUuid> designID; // none: the catalog alone
    QString designRoot;

    WorkDesignContext() = default;
    // `workRoot` is standardised ("." and ".." removed, no trailing slash);
    // a given design root is kept as given, else it is the catalog folder.
    WorkDesignContext(const QUuid& workProjectID, const QString& hostID, const QString& workRoot,
                      const std::optional<QUuid>& designID, const std::optional<QString>& designRoot);

    // The folders a design agent on this design may read besides its own.
    QStringList referenceDirs() const { return {workRoot}; }

    bool operator==(const WorkDesignContext&) const = default;
    Json toJson() const;
    // A context decoded from outside (environment, bridges, tool arguments) is
    // kept as it stands but never used as a path: resolve it through the
    // catalog first.
    static WorkDesignContext fromJson(const JsonDecoder& decoder);
};

// "." and ".." resolved and no trailing slash; symbolic links are not resolved.
QString standardizedDesignPath(const QString& path);

} // namespace mirovanti
