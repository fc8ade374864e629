#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

class QNetworkReply;

namespace mirovanti {

// What one network request answered: the HTTP status of any value, and the body.
struct NetworkAnswer {
    int status = 0;
    QByteArray body;
};

// The reply's answer once it finishes. Fails with an Error carrying the
// transport's reason when no HTTP answer came, and with `cancelled` when the
// reply is dropped before it finished, so the future always ends. The reply
// deletes itself after finishing. Runs on the reply's thread.
QFuture<NetworkAnswer> networkAnswer(QNetworkReply* reply, const QString& cancelled);

} // namespace mirovanti
