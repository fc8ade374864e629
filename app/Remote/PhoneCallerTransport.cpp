/*
 * Sends a PhoneHttpRequest through one Qt access manager and returns the answer as a future;
 * voiceTokenTransport() adapts that path to the function type LiveVoiceToken takes.
 */
#include "app/Remote/PhoneCallerTransport.h"

#include "core/Net/NetworkAnswer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace mirovanti {

NetworkCallerTransport::NetworkCallerTransport()
    : m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because the header only forward-declares QNetworkAccessManager, and unique_ptr
// needs the complete type to delete it.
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
    // Reading and saving are switched off separately: one attribute keeps cached answers out, the
    // other keeps this answer from being stored. The cookie pair works the same way.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : call.headers)
        request.setRawHeader(name, value);

    // A body that is present but empty still takes the first form; only nullopt sends none.
    QNetworkReply* reply = call.body ? m_network->sendCustomRequest(request, call.method, *call.body)
                                     : m_network->sendCustomRequest(request, call.method);
    return networkAnswer(reply, QStringLiteral("The request was cancelled."));
}

LiveVoiceToken::Transport voiceTokenTransport(std::shared_ptr<PhoneCallerTransport> transport)
{
    // The lambda shares ownership, so the transport lives as long as the returned function.
    return [transport](const LiveVoiceToken::Request& request) {
        return transport
            ->perform({ request.method, request.url, request.headers, request.body, request.timeoutMs })
            .then([](const PhoneHttpAnswer& answer) { return LiveVoiceToken::Answer { answer.status, answer.body }; });
    };
}

} // namespace mirovanti
