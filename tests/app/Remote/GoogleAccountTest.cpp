// The desktop's Google account against a Google of its own on loopback: the
// browser is a function that follows the authorisation address.
#include "app/Remote/GoogleAccount.h"
#include "app/Remote/AccountSecretStorage.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Net/LoopbackHttpServer.h"

#include "tests/support/MemoryKeychain.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <atomic>
#include <mutex>
#include <set>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The one text expected both for a redirect that does not match and for a wait that ran out.
const QString failedSignIn = QStringLiteral("Google sign-in could not be completed.");

// Builds the three dotted pieces of a JWT: header and claims in unpadded base64url, then the plain
// text "sig" in the signature's place. The expiry is in seconds since the epoch. The same email
// and expiry give the same string, so a test can call this again to get the token it expects to
// find stored.
QString idTokenOf(const QString& email, double exp)
{
    const auto piece = [](const QByteArray& json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return piece(R"({"alg":"RS256"})") + '.'
        + piece(QByteArray::fromStdString(
            Json { { "sub", "sub-1" }, { "email", email.toStdString() }, { "exp", exp } }.dump()))
        + ".sig";
}

// Google's token and revocation endpoints.
struct FakeGoogle {
    FakeGoogle()
        : server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                // Recorded before the choice to hold, so posts() also counts requests that have no
                // answer yet.
                requests.push_back(request);
                if (holdAnswers) {
                    // Keeping the reply leaves the request unanswered until a test passes it to
                    // answer().
                    held.push_back(reply);
                    return;
                }
                answer(reply);
            },
            HttpHeadVerdict::readOn)
    {
        EXPECT_TRUE(server.listen());
    }

    // Reads status and body when the answer is sent, not when the request came in, so a held reply
    // gets whatever the test has set by then.
    void answer(const HttpReply& reply) const
    {
        reply.send({ .status = status,
            .reason = "X",
            .headers
            = { { "Content-Type", "application/json" }, { "Content-Length", QByteArray::number(body.size()) } },
            .body = body });
    }

    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.port())); }
    int posts(const char* path) const
    {
        // Compares only the start of the target, so a path followed by a query string still
        // counts.
        return int(std::count_if(
            requests.begin(), requests.end(), [&](const HttpRequest& r) { return r.target.startsWith(path); }));
    }

    int status = 200;
    QByteArray body;
    bool holdAnswers = false;
    std::vector<HttpReply> held;
    std::vector<HttpRequest> requests;
    // Declared last so that it is destroyed first: its handler writes to the vectors above, which
    // must still exist while the server can call it.
    LoopbackHttpServer server;
};

class GoogleAccountTest : public ::testing::Test {
protected:
    // Unless a test changes it, each token request is answered with an ID token that has an hour
    // left, expiring at 1760000000 + 3600 = 1760003600, and the refresh token R1.
    void SetUp() override { google.body = tokenAnswer(idTokenOf("ada@example.com", now + 3600), "R1"); }
    // An account's keychain work runs with this fixture's storage:
    // it ends before the storage goes.
    void TearDown() override { GoogleAccount::keychainQueue().drain(); }

    static QByteArray tokenAnswer(const QString& id, const std::optional<QString>& refresh)
    {
        Json answer = { { "id_token", id.toStdString() }, { "access_token", "a" } };
        // Without a value the field is left out altogether rather than sent empty, which is the
        // shape of the answer the refresh test needs.
        if (refresh)
            answer["refresh_token"] = refresh->toStdString();
        return QByteArray::fromStdString(answer.dump());
    }

    // The account gets a pointer to the storage and callbacks into this fixture, so it must not
    // outlive the test. An empty deregister means there is nothing to call on sign-out, and a
    // given tokens address replaces the fake Google's.
    std::unique_ptr<GoogleAccount> make(std::function<QFuture<void>()> deregister = {}, std::optional<QUrl> tokens = {})
    {
        GoogleAccount::Options options;
        options.storage = &storage;
        options.clientID = QStringLiteral("client.apps");
        options.authorization = QUrl(QStringLiteral("https://accounts.example"));
        options.tokens = tokens.value_or(google.base());
        // Only notes the address and reports success; the test plays the browser's part later
        // through redirect().
        options.open = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        options.deregister = std::move(deregister);
        // Reads the fixture's clock on each call, so moving now forward reaches an account that
        // already exists.
        options.now = [this] { return now; };
        // Copied here, so a test that wants a shorter wait must set it before make().
        options.redirectWait = redirectWait;
        return std::make_unique<GoogleAccount>(options);
    }

