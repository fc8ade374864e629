/*
 * Catches the token that a browser brings back at the end of a sign-in. capture starts a listener
 * on a loopback port, opens the sign-in page with a callback address that holds a fresh random
 * secret, and starts a deadline. Each request is checked against that secret by tokenIn. A
 * matching token, the deadline or a failed start leads to finish, which closes the listener and
 * reports once.
 */
#include "app/Brisenta/BrisentaLoginServer.h"

#include "core/Foundation/ConstantTime.h"
#include "core/Net/LoopbackHttpServer.h"

#include <QRandomGenerator>

namespace mirovanti {

namespace {

const QByteArray signedInPage = QByteArrayLiteral(
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Signed in</title>"
    "<style>body{margin:0;min-height:100vh;display:flex;flex-direction:column;align-items:center;"
    "justify-content:center;background:#111418;color:#e8eaed;font-family:system-ui,sans-serif}"
    "h1{font-weight:600;margin:0 0 8px}</style></head><body><h1>Signed in</h1>"
    "<p>You can close this tab and return to the app.</p></body></html>");

// Both replies ask for the connection to be closed, as no second request on it is expected.
HttpResponse loginReply(bool signedIn)
{
    HttpResponse response;
    if (signedIn) {
        response.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Connection", "close"}};
        response.body = signedInPage;
    } else {
        response.status = 404;
        response.reason = "Not Found";
        response.headers = {{"Content-Type", "text/plain"}, {"Connection", "close"}};
        response.body = "not found";
    }
    return response;
}

} // namespace

BrisentaLoginServer::BrisentaLoginServer(QObject* parent)
    : QObject(parent)
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(std::nullopt, QStringLiteral("sign-in timed out")); });
}

BrisentaLoginServer::~BrisentaLoginServer() = default;

QString BrisentaLoginServer::signInAddress(const QUrl& origin, const QString& callback)
{
    QString encoded;
    for (const char byte : callback.toUtf8()) {
        // Unsigned, so that bytes from 0x80 up give two hex digits instead of a negative number.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            encoded += QLatin1Char(char(c));
        else
            encoded += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
    }
    return origin.toString(QUrl::FullyEncoded) + QStringLiteral("/auth/google?redirect=") + encoded;
}

void BrisentaLoginServer::capture(const QUrl& origin, const std::function<void(const QString&)>& openBrowser,
                                  std::chrono::milliseconds deadline, Done done)
{
    m_done = std::move(done);
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    // Four 32-bit words are 16 bytes, which gives 32 hex digits that need no escaping in a path.
    m_secret = QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();

    HttpLimits limits;
    limits.maxHead = 4096;
    limits.maxBody = 4096;
    limits.idle = std::chrono::seconds(10);
    m_server = std::make_unique<LoopbackHttpServer>(
        [this](const HttpRequest& request, const HttpReply& reply) {
            // The Host header must name the loopback address and port exactly, so a page that
            // reaches this port under another host name gets the 404. m_server is set by the time
            // this runs, because listening starts after the assignment.
            const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server->port());
            const std::optional<QString> token = request.method == QLatin1String("GET") && request.header("host") == host
                                                     ? tokenIn(request.target)
                                                     : std::nullopt;
            // Sent before finish closes the listener, so the browser still gets its page.
            reply.send(loginReply(token.has_value()));
            if (token)
                finish(token, {});
        },
        HttpHeadVerdict::readOn, limits);
    // From here on finish can call done before capture returns.
    if (!m_server->listen())
        return finish(std::nullopt, m_server->errorString());
    // The port is known only once the server listens, so the callback cannot be built earlier.
    const QString callback = QStringLiteral("http://127.0.0.1:%1/cb/").arg(m_server->port()) + QString::fromLatin1(m_secret);
    const QString address = signInAddress(origin, callback);
    if (!QUrl(address, QUrl::StrictMode).isValid())
        return finish(std::nullopt, QStringLiteral("couldn't build the sign-in URL"));
    openBrowser(address);
    m_deadline.start(deadline);
}

// "/cb/<secret>?…&token=<value>&…", the value percent-decoded with "+" kept.
std::optional<QString> BrisentaLoginServer::tokenIn(const QString& target) const
{
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    // finish clears the secret. Without this test the expected path would shrink to "/cb/", and
    // "/cb/?token=x" would match.
    if (question < 0 || m_secret.isEmpty())
        return std::nullopt;
    const QByteArray path = target.left(question).toUtf8();
    const QByteArray expected = "/cb/" + m_secret;
    if (!constantTimeEqual(path, expected))
        return std::nullopt;
    // The query ends at a second "?": "token=ab?x=1" gives "token=ab".
    const QString query = target.mid(question + 1).section(QLatin1Char('?'), 0, 0);
    for (const QString& piece : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        if (!piece.startsWith(QLatin1String("token=")))
            continue;
        const QString value = QString::fromUtf8(QByteArray::fromPercentEncoding(piece.mid(6).toUtf8()));
        // The first "token=" piece decides. An empty one ends the search, and the wait goes on.
        if (value.isEmpty())
            return std::nullopt;
        return value;
    }
    return std::nullopt;
}

// The common end of success, timeout and failed start. The server is closed but not destroyed,
// because this may be running inside its request handler.
void BrisentaLoginServer::finish(const std::optional<QString>& token, const QString& failure)
{
    m_deadline.stop();
    // The secret dies with the listener; connections already answered
    // finish on their own.
    m_secret.clear();
    if (m_server)
        m_server->close();
    // m_done is emptied before the call, so a later finish finds nothing to run and the caller
    // hears back once per capture.
    if (Done done = std::exchange(m_done, {}))
        done(token, failure);
}

} // namespace mirovanti
