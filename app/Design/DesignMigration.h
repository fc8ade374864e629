#pragma once

#include "core/Design/DesignDevice.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

struct Project;

// A design project of the older app-level store, as its index lists it.
struct DesignProject {
    QUuid id;
    QString name;
    std::optional<QString> location; // its folder, when the person chose one
    QStringList linkedFolders; // the code folders it was made for
    bool migrated = false; // the index carries a "migratedTo" marker
    DesignDevice device;
};

// The older app-level design store ("projects.json" in its folder) and the
// move of its designs into Work projects.
class DesignMigration {
public:
    DesignMigration(QString directory, std::vector<Project> projects);

    // The index's entries in order; none without an index. Throws the read or
    // decode error of an index that exists.
    std::vector<DesignProject> legacyProjects() const;
    // The entries no Work project on this machine claims and not migrated yet.
    std::vector<DesignProject> unlinked() const;
    // The folder of a legacy design: its location, else "projects/<UUID>".
    QString sourceRoot(const DesignProject& design) const;

private:
    QString m_directory;
    std::vector<Project> m_projects;
};

} // namespace mirovanti
