#include "app/Host/HostdClient.h"

#include "core/Host/HostError.h"

namespace mirovanti {

QFuture<QByteArray> HostdClient::sendProfileRequest(const HostdRoute& route)
{
    return send(route).onFailed([](const HostError& error) -> QByteArray {
        // A daemon older than the route answers 404 without an error of its own, or "not_found".
        if (error.kind() == HostError::Kind::NotFound
            || (error.kind() == HostError::Kind::Remote && error.code() == QLatin1String("http_404")))
            throw Failure::hostUpdateRequired();
        if (error.kind() == HostError::Kind::Remote && error.code() == QLatin1String("session_busy"))
            throw Failure::sessionBusy(error.detail());
        if (error.kind() == HostError::Kind::Remote && error.code() == QLatin1String("profile_missing"))
            throw Failure::profileMissing(error.detail());
        throw error;
    });
}

QFuture<HostdSessionProfileSwitch> HostdClient::switchSessionProfile(
    const QUuid& session, const std::optional<QString>& profile, const std::optional<bool>& stop)
{
    return sendProfileRequest(HostdRoutes::switchProfile(session, HostdSessionProfileRequest {profile, stop}))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return decodeReply<HostdSessionProfileSwitch>(body, "HostdSessionProfileSwitch");
        });
}

Json HostdClient::sessionObject(const QByteArray& body)
{
    Json reply = Json::parse(body.begin(), body.end(), nullptr, false);
    if (!reply.is_object())
        throw HostError::remote(QStringLiteral("bad_response"), QStringLiteral("Expected session object"));
    return reply;
}

QFuture<Json> HostdClient::compact(const QUuid& session)
{
    return send(HostdRoutes::sessionCommand(session, "compact"))
        .then(QtFuture::Launch::Sync, sessionObject);
}

QFuture<std::vector<HostdArchivedSession>> HostdClient::archivedSessions(const QUuid& project)
{
    return sendProfileRequest(HostdRoutes::archivedSessions(project))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return decodeReply<std::vector<HostdArchivedSession>>(body, "Array<HostdArchivedSession>");
        });
}

QFuture<Json> HostdClient::createSession(const QUuid& project, HostdSessionCreateRequest request,
                                         const std::optional<HostdSessionResume>& resume)
{
    if (resume)
        request.resume = resume;
    return send(HostdRoutes::createSession(project, request))
        .then(QtFuture::Launch::Sync, sessionObject);
}

QFuture<Json> HostdClient::items(const QUuid& session, const std::optional<QString>& before,
                                 const std::optional<int>& limit)
{
    return send(HostdRoutes::items(session, before, limit))
        .then(QtFuture::Launch::Sync, sessionObject);
}

QFuture<void> HostdClient::setProjectCLIs(const QUuid& project, const std::vector<ProjectCLIRecord>& records)
{
    return send(HostdRoutes::setProjectCLIs(project, HostdCLIRecords {records, std::nullopt}))
        .then(QtFuture::Launch::Sync, [](const QByteArray&) {});
}

QFuture<QHash<QString, ProjectCLIStatus>> HostdClient::projectCLIStatus(const QUuid& project)
{
    return send(HostdRoutes::projectCLIStatus(project)).then(QtFuture::Launch::Sync, [](const QByteArray& body) {
        return decodeReply<ProjectCLIStatusMap>(body, "Dictionary<String, ProjectCLIStatus>").statuses;
    });
}

QFuture<HostdCLIEnvironmentFile> HostdClient::projectCLIEnvironmentFile(const QUuid& project, bool agents)
{
    return send(HostdRoutes::projectCLIEnvironmentFile(project, agents))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return decodeReply<HostdCLIEnvironmentFile>(body, "HostdCLIEnvironmentFile");
        });
}

QFuture<void> HostdClient::projectCLIToken(const QUuid& project, const QString& cli, const QString& token)
{
    return send(HostdRoutes::projectCLIToken(project, cli, HostdCLIToken {token}))
        .then(QtFuture::Launch::Sync, [](const QByteArray&) {});
}

QFuture<void> HostdClient::projectCLIAction(const QUuid& project, const QString& cli, const QString& action)
{
    return send(HostdRoutes::projectCLIAction(project, cli, action))
        .then(QtFuture::Launch::Sync, [](const QByteArray&) {});
}

} // namespace mirovanti
