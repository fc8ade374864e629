/*
 * Sends requests with a bearer token through Qt's network classes and hands each answer back as a
 * future. Beside that it decides which addresses may receive such a token and joins paths to them.
 */
#include "app/Remote/AccountHttp.h"

#include "core/Foundation/Error.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <memory>

namespace mirovanti {

AccountHttp liveAccountHttp()
{
    return [](const AccountRequest& request) {
        static QNetworkAccessManager* network = new QNetworkAccessManager(QCoreApplication::instance());
        QNetworkRequest sent(request.url);
        sent.setTransferTimeout(int(request.timeout.count()));
        sent.setRawHeader("Authorization", "Bearer " + request.bearer.toUtf8());
        if (request.json)
            sent.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* reply = network->sendCustomRequest(sent, request.method, request.json.value_or(QByteArray()));
        // A QPromise can only be moved, so it is shared with the handler, which outlives this
        // call.
        auto promise = std::make_shared<QPromise<AccountAnswer>>();
        promise->start();
        QObject::connect(reply, &QNetworkReply::finished, network, [reply, promise] {
            reply->deleteLater();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Without an HTTP answer, as after a timeout or a failed name lookup, the attribute is
            // missing and reads as 0. A 404 keeps its status and body, although Qt reports it as
            // an error too.
            if (status == 0)
                promise->setException(std::make_exception_ptr(Error(reply->errorString())));
            else
                promise->addResult(AccountAnswer { status, reply->readAll() });
            promise->finish();
        });
        return promise->future();
    };
}

bool isSafeServiceAddress(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    // QUrl gives an IPv6 host without its brackets, hence "::1".
    const QString host = url.host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") || host == QLatin1String("localhost");
}

QUrl appendingPath(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString joined = url.path();
    // The base paths "/api" and "/api/" both give "/api/account" for "account".
    if (!joined.endsWith(QLatin1Char('/')))
        joined += QLatin1Char('/');
    url.setPath(joined + path);
    return url;
}

} // namespace mirovanti
