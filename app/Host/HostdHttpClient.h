#pragma once

#include "app/Host/HostdClient.h"

#include <QUrl>
#include <chrono>
#include <memory>

class QNetworkAccessManager;

namespace mirovanti {

// The host daemon reached over HTTP at the local end of the host's tunnel,
// with its bearer token, on one network access of its own that keeps no
// cache and no cookies. Destroying it ends its requests. Main thread only.
class HostdHttpClient : public HostdClient {
public:
    HostdHttpClient(QUrl baseURL, QString token);
    ~HostdHttpClient() override;

    const QUrl& baseURL() const { return m_baseURL; }

    QFuture<HostdReply> perform(const HostdRoute& route) override;

    // Seconds a request may take before it fails as timed out.
    static constexpr int requestTimeout = 60;
    void setRequestTimeout(std::chrono::milliseconds limit) { m_requestTimeout = limit; }

private:
    QUrl m_baseURL;
    QString m_token;
    std::chrono::milliseconds m_requestTimeout {std::chrono::seconds(requestTimeout)};
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace mirovanti
