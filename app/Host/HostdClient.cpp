#include "app/Host/HostdClient.h"

#include "core/Host/HostError.h"

#include <QUrl>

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
    const QString path = QStringLiteral("/sessions/") + uuidText(session) + QStringLiteral("/profile");
    return sendProfileRequest(QStringLiteral("POST"), path, HostdSessionProfileRequest {profile, stop}.toJson())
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
    const QString path = QStringLiteral("/sessions/") + uuidText(session) + QStringLiteral("/compact");
    return sendJSON(QStringLiteral("POST"), path, Json(Json::value_t::discarded))
        .then(QtFuture::Launch::Sync, sessionObject);
}

QFuture<std::vector<HostdArchivedSession>> HostdClient::archivedSessions(const QUuid& project)
{
    const QString path = QStringLiteral("/projects/") + uuidText(project) + QStringLiteral("/sessions/archive");
    return sendProfileRequest(QStringLiteral("GET"), path, Json(Json::value_t::discarded))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            return decodeReply<std::vector<HostdArchivedSession>>(body, "Array<HostdArchivedSession>");
        });
}

QFuture<Json> HostdClient::createSession(const QUuid& project, HostdSessionCreateRequest request,
                                         const std::optional<HostdSessionResume>& resume)
{
    if (resume)
        request.resume = resume;
    const QString path = QStringLiteral("/projects/") + uuidText(project) + QStringLiteral("/sessions");
    return sendJSON(QStringLiteral("POST"), path, request.toJson()).then(QtFuture::Launch::Sync, sessionObject);
}

QFuture<Json> HostdClient::items(const QUuid& session, const std::optional<QString>& before,
                                 const std::optional<int>& limit)
{
    QStringList query;
    if (before)
        query << QStringLiteral("before=") + QString::fromLatin1(QUrl::toPercentEncoding(*before));
    if (limit)
        query << QStringLiteral("limit=") + QString::number(*limit);
    QString path = QStringLiteral("/sessions/") + uuidText(session) + QStringLiteral("/items");
    if (!query.isEmpty())
        path += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return sendJSON(QStringLiteral("GET"), path, Json(Json::value_t::discarded))
        .then(QtFuture::Launch::Sync, sessionObject);
}

} // namespace mirovanti
