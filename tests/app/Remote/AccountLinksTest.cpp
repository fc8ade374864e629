// This computer at a call worker on loopback: registration under the signed-in
// Google account, the tunnel and host name, polling, and approvals whose
// sealed credentials the test opens with the phone's own key.
#include "app/Remote/AccountLinks.h"
#include "app/Remote/AccountSecretStorage.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Phone/CallWorker.h"

#include "tests/support/FakeCallWorker.h"
#include "tests/support/FakeAccount.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QRegularExpression>
#include <atomic>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The fixed present of these tests, in seconds. Token expiry and request times are offsets from
// it, so results do not depend on when the tests run.
const double linksNow = 1760000000;

// Makes an ID token in the usual three-part form, with an expiry one hour after linksNow. The last
// part is just the word "sig", so the token is of use only where its claims are read and its
// signature is not verified.
QString linksIdToken(const QString& sub, const QString& email)
{
    const auto piece = [](const QByteArray& json) {
        return QString::fromLatin1(json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return piece(R"({"alg":"RS256"})") + '.'
        + piece(QByteArray::fromStdString(
            Json { { "sub", sub.toStdString() }, { "email", email.toStdString() }, { "exp", linksNow + 3600 } }.dump()))
        + ".sig";
}

// A keychain in memory that refuses every write while told to.
class AccountLinksKeychain : public test::MemoryKeychain {
public:
    // While the flag is set, a write throws before it reaches the memory store, so no part of the
    // value is kept. Reads are not touched, which matches a keychain that can be asked but will
    // not save.
    void write(const QByteArray& data, const KeychainItem& item, bool protected_) override
    {
        if (refusesWrites)
            throw KeychainStore::Failure::keychain(KeychainStore::Failure::authFailed, QStringLiteral("the keychain is locked"));
        MemoryKeychain::write(data, item, protected_);
    }
    // Atomic because the account's keychain work has a queue of its own and may call write() while
    // the test changes the flag.
    std::atomic<bool> refusesWrites = false;
};

// Puts a real AccountLinks between fakes: a call worker on loopback that logs and answers
// requests, an account, a phone registry and a keychain in memory. A test sets the members it
// needs, builds the object through make() and then checks the worker's log and the recorded tunnel
// and device calls.
class AccountLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearDefaults(defaults);
        test::clearStandardDefaults();
        // The token must be in the storage before the account is created, because the account
        // finds its signed-in person there. The profile appears some time later, hence the wait
        // below before the tests begin.
        storage.set(linksIdToken("sub-1", "Ada@Example.com"), "idToken");
        GoogleAccount::Options options;
        options.storage = &storage;
        options.now = [] { return linksNow; };
        account = std::make_unique<test::FakeGoogleAccount>(options);
        ASSERT_TRUE(test::waitUntil([&] { return static_cast<GoogleAccount&>(*account).profile().has_value(); }));
        workerAddress = worker.address();
    }
    void TearDown() override
    {
        test::clearDefaults(defaults);
        test::clearStandardDefaults();
        // The account's keychain work may still run with this fixture's storage.
        GoogleAccount::keychainQueue().drain();
    }

    // The worker address, host name and clock are read through this fixture at each call, so a
    // test can change them afterwards. The credentials function and the two intervals are copied
    // here and must be set before. The returned object holds pointers into the fixture and has to
    // be gone before it.
    std::unique_ptr<AccountLinks> make(AccountHttp http = liveAccountHttp())
    {
        return std::make_unique<AccountLinks>(AccountLinks::Services {
            .defaults = &defaults,
            .storage = &storage,
            .account = account.get(),
            .auth = &auth,
            .approvals = nullptr,
            .http = std::move(http),
            .worker = [this] { return workerAddress; },
            .hostname = [this] { return hostname; },
            .registerDevice =
                [this](const PhoneAuth::Device& device) {
                    registeredDevices.push_back(device);
                    return QtFuture::makeReadyFuture();
                },
            .startTunnel =
                [this](const QString& id, const QString& secret, const QString& address) {
                    // Starting the tunnel succeeds at once and puts hostnameAfterTunnel in place
                    // of the host name, even when that is empty. A test that wants a host name
                    // throughout has to set both members.
                    tunnelStarts.push_back({ id, secret, address });
                    hostname = hostnameAfterTunnel;
                    return QtFuture::makeReadyFuture();
                },
            .stopTunnel = [this] { ++tunnelStops; },
            .credentials = credentials,
            .now = [this] { return clock; },
            .pollInterval = pollInterval,
            .heartbeatInterval = heartbeatInterval,
        });
    }

    // The id comes from the AccountLinks object, so routes can be prepared only after make(). It
    // is kept in the defaults, which is why two objects in the same test share these paths.
    QString computerPath(AccountLinks& links, const QString& suffix = {}) const
    {
        return QStringLiteral("/account/computers/") + links.computerID() + suffix;
    }

    std::unique_ptr<AccountLinks> registered()
    {
        auto links = make();
        links->start();
        EXPECT_TRUE(test::waitUntil([&] { return links->registered(); }));
        return links;
    }

    LinkRequest request(const QString& id, double expires, const QString& email = QStringLiteral("ada@example.com"))
    {
        return { id, QStringLiteral("Pixel"), QStringLiteral("phone-") + id, email,
            LinkCrypto::publicKeyString(phoneKey), linksNow - 10, expires };
    }

    // Writes the same seven fields for each link that a poll has to find. A link lacking one of
    // them makes the whole reply unreadable, as a later test shows for phoneId.
    QByteArray linksReply(const std::vector<LinkRequest>& links) const
    {
        Json list = Json::array();
        for (const LinkRequest& link : links)
            list.push_back({ { "id", link.id.toStdString() }, { "phoneName", link.phoneName.toStdString() },
                { "phoneId", link.phoneId.toStdString() }, { "email", link.email.toStdString() },
                { "phonePublicKey", link.phonePublicKey.toStdString() }, { "created", link.created },
                { "expires", link.expires } });
        return QByteArray::fromStdString(Json { { "links", list } }.dump());
    }

    // Registered, with these requests polled into `pending`.
    std::unique_ptr<AccountLinks> pendingWith(const std::vector<LinkRequest>& links, std::optional<size_t> listed = {})
    {
        auto made = make();
        // The reply has to be in place before start(), because the first poll follows registration
        // directly. The next one would come only after pollInterval, 20 s by default.
        worker.set(QStringLiteral("GET ") + computerPath(*made, "/links"), 200, linksReply(links));
        made->start();
        // The count to wait for is the number of requests given, unless some are expected to be
        // filtered out. With one live and one expired request, the caller passes 1, since waiting
        // for 2 would not end well.
        EXPECT_TRUE(test::waitUntil([&] { return made->pending().size() == listed.value_or(links.size()) && made->registered(); }));
        return made;
    }

    // Waits until the decision is through, whether it worked or not. The tests then look at
    // lastError(), pending() and the worker's log, where both outcomes can be seen.
    QFuture<void> deciding(AccountLinks& links, const LinkRequest& link, bool allow)
    {
        QFuture<void> done = links.decide(link, allow);
        EXPECT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
        return done;
    }

    Defaults defaults { QStringLiteral("test.accountLinks") };
    // Shared with the store inside storage, so a test can make writes fail through this pointer
    // while the code under test goes on using the store. It must be declared before storage, which
    // is built from it.
    std::shared_ptr<AccountLinksKeychain> backend = std::make_shared<AccountLinksKeychain>();
    AccountKeychain storage { KeychainStore(backend, false) };
    std::unique_ptr<test::FakeGoogleAccount> account;
    test::FakePhoneAuth auth;
    test::FakeCallWorker worker;
    QString workerAddress;
    QString hostname;
    QString hostnameAfterTunnel;
    std::vector<PhoneAuth::Device> registeredDevices;
    std::vector<std::tuple<QString, QString, QString>> tunnelStarts;
    int tunnelStops = 0;
    // Supplies the part of the sealed content that belongs to the phone. AccountLinks adds the
    // computer's details itself, so a replacement need not return them.
    std::function<Json(const PhoneAuth::Device&)> credentials = [](const PhoneAuth::Device& device) {
        return Json { { "token", device.token.toStdString() }, { "push", Json::object() }, { "call", Json::object() } };
    };
    // Separate from linksNow so that a test can let time pass for an object that already exists,
    // for instance to let a pending request expire.
    double clock = linksNow;
    // Long enough that a second poll or heartbeat is not expected during a test, which is what
    // allows exact request counts. Tests about repetition shorten both before calling make().
    std::chrono::milliseconds pollInterval { 20000 };
    std::chrono::milliseconds heartbeatInterval { 600000 };
    LinkCrypto::PrivateKey phoneKey = LinkCrypto::makeKey();
};

