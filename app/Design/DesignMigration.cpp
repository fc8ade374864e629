#include "app/Design/DesignMigration.h"

#include "app/Design/DesignProjectStore.h"

#include "core/Foundation/Json.h"
#include "app/Models/Project.h"

#include <QDir>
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

QString designProjectDate(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODate);
}

QDateTime designProjectDateFrom(const JsonDecoder& decoder)
{
    const QString text = decoder.decode<QString>();
    const std::optional<QDateTime> date = parseInternetDate(text);
    if (!date)
        decoder.fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Invalid date: ") + text);
    return *date;
}

} // namespace

Json DesignMigration::Marker::toJson() const
{
    return { { "designID", uuidText(designID).toStdString() },
             { "hostID", hostID.toStdString() },
             { "relativePath", relativePath.toStdString() },
             { "sourceName", sourceName.toStdString() },
             { "workProjectID", uuidText(workProjectID).toStdString() } };
}

DesignMigration::Marker DesignMigration::Marker::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    return { keyed.decode<QUuid>("workProjectID"), keyed.decode<QString>("hostID"),
             keyed.decode<QString>("relativePath"), keyed.decode<QUuid>("designID"),
             keyed.decode<QString>("sourceName") };
}

Json DesignProject::toJson() const
{
    Json folders = Json::array();
    for (const QString& folder : linkedFolders)
        folders.push_back(folder.toStdString());
    Json out = { { "created", designProjectDate(created).toStdString() },
                 { "device", device.rawValue().toStdString() },
                 { "id", uuidText(id).toStdString() },
                 { "linkedFolders", std::move(folders) },
                 { "name", name.toStdString() },
                 { "updated", designProjectDate(updated).toStdString() } };
    if (location)
        out["location"] = location->toStdString();
    if (migratedTo)
        out["migratedTo"] = migratedTo->toJson();
    return out;
}

DesignProject DesignProject::fromJson(const JsonDecoder& decoder)
{
    const KeyedDecoder entry = decoder.keyed();
    DesignProject design;
    design.id = entry.decode<QUuid>("id");
    design.name = entry.decode<QString>("name");
    design.created = designProjectDateFrom(entry.at("created"));
    design.updated = designProjectDateFrom(entry.at("updated"));
    const QString device = entry.decode<QString>("device");
    const std::optional<DesignDevice> known = DesignDevice::fromRawValue(device);
    if (!known)
        entry.at("device").fail(DecodeError::Kind::DataCorrupted, QStringLiteral("Unknown device: ") + device);
    design.device = *known;
    if (entry.hasValue("linkedFolders")) {
        for (const QString& folder : entry.decode<std::vector<QString>>("linkedFolders"))
            design.linkedFolders << folder;
    } else if (const auto older = entry.decodeIfPresent<QString>("linkedProjectPath")) {
        design.linkedFolders << *older;
    }
    design.location = entry.decodeIfPresent<QString>("location");
    if (entry.hasValue("migratedTo"))
        design.migratedTo = DesignMigration::Marker::fromJson(entry.at("migratedTo"));
    return design;
}

DesignMigration::DesignMigration(QString directory, std::vector<Project> projects)
    : m_directory(std::move(directory))
    , m_projects(std::move(projects))
{
}

std::vector<DesignProject> DesignMigration::legacyProjects() const
{
    std::optional<DesignProjectStore::Index> index = DesignProjectStore::Index::read(m_directory);
    return index ? std::move(index->projects) : std::vector<DesignProject>();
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
        if (!design.migratedTo && !claimed)
            out.push_back(std::move(design));
    }
    return out;
}

QString DesignMigration::sourceRoot(const DesignProject& design) const
{
    return design.location ? *design.location : m_directory + QStringLiteral("/projects/") + uuidText(design.id);
}

} // namespace mirovanti
