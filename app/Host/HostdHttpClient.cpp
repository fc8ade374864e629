#include "app/Host/HostdHttpClient.h"

#include "core/Host/HostError.h"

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

QFuture<HostdHttpClient::Reply> HostdHttpClient::exchange(const HostdRoute& route)
{
    QString address = m_baseURL.toString();
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    QNetworkRequest request(QUrl(address + route.target()));
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    if (route.body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, route.contentType);
    for (const auto& [name, value] : route.headers)
        request.setRawHeader(name, value);
    // A redirect is a reply outside 2xx like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    auto promise = std::make_shared<QPromise<Reply>>();
    promise->start();
    QNetworkReply* reply = m_network->sendCustomRequest(request, route.method, route.body.value_or(QByteArray()));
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
    return exchange(HostdRoutes::info()).then(QtFuture::Launch::Sync, [](Reply reply) {
        if (!isSuccessStatus(reply.status))
            std::rethrow_exception(error(reply.status, reply.body, HostdRouteFamily::session));
        return decodeReply<HostdInfo>(reply.body, "HostdInfo");
    });
}

QFuture<QByteArray> HostdHttpClient::send(const HostdRoute& route)
{
    if (!route.encodeFailure.isEmpty())
        return QtFuture::makeExceptionalFuture<QByteArray>(std::make_exception_ptr(
            HostError::transport(QStringLiteral("could not encode request: ") + route.encodeFailure)));
    const HostdRouteFamily family = route.family;
    return exchange(route).then(QtFuture::Launch::Sync, [family](Reply reply) {
        if (!isSuccessStatus(reply.status))
            std::rethrow_exception(error(reply.status, reply.body, family));
        return reply.body;
    });
}

} // namespace mirovanti