TEST_F(AccountLinksTest, OnlyHttpsOrThisComputerReceivesTheBearerSecret)
{
    std::vector<QUrl> sent;
    // Stands in for the network: it notes each address and answers 200 with an empty object, so
    // the list shows exactly what would have been sent.
    const AccountHttp recording = [&sent](const AccountRequest& request) {
        sent.push_back(request.url);
        return QtFuture::makeReadyFuture(AccountAnswer { 200, "{}" });
    };
    // Another scheme, no scheme, and plain http to a public name or to a private network address
    // are all refused. The update still finishes and leaves its error in lastError(); the list
    // staying empty shows that the check comes before the request that would carry the secret.
    for (const char* address : { "ftp://w", "w", "http://example.com", "http://10.0.0.1:80" }) {
        workerAddress = QLatin1String(address);
        auto links = make(recording);
        QFuture<void> done = links->updateComputer();
        ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
        EXPECT_TRUE(links->lastError().has_value()) << address;
        EXPECT_TRUE(links->lastError()->contains(QLatin1String("must be https"))) << address;
    }
    EXPECT_TRUE(sent.empty());

    for (const auto& [typed, used] : { std::pair { "  ", defaultCallWorkerURL + "/account/computers/" },
             std::pair { " https://w.example/base ", QStringLiteral("https://w.example/base/account/computers/") },
             std::pair { "http://127.0.0.1:9", QStringLiteral("http://127.0.0.1:9/account/computers/") },
             std::pair { "http://[::1]:9", QStringLiteral("http://[::1]:9/account/computers/") } }) {
        workerAddress = QLatin1String(typed);
        auto links = make(recording);
        QFuture<void> done = links->updateComputer();
        ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
        EXPECT_EQ(links->lastError(), std::nullopt) << typed;
        EXPECT_EQ(sent.back().toString(), used + links->computerID()) << typed;
    }
}

