#include "app/Host/HostdHttpClient.h"

#include "core/Host/HostError.h"
#include "core/Host/HostdRoute.h"
#include "core/Host/HostdWire.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>

namespace mirovanti {

namespace {

HostError exchangeFailure(const QNetworkReply& reply)
{
    if (reply.property("mirovantiTimedOut").toBool())
        return HostError::timedOut();
    switch (reply.error()) {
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
        break;
    }
    return HostError::transport(reply.errorString());
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

HostdHttpClient::HostdHttpClient(QUrl baseURL, QString token)
    : m_baseURL(std::move(baseURL))
    , m_token(std::move(token))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // The daemon is at this machine's end of the tunnel: never through a proxy.
    m_network->setProxy(QNetworkProxy::NoProxy);
}

HostdHttpClient::~HostdHttpClient() = default;

std::exception_ptr HostdHttpClient::error(int status, const QByteArray& body, HostdRouteFamily family)
{
    return hostdReplyError(status, body, family);
}

QFuture<HostdHttpClient::Reply> HostdHttpClient::exchange(
    const QByteArray& method, const QString& path, const std::optional<QByteArray>& body)
{
    QString address = m_baseURL.toString();
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    QNetworkRequest request(QUrl(address + path));
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect is a reply outside 2xx like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    auto promise = std::make_shared<QPromise<Reply>>();
    promise->start();
    QNetworkReply* reply = m_network->sendCustomRequest(request, method, body.value_or(QByteArray()));
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty("mirovantiTimedOut", true);
        reply->abort();
    });
    timer->start(requestTimeout * 1000);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !reply->property("mirovantiTimedOut").toBool())
            promise->addResult(Reply { status.toInt(), reply->readAll() });
        else
            promise->setException(std::make_exception_ptr(exchangeFailure(*reply)));
        promise->finish();
    });
    return promise->future();
}

QFuture<HostdInfo> HostdHttpClient::info()
{
    const HostdRoute route = HostdRoutes::info();
    return exchange(route.method, route.target(), std::nullopt).then(QtFuture::Launch::Sync, [](Reply reply) {
        if (!isSuccessStatus(reply.status))
            std::rethrow_exception(error(reply.status, reply.body, HostdRouteFamily::session));
        return decodeReply<HostdInfo>(reply.body, "HostdInfo");
    });
}

QFuture<QByteArray> HostdHttpClient::sendJSON(const QString& method, const QString& path, const Json& body)
{
    std::optional<QByteArray> bytes;
    try {
        if (!body.is_discarded())
            bytes = HostdWire::encode(body);
    } catch (const HostdWire::EncodeError& failure) {
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(
            HostError::transport(QStringLiteral("could not encode request: ") + failure.message())));
    }
    const HostdRouteFamily family = hostdRouteFamily(path);
    return exchange(method.toLatin1(), path, bytes).then(QtFuture::Launch::Sync, [family](Reply reply) {
        if (!isSuccessStatus(reply.status))
            std::rethrow_exception(error(reply.status, reply.body, family));
        return reply.body;
    });
}

} // namespace mirovanti