    // The browser comes back to the listener with this query (and path).
    QByteArray redirect(const QString& pathAndQuery)
    {
        // Takes the port from the newest authorisation address, so signIn() must have run first.
        // The redirect address is percent-encoded inside the query and has to be fully decoded
        // before it parses as a URL with a port.
        const QUrl to(QUrlQuery(opened.back()).queryItemValue("redirect_uri", QUrl::FullyDecoded));
        test::RawHttpClient browser(quint16(to.port()));
        EXPECT_TRUE(browser.send("GET " + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        EXPECT_TRUE(browser.readUntilClosed());
        return browser.received;
    }

    QString stateOf() const { return QUrlQuery(opened.back()).queryItemValue("state"); }

    std::optional<QString> stored(const char* name) { return storage.get(QString::fromLatin1(name)); }

    // Tells only that the sign-in's future finished, which it also does on failure; whether an
    // account came of it shows in profile().
    bool signInWith(GoogleAccount& account, const QString& code = QStringLiteral("C"))
    {
        QFuture<void> done = account.signIn(nullptr);
        redirect("/oauth2redirect?state=" + stateOf() + "&code=" + code);
        return test::waitUntil([&] { return done.isFinished(); });
    }

    // Seconds since the epoch, standing still unless a test moves it, so expiry checks do not
    // depend on how long a test runs.
    double now = 1760000000;
    // Five minutes, long enough not to run out in the middle of a test; the deadline test shortens
    // it.
    std::chrono::milliseconds redirectWait { 300000 };
    // Must stay above storage, which is built from it, since members are initialised in the order
    // they are declared.
    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    AccountKeychain storage { KeychainStore(backend, false) };
    FakeGoogle google;
    std::vector<QUrl> opened;
};

TEST_F(GoogleAccountTest, SigningInExchangesTheRedirectsCodeAndKeepsBothTokens)
{
    auto account = make();
    QFuture<void> done = account->signIn(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    const QUrlQuery query(opened.back());
    EXPECT_EQ(opened.back().path(), "/o/oauth2/v2/auth");
    // Pins the number of parameters, so one that is added or dropped shows up here.
    EXPECT_EQ(query.queryItems().size(), 9);
    const QUrl redirectURI(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    EXPECT_EQ(redirectURI.host(), "127.0.0.1");
    EXPECT_EQ(redirectURI.path(), "/oauth2redirect");

    // The browser asking for something else does not end the wait.
    EXPECT_TRUE(redirect("/favicon.ico").startsWith("HTTP/1.1 404"));
    EXPECT_FALSE(done.isFinished());
    const QByteArray page = redirect("/oauth2redirect?state=" + stateOf() + "&code=C");
    EXPECT_TRUE(page.contains("You can close this window"));
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));

    // Fatal on failure, because front() below needs a request to be there.
    ASSERT_EQ(google.posts("/token"), 1);
    const HttpRequest& exchange = google.requests.front();
    EXPECT_EQ(exchange.header("content-type"), "application/x-www-form-urlencoded");
    // The verifier differs from run to run, so it is read out of the request and put back into the
    // expected body below.
    const QString verifier = QUrlQuery(QString::fromUtf8(exchange.body)).queryItemValue("code_verifier");
    // The shortest code verifier PKCE allows, and the length 32 bytes have in unpadded base64url.
    EXPECT_EQ(verifier.size(), 43);
    // Compares the whole body, which fixes the order of the fields and their encoding: the
    // redirect address must arrive percent-encoded, while the verifier goes in as it is.
    EXPECT_EQ(exchange.body,
        "client_id=client.apps&code=C&code_verifier=" + verifier.toUtf8()
            + "&grant_type=authorization_code&redirect_uri=" + QUrl::toPercentEncoding(redirectURI.toString()));
    ASSERT_TRUE(account->profile().has_value());
    EXPECT_EQ(account->profile()->email, "ada@example.com");
    EXPECT_EQ(account->lastError(), std::nullopt);
    EXPECT_EQ(stored("refreshToken"), "R1");
    EXPECT_EQ(stored("idToken"), idTokenOf("ada@example.com", now + 3600));
    // The listener answered once and is gone.
    EXPECT_TRUE(test::waitUntil([&] { return !test::RawHttpClient(quint16(redirectURI.port())).isConnected(); }));
}

// Three near misses: a wrong state with a code, the right state without a code, and the right
// state and code on a path with a trailing slash. Each ends the wait with an error, unlike the
// favicon request above, which is turned away while the wait goes on.
TEST_F(GoogleAccountTest, ARedirectThatDoesNotMatchEndsTheSignIn)
{
    auto account = make();
    for (const QString& bad : { QStringLiteral("/oauth2redirect?state=wrong&code=C"),
             QStringLiteral("/oauth2redirect?state=%1"), QStringLiteral("/oauth2redirect/?state=%1&code=C") }) {
        QFuture<void> done = account->signIn(nullptr);
        // The state can be filled in only now, since it is read from the address signIn() has just
        // opened. The first case has no placeholder, and arg() would warn about that.
        redirect(bad.contains("%1") ? bad.arg(stateOf()) : bad);
        ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); })) << bad.toStdString();
        EXPECT_EQ(account->lastError(), failedSignIn) << bad.toStdString();
    }
    // Counted over all three rounds: no code from a bad redirect was sent on to Google.
    EXPECT_EQ(google.posts("/token"), 0);
    EXPECT_FALSE(account->profile().has_value());
}