TEST_F(AccountLinksTest, RegistrationSendsTheSecretOnceMadeAndKeptThenReportsTheTunnelsHostOnce)
{
    hostnameAfterTunnel = QStringLiteral("pc.tunnel.example");
    auto links = make();
    links->start();
    // A second start() must change nothing: the counts below still expect one registration and one
    // started tunnel.
    links->start();
    // The host report and the first poll are waited for separately, since the test does not rely
    // on which of them reaches the worker first.
    ASSERT_TRUE(test::waitUntil([&] { return links->registered() && worker.count("PATCH " + computerPath(*links)) == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return worker.count("GET " + computerPath(*links, "/links")) == 1; }));
    EXPECT_EQ(worker.count("PUT " + computerPath(*links)), 1);
    const HttpRequest* put = worker.last("PUT " + computerPath(*links));
    ASSERT_NE(put, nullptr);
    // Registration is the step made in the person's name, so it carries the Google ID token. The
    // host report, polling and the answers to phones use the computer's own secret that this
    // request hands over.
    EXPECT_EQ(put->header("authorization"), "Bearer " + linksIdToken("sub-1", "Ada@Example.com"));
    EXPECT_EQ(put->header("content-type"), QStringLiteral("application/json"));
    const Json body = put->jsonObject();
    const QString secret = QString::fromStdString(body.value("computerSecret", ""));
    // Sixty-four hex digits are 32 bytes. The same value must then appear in the keychain and in
    // the call that starts the tunnel.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}$").match(secret).hasMatch()) << secret.toStdString();
    EXPECT_EQ(body.size(), 4u);
    EXPECT_EQ(body.value("platform", ""), "linux");
    // The default "?" tells an absent key from an empty one. The host is sent but empty, because
    // the tunnel starts only after registration; its name follows in the PATCH checked below.
    EXPECT_EQ(body.value("host", "?"), "");
    EXPECT_EQ(QString::fromStdString(body.value("name", "")), links->computerName());
    EXPECT_EQ(storage.get(AccountLinks::secretName), secret);
    ASSERT_EQ(tunnelStarts.size(), 1u);
    EXPECT_EQ(tunnelStarts[0], std::make_tuple(links->computerID(), secret, workerAddress));

    const HttpRequest* patch = worker.last("PATCH " + computerPath(*links));
    EXPECT_EQ(patch->header("authorization"), "Bearer " + secret);
    EXPECT_EQ(patch->jsonObject(), Json::parse(R"({"host":"pc.tunnel.example","name":")"
                                        + links->computerName().toStdString() + R"("})"));
    const HttpRequest* poll = worker.last("GET " + computerPath(*links, "/links"));
    EXPECT_EQ(poll->header("authorization"), "Bearer " + secret);
    EXPECT_EQ(defaults.storedString(AccountLinks::computerIDKey), links->computerID());

    // Another run of the program is the same computer with the same secret.
    auto again = make();
    // The id comes from the defaults and the secret from the keychain, both still filled by the
    // first object. A new id here would leave the account with two entries for one computer.
    EXPECT_EQ(again->computerID(), links->computerID());
    again->start();
    ASSERT_TRUE(test::waitUntil([&] { return worker.count("PUT " + computerPath(*links)) == 2; }));
    EXPECT_EQ(worker.last("PUT " + computerPath(*links))->jsonObject().value("computerSecret", ""), secret.toStdString());
}

