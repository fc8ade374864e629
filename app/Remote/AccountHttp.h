#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace mirovanti {

// One request of this computer to the call worker, and its answer. Every
// request carries a bearer secret, so the services built on it send only to
// an address that passes isSafeServiceAddress.
struct AccountRequest {
    QByteArray method;
    QUrl url;
    QString bearer;
    // A JSON body; none: no body and no content type.
    std::optional<QByteArray> json;
    std::chrono::milliseconds timeout { 60000 };
};

struct AccountAnswer {
    int status = 0;
    QByteArray body;
};

// Fails (an Error) only when no HTTP answer came; any status is an answer.
using AccountHttp = std::function<QFuture<AccountAnswer>(const AccountRequest&)>;

// The network's, on the GUI thread.
AccountHttp liveAccountHttp();

// https anywhere, http only to this computer (127.0.0.1, ::1, localhost), so
// a bearer secret never travels in the clear.
bool isSafeServiceAddress(const QUrl& url);

// The address with "/"-separated segments appended to its path.
QUrl appendingPath(const QUrl& base, const QString& path);

} // namespace mirovanti
