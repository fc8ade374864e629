#include "app/Host/HostdClient.h"

#include "core/Host/HostError.h"
#include "core/Host/HostdRoute.h"

namespace mirovanti {

QFuture<QByteArray> HostdClient::sendProfileRequest(const QString& method, const QString& path, const Json& body)
{
    return sendJSON(method, path, body).onFailed([](const HostError& error) -> QByteArray {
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
    const HostdSessionProfileRequest request {profile, stop};
    const HostdRoute route = HostdRoutes::switchProfile(session, request);
    return sendProfileRequest(QString::fromLatin1(route.method), route.target(), request.toJson())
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
    const HostdRoute route = HostdRoutes::sessionCommand(session, "compact");
    return sendJSON(QString::fromLatin1(route.method), route.target(), Json(Json::value_t::discarded))
        .then(QtFuture::Launch::Sync, sessionObject);
}

QFuture<std::vector<HostdArchivedSession>> HostdClient::archivedSessions(const QUuid& project)
{
    const HostdRoute route = HostdRoutes::archivedSessions(project);
    return sendProfileRequest(QString::fromLatin1(route.method), route.target(), Json(Json::value_t::discarded))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return decodeReply<std::vector<HostdArchivedSession>>(body, "Array<HostdArchivedSession>");
        });
}

QFuture<Json> HostdClient::createSession(const QUuid& project, HostdSessionCreateRequest request,
                                         const std::optional<HostdSessionResume>& resume)
{
    if (resume)
        request.resume = resume;
    const HostdRoute route = HostdRoutes::createSession(project, request);
    return sendJSON(QString::fromLatin1(route.method), route.target(), request.toJson())
        .then(QtFuture::Launch::Sync, sessionObject);
}

QFuture<Json> HostdClient::items(const QUuid& session, const std::optional<QString>& before,
                                 const std::optional<int>& limit)
{
    const HostdRoute route = HostdRoutes::items(session, before, limit);
    return sendJSON(QString::fromLatin1(route.method), route.target(), Json(Json::value_t::discarded))
        .then(QtFuture::Launch::Sync, sessionObject);
}

} // namespace mirovanti
