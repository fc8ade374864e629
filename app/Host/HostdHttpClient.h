#pragma once

#include "app/Host/HostdClient.h"
#include "core/Host/HostdErrorBody.h"

#include <QByteArray>
#include <QUrl>
#include <exception>
#include <memory>

class QNetworkAccessManager;

namespace mirovanti {

// The host daemon reached over HTTP at the local end of the host's tunnel,
// with its bearer token. Main thread only.
class HostdHttpClient : public HostdClient {
public:
    HostdHttpClient(QUrl baseURL, QString token);
    ~HostdHttpClient() override;

    const QUrl& baseURL() const { return m_baseURL; }

    QFuture<HostdInfo> info() override;
    QFuture<QByteArray> send(const HostdRoute& route) override;

    // The error a reply outside 200–299 stands for (hostdReplyError).
    static std::exception_ptr error(int status, const QByteArray& body, HostdRouteFamily family);

    // Seconds a request may take.
    static constexpr int requestTimeout = 60;

private:
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    // Sends the request; fails with the HostError of a failed exchange.
    QFuture<Reply> exchange(const HostdRoute& route);

    QUrl m_baseURL;
    QString m_token;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace mirovanti
