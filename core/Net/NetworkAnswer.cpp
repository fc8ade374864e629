/*
 * Turns a reply's finished signal into a future that ends exactly once. The handler holds the
 * shared promise, so either it ends the future itself or the promise's deleter does when the reply
 * goes first.
 */
#include "core/Net/NetworkAnswer.h"

#include "core/Foundation/Error.h"

#include <QNetworkReply>
#include <QPromise>

namespace mirovanti {

QFuture<NetworkAnswer> networkAnswer(QNetworkReply* reply, const QString& cancelled)
{
    // Once this function returns, only the connected handler keeps the promise alive. Destroying
    // the reply drops the connection, and with it the last reference.
    auto promise = std::shared_ptr<QPromise<NetworkAnswer>>(new QPromise<NetworkAnswer>,
                                                           [cancelled](QPromise<NetworkAnswer>* dropped) {
                                                               if (!dropped->future().isFinished()) {
                                                                   dropped->setException(
                                                                       std::make_exception_ptr(Error(cancelled)));
                                                                   dropped->finish();
                                                               }
                                                               delete dropped;
                                                           });
    promise->start();
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Judged by the status alone: a 404 has one and becomes a result, not an error.
        if (!status.isValid())
            promise->setException(std::make_exception_ptr(Error(reply->errorString())));
        else
            promise->addResult(NetworkAnswer {status.toInt(), reply->readAll()});
        promise->finish();
    });
    return promise->future();
}

} // namespace mirovanti
