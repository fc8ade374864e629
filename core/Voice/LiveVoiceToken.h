#pragma once

// Short-lived, limited-use Gemini Live tokens minted with the person's key,
// so a paired phone opens its own voice session without ever holding the key.
// Keeps no state; two mints at once make two tokens.

#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"

#include <QByteArray>
#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QUrl>
#include <functional>
#include <optional>
#include <utility>

namespace mirovanti::LiveVoiceToken {

// Where Google's Gemini API answers; "/v1beta/auth_tokens" is appended.
inline const QUrl apiHost = QUrl(QStringLiteral("https://generativelanguage.googleapis.com"));
constexpr int timeoutMs = 20000;
// 19 h 40 min: the longest a token is asked to live.
constexpr double longestSeconds = 70800;

struct Request {
    QByteArray method;
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeoutMs = LiveVoiceToken::timeoutMs;
};

struct Answer {
    std::optional<int> status; // none: the answer was not HTTP
    QByteArray body;
};

// One exchange; fails when no answer came.
using Transport = std::function<QFuture<Answer>(const Request&)>;

struct Minted {
    QString token;
    QDateTime expiresAt;
    QDateTime newSessionExpiresAt; // never after expiresAt

    // {"token", "expiresAt", "newSessionExpiresAt", "model"}, dates as Unix seconds.
    Json json(const QString& model) const;
};

// Carries no words of its own for the person: callers say what failed.
class Failure : public Error {
public:
    enum class Kind { http, noKey, badResponse };
    static Failure http(int status);
    static Failure noKey();
    static Failure badResponse();

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }

private:
    Failure(Kind kind, int status, const QString& message)
        : Error(message)
        , m_kind(kind)
        , m_status(status)
    {
    }
    Kind m_kind;
    int m_status;
};

// Asks for a token locked to the model; a 400 to that asks once more without
// the lock. Fails with Failure, or with the transport's own error.
QFuture<Minted> mint(const QString& key, const QString& model, double expiresIn, double newSessionWindow, int uses,
                     const Transport& transport, const QDateTime& now);

} // namespace mirovanti::LiveVoiceToken
