#include "app/PhoneAPI/PhoneProjects.h"

#include "app/Models/Project.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"

#include <QFileInfo>

namespace mirovanti::PhoneProjects {

namespace {

QString withTilde(const QString& path, const QString& home)
{
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace

Json row(const Project& project, const QString& home)
{
    int live = 0;
    for (const SessionSpec& session : project.sessions) {
        const TerminalController* controller = TerminalRegistry::shared().existingController(session.id);
        if (controller && controller->isRunning())
            ++live;
    }
    return {
        { "id", uuidText(project.id).toStdString() },
        { "name", project.name.toStdString() },
        { "path", withTilde(project.path, home).toStdString() },
        { "exists", project.hostID.has_value() || QFileInfo(project.path).isDir() },
        { "sessions", int(project.sessions.size()) },
        { "live", live },
        { "tint", toString(project.tint).toStdString() },
        { "area", project.areaID ? Json(uuidText(*project.areaID).toStdString()) : Json(nullptr) },
    };
}

} // namespace mirovanti::PhoneProjects
