#include "Host/HostdClient.h"

#include "Host/HostError.h"
#include "Host/SessionRuntimeError.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>

namespace mirovanti {

namespace {

struct HostdErrorBody {
    QString code;
    QString message;
    QString path;
    qint64 size = 0;
    qint64 limit = 0;
};

// The daemon's error body; none unless "error" holds a code and a message.
std::optional<HostdErrorBody> hostdErrorBody(const QByteArray& body)
{
    try {
        const Json object = parseJson(body);
        if (!object.is_object() || !object.contains("error") || !object["error"].is_object())
            return std::nullopt;
        const KeyedDecoder detail = JsonDecoder(object["error"]).keyed();
        HostdErrorBody out {detail.decode<QString>("code"), detail.decode<QString>("message")};
        out.path = detail.decode<QString>("path", QString());
        out.size = detail.decode<qint64>("size", 0);
        out.limit = detail.decode<qint64>("limit", 0);
        return out;
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

HostError hostdTransportError(QNetworkReply::NetworkError code, const QString& text)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return HostError::notConnected();
    case QNetworkReply::TimeoutError:
        return HostError::timedOut();
    case QNetworkReply::OperationCanceledError:
        return HostError::cancelled();
    default:
        return HostError::transport(text);
    }
}

// The body of a successful reply; the error of any other.
QByteArray judgedReply(const HostdClient::Reply& reply)
{
    if (reply.status >= 200 && reply.status <= 299)
        return reply.body;
    std::rethrow_exception(HostdClient::error(reply.status, reply.body));
}

} // namespace

HostdClient::Failure HostdClient::Failure::hostUpdateRequired()
{
    return {Kind::hostUpdateRequired,
            QStringLiteral("Update Mirovanti host on this server to move a conversation to another account.")};
}

HostdClient::HostdClient(QString baseURL, QString token)
    : m_baseURL(std::move(baseURL))
    , m_token(std::move(token))
{
}

HostdClient::~HostdClient()
{
    delete m_network.data();
}

std::exception_ptr HostdClient::error(int status, const QByteArray& body)
{
    if (const auto detail = hostdErrorBody(body)) {
        if (auto runtime = SessionRuntimeError::fromWire(detail->code, detail->message))
            return std::make_exception_ptr(*runtime);
        return std::make_exception_ptr(
            HostError::fromWire(detail->code, detail->message, detail->path, detail->size, detail->limit));
    }
    // At most 200 bytes of whatever came, a cut character replaced.
    const QString text = QString::fromUtf8(body.left(200)).trimmed();
    return std::make_exception_ptr(HostError::remote(QStringLiteral("http_") + QString::number(status), text));
}

bool HostdClient::isMissingRoute(const QByteArray& body)
{
    const auto detail = hostdErrorBody(body);
    return !detail || detail->code == QLatin1String("not_found");
}

QFuture<HostdClient::Reply> HostdClient::send(const QString& method, const QString& path,
                                              const std::optional<QByteArray>& body)
{
    if (!m_network)
        m_network = new QNetworkAccessManager;
    QString base = m_baseURL;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QNetworkRequest request(QUrl(base + path));
    request.setTransferTimeout(60000);
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply* reply = m_network->sendCustomRequest(request, method.toLatin1(), body.value_or(QByteArray()));

    auto promise = std::make_shared<QPromise<Reply>>();
    promise->start();
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            promise->addResult(Reply {status.toInt(), reply->readAll()});
        } else {
            promise->setException(
                std::make_exception_ptr(hostdTransportError(reply->error(), reply->errorString())));
        }
        promise->finish();
    });
    return promise->future();
}

QFuture<QByteArray> HostdClient::sendJSON(const QString& method, const QString& path, const Json& body)
{
    return send(method, path, dumpJson(body)).then(QtFuture::Launch::Sync, &judgedReply);
}

QFuture<HostdInfo> HostdClient::info()
{
    return send(QStringLiteral("GET"), QStringLiteral("/host/info"), std::nullopt)
        .then(QtFuture::Launch::Sync, [](const Reply& reply) {
            const QByteArray body = judgedReply(reply);
            try {
                return JsonDecoder(parseJson(body)).decode<HostdInfo>();
            } catch (const DecodeError& error) {
                throw HostError::remote(QStringLiteral("bad_response"),
                                        QStringLiteral("could not decode HostdInfo: ") + error.what());
            }
        });
}

QFuture<QByteArray> HostdClient::call(const QString& method, const QString& path)
{
    return send(method, path, std::nullopt).then(QtFuture::Launch::Sync, &judgedReply);
}

QFuture<QByteArray> HostdClient::sendProfileRequest(const QString& method, const QString& path,
                                                    const std::optional<Json>& body)
{
    return send(method, path, body ? std::optional(dumpJson(*body)) : std::nullopt)
        .then(QtFuture::Launch::Sync, [](const Reply& reply) {
            if (reply.status == 404 && isMissingRoute(reply.body))
                throw Failure::hostUpdateRequired();
            if (reply.status == 409)
                if (const auto detail = hostdErrorBody(reply.body)) {
                    if (detail->code == QLatin1String("session_busy"))
                        throw Failure::sessionBusy(detail->message);
                    if (detail->code == QLatin1String("profile_missing"))
                        throw Failure::profileMissing(detail->message);
                }
            return judgedReply(reply);
        });
}

QFuture<HostdSessionProfileSwitch> HostdClient::switchSessionProfile(const QUuid& session,
                                                                     const std::optional<QString>& profile,
                                                                     std::optional<bool> stop)
{
    const HostdSessionProfileRequest request {profile, stop};
    return sendProfileRequest(QStringLiteral("POST"),
                              QStringLiteral("/sessions/") + uuidText(session) + QStringLiteral("/profile"),
                              request.toJson())
        .then(QtFuture::Launch::Sync, [](const QByteArray& body) {
            try {
                return JsonDecoder(parseJson(body)).decode<HostdSessionProfileSwitch>();
            } catch (const DecodeError& error) {
                throw HostError::remote(QStringLiteral("bad_response"),
                                        QStringLiteral("could not decode HostdSessionProfileSwitch: ") + error.what());
            }
        });
}

} // namespace mirovanti