TEST_F(GoogleAccountTest, OneSignInAtATimeAndAnAbandonedOneEndsByItsDeadline)
{
    redirectWait = std::chrono::milliseconds(200);
    auto account = make();
    QFuture<void> first = account->signIn(nullptr);
    QFuture<void> second = account->signIn(nullptr);
    // The second call is finished as soon as it returns and opens no page, while the first goes on
    // waiting.
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(account->lastError(), "Google sign-in is already in progress.");
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_TRUE(test::waitUntil([&] { return first.isFinished(); }));
    // The deadline's error has replaced the one the second call left.
    EXPECT_EQ(account->lastError(), failedSignIn);
    // A new sign-in then works; so does one after a sign-out ended the wait.
    QFuture<void> abandoned = account->signIn(nullptr);
    QFuture<void> signedOut = account->signOut();
    // signOut() ends the waiting sign-in before it returns, though its own work may still be
    // running; that is waited for before the next sign-in starts.
    EXPECT_TRUE(abandoned.isFinished());
    ASSERT_TRUE(test::waitUntil([&] { return signedOut.isFinished(); }));
    EXPECT_TRUE(signInWith(*account));
    EXPECT_TRUE(account->profile().has_value());
}

TEST_F(GoogleAccountTest, WithoutABrowserTheSignInSaysSoAndWaitsForItsLinkOpenedByHand)
{
    // Written out because make() always reports an opened browser, and here open has to return
    // false.
    GoogleAccount::Options options;
    options.storage = &storage;
    options.clientID = QStringLiteral("client.apps");
    options.authorization = QUrl(QStringLiteral("https://accounts.example"));
    options.tokens = google.base();
    options.open = [this](const QUrl& url) {
        opened.push_back(url);
        return false;
    };
    options.now = [this] { return now; };
    GoogleAccount account(options);
    QFuture<void> done = account.signIn(nullptr);
    // The error is set while the sign-in is still pending, so an error alone does not mean that it
    // is over.
    EXPECT_EQ(account.lastError(), GoogleAccount::noBrowserText);
    ASSERT_TRUE(account.unopenedLink());
    EXPECT_EQ(*account.unopenedLink(), opened.back());
    EXPECT_FALSE(done.isFinished()) << "the sign-in ended though its page can still be opened";

    // The page opened by hand signs in as the browser would have.
    redirect("/oauth2redirect?state=" + stateOf() + "&code=C");
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    // Success clears both the error and the link that was left to open by hand.
    EXPECT_EQ(account.lastError(), std::nullopt);
    EXPECT_FALSE(account.unopenedLink());
    ASSERT_TRUE(account.profile());
}

