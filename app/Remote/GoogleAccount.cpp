/*
 * Signs the desktop in to a Google account through the browser, keeps its tokens in the secret
 * storage and hands out an ID token that is still good. A sign-in runs from signIn() over the
 * loopback redirect to redirected(), tokenRequest() and endSignIn(); a refresh goes from idToken()
 * into the same tokenRequest(). signOut() sets m_signingOut and raises m_generation, by which
 * answers still on their way notice that their account has left. Failures of a sign-in or sign-out
 * land in lastError.
 */
#include "app/Remote/GoogleAccount.h"

#include "app/Remote/AccountLinks.h"
#include "app/Remote/AccountSecretStorage.h"
#include "app/Remote/GoogleOAuth.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Host/HostFutures.h"
#include "core/Net/LoopbackHttpServer.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUrlQuery>

namespace mirovanti {

namespace {

using Failure = GoogleOAuth::Failure;

// The installed-application client this program signs in as.
const QString googleClientID = QStringLiteral("mirovanti-desktop.apps.googleusercontent.com");
const QString idTokenName = QStringLiteral("idToken");
const QString refreshTokenName = QStringLiteral("refreshToken");

std::unique_ptr<GoogleAccount>& sharedGoogleAccount()
{
    static std::unique_ptr<GoogleAccount> account;
    return account;
}

GoogleAccount::Profile profileOf(const GoogleOAuth::Claims& claims)
{
    return { claims.sub, claims.email, claims.name, claims.picture };
}

QString messageOf(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Whether the token stays valid for at least another minute, so that it does not run out on its
// way to a server. With exp at 1000, a now of 940 leaves 60 and passes; 941 leaves 59 and fails.
bool freshFor(const QString& token, double now)
{
    try {
        return GoogleOAuth::claims(token).exp - now >= 60;
    } catch (const std::exception&) {
        return false; // unreadable: as good as none
    }
}

template <typename T> QFuture<T> failedWith(const std::exception_ptr& error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

} // namespace

// One sign-in waiting for the browser and then for its tokens.
struct GoogleAccount::SignIn {
    QString verifier;
    QString state;
    QPromise<void> done;
    LoopbackHttpServer* listener = nullptr;
    QTimer* wait = nullptr;
    // Set by the first accepted redirect, so that a page reload gets a 404 and does not spend the
    // code twice.
    bool redirected = false;
};

// Builds the program's own account on first use. The keychain is static because Options carries it
// as a bare pointer, used long after this call returns.
GoogleAccount& GoogleAccount::shared()
{
    std::unique_ptr<GoogleAccount>& account = sharedGoogleAccount();
    if (!account) {
        static AccountKeychain keychain(KeychainStore::shared());
        Options options;
        options.storage = &keychain;
        options.clientID = googleClientID;
        options.deregister = [] { return AccountLinks::shared().deregister(); };
        // A Google of the tests' own, for runs of the whole program.
        if (const QString endpoint = qEnvironmentVariable("MIROVANTI_GOOGLE_ENDPOINT"); !endpoint.isEmpty())
            options.authorization = options.tokens = QUrl(endpoint);
        account = std::make_unique<GoogleAccount>(options);
    }
    return *account;
}

// Destroys the account held so far, so references taken earlier from shared() end here. Passing
// null empties the holder, and the next shared() builds the program's own account again.
void GoogleAccount::install(std::unique_ptr<GoogleAccount> account)
{
    sharedGoogleAccount() = std::move(account);
}

// The queue is serial and every storage call here goes through it, so a sign-out's deletions run
// after the token writes queued before them.
SerialQueue& GoogleAccount::keychainQueue()
{
    static SerialQueue& queue = SerialQueue::processWide(QStringLiteral("account.keychain"));
    return queue;
}

GoogleAccount::GoogleAccount(QObject* parent)
    : GoogleAccount(Options {}, parent)
{
}

GoogleAccount::GoogleAccount(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_network(new QNetworkAccessManager(this))
{
    if (!m_options.open)
        m_options.open = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!m_options.deregister)
        m_options.deregister = [] { return QtFuture::makeReadyFuture(); };
    // Seconds with a fraction, the unit of a token's exp: 1500 ms become 1.5.
    if (!m_options.now)
        m_options.now = [] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; };
    if (!m_options.storage)
        return;
    // An expired token still shows the account: the next idToken() refreshes it.
    AccountSecretStorage* storage = m_options.storage;
    // The continuation runs in the application's context, not this object's, so the guarded
    // pointer has to tell whether the account still exists.
    QPointer<GoogleAccount> self(this);
    receivedBy(QCoreApplication::instance(),
        runOnQueue(keychainQueue(), [storage] { return storage->get(idTokenName); }))
        .then(QCoreApplication::instance(),
            [self](const std::optional<QString>& stored) {
                // Not for an account gone meanwhile, nor after a sign-out began, nor over a sign-in's account.
                if (self && stored && !self->m_profile && !self->m_signingOut && self->m_generation == 0) {
                    // claims() throws on an unreadable token, which leaves the profile unset and
                    // ends in the empty onFailed; freshFor() later counts that token as none.
                    self->m_idToken = stored;
                    self->setProfile(profileOf(GoogleOAuth::claims(*stored)));
                }
            })
        .onFailed(QCoreApplication::instance(), [](const std::exception&) {});
}

GoogleAccount::~GoogleAccount()
{
    if (m_signIn)
        endSignIn(Failure(Failure::Kind::invalidCallback).message());
}

// Needs a sign-in whose listener has its port. The authorization page and the code exchange both
// send this address, and the two must be identical.
QString GoogleAccount::redirectURI() const
{
    return QStringLiteral("http://127.0.0.1:%1/oauth2redirect").arg(m_signIn->listener->port());
}

// Starts a sign-in and returns at once. The future only finishes and never carries an exception:
// lastError tells success from failure. A second call during a sign-in or sign-out sets the busy
// error and leaves the running one alone.
QFuture<void> GoogleAccount::signIn(QWidget*)
{
    if (m_signIn || m_signingOut) {
        setLastError(Failure(Failure::Kind::busy).message());
        return QtFuture::makeReadyFuture();
    }
    if (!m_options.storage) {
        setLastError(Failure(Failure::Kind::invalidCallback).message());
        return QtFuture::makeReadyFuture();
    }
    auto signIn = std::make_unique<SignIn>();
    try {
        signIn->verifier = GoogleOAuth::verifier();
        signIn->state = GoogleOAuth::verifier();
    } catch (const Error& error) {
        setLastError(error.message());
        return QtFuture::makeReadyFuture();
    }
    signIn->done.start();
    QFuture<void> done = signIn->done.future();
    // The redirect of a desktop client: one GET on a port of our own. Other
    // paths (a browser asking for an icon) do not end the wait.
    signIn->listener = new LoopbackHttpServer(
        [this](const HttpRequest& request, const HttpReply& reply) {
            const QUrl callback(QStringLiteral("http://127.0.0.1") + request.target);
            if (request.method != QLatin1String("GET") || !callback.path().startsWith(QLatin1String("/oauth2redirect"))
                || !m_signIn || m_signIn->redirected) {
                reply.send(
                    { .status = 404, .reason = "Not Found", .headers = { { "Content-Length", "0" } }, .body = {} });
                return;
            }
            m_signIn->redirected = true;
            const QByteArray page = "<!doctype html><meta charset=utf-8><title>Mirovanti</title>"
                                    "<p style=\"font:16px sans-serif;margin:3em\">You can close this window.</p>";
            reply.send({ .headers = { { "Content-Type", "text/html; charset=utf-8" },
                             { "Content-Length", QByteArray::number(page.size()) } },
                .body = page });
            // Queued so that this handler returns before redirected() runs, which may end the
            // sign-in and have the listener deleted.
            QMetaObject::invokeMethod(
                this, [this, callback] { redirected(callback); }, Qt::QueuedConnection);
        },
        HttpHeadVerdict::readOn);
    signIn->listener->setParent(this);
    signIn->wait = new QTimer(this);
    signIn->wait->setSingleShot(true);
    signIn->wait->setInterval(m_options.redirectWait);
    connect(
        signIn->wait, &QTimer::timeout, this, [this] { endSignIn(Failure(Failure::Kind::invalidCallback).message()); });
    m_signIn = std::move(signIn);
    // Port 0 lets the system pick a free port, which redirectURI() reads back.
    if (!m_signIn->listener->listen(0)) {
        endSignIn(Failure(Failure::Kind::invalidCallback).message());
        return done;
    }
    m_signIn->wait->start();
    const QUrl page = GoogleOAuth::authorizationURL(
        m_options.authorization, m_options.clientID, redirectURI(), m_signIn->verifier, m_signIn->state);
    // The listener keeps waiting: the person may open the page by hand.
    if (!m_options.open(page)) {
        // The sign-in stays open while this error shows; endSignIn() drops the link and replaces
        // the text.
        m_unopenedLink = page;
        setLastError(noBrowserText);
    }
    return done;
}

void GoogleAccount::copyUnopenedLink() const
{
    if (m_unopenedLink)
        QGuiApplication::clipboard()->setText(m_unopenedLink->toString());
}

// Second half of a sign-in, after the browser came back. A sign-out or timeout may have emptied
// m_signIn since the call was queued.
void GoogleAccount::redirected(const QUrl& callback)
{
    if (!m_signIn)
        return;
    m_signIn->wait->stop();
    const std::optional<QString> code = GoogleOAuth::callbackCode(callback, m_signIn->state);
    if (!code) {
        endSignIn(Failure(Failure::Kind::invalidCallback).message());
        return;
    }
    tokenRequest({
                     { QStringLiteral("grant_type"), QStringLiteral("authorization_code") },
                     { QStringLiteral("code"), *code },
                     { QStringLiteral("code_verifier"), m_signIn->verifier },
                     { QStringLiteral("client_id"), m_options.clientID },
                     { QStringLiteral("redirect_uri"), redirectURI() },
                 })
        .then(this, [this](const QString&) { endSignIn(std::nullopt); })
        .onFailed(this, [this](const std::exception& error) { endSignIn(messageOf(error)); });
}

// The way out of a started sign-in; no failure means success. m_signIn is emptied before anything
// is emitted, so a second call does nothing and a slot on changed() may already start the next
// sign-in.
void GoogleAccount::endSignIn(const std::optional<QString>& failure)
{
    if (!m_signIn)
        return;
    std::unique_ptr<SignIn> ended = std::move(m_signIn);
    // Not deleted outright, since this may run inside the timer's own timeout signal.
    ended->wait->deleteLater();
    ended->listener->deleteLater();
    m_unopenedLink.reset();
    setLastError(failure);
    ended->done.finish();
}

// Any HTTP status is a result, 404 as much as 200, and the caller judges it. A request that got no
// HTTP answer, such as a refused connection, makes the future fail with the network's error text.
QFuture<std::pair<int, QByteArray>> GoogleAccount::post(const QUrl& url, const QByteArray& body, bool form)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    if (form)
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QNetworkReply* reply = m_network->post(request, body);
    auto promise = std::make_shared<QPromise<std::pair<int, QByteArray>>>();
    promise->start();
    connect(reply, &QNetworkReply::finished, this, [reply, promise] {
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0)
            promise->setException(std::make_exception_ptr(Error(reply->errorString())));
        else
            promise->addResult(std::pair { status, reply->readAll() });
        promise->finish();
    });
    return promise->future();
}

