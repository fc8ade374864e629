#include "Host/HostdClient.h"

#include "Host/HostError.h"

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

QFuture<Json> HostdClient::compact(const QUuid& session)
{
    const QString path = QStringLiteral("/sessions/") + uuidText(session) + QStringLiteral("/compact");
    return sendJSON(QStringLiteral("POST"), path, Json(Json::value_t::discarded))
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            Json reply = Json::parse(body.begin(), body.end(), nullptr, false);
            if (!reply.is_object())
                throw HostError::remote(QStringLiteral("bad_response"), QStringLiteral("Expected session object"));
            return reply;
        });
}

} // namespace mirovanti
