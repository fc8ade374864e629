/*
 * Resolves a task's file entry to a cleaned absolute path, or to none when it leaves the project
 * folder.
 */
#include "app/Tasks/TaskFileTarget.h"

#include "app/Models/Project.h"
#include "core/Host/LocalHost.h"

#include <QDir>

namespace mirovanti {

std::optional<QString> taskFileTarget(const Project& project, const QString& entry)
{
    if (entry.isEmpty() || project.path.isEmpty())
        return std::nullopt;
    const QString root = QDir::cleanPath(project.path);
    const QString path
        = QDir::cleanPath(entry.startsWith(QLatin1Char('/')) ? entry : project.path + QLatin1Char('/') + entry);
    // The closing slash keeps "/work/app2/x" from passing as inside "/work/app"; a root of "/" has
    // its slash already and gets no second one.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return std::nullopt;
    if (!project.hostID && LocalHost::shared().existence(path) == HostExistence::missing())
        return std::nullopt;
    return path;
}

} // namespace mirovanti
