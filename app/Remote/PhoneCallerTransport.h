#pragma once

// How the call worker's client and the ntfy sender reach the outside: one
// HTTP exchange per call, behind an interface so tests answer on loopback.

#include "core/Net/NetworkAnswer.h"
#include "core/Voice/LiveVoiceToken.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QUrl>
#include <memory>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace mirovanti {

struct PhoneHttpRequest {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::optional<QByteArray> body;
    int timeoutMs = 20000;
};

using PhoneHttpAnswer = NetworkAnswer;

class PhoneCallerTransport {
public:
    virtual ~PhoneCallerTransport() = default;
    // The answer of any HTTP status; fails with an Error when no HTTP answer came.
    virtual QFuture<PhoneHttpAnswer> perform(const PhoneHttpRequest& request) = 0;
};

// The network: one access manager for every request, without a cache, and
// keeping no cookies. Main thread.
class NetworkCallerTransport : public PhoneCallerTransport {
public:
    NetworkCallerTransport();
    ~NetworkCallerTransport() override;
    QFuture<PhoneHttpAnswer> perform(const PhoneHttpRequest& request) override;

    static std::shared_ptr<PhoneCallerTransport> shared();

private:
    std::unique_ptr<QNetworkAccessManager> m_network;
};

// The voice-token minting over the transport.
LiveVoiceToken::Transport voiceTokenTransport(std::shared_ptr<PhoneCallerTransport> transport);

} // namespace mirovanti
