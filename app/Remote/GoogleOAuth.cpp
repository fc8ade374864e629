/*
 * Prepares and checks the values a Google sign-in exchanges, with no network access and no state
 * of its own. A sign-in starts from a random verifier; authorizationURL sends only that verifier's
 * hash, next to a state value the redirect has to repeat. callbackCode takes the code out of a
 * redirect that does so, form encodes the fields of a request body, and claims reads the payload
 * of an ID token. Expiry is handed out as a number for the caller to compare with its own clock.
 */
#include "app/Remote/GoogleOAuth.h"

#include "core/Foundation/Json.h"
#include "core/Phone/SecureRandom.h"

#include <QCryptographicHash>
#include <QUrlQuery>

namespace mirovanti::GoogleOAuth {

namespace {

QString urlSafe(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Walks the text by code points, so a character outside the 16-bit range is encoded from both its
// surrogates together. Letters, digits and marks of any script are kept as UTF-8: "é" stays two
// raw bytes, while a space becomes "%20" and "+" becomes "%2B".
QByteArray formEncoded(const QString& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        // The length check keeps a high surrogate at the very end from reading past the text.
        const char32_t c = text.at(i).isHighSurrogate() && i + 1 < text.size()
            ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
            : char32_t(text.at(i).unicode());
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        const QString one = text.mid(i, width);
        const QChar::Category category = QChar::category(c);
        const bool kept = QChar::isLetterOrNumber(c) || category == QChar::Mark_NonSpacing
            || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing || c == U'-' || c == U'.'
            || c == U'_' || c == U'~';
        if (kept) {
            out.append(one.toUtf8());
        } else {
            // The cast to quint8 keeps bytes above 0x7F from turning negative, and the padding
            // keeps two digits: a newline gives "a", then "0a", then "%0A".
            for (const char byte : one.toUtf8())
                out.append('%').append(QByteArray::number(quint8(byte), 16).rightJustified(2, '0').toUpper());
        }
        i += width;
    }
    return out;
}

} // namespace

// The sentence is chosen inside the initialiser because the Error base is built before m_kind and
// m_status exist. The status shows up in the text for http only.
Failure::Failure(Kind kind, int status)
    : Error([&] {
        switch (kind) {
        case Kind::http:
            return QStringLiteral("Account request failed (HTTP %1).").arg(status);
        case Kind::signedOut:
            return QStringLiteral("Sign in with Google to connect this computer.");
        case Kind::invalidToken:
            return QStringLiteral("Google returned an invalid ID token.");
        case Kind::invalidCallback:
            return QStringLiteral("Google sign-in could not be completed.");
        case Kind::busy:
            return QStringLiteral("Google sign-in is already in progress.");
        }
        return QString();
    }())
    , m_kind(kind)
    , m_status(status)
{
}

QString verifier()
{
    return urlSafe(secureRandomBytes(32));
}

QString challenge(const QString& verifier)
{
    // Hashes the verifier's text, not the 32 bytes it encodes, because PKCE has the server repeat
    // the hash on the text it is sent.
    return urlSafe(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
}

QByteArray form(const QMap<QString, QString>& fields)
{
    QByteArrayList pairs;
    // QMap iterates in key order, so equal fields give equal bodies. Encoding both sides keeps a
    // "&" or "=" inside a value from splitting the pair.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        pairs << formEncoded(it.key()) + '=' + formEncoded(it.value());
    return pairs.join('&');
}

Claims claims(const QString& idToken)
{
    const QStringList pieces = idToken.split(QLatin1Char('.'));
    if (pieces.size() != 3)
        throw Failure(Failure::Kind::invalidToken);
    // Token pieces use the URL-safe alphabet without padding; this restores the standard form, so
    // 43 characters become 44.
    QByteArray payload = pieces[1].toLatin1().replace('-', '+').replace('_', '/');
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || pieces[1].toLatin1().size() != pieces[1].size())
        throw Failure(Failure::Kind::invalidToken);
    // With exceptions turned off, bad input comes back as a discarded value and is reported as a
    // DecodeError below.
    const Json json = Json::parse(decoded.decoded.toStdString(), nullptr, false);
    if (json.is_discarded())
        throw DecodeError(DecodeError::Kind::DataCorrupted, {}, QStringLiteral("The ID token's payload is not JSON."));
    const KeyedDecoder keyed = JsonDecoder(json).keyed();
    return { keyed.decode<QString>("sub"), keyed.decode<QString>("email"), keyed.decodeIfPresent<QString>("name"),
        keyed.decodeIfPresent<QString>("picture"), keyed.decode<double>("exp") };
}

QUrl authorizationURL(const QUrl& base, const QString& clientID, const QString& redirectURI, const QString& verifier,
    const QString& state)
{
    QUrl url = base;
    // Replaces whatever path the base has, as setQuery below replaces its query.
    url.setPath(QStringLiteral("/o/oauth2/v2/auth"));
    QUrlQuery query;
    query.setQueryItems({
        { QStringLiteral("client_id"), clientID },
        { QStringLiteral("redirect_uri"), redirectURI },
        { QStringLiteral("response_type"), QStringLiteral("code") },
        { QStringLiteral("scope"), QStringLiteral("openid email profile") },
        { QStringLiteral("code_challenge"), challenge(verifier) },
        { QStringLiteral("code_challenge_method"), QStringLiteral("S256") },
        { QStringLiteral("state"), state },
        { QStringLiteral("access_type"), QStringLiteral("offline") },
        { QStringLiteral("prompt"), QStringLiteral("select_account") },
    });
    url.setQuery(query);
    return url;
}

// Answers nothing for another path, for a state that is absent, empty or different, and for a
// missing code, as when the user declines. An empty expected state matches no redirect either,
// since the given one must not be empty.
std::optional<QString> callbackCode(const QUrl& callback, const QString& state)
{
    if (callback.path() != QLatin1String("/oauth2redirect"))
        return std::nullopt;
    const QUrlQuery query(callback);
    const QString given = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (!query.hasQueryItem(QStringLiteral("state")) || given.isEmpty() || given != state || code.isEmpty())
        return std::nullopt;
    return code;
}

} // namespace mirovanti::GoogleOAuth
