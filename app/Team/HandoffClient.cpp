/*
 * Turns each hand-off operation into one HTTP request and its answer into a typed future. The
 * operations describe their request as a `Call`; `request` builds the URL, sends it and settles a
 * promise exactly once, and a continuation then decodes the bytes. Errors travel in the future,
 * whether they come from the network, the status or the decoding, so callers handle them in one
 * place. Both directions of a transcript are held to the same size limit.
 */
#include "app/Team/HandoffClient.h"

#include "core/Foundation/Json.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>

namespace mirovanti {

namespace {

// Limits a stall, not the whole transfer: Qt aborts once no bytes have moved for this long, so a
// slow download that keeps arriving may take more than 60 seconds.
constexpr int handoffTimeoutMs = 60000;

// `summary` is the one key read with a fallback. `has_transcript` arrives as a number, and
// anything but 0 means true. `fromName` starts as the sender's id, so there is something to show
// until a caller puts a name there.
Handoff handoffFrom(const JsonDecoder& decoder)
{
    const KeyedDecoder keyed = decoder.keyed();
    Handoff handoff;
    handoff.id = keyed.decode<QString>("id");
    handoff.repo = keyed.decode<QString>("repo");
    handoff.branch = keyed.decode<QString>("branch");
    handoff.head = keyed.decode<QString>("head");
    handoff.fromUser = keyed.decode<QString>("from_user");
    handoff.toUser = keyed.decode<QString>("to_user");
    handoff.threadName = keyed.decode<QString>("thread_name");
    handoff.kind = keyed.decode<QString>("kind");
    handoff.hasTranscript = keyed.decode<std::int64_t>("has_transcript") != 0;
    handoff.status = keyed.decode<QString>("status");
    handoff.createdAt = keyed.decode<double>("created_at");
    handoff.summary = keyed.decode<QString>("summary", QString());
    handoff.fromName = handoff.fromUser;
    return handoff;
}

} // namespace

HandoffClient::HandoffClient(QString teamID, QString token, QUrl origin)
    : m_teamID(std::move(teamID))
    , m_token(std::move(token))
    , m_origin(std::move(origin))
    , m_network(std::make_unique<QNetworkAccessManager>())
{
}

// Defined here because the header only declares QNetworkAccessManager, and unique_ptr needs the
// complete type to delete it.
HandoffClient::~HandoffClient() = default;

// With status 404, {"error": "gone"} gives "gone", while {"error": "gone", "code": 4} holds a
// number and gives "Hand-off request failed (404)."
QString HandoffClient::failureMessage(int status, const QByteArray& body)
{
    // The last argument turns exceptions off: a body that is not JSON becomes a discarded value,
    // which is no object, and falls through to the standard text.
    const Json json = Json::parse(body.begin(), body.end(), nullptr, false);
    if (json.is_object() && json.contains("error")) {
        bool strings = true;
        for (const auto& [key, value] : json.items())
            strings = strings && value.is_string();
        if (strings)
            return QString::fromStdString(json["error"].get<std::string>());
    }
    return QStringLiteral("Hand-off request failed (%1).").arg(status);
}

// With an origin path of "/api", the team "t 1", the id "7" and the action "accept", the path
// becomes "/api/teams/t%201/handoffs/7/accept".
QFuture<QByteArray> HandoffClient::request(const Call& call)
{
    QUrl url = m_origin;
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QStringList segments {QStringLiteral("teams"), m_teamID, QStringLiteral("handoffs")};
    if (call.id)
        segments << *call.id;
    if (!call.action.isEmpty())
        segments << call.action;
    // Each segment is encoded by itself, so a "/" inside an id becomes "%2F" and cannot add a path
    // level.
    for (qsizetype i = 0; i < segments.size(); ++i)
        path += (i ? QStringLiteral("/") : QString()) + QString::fromLatin1(QUrl::toPercentEncoding(segments[i]));
    // The path is already encoded. The default mode would take each "%" literally and encode it
    // again, making "%2F" into "%252F".
    url.setPath(path, QUrl::StrictMode);
    // A null string removes the query altogether, including one the origin carried.
    url.setQuery(call.list ? QStringLiteral("to=me") : QString());

    QNetworkRequest request(url);
    request.setTransferTimeout(handoffTimeoutMs);
    request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    if (call.body)
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          call.markdown ? QByteArrayLiteral("text/markdown") : QByteArrayLiteral("application/json"));

