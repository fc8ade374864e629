#include "app/Remote/PhoneCallerTransport.h"

#include "core/Foundation/Error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>

namespace mirovanti {

NetworkCallerTransport::NetworkCallerTransport()
    : m_network(std::make_unique<QNetworkAccessManager>())
{
}

NetworkCallerTransport::~NetworkCallerTransport() = default;

std::shared_ptr<PhoneCallerTransport> NetworkCallerTransport::shared()
{
    static const std::shared_ptr<PhoneCallerTransport> transport = std::make_shared<NetworkCallerTransport>();
    return transport;
}

QFuture<PhoneHttpAnswer> NetworkCallerTransport::perform(const PhoneHttpRequest& call)
{
    QNetworkRequest request(call.url);
    request.setTransferTimeout(call.timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : call.headers)
        request.setRawHeader(name, value);

    // A reply dropped unanswered fails rather than leaving a future that never ends.
    auto promise = std::shared_ptr<QPromise<PhoneHttpAnswer>>(new QPromise<PhoneHttpAnswer>,
        [](QPromise<PhoneHttpAnswer>* dropped) {
            if (!dropped->future().isFinished()) {
                dropped->setException(std::make_exception_ptr(Error(QStringLiteral("The request was cancelled."))));
                dropped->finish();
            }
            delete dropped;
        });
    promise->start();
    QNetworkReply* reply = call.body ? m_network->sendCustomRequest(request, call.method, *call.body)
                                     : m_network->sendCustomRequest(request, call.method);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            promise->setException(std::make_exception_ptr(Error(reply->errorString())));
        else
            promise->addResult(PhoneHttpAnswer { status.toInt(), reply->readAll() });
        promise->finish();
    });
    return promise->future();
}

LiveVoiceToken::Transport voiceTokenTransport(std::shared_ptr<PhoneCallerTransport> transport)
{
    return [transport](const LiveVoiceToken::Request& request) {
        return transport
            ->perform({ request.method, request.url, request.headers, request.body, request.timeoutMs })
            .then([](const PhoneHttpAnswer& answer) { return LiveVoiceToken::Answer { answer.status, answer.body }; });
    };
}

} // namespace mirovanti