TEST_F(AccountLinksTest, ASecretTheKeychainWillNotKeepIsReportedInTheKeychainsOwnWords)
{
    // Set before start(), because that is where the secret is made and stored. The expected text
    // comes from the same factory the keychain uses, so the test does not depend on its exact
    // wording.
    backend->refusesWrites = true;
    const QString expected = QString::fromUtf8(
        KeychainStore::Failure::keychain(KeychainStore::Failure::authFailed, QStringLiteral("the keychain is locked")).what());
    auto links = make();
    links->start();
    ASSERT_TRUE(test::waitUntil([&] { return links->lastError().has_value(); }));
    EXPECT_EQ(links->lastError(), expected);
    EXPECT_FALSE(links->registered());
    EXPECT_EQ(worker.count("PUT " + computerPath(*links)), 0) << "a secret not kept is never sent";
}

TEST_F(AccountLinksTest, ASignOutDuringTheRegistrationLeavesTheComputerUnregisteredAndTheTunnelDown)
{
    auto links = make();
    // A held route receives the request but gets no answer until release(). This keeps the
    // registration open while the account changes underneath it.
    worker.held.insert("PUT " + computerPath(*links));
    links->start();
    // start() itself takes the tunnel down once, before the registration is sent. The sign-out
    // then accounts for the second stop, and it must come at once and not wait for the held
    // answer.
    EXPECT_EQ(tunnelStops, 1);
    ASSERT_TRUE(test::waitUntil([&] { return worker.count("PUT " + computerPath(*links)) == 1; }));
    account->setProfile(std::nullopt);
    EXPECT_EQ(tunnelStops, 2);
    worker.release("PUT " + computerPath(*links));
    ASSERT_TRUE(test::waitUntil([&] { return worker.waiting.empty(); }));
    // The answer has come back: wait for the same round of events to see it ignored.
    QFuture<void> probe = links->updateComputer();
    ASSERT_TRUE(test::waitUntil([&] { return probe.isFinished(); }));
    EXPECT_FALSE(links->registered());
    EXPECT_TRUE(tunnelStarts.empty());
    EXPECT_EQ(worker.count("GET " + computerPath(*links, "/links")), 0);
}

