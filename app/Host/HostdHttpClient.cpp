#include "app/Host/HostdHttpClient.h"

#include "core/Host/HostError.h"
#include "core/Host/SessionRuntimeError.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>

namespace mirovanti {

namespace {

// The "error" object of a daemon's error reply; only one with a code and a message counts.
struct DaemonErrorBody {
    QString code;
    QString message;
    std::optional<QString> path;
    qint64 size = 0;
    qint64 limit = 0;
};

std::optional<DaemonErrorBody> daemonErrorBody(const QByteArray& body)
{
    const Json json = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto error = json.find("error");
    if (error == json.end() || !error->is_object())
        return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<QString> {
        const auto it = error->find(key);
        return it != error->end() && it->is_string() ? std::optional(QString::fromStdString(it->get<std::string>()))
                                                     : std::nullopt;
    };
    const auto number = [&](const char* key) {
        const auto it = error->find(key);
        return it != error->end() && it->is_number_integer() ? it->get<qint64>() : qint64(0);
    };
    const auto code = text("code");
    const auto message = text("message");
    if (!code || !message)
        return std::nullopt;
    return DaemonErrorBody { *code, *message, text("path"), number("size"), number("limit") };
}

QString daemonMessageWithout(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

// The daemon's error as the app's own: session errors where the message
// names what the session lacked, host errors for the rest.
std::exception_ptr daemonError(const DaemonErrorBody& body)
{
    const HostdErrorDetail detail { body.code, body.message };
    const auto namesUuid
        = [&](const QString& prefix) { return parseUuid(daemonMessageWithout(body.message, prefix)).has_value(); };
    if ((body.code == QLatin1String("no_such_project") && namesUuid(QStringLiteral("No such project: ")))
        || (body.code == QLatin1String("no_such_session") && namesUuid(QStringLiteral("No such session: ")))
        || (body.code == QLatin1String("no_such_turn") && namesUuid(QStringLiteral("No such uncertain turn: ")))
        || body.code == QLatin1String("no_such_question") || body.code == QLatin1String("invalid_answer")
        || body.code == QLatin1String("unsupported") || body.code == QLatin1String("not_connected"))
        return std::make_exception_ptr(SessionRuntimeError(detail));
    const QString path = body.path.value_or(QString());
    const auto host = [&]() -> HostError {
        if (body.code == QLatin1String("unauthorized"))
            return HostError::unauthorized();
        if (body.code == QLatin1String("not_found"))
            return HostError::notFound(path);
        if (body.code == QLatin1String("already_exists"))
            return HostError::alreadyExists(path);
        if (body.code == QLatin1String("not_a_directory"))
            return HostError::notADirectory(path);
        if (body.code == QLatin1String("permission_denied"))
            return HostError::permissionDenied(path);
        if (body.code == QLatin1String("file_too_large"))
            return HostError::fileTooLarge(path, body.size, body.limit);
        if (body.code == QLatin1String("modified_since"))
            return HostError::modifiedSince(path);
        if (body.code == QLatin1String("git_subcommand_not_allowed"))
            return HostError::gitSubcommandNotAllowed(
                daemonMessageWithout(body.message, QStringLiteral("git subcommand not allowed: ")));
        if (body.code == QLatin1String("timed_out"))
            return HostError::timedOut();
        if (body.code == QLatin1String("cancelled"))
            return HostError::cancelled();
        if (body.code == QLatin1String("transport"))
            return HostError::transport(body.message);
        return HostError::remote(body.code, body.message);
    };
    return std::make_exception_ptr(host());
}

HostError exchangeFailure(const QNetworkReply& reply)
{
    if (reply.property("mirovantiTimedOut").toBool())
        return HostError::timedOut();
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return HostError::notConnected();
    case QNetworkReply::TimeoutError:
        return HostError::timedOut();
    case QNetworkReply::OperationCanceledError:
        return HostError::cancelled();
    default:
        break;
    }
    return HostError::transport(reply.errorString());
}

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

HostdHttpClient::HostdHttpClient(QUrl baseURL, QString token)
    : m_baseURL(std::move(baseURL))
    , m_token(std::move(token))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
    // The daemon is at this machine's end of the tunnel: never through a proxy.
    m_network->setProxy(QNetworkProxy::NoProxy);
}

HostdHttpClient::~HostdHttpClient() = default;

std::exception_ptr HostdHttpClient::error(int status, const QByteArray& body)
{
    if (const auto daemon = daemonErrorBody(body))
        return daemonError(*daemon);
    // A cut-off character at the end reads as U+FFFD.
    const QString text = QString::fromUtf8(body.left(200)).trimmed();
    return std::make_exception_ptr(HostError::remote(QStringLiteral("http_") + QString::number(status), text));
}

QFuture<HostdHttpClient::Reply> HostdHttpClient::exchange(
    const QByteArray& method, const QString& path, const std::optional<QByteArray>& body)
{
    QString address = m_baseURL.toString();
    if (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    QNetworkRequest request(QUrl(address + path));
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    if (body)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect is a reply outside 2xx like any other.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    auto promise = std::make_shared<QPromise<Reply>>();
    promise->start();
    QNetworkReply* reply = m_network->sendCustomRequest(request, method, body.value_or(QByteArray()));
    auto* timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        reply->setProperty("mirovantiTimedOut", true);
        reply->abort();
    });
    timer->start(requestTimeout * 1000);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && !reply->property("mirovantiTimedOut").toBool())
            promise->addResult(Reply { status.toInt(), reply->readAll() });
        else
            promise->setException(std::make_exception_ptr(exchangeFailure(*reply)));
        promise->finish();
    });
    return promise->future();
}

QFuture<HostdInfo> HostdHttpClient::info()
{
    return exchange("GET", QStringLiteral("/host/info"), std::nullopt).then(QtFuture::Launch::Sync, [](Reply reply) {
        if (!isSuccessStatus(reply.status))
            std::rethrow_exception(error(reply.status, reply.body));
        return decodeReply<HostdInfo>(reply.body, "HostdInfo");
    });
}

QFuture<QByteArray> HostdHttpClient::sendJSON(const QString& method, const QString& path, const Json& body)
{
    const std::optional<QByteArray> bytes = body.is_discarded() ? std::nullopt : std::optional(dumpJson(body));
    return exchange(method.toLatin1(), path, bytes).then(QtFuture::Launch::Sync, [](Reply reply) {
        if (!isSuccessStatus(reply.status))
            std::rethrow_exception(error(reply.status, reply.body));
        return reply.body;
    });
}

} // namespace mirovanti