// Trades a code or a refresh token for an ID token, stores what came and only then updates the
// account. An exception thrown in the chain reaches the caller through the future.
QFuture<QString> GoogleAccount::tokenRequest(const QMap<QString, QString>& fields)
{
    QUrl url = m_options.tokens;
    url.setPath(QStringLiteral("/token"));
    // A sign-out that began meanwhile is never undone by this answer.
    const int generation = m_generation;
    AccountSecretStorage* storage = m_options.storage;
    return post(url, GoogleOAuth::form(fields), true)
        .then(this,
            [this, generation, storage](const std::pair<int, QByteArray>& answer) {
                // m_signingOut covers a sign-out under way, the generation one that has finished
                // meanwhile: 3 at the start and 4 now means the answer belongs to an account that
                // has left.
                if (m_signingOut || generation != m_generation)
                    throw Failure(Failure::Kind::signedOut);
                const auto& [status, body] = answer;
                if (status < 200 || status > 299)
                    throw Failure(Failure::Kind::http, status);
                // With exceptions off, malformed text gives a discarded value, which is_object()
                // rejects along with arrays and plain values.
                const Json tokens = Json::parse(body.toStdString(), nullptr, false);
                if (!tokens.is_object())
                    throw DecodeError(
                        DecodeError::Kind::DataCorrupted, {}, QStringLiteral("The token answer is not JSON."));
                const KeyedDecoder keyed = JsonDecoder(tokens).keyed();
                const QString id = keyed.decode<QString>("id_token");
                const std::optional<QString> refresh = keyed.decodeIfPresent<QString>("refresh_token");
                // Read before anything is stored: an unreadable ID token throws here and leaves
                // the keychain as it was.
                const Profile profile = profileOf(GoogleOAuth::claims(id));
                return receivedBy(this, runOnQueue(keychainQueue(),
                    [storage, id, refresh] {
                        // The refresh token goes first: should the second write fail, what
                        // idToken() needs for another try is already kept.
                        if (refresh)
                            storage->set(*refresh, refreshTokenName);
                        storage->set(id, idTokenName);
                    }))
                    .then(this, [this, generation, id, profile] {
                        // Signed out while the keychain wrote: the sign-out's deletions come after.
                        if (m_signingOut || generation != m_generation)
                            throw Failure(Failure::Kind::signedOut);
                        m_idToken = id;
                        setProfile(profile);
                        return id;
                    });
            })
        .unwrap();
}

