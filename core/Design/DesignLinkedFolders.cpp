/*
 * Finds one design's entry in a shared project list and returns the folder paths it links. For the
 * root "/s/designs/home/" the id is "home" and the list is "/s/projects.json".
 */
#include "core/Design/DesignLinkedFolders.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/StoredFile.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti::DesignLinkedFolders {

QStringList of(const QString& root)
{
    // Drops a trailing slash; with it the file name would be empty and the parent one level off.
    const QString clean = QDir::cleanPath(root);
    const QString id = QFileInfo(clean).fileName();
    const std::optional<QByteArray> read
        = readRegularFile(QFileInfo(QFileInfo(clean).path()).path() + QStringLiteral("/projects.json"));
    if (!read)
        return {};
    const QByteArray& bytes = *read;
    const Json json = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!json.is_object() || !json.contains("projects") || !json["projects"].is_array())
        return {};
    for (const Json& entry : json["projects"]) {
        if (!entry.is_object() || entry.value("id", Json()) != Json(id.toStdString()))
            continue;
        if (const auto folders = stringArray(entry.value("linkedFolders", Json())))
            return *folders;
        if (const Json path = entry.value("linkedProjectPath", Json()); path.is_string())
            return {QString::fromStdString(path.get<std::string>())};
        // The first entry with the id decides, even when it links nothing.
        return {};
    }
    return {};
}

} // namespace mirovanti::DesignLinkedFolders