    // A request dropped unanswered (its client gone) fails rather than
    // leaving a cancelled future whose continuations would read no result.
    auto promise = std::shared_ptr<QPromise<QByteArray>>(new QPromise<QByteArray>, [](QPromise<QByteArray>* dropped) {
        // The slots below share the promise, so this deleter runs once the reply and its
        // connections are gone. After a normal answer the future is finished and only the delete
        // remains.
        if (!dropped->future().isFinished()) {
            dropped->setException(std::make_exception_ptr(Error(QStringLiteral("The hand-off request was cancelled."))));
            dropped->finish();
        }
        delete dropped;
    });
    promise->start();
    QNetworkReply* reply = call.body ? m_network->sendCustomRequest(request, call.method, *call.body)
                                     : m_network->sendCustomRequest(request, call.method);
    // Upload and download share the action "transcript"; only the upload has a body.
    const bool download = call.action == QLatin1String("transcript") && !call.body;
    if (download) {
        // A transcript past the limit is refused as its upload is, before it is held whole.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, promise] {
            // Nothing is read from the reply before it finishes, so bytesAvailable counts all that
            // has arrived so far.
            if (reply->bytesAvailable() <= transcriptLimit || promise->future().isFinished())
                return;
            promise->setException(std::make_exception_ptr(Failure(413, QStringLiteral("The transcript exceeds 10 MiB."))));
            // Finished before the abort, because abort emits `finished` and the slot below would
            // otherwise settle the promise with its own outcome. As it is, that slot only
            // schedules the reply's deletion.
            promise->finish();
            reply->abort();
        });
    }
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise, download] {
        reply->deleteLater();
        if (promise->future().isFinished())
            return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QByteArray body = reply->readAll();
        // Checked again on the whole body, so the limit does not depend on a readyRead having seen
        // the last bytes.
        if (download && body.size() > transcriptLimit) {
            promise->setException(std::make_exception_ptr(Failure(413, QStringLiteral("The transcript exceeds 10 MiB."))));
        } else if (!status.isValid() && reply->error() != QNetworkReply::NoError) {
            // Qt reports an error for answers like 404 too, so its text is used only when there is
            // no HTTP status. With a status, the service's own message gets its chance below.
            promise->setException(std::make_exception_ptr(Error(reply->errorString())));
        } else {
            const int code = status.isValid() ? status.toInt() : 0;
            if (code >= 200 && code <= 299)
                promise->addResult(body);
            else
                promise->setException(std::make_exception_ptr(Failure(code, failureMessage(code, body))));
        }
        promise->finish();
    });
    return promise->future();
}

QFuture<QString> HandoffClient::create(const HandoffCreate& handoff)
{
    const Json body = {
        {"repo", handoff.repo.toStdString()},
        {"branch", handoff.branch.toStdString()},
        {"head", handoff.head.toStdString()},
        {"to", handoff.to.toStdString()},
        {"thread", {{"name", handoff.thread.name.toStdString()}, {"kind", handoff.thread.kind.toStdString()}}},
        {"summary", handoff.summary.toStdString()},
    };
    return request({"POST", std::nullopt, {}, QByteArray::fromStdString(body.dump()), false, false})
        .then([](const QByteArray& answer) {
            // An exception thrown in a continuation is stored in the future it returns, so an
            // answer without a readable id fails there and not in the caller's stack.
            const Json json = parseJson(answer);
            return JsonDecoder(json).keyed().decode<QString>("id");
        });
}

QFuture<QList<Handoff>> HandoffClient::list()
{
    return request({"GET", std::nullopt, {}, std::nullopt, false, true}).then([](const QByteArray& answer) {
        const Json json = parseJson(answer);
        const JsonDecoder handoffs = JsonDecoder(json).keyed().at("handoffs");
        if (!handoffs.json().is_array())
            handoffs.typeMismatch("Array");
        QList<Handoff> out;
        // One entry that cannot be decoded fails the whole list; no shortened list is returned.
        for (std::size_t i = 0; i < handoffs.json().size(); ++i)
            out << handoffFrom(handoffs.element(i));
        return out;
    });
}

QFuture<Handoff> HandoffClient::get(const QString& id)
{
    return request({"GET", id, {}, std::nullopt, false, false}).then([](const QByteArray& answer) {
        const Json json = parseJson(answer);
        return handoffFrom(JsonDecoder(json));
    });
}

QFuture<void> HandoffClient::putTranscript(const QString& id, const QByteArray& data)
{
    // Refused before anything is sent, with the same Failure a too large download gets. Exactly
    // 10485760 bytes still pass. The future returned here is already finished.
    if (data.size() > transcriptLimit) {
        QPromise<void> refused;
        refused.start();
        refused.setException(std::make_exception_ptr(Failure(413, QStringLiteral("The transcript exceeds 10 MiB."))));
        refused.finish();
        return refused.future();
    }
    // Empty `data` still counts as a body, so it is sent with the markdown content type.
    return request({"PUT", id, QStringLiteral("transcript"), data, true, false}).then([](const QByteArray&) {});
}

QFuture<QByteArray> HandoffClient::transcript(const QString& id)
{
    return request({"GET", id, QStringLiteral("transcript"), std::nullopt, false, false});
}

QFuture<void> HandoffClient::accept(const QString& id)
{
    return request({"POST", id, QStringLiteral("accept"), std::nullopt, false, false}).then([](const QByteArray&) {});
}

QFuture<void> HandoffClient::remove(const QString& id)
{
    return request({"DELETE", id, {}, std::nullopt, false, false}).then([](const QByteArray&) {});
}

} // namespace mirovanti