// Tries the token in memory, then the stored one, then a refresh with Google. Callers that arrive
// during a refresh wait for its result, so three calls make one request. During a sign-out, or
// without storage, the future fails as signed out.
QFuture<QString> GoogleAccount::idToken()
{
    if (m_signingOut || !m_options.storage)
        return failedWith<QString>(std::make_exception_ptr(Failure(Failure::Kind::signedOut)));
    if (m_idToken && freshFor(*m_idToken, m_options.now()))
        return QtFuture::makeReadyFuture(*m_idToken);
    QFuture<QString> waiting = m_refreshWaiters.wait();
    if (m_refreshing)
        return waiting;
    m_refreshing = true;
    AccountSecretStorage* storage = m_options.storage;
    // A sign-out ended this refresh's waiters already; a later one has its own.
    const int generation = m_generation;
    receivedBy(this, runOnQueue(keychainQueue(),
        [storage] { return std::pair { storage->get(idTokenName), storage->get(refreshTokenName) }; }))
        .then(this,
            [this](const std::pair<std::optional<QString>, std::optional<QString>>& stored) {
                const auto& [id, refresh] = stored;
                if (m_signingOut)
                    throw Failure(Failure::Kind::signedOut);
                // The launch's read may still be on its way: what is stored may do.
                if (id && freshFor(*id, m_options.now())) {
                    m_idToken = id;
                    return QtFuture::makeReadyFuture(*id);
                }
                if (!refresh)
                    throw Failure(Failure::Kind::signedOut);
                return tokenRequest({
                    { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
                    { QStringLiteral("refresh_token"), *refresh },
                    { QStringLiteral("client_id"), m_options.clientID },
                });
            })
        .unwrap()
        .then(this,
            [this, generation](const QString& token) {
                if (generation != m_generation)
                    return;
                m_refreshing = false;
                m_refreshWaiters.finish(token);
            })
        .onFailed(this, [this, generation](const std::exception& error) {
            if (generation != m_generation)
                return;
            m_refreshing = false;
            // Waiters get the message in a plain Error; the kind of a Failure is not passed on.
            m_refreshWaiters.fail(std::make_exception_ptr(Error(messageOf(error))));
        });
    return waiting;
}

// Ends local use at once, then works in order: deregister this computer, revoke the refresh token,
// delete both stored tokens. Failures are collected for lastError, and the future only finishes. A
// second call during a sign-out returns a finished future without waiting for the first.
QFuture<void> GoogleAccount::signOut()
{
    if (m_signingOut)
        return QtFuture::makeReadyFuture();
    m_signingOut = true;
    ++m_generation;
    m_idToken.reset();
    endSignIn(Failure(Failure::Kind::invalidCallback).message());
    // Cleared by hand because a refresh under way will see the new generation and touch neither
    // the flag nor the waiters.
    m_refreshing = false;
    m_refreshWaiters.fail(std::make_exception_ptr(Failure(Failure::Kind::signedOut)));
    auto failures = std::make_shared<QStringList>();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    AccountSecretStorage* storage = m_options.storage;
    // Every step runs whatever the one before it did.
    const auto finish = [this, storage, failures, done] {
        receivedBy(this, runOnQueue(keychainQueue(),
            [storage] {
                QStringList failed;
                for (const QString& name : { idTokenName, refreshTokenName }) {
                    // Each name has its own try, so the second token is deleted even when the
                    // first deletion fails.
                    try {
                        storage->delete_(name);
                    } catch (const std::exception& error) {
                        failed.append(messageOf(error));
                    }
                }
                return failed;
            }))
            .then(this, [this, failures, done](const QStringList& failed) {
                failures->append(failed);
                // One line per failure: a refused deregistration and a 400 from the revocation
                // give two. A sign-out without failures clears the error.
                setLastError(failures->isEmpty() ? std::nullopt : std::optional(failures->join(QLatin1Char('\n'))));
                // Reset after the deletions: a sign-in let in sooner could store tokens that they
                // would then remove.
                m_signingOut = false;
                done->finish();
            });
    };
    const auto revoke = [this, storage, failures, finish] {
        setProfile(std::nullopt);
        // finish() does not run without storage, so the flag is reset here.
        if (!storage) {
            m_signingOut = false;
            setLastError(std::nullopt);
            return;
        }
        receivedBy(this, runOnQueue(keychainQueue(), [storage] { return storage->get(refreshTokenName); }))
            .onFailed(this,
                [failures](const std::exception& error) {
                    // A refresh token that cannot be read is treated as none: the revocation is
                    // skipped and the deletions still run.
                    failures->append(messageOf(error));
                    return std::optional<QString>();
                })
            .then(this, [this, failures, finish](const std::optional<QString>& refresh) {
                if (!refresh) {
                    finish();
                    return;
                }
                QUrl url = m_options.tokens;
                url.setPath(QStringLiteral("/revoke"));
                url.setQuery(QUrlQuery { { QStringLiteral("token"), *refresh } });
                post(url, {}, false)
                    .then(this,
                        [failures, finish](const std::pair<int, QByteArray>& answer) {
                            // A refusal is noted and does not stop the deletions, so the local
                            // tokens are still removed.
                            if (answer.first < 200 || answer.first > 299)
                                failures->append(Failure(Failure::Kind::http, answer.first).message());
                            finish();
                        })
                    .onFailed(this, [failures, finish](const std::exception& error) {
                        failures->append(messageOf(error));
                        finish();
                    });
            });
    };
    // A failed deregistration is noted and the revocation follows all the same.
    m_options.deregister().then(this, revoke).onFailed(this, [failures, revoke](const std::exception& error) {
        failures->append(messageOf(error));
        revoke();
    });
    if (!storage)
        done->finish();
    return done->future();
}

// Emits changed() only for a real difference; a refresh that brings the same profile stays silent.
void GoogleAccount::setProfile(const std::optional<Profile>& profile)
{
    if (profile == m_profile)
        return;
    m_profile = profile;
    Q_EMIT changed();
}

void GoogleAccount::setLastError(const std::optional<QString>& error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    Q_EMIT changed();
}

} // namespace mirovanti
