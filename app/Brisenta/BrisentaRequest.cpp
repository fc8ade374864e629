/*
 * Sends one request to the design service and turns the outcome into a BrisentaAnswer. An HTTP
 * error such as 404 is still an answer with a status; a transport error stands for having none.
 */
#include "app/Brisenta/BrisentaRequest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace mirovanti {

QUrl designServiceOrigin()
{
    return QUrl(QStringLiteral("https://api.brisenta.com"));
}

QString BrisentaAnswer::failure(const QString& fallback) const
{
    // The transport error comes first, since there is no status to show then. Otherwise "Publish
    // failed" with status 503 and no "error" text gives "Publish failed (503)".
    if (transportError)
        return *transportError;
    if (const auto it = object.find("error"); it != object.end() && it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return fallback + QStringLiteral(" (%1)").arg(status);
}

void sendBrisentaRequest(QNetworkAccessManager& network, QObject* context, const QUrl& origin, const QString& path,
                         const QByteArray& method, const BrisentaHeaders& headers, const std::optional<Json>& body,
                         std::function<void(const BrisentaAnswer&)> done)
{
    QNetworkRequest request(QUrl(origin.toString(QUrl::FullyEncoded) + path));
    request.setTransferTimeout(60000);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QByteArray bytes;
    if (body) {
        try {
            // Text that is not UTF-8 makes dump() throw. `done` then runs before this function
            // returns, and no request is sent.
            bytes = QByteArray::fromStdString(body->dump());
        } catch (const Json::exception& error) {
            BrisentaAnswer failed;
            failed.transportError = QString::fromUtf8(error.what());
            done(failed);
            return;
        }
        request.setRawHeader("content-type", "application/json");
    }
    QNetworkReply* reply = network.sendCustomRequest(request, method, bytes);
    QPointer<QObject> guard = context;
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, guard, done = std::move(done)] {
        reply->deleteLater();
        BrisentaAnswer answer;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        answer.status = status.isValid() ? status.toInt() : 0;
        // The status decides, not the reply's own error, which Qt also sets for answers such as
        // 404.
        if (!status.isValid())
            answer.transportError = reply->errorString();
        const QByteArray text = reply->readAll();
        Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
        // Malformed text parses to a discarded value, which is no object either, so `object` stays
        // empty.
        if (parsed.is_object())
            answer.object = std::move(parsed);
        if (guard)
            done(answer);
    });
}

std::optional<QString> brisentaPathSegment(const QString& id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String(".."))
        return std::nullopt;
    // Slashes are encoded too: "a/b c" becomes "a%2Fb%20c".
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

} // namespace mirovanti
