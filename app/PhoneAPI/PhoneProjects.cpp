#include "app/PhoneAPI/PhoneProjects.h"

#include "app/Models/AddLocalProjectModel.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/LocalHost.h"
#include "core/Phone/PhoneInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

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

QFuture<PhoneResponse> answered(PhoneResponse response)
{
    return QtFuture::makeReadyFuture(std::move(response));
}

// An input problem keeps its own status; any other error is a 400.
PhoneResponse refusal(const Error& error)
{
    const auto* problem = dynamic_cast<const PhoneInput::Problem*>(&error);
    return PhoneResponse::error(problem ? problem->status() : 400, error.message());
}

QString defaultFolder(const ProjectStore& store, const QString& home)
{
    try {
        return PhoneInput::directory(AddLocalProjectModel::defaultLocation(store.projects(), home), home);
    } catch (const Error&) {
        return home;
    }
}

std::optional<QString> bodyText(const Json& body, const char* name)
{
    const auto member = body.find(name);
    if (member == body.end() || !member->is_string())
        return std::nullopt;
    return QString::fromStdString(member->get<std::string>());
}

PhoneResponse addedProject(const QString& folder, const std::optional<QString>& name, const QString& home)
{
    ProjectStore* store = ProjectStore::current();
    if (!store)
        return PhoneResponse::error(400, QStringLiteral("no project store"));
    return PhoneResponse::ok({ { "project", row(store->addProject(folder, name), home) } });
}

PhoneResponse listFolder(const PhoneRequest& request, const ProjectStore& store, const QString& home)
{
    const QString fallback = defaultFolder(store, home);
    const std::optional<QString> path = request.string("path");
    QStringList projectPaths;
    for (const Project& project : store.projects())
        if (!project.hostID)
            projectPaths << project.path;
    Json answer = PhoneInput::locations(path && !path->isEmpty() ? *path : fallback, home, projectPaths);
    answer["default"] = fallback.toStdString();
    return PhoneResponse::ok(std::move(answer));
}

QFuture<PhoneResponse> createProjectFolder(const QString& name, const QString& parent, const QString& home)
{
    const QString location = PhoneInput::directory(parent, home);
    if (const std::optional<QString> problem = AddLocalProjectModel::problem(name, location))
        return answered(PhoneResponse::error(400, *problem));
    const QString folder = AddLocalProjectModel::folder(name, location);
    if (::mkdir(QFile::encodeName(folder).constData(), 0777) != 0)
        return answered(PhoneResponse::error(400, QString::fromLocal8Bit(std::strerror(errno))));
    const auto gitFailed = [](const QString& reason) {
        return PhoneResponse::error(400,
            QStringLiteral("The folder was created, but git init failed: ") + reason
                + QStringLiteral(". You can open the folder instead."));
    };
    return receivedBy(QCoreApplication::instance(), LocalHost::shared()
        .git({ QStringLiteral("init"), QStringLiteral("--quiet") }, folder, {}))
        .then(QCoreApplication::instance(),
            [=](const HostGitResult& result) {
                if (!result.succeeded())
                    return gitFailed(QString::fromUtf8(result.stderr));
                return addedProject(folder, name, home);
            })
        .onFailed(QCoreApplication::instance(),
            [=](const std::exception& error) { return gitFailed(QString::fromUtf8(error.what())); });
}

QFuture<PhoneResponse> addProject(const PhoneRequest& request, const ProjectStore& store, const QString& home)
{
    if (const std::optional<QString> path = bodyText(request.json, "path"))
        return answered(addedProject(PhoneInput::directory(*path, home), std::nullopt, home));
    const std::optional<QString> name = bodyText(request.json, "name");
    if (!name)
        return answered(PhoneResponse::error(400, QStringLiteral("path or name is required")));
    return createProjectFolder(*name, bodyText(request.json, "parent").value_or(defaultFolder(store, home)), home);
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

QFuture<PhoneResponse> handle(const PhoneRequest& request, const QString& home)
{
    const bool browsing = request.path == QLatin1String("projects/locations");
    if (request.method != (browsing ? QLatin1String("GET") : QLatin1String("POST")))
        return answered(PhoneResponse::error(405, browsing ? QStringLiteral("Use GET") : QStringLiteral("Use POST")));
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return answered(PhoneResponse::error(400, QStringLiteral("no project store")));
    try {
        return browsing ? answered(listFolder(request, *store, home)) : addProject(request, *store, home);
    } catch (const Error& error) {
        return answered(refusal(error));
    }
}

} // namespace mirovanti::PhoneProjects
