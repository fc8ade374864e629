/*
 * Turns each share operation into one HTTP request and its answer into a typed future. The public
 * calls describe a request as a Call and hand it to send, which builds the address, adds the
 * headers and throws Status for an answer outside 200–299. Their continuations read just the
 * fields they need from the body. The slug and token that create returns are the ones the later
 * calls have to pass back.
 */
#include "app/Design/DesignShareClient.h"

#include "core/Design/DesignRuntimeResources.h"
#include "core/Foundation/Json.h"
#include "core/Net/NetworkAnswer.h"
#include "core/Net/SecureOrigin.h"

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace mirovanti {

namespace {

// Qt aborts a transfer after this long without any bytes moving, so a large upload that keeps
// progressing may take longer.
constexpr int shareTimeoutMs = 60000;

// Parsing runs with exceptions off: broken JSON becomes a discarded value and ends as the empty
// object, so callers can look up keys without checking the type first.
Json objectOf(const QByteArray& body)
{
    Json json = Json::parse(body.begin(), body.end(), nullptr, false);
    return json.is_object() ? json : Json::object();
}

std::optional<QString> textOf(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// The slug becomes a path segment and part of the fallback link, so an empty one or one like "a/b"
// is refused.
bool isSlug(const QString& slug)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    return form.match(slug).hasMatch();
}

QString withoutTrailingSlash(QString text)
{
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

} // namespace

QUrl DesignShareClient::defaultOrigin()
{
    const QString value = qEnvironmentVariable("MIROVANTI_DESIGN_SHARE_ORIGIN");
    const QUrl url(value, QUrl::StrictMode);
    // An unset variable reads as empty. The scheme test turns away text such as "example", which
    // parses as a valid relative address.
    if (!value.isEmpty() && url.isValid() && !url.scheme().isEmpty() && isSecureOrigin(url))
        return url;
    return QUrl(builtInOrigin);
}

DesignShareClient::DesignShareClient(QUrl origin, QNetworkAccessManager* network)
    : m_origin(std::move(origin))
    , m_network(network)
{
}

QFuture<QByteArray> DesignShareClient::send(const Call& call) const
{
    QUrl url = m_origin;
    QString path = withoutTrailingSlash(url.path(QUrl::FullyEncoded));
    // Each segment is encoded alone, so a slash inside one cannot split it. An origin path of
    // "/base/" with the segments api and shares gives "/base/api/shares".
    for (const QString& segment : call.path)
        path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    url.setPath(path, QUrl::StrictMode);

    QNetworkRequest request(url);
    request.setTransferTimeout(shareTimeoutMs);
    if (call.token)
        request.setRawHeader("Authorization", "Bearer " + call.token->toUtf8());
    if (call.type)
        request.setRawHeader("Content-Type", *call.type);

    QNetworkReply* reply = call.body ? m_network->sendCustomRequest(request, call.method, *call.body)
                                     : m_network->sendCustomRequest(request, call.method);
    return networkAnswer(reply, QStringLiteral("The share request was cancelled."))
        .then([](const NetworkAnswer& answer) {
            // The service's own "error" text is preferred; without it a 503 reads "The share
            // service answered 503."
            if (answer.status < 200 || answer.status > 299)
                throw Status(answer.status, textOf(objectOf(answer.body), "error")
                                                .value_or(QStringLiteral("The share service answered %1.").arg(answer.status)));
            return answer.body;
        });
}

QFuture<DesignShareClient::Created> DesignShareClient::create() const
{
    const QString origin = withoutTrailingSlash(m_origin.toString(QUrl::FullyEncoded));
    return send({"POST", {QStringLiteral("api"), QStringLiteral("shares")}, {}, {}, {}})
        .then([origin](const QByteArray& body) {
            const Json reply = objectOf(body);
            const auto slug = textOf(reply, "slug");
            const auto token = textOf(reply, "token");
            if (!slug || !token || !isSlug(*slug))
                throw Error(noLink);
            // Only a web address is kept as the link, since "Open" opens it.
            const auto given = textOf(reply, "url");
            const QUrl url(given.value_or(QString()), QUrl::StrictMode);
            const bool web = url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
            return Created {*slug, *token, web ? *given : origin + QLatin1Char('/') + *slug};
        });
}

QFuture<QStringList> DesignShareClient::putBundle(const QString& slug, const QString& token, const QByteArray& json) const
{
    return send({"PUT", {QStringLiteral("api"), QStringLiteral("shares"), slug}, token, json,
                 QByteArrayLiteral("application/json")})
        .then([](const QByteArray& body) {
            const Json reply = objectOf(body);
            const auto it = reply.find("missing");
            // An answer without a usable "missing" list counts as nothing missing.
            return it == reply.end() ? QStringList() : stringArray(*it).value_or(QStringList());
        });
}

QFuture<void> DesignShareClient::putAsset(const QString& slug, const QString& token,
                                          const DesignShareBundle::Asset& asset) const
{
    const QString extension = QFileInfo(asset.file).suffix().toLower();
    const QString type = DesignRuntimeResources::assetTypes().value(extension, QStringLiteral("application/octet-stream"));
    return send({"PUT",
                 {QStringLiteral("api"), QStringLiteral("shares"), slug, QStringLiteral("assets"), asset.file},
                 token,
                 asset.data,
                 type.toLatin1()})
        .then([](const QByteArray&) {});
}

QFuture<void> DesignShareClient::remove(const QString& slug, const QString& token) const
{
    // The continuation takes the future rather than its value, so it also runs after a failure;
    // waitForFinished rethrows what send threw.
    return send({"DELETE", {QStringLiteral("api"), QStringLiteral("shares"), slug}, token, {}, {}})
        .then([](QFuture<QByteArray> answer) {
            try {
                answer.waitForFinished();
            } catch (const Status& status) {
                if (status.code != 404)
                    throw;
            }
        });
}

} // namespace mirovanti
