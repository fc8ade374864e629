/*
 * Turns a route into one HTTP request and a future for its outcome. A reply that carries a status
 * becomes a result, whatever the status is, and a timeout or an exchange without a status becomes
 * a HostError. The pending promise is owned by the reply's finished handler, so a reply that is
 * destroyed early still completes its future.
 */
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

// The property is looked at first because the timer ends a request with abort(), which Qt reports
// as OperationCanceledError; going by the code alone, a timeout would come out as cancelled.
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
    case QNetworkReply::UnknownNetworkError: // among them an unreachable network or host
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

} // namespace

// The base class is initialized first and gets copies; the arguments are moved from only
// afterwards, into the members.
HostdHttpClient::HostdHttpClient(QUrl baseURL, QString token)
    : HostdClient(baseURL, token)
    , m_baseURL(std::move(baseURL))
    , m_token(std::move(token))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // The daemon is at this machine's end of the tunnel: never through a proxy.
    m_network->setProxy(QNetworkProxy::NoProxy);
}

// Defined here because the header only declares QNetworkAccessManager, and the unique_ptr needs
// the full type to delete it.
HostdHttpClient::~HostdHttpClient() = default;

QFuture<HostdReply> HostdHttpClient::perform(const HostdRoute& route)
{
    QString address = m_baseURL.toString();
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    QNetworkRequest request(QUrl(address + route.target()));
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    // An empty body that is present still counts as a body and gets its content type.
    if (route.body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, route.contentType);
    // Setting a raw header replaces an earlier value, so a route's header wins over one of the
    // same name set above.
    for (const auto& [name, value] : route.headers)
        request.setRawHeader(name, value);
    // A redirect is a reply outside 2xx like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A request the client's end drops unanswered fails as cancelled: a
    // promise left unfinished would cancel its future, and a continuation
    // reading the result of a cancelled future crashes.
    auto promise = std::shared_ptr<QPromise<HostdReply>>(new QPromise<HostdReply>, [](QPromise<HostdReply>* dropped) {
        if (!dropped->future().isFinished()) {
            dropped->setException(std::make_exception_ptr(HostError::cancelled()));
            dropped->finish();
        }
        delete dropped;
    });
    promise->start();
    QNetworkReply* reply = route.body ? m_network->sendCustomRequest(request, route.method, *route.body)
                                      : m_network->sendCustomRequest(request, route.method);
    // One limit for the whole exchange: arriving data does not restart it. As a child of the
    // reply, the timer ends with it.
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        // Must be set before abort(), which makes the reply emit finished; the handler below reads
        // the property to tell a timeout from a cancel.
        reply->setProperty("mirovantiTimedOut", true);
        reply->abort();
    });
    timer->start(m_requestTimeout);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Qt reports a 404 as an error, yet it has a status and so reaches the caller as a normal
        // result. A timeout after the headers arrived is a failure despite its status, as the body
        // may be incomplete.
        if (status.isValid() && !reply->property("mirovantiTimedOut").toBool())
            promise->addResult(HostdReply {status.toInt(),
                                           reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray(),
                                           reply->readAll()});
        else
            promise->setException(std::make_exception_ptr(exchangeFailure(*reply)));
        // Needed after either outcome: it completes the future, and it tells the promise's deleter
        // that there is nothing left to cancel.
        promise->finish();
    });
    return promise->future();
}

} // namespace mirovanti
