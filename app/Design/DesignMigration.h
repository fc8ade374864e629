#pragma once

#include "core/Design/DesignDevice.h"
#include "core/Foundation/Json.h"

#include <QDateTime>

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

struct Project;
struct DesignProject;

// The older app-level design store ("projects.json" in its folder) and the
// move of its designs into Work projects.
class DesignMigration {
public:
    // Marks a legacy project as moved into a Work project's design catalog.
    struct Marker {
        QUuid workProjectID;
        QString hostID;
        QString relativePath; // below the Work root, ".mirovanti/design/<name>"
        QUuid designID;
        QString sourceName; // the project's name when it was moved
        bool operator==(const Marker&) const = default;
        Json toJson() const;
        static Marker fromJson(const JsonDecoder& decoder);
    };

    DesignMigration(QString directory, std::vector<Project> projects);

    // The index's entries in order; none without an index. Throws the read or
    // decode error of an index that exists; an entry that does not decode is
    // skipped and logged.
    std::vector<DesignProject> legacyProjects() const;
    // The entries no Work project on this machine claims and not migrated yet.
    std::vector<DesignProject> unlinked() const;
    // The folder of a legacy design: its location, else "projects/<UUID>".
    QString sourceRoot(const DesignProject& design) const;

private:
    QString m_directory;
    std::vector<Project> m_projects;
};

// A design project: of the older app-level list in "projects.json", or a
// design of a Work project's catalog.
struct DesignProject {
    QUuid id;
    QString name;
    QDateTime created;
    QDateTime updated;
    DesignDevice device;
    QStringList linkedFolders; // absolute, standardized, no repeats
    std::optional<QString> location; // its folder, when not the default one
    std::optional<DesignMigration::Marker> migratedTo;

    bool operator==(const DesignProject&) const = default;
    // Sorted keys, UTC dates in whole seconds, "linkedFolders" always.
    Json toJson() const;
    // Every key required but the optional ones; an older "linkedProjectPath"
    // stands for one linked folder.
    static DesignProject fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
