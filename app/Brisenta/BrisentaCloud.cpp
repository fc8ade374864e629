#include "app/Brisenta/BrisentaCloud.h"

#include "core/Foundation/Json.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <QtConcurrent>

namespace mirovanti {

namespace {

constexpr int signInTimeLimitMs = 5 * 60 * 1000;

std::optional<QString> cloudToken(const KeychainStore& store)
{
    try {
        return BrisentaSessionToken::read(store);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<BrisentaAccount> accountFrom(const QByteArray& bytes)
{
    const Json body = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!body.is_object() || !body.contains("id") || !body["id"].is_string())
        return std::nullopt;
    const auto text = [&](const char* key) {
        return body.contains(key) && body[key].is_string() ? QString::fromStdString(body[key].get<std::string>())
                                                           : QString();
    };
    BrisentaAccount account {text("id"), text("email"), text("name"), std::nullopt};
    if (const QUrl avatar(text("avatar")); avatar.isValid() && !avatar.isEmpty())
        account.avatar = avatar;
    return account;
}

} // namespace

BrisentaCloud& BrisentaCloud::shared()
{
    static BrisentaCloud* account
        = new BrisentaCloud(QUrl(QStringLiteral("https://api.brisenta.com")), KeychainStore::shared());
    return *account;
}

BrisentaCloud::BrisentaCloud(QUrl apiHost, const KeychainStore& store, QObject* parent)
    : QObject(parent)
    , openBrowser([](const QUrl& url) { QDesktopServices::openUrl(url); })
    , m_apiHost(std::move(apiHost))
    , m_store(store)
    , m_network(new QNetworkAccessManager(this))
{
}

void BrisentaCloud::setSignedIn(bool signedIn)
{
    if (m_signedIn == signedIn)
        return;
    m_signedIn = signedIn;
    Q_EMIT signedInChanged();
}

void BrisentaCloud::setAccount(std::optional<BrisentaAccount> account)
{
    const bool same = account == m_account;
    m_account = std::move(account);
    setSignedIn(m_account.has_value());
    if (!same)
        Q_EMIT changed();
}

void BrisentaCloud::refresh(std::function<void()> done)
{
    const KeychainStore* store = &m_store;
    QtConcurrent::run([store] { return cloudToken(*store); })
        .then(this, [this, store, done](std::optional<QString> token) {
            if (!token) {
                setAccount(std::nullopt);
                if (done)
                    done();
                return;
            }
            QNetworkRequest request(m_apiHost.resolved(QUrl(QStringLiteral("/auth/me"))));
            request.setRawHeader("authorization", "Bearer " + token->toUtf8());
            request.setTransferTimeout(60000);
            QNetworkReply* reply = m_network->get(request);
            connect(reply, &QNetworkReply::finished, this, [this, store, reply, done] {
                reply->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status == 401) {
                    QtConcurrent::run([store] {
                        try {
                            BrisentaSessionToken::remove(*store);
                        } catch (const Error&) {
                        }
                    });
                    setAccount(std::nullopt);
                } else if (status == 200) {
                    if (auto account = accountFrom(reply->readAll()))
                        setAccount(std::move(account));
                }
                if (done)
                    done();
            });
        });
}

QUrl BrisentaCloud::signInURL(const QUrl& callback, const QString& state) const
{
    QUrl url = m_apiHost.resolved(QUrl(QStringLiteral("/auth/desktop")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("redirect"), callback.toString());
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    return url;
}

void BrisentaCloud::endSignIn(std::optional<QString> failure, const std::function<void()>& done)
{
    if (m_listener) {
        m_listener->close();
        m_listener->deleteLater();
        m_listener = nullptr;
    }
    m_failure = std::move(failure);
    m_working = false;
    Q_EMIT changed();
    if (done)
        done();
}

void BrisentaCloud::signIn(std::function<void()> done)
{
    if (m_working)
        return;
    m_working = true;
    m_failure.reset();
    Q_EMIT changed();
    m_listener = new QTcpServer(this);
    if (!m_listener->listen(QHostAddress::LocalHost))
        return endSignIn(QStringLiteral("The sign-in could not listen for its answer: %1").arg(m_listener->errorString()),
                         done);
    // Only the page that was opened knows the state, so no other local
    // program can hand in a token of its own.
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QPointer<QTcpServer> listener = m_listener;
    QTimer::singleShot(signInTimeLimitMs, this, [this, listener, done] {
        if (listener && listener == m_listener)
            endSignIn(QStringLiteral("The sign-in timed out."), done);
    });
    connect(m_listener, &QTcpServer::newConnection, this, [this, listener, state, done] {
        QTcpSocket* socket = listener->nextPendingConnection();
        if (!socket)
            return;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, listener, socket, state, done] {
            const QByteArray head = socket->peek(8192);
            if (!head.contains("\r\n"))
                return;
            const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
            const QUrlQuery query(QUrl(QString::fromUtf8(first.value(1))).query());
            const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
            const bool good = query.queryItemValue(QStringLiteral("state")) == state && !token.isEmpty();
            const QByteArray page = good ? "Signed in to Brisenta. You can close this tab." : "Sign-in failed.";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(page.size()) + "\r\n\r\n" + page);
            socket->disconnectFromHost();
            if (!good || listener != m_listener)
                return;
            m_listener->close();
            const KeychainStore* store = &m_store;
            QtConcurrent::run([store, token]() -> std::optional<QString> {
                try {
                    BrisentaSessionToken::write(*store, token);
                    return std::nullopt;
                } catch (const Error& error) {
                    return error.message();
                }
            }).then(this, [this, done](std::optional<QString> failure) {
                if (failure)
                    return endSignIn(failure, done);
                refresh([this, done] { endSignIn(std::nullopt, done); });
            });
        });
    });
    openBrowser(signInURL(QUrl(QStringLiteral("http://127.0.0.1:%1/callback").arg(m_listener->serverPort())), state));
}

} // namespace mirovanti