TEST_F(AccountLinksTest, AnotherAccountClearsThePendingAndRegistersTheSameComputerAgain)
{
    auto links = pendingWith({ request("L1", linksNow + 300) });
    const QString secret = *storage.get(AccountLinks::secretName);
    // Remembered as a starting value because start() and registration have already moved the
    // counter. Only the difference caused by the account change is of interest.
    const int stops = tunnelStops;
    const quint64 generation = links->generation();
    account->setProfile(GoogleAccount::Profile { "sub-2", "grace@example.com", {}, {} });
    EXPECT_TRUE(links->pending().empty());
    EXPECT_EQ(tunnelStops, stops + 1);
    EXPECT_NE(links->generation(), generation);
    // The new account gets a registration of its own, under the same path and with the same
    // secret. The computer stays the same; just the ID token in the header says whose it is.
    ASSERT_TRUE(test::waitUntil([&] { return worker.count("PUT " + computerPath(*links)) == 2; }));
    EXPECT_EQ(worker.last("PUT " + computerPath(*links))->jsonObject().value("computerSecret", ""), secret.toStdString());
    // The same subject again is no change.
    account->setProfile(GoogleAccount::Profile { "sub-2", "grace@example.com", QStringLiteral("Grace"), {} });
    EXPECT_EQ(tunnelStops, stops + 1);
}

