/*
 * Starts a work thread on whichever machine holds the project. A local project goes straight to
 * the manager command, while one on another host goes through a chain of daemon calls made over
 * that host's live binding. The remote chain turns exceptions and cancellation into an "error"
 * reply, so its caller only has to read the JSON.
 */
#include "app/Meet/MeetWork.h"

#include "app/Engines/RemoteRosterPayload.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Harness/Session/RemoteSessionLoading.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdClient.h"
#include "app/Models/Project.h"
#include "core/Host/HostError.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/LocalHost.h"

#include <QCoreApplication>
#include <QPointer>

namespace mirovanti::MeetWork {

namespace {

Json failure(const QString& text)
{
    return Json {{"error", text.toStdString()}};
}

QFuture<Json> onServer(const Json& command, const Project& project)
{
    // A host with no entry gives a null pointer here, and the cast gives null for a binding of
    // another kind, so the one null test below covers both.
    auto* binding = qobject_cast<RemoteSessionBinding*>(
        HostRegistry::shared().sessionBindings.value(*project.hostID).data());
    if (!binding || !binding->isLive() || !RemoteSessionLoading::state(project.id).knowsList)
        return QtFuture::makeReadyFuture(
            failure(QStringLiteral("The server is offline or its conversations are still loading.")));
    // Only string values are passed on; a number, boolean or nested object in the command is
    // dropped, because the daemon call takes a map of strings.
    QMap<QString, QString> fields;
    for (const auto& [key, value] : command.items())
        if (value.is_string())
            fields.insert(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
    QObject* gui = QCoreApplication::instance();
    const std::shared_ptr<HostdClient> client = binding->client;
    const QUuid projectID = project.id;
    const HostdProjectRoles roster = RemoteRoster::payload(project);
    // The order matters: the daemon hears of the project, then of its roles, and only then starts
    // the thread. A failed step skips the later ones and lands in the handlers at the end. The
    // lambdas that make further calls hold the client, and the context object runs each
    // continuation on the application's thread.
    return client
        ->send(HostdRoutes::registerProject(projectID, {project.path, project.name, QStringLiteral("project")}))
        .then(gui, [client, projectID, roster](const QByteArray&) { return client->setProjectRoles(projectID, roster); })
        .unwrap()
        .then(gui, [client, fields](const std::optional<HostdProjectRoles>&) { return client->startWorkThread(fields); })
        .unwrap()
        .then(gui, [binding = QPointer(binding), projectID](const Json& reply) {
            // The binding may be destroyed while the requests are under way; the guarded pointer
            // is then null, and the reply is still returned without a reload.
            if (reply.is_object() && reply.contains("started") && binding)
                binding->reload(projectID);
            return reply;
        })
        .onFailed(gui, [](const std::exception& error) { return failure(QString::fromUtf8(error.what())); })
        .onCanceled(gui, [] { return failure(QString::fromUtf8(HostError::cancelled().what())); });
}

} // namespace

QFuture<Json> start(const Json& command, const Project& project)
{
    // A project that carries this machine's own host id counts as local too.
    if (project.hostID && *project.hostID != LocalHost::shared().id())
        return onServer(command, project);
    return ManagerCommands::perform(QStringLiteral("thread/start"), command);
}

} // namespace mirovanti::MeetWork
