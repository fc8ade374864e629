#pragma once

// The pure parts of the desktop's Google sign-in: PKCE values, the
// authorisation address, form bodies and the claims of an ID token.

#include "core/Foundation/Error.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace mirovanti::GoogleOAuth {

// Every failure of the account, as the sentence shown.
class Failure : public Error {
public:
    enum class Kind { http, signedOut, invalidToken, invalidCallback, busy };
    explicit Failure(Kind kind, int status = 0);
    Kind kind() const { return m_kind; }
    int status() const { return m_status; }

private:
    Kind m_kind;
    int m_status;
};

struct Claims {
    QString sub;
    QString email;
    std::optional<QString> name;
    std::optional<QString> picture;
    double exp = 0; // seconds since 1970
};

// 32 random bytes in URL-safe Base64 without padding: 43 characters.
QString verifier();
// The S256 challenge of a verifier.
QString challenge(const QString& verifier);
// Names sorted; everything but letters, digits and "-._~" percent-encoded.
QByteArray form(const QMap<QString, QString>& fields);
// The payload of an ID token; Failure::invalidToken unless it has three
// pieces and a Base64 payload, a decoding error for missing members.
Claims claims(const QString& idToken);
// The authorisation address with its nine parameters.
QUrl authorizationURL(const QUrl& base, const QString& clientID, const QString& redirectURI, const QString& verifier,
    const QString& state);
// The code of a redirect that matches: its path, its first "state" and a "code".
std::optional<QString> callbackCode(const QUrl& callback, const QString& state);

} // namespace mirovanti::GoogleOAuth