TEST_F(GoogleAccountTest, TheIdTokenIsRefreshedWhenLessThanAMinuteIsLeft)
{
    auto account = make();
    ASSERT_TRUE(signInWith(*account));
    const QString first = idTokenOf("ada@example.com", now + 3600);
    // 60 s left: handed out at once, nobody asked.
    now += 3540;
    QFuture<QString> fresh = account->idToken();
    ASSERT_TRUE(fresh.isFinished());
    EXPECT_EQ(fresh.result(), first);
    EXPECT_EQ(google.posts("/token"), 1);

    // 59 s left: one refresh for two callers.
    now += 1;
    // Reckoned from the moved clock: 1760003541 + 3600 = 1760007141, so it differs from the first
    // token.
    const QString renewed = idTokenOf("ada@example.com", now + 3600);
    google.body = tokenAnswer(renewed, std::nullopt);
    QFuture<QString> a = account->idToken();
    // Asked before the first call's answer is in, so it has to share that request; the two posts
    // counted below are the sign-in's and this one refresh.
    QFuture<QString> b = account->idToken();
    ASSERT_TRUE(test::waitUntil([&] { return a.isFinished() && b.isFinished(); }));
    EXPECT_EQ(a.result(), renewed);
    EXPECT_EQ(b.result(), renewed);
    ASSERT_EQ(google.posts("/token"), 2);
    EXPECT_EQ(google.requests.back().body, "client_id=client.apps&grant_type=refresh_token&refresh_token=R1");
    // An answer without a refresh token keeps the stored one.
    EXPECT_EQ(stored("refreshToken"), "R1");
    EXPECT_EQ(stored("idToken"), renewed);

    // Google refuses: the tokens stay.
    now += 3600;
    // The body still holds a valid token answer, so the status alone makes this a refusal.
    google.status = 400;
    QFuture<QString> refused = account->idToken();
    ASSERT_TRUE(test::waitUntil([&] { return refused.isFinished(); }));
    try {
        // result() rethrows the exception stored in the future, which brings the account's message
        // here.
        refused.result();
        ADD_FAILURE();
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Account request failed (HTTP 400).");
    }
    EXPECT_EQ(stored("refreshToken"), "R1");
    EXPECT_EQ(stored("idToken"), renewed);
}

TEST_F(GoogleAccountTest, WithoutARefreshTokenTheAccountIsSignedOutAndNothingIsSent)
{
    auto account = make();
    QFuture<QString> token = account->idToken();
    ASSERT_TRUE(test::waitUntil([&] { return token.isFinished(); }));
    EXPECT_THROW(token.result(), std::exception);
    EXPECT_TRUE(google.requests.empty());
}

// Secrets that note the thread each read, write and deletion ran on.
class ThreadNotingStorage final : public AccountSecretStorage {
public:
    // Keeps a reference only, so the inner storage must outlive this one.
    explicit ThreadNotingStorage(AccountSecretStorage& inner)
        : m_inner(inner)
    {
    }
    std::optional<QString> get(const QString& name) const override
    {
        note();
        return m_inner.get(name);
    }
    void set(const QString& value, const QString& name) override
    {
        note();
        m_inner.set(value, name);
    }
    void delete_(const QString& name) override
    {
        note();
        m_inner.delete_(name);
    }
    int calls() const { return m_calls; }
    int onTheGuiThread() const { return m_onGui; }
    size_t threads() const
    {
        // The worker may be inserting while the test reads, and std::set does not allow that
        // without a lock; the two counters are atomic and need none.
        std::lock_guard guard(m_lock);
        return m_threads.size();
    }

private:
    void note() const
    {
        ++m_calls;
        // The application object lives on the thread that made it, which is what counts as the GUI
        // thread here.
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++m_onGui;
        std::lock_guard guard(m_lock);
        m_threads.insert(QThread::currentThreadId());
    }
    AccountSecretStorage& m_inner;
    mutable std::atomic<int> m_calls { 0 };
    mutable std::mutex m_lock;
    mutable std::set<Qt::HANDLE> m_threads;
    mutable std::atomic<int> m_onGui { 0 };
};