TEST_F(AccountLinksTest, WithoutASignInNothingIsSentAndTheHeartbeatWaitsForARegistration)
{
    account->setProfile(std::nullopt);
    // Very short intervals are chosen so that a poll or heartbeat that ignores its conditions
    // would soon show up in the worker's log. They are set before make(), which copies them.
    pollInterval = std::chrono::milliseconds(5);
    heartbeatInterval = std::chrono::milliseconds(1);
    {
        // The inner block ends this object before the sign-in below. Still alive, it would react
        // to the new profile and add registrations of its own to the counts.
        auto links = make();
        links->start();
        EXPECT_EQ(tunnelStops, 1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(worker.requests.empty());
    }
    account->setProfile(GoogleAccount::Profile { "sub-1", "ada@example.com", {}, {} });
    auto links = make();
    worker.set("PUT " + computerPath(*links), 500);
    worker.set("GET " + computerPath(*links, "/links"), 200, R"({"links":[]})");
    links->start();
    // A failed registration is tried again without help from outside; three attempts show that it
    // was no single retry. Despite a heartbeat interval of 1 ms no PATCH may go out meanwhile,
    // because the worker does not know the secret yet.
    ASSERT_TRUE(test::waitUntil([&] { return worker.count("PUT " + computerPath(*links)) >= 3; }));
    EXPECT_EQ(links->lastError(), QStringLiteral("Account request failed (HTTP 500)."));
    EXPECT_EQ(worker.count("PATCH " + computerPath(*links)), 0);
    worker.set("PUT " + computerPath(*links), 200);
    // Once a registration succeeds, the heartbeat starts and repeats, and the error left by the
    // earlier attempts is cleared.
    ASSERT_TRUE(test::waitUntil([&] { return worker.count("PATCH " + computerPath(*links)) >= 2; }));
    EXPECT_TRUE(links->registered());
    EXPECT_EQ(links->lastError(), std::nullopt);
}

TEST_F(AccountLinksTest, DeregisteringWaitsForTheCancelledPollThenDeletes)
{
    auto links = make();
    worker.held.insert("GET " + computerPath(*links, "/links"));
    links->start();
    ASSERT_TRUE(test::waitUntil([&] { return worker.count("GET " + computerPath(*links, "/links")) == 1; }));
    const int stops = tunnelStops;
    // The local effects come at once: the tunnel stops and registered() turns false before the
    // worker has heard anything. The DELETE itself waits until the poll under way has come back.
    QFuture<void> gone = links->deregister();
    EXPECT_EQ(tunnelStops, stops + 1);
    EXPECT_FALSE(links->registered());
    QCoreApplication::processEvents();
    EXPECT_EQ(worker.count("DELETE " + computerPath(*links)), 0);
    worker.release("GET " + computerPath(*links, "/links"));
    ASSERT_TRUE(test::waitUntil([&] { return gone.isFinished(); }));
    EXPECT_EQ(worker.count("DELETE " + computerPath(*links)), 1);
    // Being the last entry in the log shows that no poll followed the removal. The secret is still
    // in the keychain afterwards, which is what the next line reads and what lets the second call
    // below send a request at all.
    EXPECT_EQ(worker.requests.back().method, QStringLiteral("DELETE"));
    EXPECT_EQ(worker.requests.back().header("authorization"), "Bearer " + *storage.get(AccountLinks::secretName));

    // A refusal reaches the caller; nothing else is told.
    worker.set("DELETE " + computerPath(*links), 404);
    QFuture<void> refused = links->deregister();
    ASSERT_TRUE(test::waitUntil([&] { return refused.isFinished(); }));
    // waitForFinished() throws the exception stored in the future. Here the caller gets the
    // failure directly and lastError() stays empty, unlike polling and decisions, which report
    // through lastError().
    EXPECT_THROW(refused.waitForFinished(), std::exception);
    EXPECT_EQ(links->lastError(), std::nullopt);
}

TEST_F(AccountLinksTest, TheAccountsComputersAreListedWithTheIdToken)
{
    auto links = make();
    worker.set("GET /account/computers", 200,
        R"({"computers":[{"id":"A","name":"Studio","platform":"linux","host":"a.example","lastSeen":5,"x":1},
                         {"id":"B","name":"Box","platform":"mac","host":"","lastSeen":6}]})");
    QFuture<std::vector<AccountLinks::Computer>> listed = links->computers();
    ASSERT_TRUE(test::waitUntil([&] { return listed.isFinished(); }));
    const std::vector<AccountLinks::Computer> computers = listed.result();
    ASSERT_EQ(computers.size(), 2u);
    EXPECT_EQ(computers[0], (AccountLinks::Computer { "A", "Studio", "linux", "a.example", 5 }));
    EXPECT_EQ(computers[1].name, QStringLiteral("Box"));
    EXPECT_EQ(worker.last("GET /account/computers")->header("authorization"),
        "Bearer " + linksIdToken("sub-1", "Ada@Example.com"));

    // A reply without the "computers" key has to fail the future. Returning an empty list would
    // tell the person that the account has no computers.
    worker.set("GET /account/computers", 200, R"({"machines":[]})");
    QFuture<std::vector<AccountLinks::Computer>> unreadable = links->computers();
    ASSERT_TRUE(test::waitUntil([&] { return unreadable.isFinished(); }));
    EXPECT_THROW(unreadable.waitForFinished(), std::exception);
}

TEST_F(AccountLinksTest, APollLeavesOutExpiredAndDecidedRequestsAndAnUnreadableReplyKeepsThePending)
{
    const LinkRequest live = request("L1", linksNow + 300);
    // L2 expires at linksNow, exactly the present moment, and counts as expired already. Hence two
    // requests are sent but just one is expected to be pending.
    auto links = pendingWith({ live, request("L2", linksNow) }, 1);
    EXPECT_EQ(links->pending(), std::vector<LinkRequest> { live });

    deciding(*links, live, true);
    EXPECT_TRUE(links->pending().empty());
    // The worker still answers with L1, as its reply was not changed after the approval. The
    // request must stay out of the list, or the person would be asked about the same phone again.
    QFuture<void> again = links->poll();
    ASSERT_TRUE(test::waitUntil([&] { return again.isFinished(); }));
    EXPECT_TRUE(links->pending().empty());

    const LinkRequest other = request("L3", linksNow + 300);
    worker.set("GET " + computerPath(*links, "/links"), 200, linksReply({ other }));
    QFuture<void> third = links->poll();
    ASSERT_TRUE(test::waitUntil([&] { return third.isFinished(); }));
    EXPECT_EQ(links->pending(), std::vector<LinkRequest> { other });
    // One reply has the wrong top-level key, the other a link without phoneId. Both leave the
    // earlier list standing and set an error; clearing the list would make an open request
    // disappear because of one bad answer.
    for (const QByteArray& unreadable : { QByteArray(R"({"requests":[]})"),
             QByteArray(R"({"links":[{"id":"x","phoneName":"p","email":"e","phonePublicKey":"k","created":1,"expires":2}]})") }) {
        worker.set("GET " + computerPath(*links, "/links"), 200, unreadable);
        QFuture<void> failed = links->poll();
        ASSERT_TRUE(test::waitUntil([&] { return failed.isFinished(); }));
        EXPECT_EQ(links->pending(), std::vector<LinkRequest> { other });
        EXPECT_TRUE(links->lastError().has_value());
    }
}

