/*
 * Suggests where a new local project could go and checks its name and target path, giving a
 * message for the first problem found or nothing. It reads the disk but creates nothing.
 */
#include "app/Models/AddLocalProjectModel.h"

#include <QDir>
#include <QFileInfo>

namespace mirovanti::AddLocalProjectModel {

QString defaultLocation(const std::vector<Project>& projects, const QString& home)
{
    const Project* newest = nullptr;
    // Projects on a host are skipped, and of two created at the same moment the earlier in the
    // list wins.
    for (const Project& project : projects)
        if (!project.hostID && (!newest || project.createdAt > newest->createdAt))
            newest = &project;
    // The parent folder is suggested: /home/a/Work/x gives /home/a/Work.
    if (newest)
        return QFileInfo(newest->path).path();
    const QString developer = QDir(home).filePath(QStringLiteral("Developer"));
    return QFileInfo(developer).isDir() ? developer : home;
}

std::optional<QString> nameProblem(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Enter a project name");
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') || name.contains(u':')
        || name.contains(QChar(0)))
        return QStringLiteral("The name cannot contain / or : or be . or ..");
    return std::nullopt;
}

QString folder(const QString& name, const QString& location)
{
    // A location of "/" gives "/x", not "//x".
    return location.endsWith(u'/') ? location + name : location + u'/' + name;
}

std::optional<QString> problem(const QString& name, const QString& location)
{
    if (auto message = nameProblem(name))
        return message;
    const QFileInfo target(folder(name, location));
    // exists() follows links and is false for a dangling one, so the link test catches it; it is
    // then reported as a file.
    if (target.exists() || target.isSymLink())
        return target.isDir() ? QStringLiteral("A folder with this name already exists")
                              : QStringLiteral("A file with this name already exists");
    return std::nullopt;
}

} // namespace mirovanti::AddLocalProjectModel
