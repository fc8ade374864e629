/*
 * Asks the Gemini API for a short-lived token and turns the answer into a Minted or a Failure.
 * mint fixes both expiry moments and starts a locked attempt, which may start one unlocked attempt
 * after a 400. The caller supplies the transport and the current time, and nothing is kept between
 * calls.
 */
#include "core/Voice/LiveVoiceToken.h"

namespace mirovanti::LiveVoiceToken {

namespace {

// Bounds a duration to between 1 and 70800 seconds: 0 becomes 1, and 100000 becomes 70800.
double clamped(double seconds) { return std::clamp(seconds, 1.0, longestSeconds); }

QString internetTime(const QDateTime& moment)
{
    // The Z is literal text in the pattern, so the moment has to be converted to UTC first;
    // milliseconds are dropped.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

struct Attempt {
    QString key;
    QString model;
    int uses;
    QDateTime expiresAt;
    QDateTime newSessionExpiresAt;
    Transport transport;
};

QFuture<Minted> attempt(const Attempt& at, bool locked)
{
    if (at.key.trimmed().isEmpty())
        return QtFuture::makeExceptionalFuture<Minted>(std::make_exception_ptr(Failure::noKey()));
    Json body = { { "uses", at.uses }, { "expireTime", internetTime(at.expiresAt) },
        { "newSessionExpireTime", internetTime(at.newSessionExpiresAt) } };
    if (locked) {
        // Adds the prefix only when it is missing, so a name given in either form carries it once.
        const QString model = at.model.startsWith(QLatin1String("models/")) ? at.model
                                                                             : QStringLiteral("models/") + at.model;
        body["bidiGenerateContentSetup"] = { { "model", model } };
        body["fieldMask"] = "model";
    }
    QUrl url = apiHost;
    url.setPath(QStringLiteral("/v1beta/auth_tokens"));
    // The key travels in its header only, never in the address or the body.
    const Request request { "POST", url,
        { { "x-goog-api-key", at.key.toUtf8() }, { "Content-Type", "application/json" } },
        QByteArray::fromStdString(body.dump()) };
    // The continuation holds its own copy of the attempt because it may run after this call has
    // returned. What it throws becomes the future's exception, and a transport error skips it.
    return at.transport(request)
        .then([at, locked](const Answer& answer) -> QFuture<Minted> {
            if (!answer.status)
                throw Failure::badResponse();
            // Only a locked attempt is repeated, so a second 400 falls through to the http failure
            // and the retry cannot loop.
            if (locked && *answer.status == 400)
                return attempt(at, false);
            if (*answer.status < 200 || *answer.status > 299)
                throw Failure::http(*answer.status);
            // With exceptions off, malformed JSON gives a discarded value, which is no object and
            // so ends as badResponse.
            const Json json = Json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
            const auto name = json.is_object() ? json.find("name") : json.end();
            if (!json.is_object() || name == json.end() || !name->is_string() || name->get<std::string>().empty())
                throw Failure::badResponse();
            return QtFuture::makeReadyFuture(
                Minted { QString::fromStdString(name->get<std::string>()), at.expiresAt, at.newSessionExpiresAt });
        })
        .unwrap();
}

} // namespace

Json Minted::json(const QString& model) const
{
    return { { "token", token }, { "expiresAt", unixSeconds(expiresAt) },
        { "newSessionExpiresAt", unixSeconds(newSessionExpiresAt) }, { "model", model } };
}

Failure Failure::http(int status)
{
    return Failure(Kind::http, status, QStringLiteral("Couldn't create a voice token."));
}

Failure Failure::noKey() { return Failure(Kind::noKey, 0, QStringLiteral("No Gemini key is saved.")); }

Failure Failure::badResponse()
{
    return Failure(Kind::badResponse, 0, QStringLiteral("Gemini's answer held no token."));
}

QFuture<Minted> mint(const QString& key, const QString& model, double expiresIn, double newSessionWindow, int uses,
                     const Transport& transport, const QDateTime& now)
{
    // Fixed once, so a second attempt asks for the same moments.
    const QDateTime expiresAt = now.addMSecs(qint64(clamped(expiresIn) * 1000));
    // With expiresIn 60 and newSessionWindow 120, both moments land 60 seconds after now.
    const QDateTime newSession = std::min(now.addMSecs(qint64(clamped(newSessionWindow) * 1000)), expiresAt);
    return attempt({ key, model, uses, expiresAt, newSession, transport }, true);
}

} // namespace mirovanti::LiveVoiceToken