TEST_F(AccountLinksTest, AnApprovalSealsThePhonesCredentialsToItsOwnKey)
{
    hostname = QStringLiteral("pc.tunnel.example");
    // Starting the tunnel overwrites the host name with this value, so leaving it empty would
    // erase the name set on the line above before the credentials are sealed.
    hostnameAfterTunnel = hostname;
    const LinkRequest link = request("L1", linksNow + 300);
    auto links = pendingWith({ link });
    deciding(*links, link, true);
    ASSERT_EQ(auth.devices().size(), 1u);
    const PhoneAuth::Device phone = auth.devices()[0];
    EXPECT_EQ(phone.name, QStringLiteral("Pixel"));
    EXPECT_EQ(phone.linkedEmail, QStringLiteral("ada@example.com"));
    ASSERT_EQ(registeredDevices.size(), 1u);
    EXPECT_EQ(registeredDevices[0].id, phone.id);

    const HttpRequest* post = worker.last("POST " + computerPath(*links, "/links/L1"));
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->header("authorization"), "Bearer " + *storage.get(AccountLinks::secretName));
    const Json body = post->jsonObject();
    EXPECT_EQ(body.value("decision", ""), "allow");
    const LinkCrypto::Sealed sealed { QString::fromStdString(body["sealed"].value("publicKey", "")),
        QString::fromStdString(body["sealed"].value("blob", "")) };
    // Opening needs the phone's private key and the id of the request. The id is part of the
    // sealing, so a blob made for one request does not open under another.
    const Json opened = Json::parse(LinkCrypto::open(sealed, phoneKey, "L1").toStdString());
    EXPECT_EQ(opened.value("token", ""), phone.token.toStdString());
    EXPECT_TRUE(opened.contains("push"));
    EXPECT_TRUE(opened.contains("call"));
    // The version, the computer's id and name and the host are added on top of what the
    // credentials function returns, which by default is just token, push and call.
    EXPECT_EQ(opened.value("v", 0), 1);
    EXPECT_EQ(opened.value("computer", ""), links->computerID().toStdString());
    EXPECT_EQ(opened.value("computerName", ""), links->computerName().toStdString());
    EXPECT_EQ(opened.value("host", ""), "pc.tunnel.example");
    EXPECT_TRUE(links->pending().empty());
    EXPECT_TRUE(links->deciding().isEmpty());
    EXPECT_EQ(links->lastError(), std::nullopt);
}