TEST_F(GoogleAccountTest, TheKeychainIsAskedInTurnOnOneWorkerThreadNeverOnTheGuiThread)
{
    // Goes away with the test body, before TearDown drains the keychain queue, so each operation
    // that uses it is waited for below.
    ThreadNotingStorage noting(storage);
    GoogleAccount::Options options;
    options.storage = &noting;
    options.clientID = QStringLiteral("client.apps");
    options.tokens = google.base();
    options.open = [this](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    options.now = [this] { return now; };
    GoogleAccount account(options);
    ASSERT_TRUE(signInWith(account));
    ASSERT_TRUE(test::waitUntil([&] { return account.profile().has_value(); }));
    // Uses up the token's whole hour, so idToken() has to read the stored refresh token and ask
    // again. Google's answer still carries the old ID token, but here only the storage calls
    // matter.
    now += 3600;
    QFuture<QString> refreshed = account.idToken();
    ASSERT_TRUE(test::waitUntil([&] { return refreshed.isFinished(); }));
    QFuture<void> signedOut = account.signOut();
    ASSERT_TRUE(test::waitUntil([&] { return signedOut.isFinished(); }));
    EXPECT_EQ(stored("idToken"), std::nullopt);
    EXPECT_GE(noting.calls(), 6) << "the launch's read, two writes, the refresh's reads, the sign-out's";
    EXPECT_EQ(noting.onTheGuiThread(), 0);
    // One worker keeps the order asked for: a sign-out's deletions after a sign-in's writes.
    EXPECT_EQ(noting.threads(), 1u);
}

TEST_F(GoogleAccountTest, AnExpiredStoredTokenStillRestoresTheProfile)
{
    // Expired a day (86400 s) ago, and stored before make() because a new account restores its
    // profile from what it finds there.
    storage.set(idTokenOf("old@example.com", now - 86400), "idToken");
    auto account = make();
    ASSERT_TRUE(test::waitUntil([&] { return account->profile().has_value(); }));
    EXPECT_EQ(account->profile()->email, "old@example.com");
}

TEST_F(GoogleAccountTest, SigningOutOfflineStillSignsOutAndSaysWhatFailed)
{
    storage.set(idTokenOf("ada@example.com", now + 3600), "idToken");
    storage.set("R1", "refreshToken");
    // A port where nothing listens any more.
    QUrl offline;
    {
        // Listening picks a free port, and the end of this scope closes it, which leaves an
        // address that refuses connections.
        LoopbackHttpServer gone([](const HttpRequest&, const HttpReply&) {}, HttpHeadVerdict::readOn);
        ASSERT_TRUE(gone.listen());
        offline = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(gone.port()));
    }
    auto account = make(
        [] {
            QPromise<void> failed;
            failed.start();
            failed.setException(
                std::make_exception_ptr(Error(QStringLiteral("The account service cannot be reached."))));
            // An exception set on a promise reaches the future's holder as a finished, failed
            // result, as a service that cannot be reached would give.
            failed.finish();
            return failed.future();
        },
        offline);
    ASSERT_TRUE(test::waitUntil([&] { return account->profile().has_value(); }));
    QFuture<void> done = account->signOut();
    // A second call made while the first sign-out is under way returns a finished future instead
    // of starting another.
    EXPECT_TRUE(account->signOut().isFinished());
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    EXPECT_FALSE(account->profile().has_value());
    // Both tokens go even though deregistering and reaching Google have failed.
    EXPECT_EQ(stored("idToken"), std::nullopt);
    EXPECT_EQ(stored("refreshToken"), std::nullopt);
    ASSERT_TRUE(account->lastError().has_value());
    // One line for each failure: deregistering comes first, then the request to the address where
    // nothing listens.
    EXPECT_EQ(account->lastError()->split('\n').size(), 2) << account->lastError()->toStdString();
    EXPECT_TRUE(account->lastError()->startsWith("The account service cannot be reached.\n"));
}

TEST_F(GoogleAccountTest, ATokenAnswerArrivingDuringSignOutIsDropped)
{
    auto account = make();
    QFuture<void> signIn = account->signIn(nullptr);
    // Set before the redirect, because it is the redirect that sets off the token request.
    google.holdAnswers = true;
    redirect("/oauth2redirect?state=" + stateOf() + "&code=C");
    // A held reply proves that the exchange is under way when the sign-out begins.
    ASSERT_TRUE(test::waitUntil([&] { return google.held.size() == 1; }));
    QFuture<void> signOut = account->signOut();
    ASSERT_TRUE(test::waitUntil([&] { return signOut.isFinished(); }));
    // A successful answer with good tokens, so only the sign-out can be the reason they are not
    // kept.
    google.answer(google.held.front());
    ASSERT_TRUE(test::waitUntil([&] { return signIn.isFinished(); }));
    // The account has read the whole answer once its connection is closed;
    // what it does with it is posted to this thread.
    ASSERT_TRUE(test::waitUntil([&] { return google.server.connectionCount() == 0; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Checked only after the posted work has run; earlier, an empty profile could just mean that
    // the answer had not been handled yet.
    EXPECT_FALSE(account->profile().has_value());
    EXPECT_EQ(stored("idToken"), std::nullopt);
    EXPECT_EQ(stored("refreshToken"), std::nullopt);
}

} // namespace
