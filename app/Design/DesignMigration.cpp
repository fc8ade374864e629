#include "app/Design/DesignMigration.h"

#include "core/Foundation/Json.h"
#include "core/Host/HostError.h"
#include "app/Models/Project.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti {

namespace {

// Symbolic links and ".." resolved, as far as the path exists.
QString normalizedFolder(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

} // namespace

DesignMigration::DesignMigration(QString directory, std::vector<Project> projects)
    : m_directory(std::move(directory))
    , m_projects(std::move(projects))
{
}

std::vector<DesignProject> DesignMigration::legacyProjects() const
{
    QFile file(m_directory + QStringLiteral("/projects.json"));
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw HostError::permissionDenied(file.fileName());
    const Json root = parseJson(file.readAll());
    const KeyedDecoder index = JsonDecoder(root).keyed();
    const JsonDecoder list = index.at("projects");
    if (!list.json().is_array())
        list.typeMismatch("Array");
    std::vector<DesignProject> out;
    for (std::size_t i = 0; i < list.json().size(); ++i) {
        const KeyedDecoder entry = list.element(i).keyed();
        DesignProject design;
        design.id = entry.decode<QUuid>("id");
        design.name = entry.decode<QString>("name");
        design.location = entry.decodeIfPresent<QString>("location");
        for (const QString& folder : entry.decode<std::vector<QString>>("linkedFolders", {}))
            design.linkedFolders << folder;
        design.migrated = entry.hasValue("migratedTo");
        out.push_back(std::move(design));
    }
    return out;
}

std::vector<DesignProject> DesignMigration::unlinked() const
{
    std::vector<DesignProject> out;
    for (DesignProject& design : legacyProjects()) {
        const bool claimed = std::any_of(design.linkedFolders.begin(), design.linkedFolders.end(),
                                         [&](const QString& folder) {
                                             return std::any_of(m_projects.begin(), m_projects.end(), [&](const Project& work) {
                                                 return !work.isRemote()
                                                     && normalizedFolder(work.path) == normalizedFolder(folder);
                                             });
                                         });
        if (!design.migrated && !claimed)
            out.push_back(std::move(design));
    }
    return out;
}

QString DesignMigration::sourceRoot(const DesignProject& design) const
{
    return design.location ? *design.location : m_directory + QStringLiteral("/projects/") + uuidText(design.id);
}

} // namespace mirovanti