TEST_F(AccountLinksTest, ARetryAfterAFailedPostSendsTheSamePhoneAndARefusalThenRevokesIt)
{
    const LinkRequest link = request("L1", linksNow + 300);
    auto links = pendingWith({ link });
    const QString post = "POST " + computerPath(*links, "/links/L1");
    // The phone has already been created and registered when the worker answers 502. The request
    // stays pending so that the person can try again.
    worker.set(post, 502);
    deciding(*links, link, true);
    EXPECT_EQ(links->lastError(), QStringLiteral("Account request failed (HTTP 502)."));
    EXPECT_EQ(links->pending().size(), 1u);
    const QByteArray first = worker.last(post)->body;
    deciding(*links, link, true);
    // The retry sends the same bytes as before, so the phone and its sealed credentials are kept
    // from the first attempt instead of being made anew. One device exists in the end, although it
    // is handed to registration twice under the same id.
    EXPECT_EQ(worker.last(post)->body, first);
    EXPECT_EQ(auth.devices().size(), 1u);
    ASSERT_EQ(registeredDevices.size(), 2u);
    EXPECT_EQ(registeredDevices[0].id, registeredDevices[1].id);

    worker.set(post, 200);
    // Changing the answer to a refusal has to undo the earlier approval: the phone made for it is
    // revoked, and the request sent holds the decision alone, without sealed credentials.
    deciding(*links, link, false);
    EXPECT_EQ(worker.last(post)->jsonObject(), Json::parse(R"({"decision":"deny"})"));
    EXPECT_EQ(auth.revoked, std::vector<QUuid> { registeredDevices[0].id });
    EXPECT_TRUE(auth.devices().empty());
    EXPECT_TRUE(links->pending().empty());
}

TEST_F(AccountLinksTest, ApprovalsThatMustNotLinkAPhoneMintNothing)
{
    // Each request fails for a reason of its own: a key that cannot be read, an address other than
    // the signed-in one, and an expiry 30 s ahead that will have passed by the time of the
    // decision. All three are listed at first, so the checks fall to decide().
    LinkRequest badKey = request("K", linksNow + 300);
    badKey.phonePublicKey = QStringLiteral("not a key");
    const LinkRequest stranger = request("S", linksNow + 300, QStringLiteral("eve@example.com"));
    const LinkRequest expiring = request("E", linksNow + 30);
    auto links = pendingWith({ badKey, stranger, expiring });

    deciding(*links, badKey, true);
    EXPECT_TRUE(links->lastError().has_value());
    EXPECT_EQ(worker.count("POST " + computerPath(*links, "/links/K")), 0);

    // The person said yes, but the address is not the account's, so the worker is told "deny". The
    // unreadable key above and the expired request below lead to no answer at all.
    deciding(*links, stranger, true);
    EXPECT_EQ(worker.last("POST " + computerPath(*links, "/links/S"))->jsonObject(),
        Json::parse(R"({"decision":"deny"})"));

    // The clock now equals the expiry time, which counts as expired here just as it does during a
    // poll.
    clock = linksNow + 30;
    deciding(*links, expiring, true);
    EXPECT_EQ(links->lastError(), AccountLinks::expiredMessage);
    EXPECT_EQ(worker.count("POST " + computerPath(*links, "/links/E")), 0);

    // Not pending: nothing happens at all.
    deciding(*links, request("X", linksNow + 300), true);
    EXPECT_EQ(worker.count("POST " + computerPath(*links, "/links/X")), 0);
    // Checked once at the end for all four attempts: none of them may leave behind a phone with a
    // valid token.
    EXPECT_TRUE(auth.devices().empty());
    EXPECT_TRUE(registeredDevices.empty());
}

TEST_F(AccountLinksTest, APhoneWhoseCredentialsCannotBeMadeIsRevoked)
{
    // Replaced before pendingWith(), since make() copies the function. It fails after the phone
    // has been created, so the phone must be revoked again; otherwise a token would stay valid
    // that no one ever received.
    credentials = [](const PhoneAuth::Device&) -> Json { throw Error(QStringLiteral("no push topic")); };
    const LinkRequest link = request("L1", linksNow + 300);
    auto links = pendingWith({ link });
    deciding(*links, link, true);
    EXPECT_EQ(links->lastError(), QStringLiteral("no push topic"));
    ASSERT_EQ(auth.revoked.size(), 1u);
    EXPECT_TRUE(auth.devices().empty());
    EXPECT_EQ(worker.count("POST " + computerPath(*links, "/links/L1")), 0);
    // The mark for a decision under way has to be removed on failure too, or the request could not
    // be decided again.
    EXPECT_TRUE(links->deciding().isEmpty());
}

} // namespace
