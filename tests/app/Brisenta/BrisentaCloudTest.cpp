#include "app/Brisenta/BrisentaCloud.h"

#include "core/Foundation/Defaults.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class BrisentaCloudTest : public ::testing::Test {
protected:
    test::IngestStandIn standIn;
    std::shared_ptr<test::MemoryKeychain> keychain = std::make_shared<test::MemoryKeychain>();
    KeychainStore store {keychain, false};
    Defaults defaults {QStringLiteral("test.brisenta-cloud")};
    std::unique_ptr<BrisentaCloud> cloud;

    void SetUp() override
    {
        // A token left under BrisentaCloud::tokenKey by an interrupted run would be picked up by
        // refresh() and sign in a test that expects to start signed out.
        test::clearDefaults(defaults);
        // The role sits beside the nested team object, not inside it; the two are merged into one
        // BrisentaTeam of t1, Studio, u9 and owner.
        standIn.answers["GET /teams"] = {200, R"({"teams":[{"team":{"id":"t1","name":"Studio","ownerId":"u9"},"role":"owner"}]})"};
        cloud = std::make_unique<BrisentaCloud>(standIn.url(""), store, defaults);
        // Opening a browser fails the test unless start() has replaced this handler.
        cloud->openBrowser = [](const QString&) { ADD_FAILURE() << "no browser expected"; };
    }
    void TearDown() override { test::clearDefaults(defaults); }

    // Reads the key store directly, so it shows what was persisted and not what the cloud holds in
    // memory; nullopt means no token is stored.
    std::optional<QString> token() { return BrisentaSessionToken::read(store); }

    // Runs one operation that takes a `done` and waits for it.
    void await(const std::function<void(std::function<void()>)>& operation)
    {
        bool ended = false;
        // The flag is set up before the operation starts, so one that calls done at once, such as
        // a refresh without a token, passes as well as one that answers later.
        operation([&] { ended = true; });
        ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    }

    // Plants a token and lets refresh() do the rest: it loads the account and then the teams,
    // which is why one team is expected without calling loadTeams().
    void signedIn()
    {
        BrisentaSessionToken::write(store, QStringLiteral("tok-1"));
        await([&](auto done) { cloud->refresh(done); });
        ASSERT_TRUE(cloud->account());
        ASSERT_EQ(cloud->teams().size(), 1);
        standIn.requests.clear();
    }

    // Gives each request as method and path in order of arrival, so one comparison covers what was
    // sent, its order and that nothing else was sent.
    QStringList paths() const
    {
        QStringList paths;
        for (const auto& request : standIn.requests)
            paths.append(QString::fromUtf8(request.method + ' ' + request.path));
        return paths;
    }
};

} // namespace

TEST_F(BrisentaCloudTest, RefreshAsATable)
{
    // Without a stored token, refresh() still calls done but sends nothing.
    await([&](auto done) { cloud->refresh(done); });
    EXPECT_FALSE(cloud->account());
    EXPECT_TRUE(standIn.requests.empty());

    signedIn();
    EXPECT_EQ(cloud->account()->name, "Ada");
    EXPECT_EQ(cloud->teams()[0], (BrisentaTeam {"t1", "Studio", "u9", "owner"}));
    // A copy, because the account is compared after further refreshes.
    const BrisentaAccount ada = *cloud->account();

    // Answers that must not disturb a signed-in user: an object with only an email, text that is
    // not JSON, a server error even though its body has an id, and a 403.
    const struct {
        int status;
        QByteArray body;
    } unchanged[] = {{200, R"({"email":"x@example.com"})"}, {200, "not json"}, {500, R"({"id":"other"})"}, {403, "{}"}};
    for (const auto& c : unchanged) {
        standIn.accountStatus = c.status;
        standIn.accountBody = c.body;
        standIn.requests.clear();
        await([&](auto done) { cloud->refresh(done); });
        EXPECT_EQ(cloud->account(), ada) << c.status << " " << c.body.constData();
        EXPECT_EQ(paths(), QStringList {"GET /auth/me"}) << c.body.constData(); // teams not reloaded
        EXPECT_EQ(standIn.requests[0].authorization, "Bearer tok-1");
        EXPECT_EQ(token(), "tok-1");
    }

    // Only the status differs from the last row, whose body is still in place: 401 removes the
    // account and the stored token, while 403 removed neither.
    standIn.accountStatus = 401;
    await([&](auto done) { cloud->refresh(done); });
    EXPECT_FALSE(cloud->account());
    EXPECT_FALSE(cloud->isSignedIn());
    EXPECT_EQ(token(), std::nullopt);
    EXPECT_EQ(cloud->teams().size(), 1); // kept until the next load
}

TEST_F(BrisentaCloudTest, AnUnreachableServiceChangesNothing)
{
    signedIn();
    // From here requests fail to connect instead of getting a status, which must not be taken for
    // a rejected token.
    standIn.close();
    await([&](auto done) { cloud->refresh(done); });
    EXPECT_TRUE(cloud->account());
    EXPECT_EQ(token(), "tok-1");
    await([&](auto done) { cloud->createTeam(QStringLiteral("New"), done); });
    ASSERT_TRUE(cloud->failure());
    EXPECT_FALSE(cloud->failure()->isEmpty());
    EXPECT_EQ(cloud->teams().size(), 1);
    EXPECT_FALSE(cloud->isWorking());
}

TEST_F(BrisentaCloudTest, TeamsTakeTheirDefaultsAndDropEntriesWithoutAnId)
{
    signedIn();
    // The first entry has only an id and becomes "Team" with no owner and the role viewer. The
    // second has no id and the third no team, so both are dropped, leaving a and b.
    standIn.answers["GET /teams"] = {200, R"({"teams":[{"team":{"id":"a"}},{"team":{"name":"No id"},"role":"owner"},
        {"role":"editor"},{"team":{"id":"b","name":"Bee","ownerId":"u1"},"role":"editor"}]})"};
    await([&](auto done) { cloud->loadTeams(done); });
    EXPECT_EQ(cloud->teams(), (QList<BrisentaTeam> {{"a", "Team", "", "viewer"}, {"b", "Bee", "u1", "editor"}}));
    EXPECT_EQ(standIn.requests.back().authorization, "Bearer tok-1");

    // A list that is not one of objects leaves the teams as they were.
    for (const QByteArray& body : {QByteArray(R"({"teams":"x"})"), QByteArray("{}"), QByteArray(R"({"teams":[1]})")}) {
        standIn.answers["GET /teams"] = {200, body};
        await([&](auto done) { cloud->loadTeams(done); });
        EXPECT_EQ(cloud->teams().size(), 2) << body.constData();
    }
    // An empty list is a valid answer and clears the teams, unlike a body with no list at all.
    standIn.answers["GET /teams"] = {200, R"({"teams":[]})"};
    await([&](auto done) { cloud->loadTeams(done); });
    EXPECT_TRUE(cloud->teams().isEmpty());
}

TEST_F(BrisentaCloudTest, FailuresSayWhatTheServiceSaid)
{
    signedIn();
    // An error is shown as sent only when it is a string; an HTML page or the number 7 falls back
    // to the status, as in "Request failed (409)".
    const struct {
        int status;
        QByteArray body;
        const char* failure;
    } cases[] = {
        {400, R"({"error":"nope"})", "nope"},
        {502, "<html><body>Bad gateway</body></html>", "Request failed (502)"},
        {409, R"({"error":7})", "Request failed (409)"},
    };
    for (const auto& c : cases) {
        standIn.answers["POST /teams"] = {c.status, c.body};
        await([&](auto done) { cloud->createTeam(QStringLiteral("Crew"), done); });
        EXPECT_EQ(cloud->failure(), QString::fromUtf8(c.failure));
        EXPECT_FALSE(cloud->isWorking());
    }
    // The last recorded request is still the POST, since a refused creation does not reload the
    // teams. Both sides are parsed so that spacing and key order do not count.
    EXPECT_EQ(Json::parse(standIn.requests.back().body.toStdString()), Json::parse(R"({"name":"Crew"})"));
    EXPECT_EQ(standIn.requests.back().contentType, "application/json");

    // The empty body is enough for success, because the new team arrives through the GET /teams
    // that follows and not from this answer.
    standIn.answers["POST /teams"] = {201, ""};
    standIn.requests.clear();
    await([&](auto done) { cloud->createTeam(QStringLiteral("Crew"), done); });
    EXPECT_EQ(paths(), (QStringList {"POST /teams", "GET /teams"}));
    // Failures are never cleared by a success.
    EXPECT_EQ(cloud->failure(), "Request failed (409)");
}

TEST_F(BrisentaCloudTest, InvitationsJoiningAndMembers)
{
    signedIn();
    // The link starts as "unset" so that nullopt can only have come from the callback. The wait
    // uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    const auto invite = [&](const QString& team, const std::optional<QString>& email) {
        std::optional<QString> link = QStringLiteral("unset");
        bool ended = false;
        cloud->createInvite(team, email, QStringLiteral("editor"), [&](std::optional<QString> answer) {
            link = answer;
            ended = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return ended; }));
        return link;
    };

    // A successful status with an unreadable body gives no link, yet records no failure. The empty
    // email passed here is left out of the request.
    standIn.answers["POST /teams/t1/invites"] = {200, "not json"};
    EXPECT_EQ(invite("t1", QString()), std::nullopt);
    EXPECT_FALSE(cloud->failure());
    EXPECT_EQ(Json::parse(standIn.requests.back().body.toStdString()), Json::parse(R"({"role":"editor"})"));

    standIn.answers["POST /teams/t1/invites"] = {200, R"({"link":"https://x/join/abc","token":"abc"})"};
    EXPECT_EQ(invite("t1", QStringLiteral("b@example.com")), "https://x/join/abc");
    EXPECT_EQ(Json::parse(standIn.requests.back().body.toStdString()),
              Json::parse(R"({"role":"editor","email":"b@example.com"})"));
    // With no link in the answer the bare token is returned; in the case before, the link won
    // although a token was there too.
    standIn.answers["POST /teams/t1/invites"] = {200, R"({"token":"abc"})"};
    EXPECT_EQ(invite("t1", std::nullopt), "abc");

    // The slash is sent as %2F so that the id stays one path segment; unescaped, a/b would address
    // a different path.
    standIn.answers["POST /teams/a%2Fb/invites"] = {200, R"({"token":"slash"})"};
    EXPECT_EQ(invite("a/b", std::nullopt), "slash");
    EXPECT_EQ(standIn.requests.back().path, "/teams/a%2Fb/invites");

    // Escaping does not help with these ids: /teams/../invites resolves to /invites, and an empty
    // id leaves an empty segment. They are refused before a request is made, with a failure set
    // and an empty result.
    for (const char* bad : {"..", ".", ""}) {
        standIn.requests.clear();
        EXPECT_EQ(invite(QString::fromUtf8(bad), std::nullopt), std::nullopt);
        EXPECT_TRUE(cloud->failure()) << bad;
        // Starts with one entry so that an empty list proves the callback delivered it.
        QList<BrisentaMember> members {{"x", "viewer", {}, {}}};
        bool ended = false;
        cloud->members(QString::fromUtf8(bad), [&](QList<BrisentaMember> answer) {
            members = answer;
            ended = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return ended; }));
        EXPECT_TRUE(members.isEmpty());
        EXPECT_TRUE(standIn.requests.empty()) << bad;
    }

    // The token is what follows the last /join/, up to the question mark, so a/join/b gives b.
    // Text without that marker is sent whole, and so is /join/ itself, where nothing follows.
    const struct {
        const char* pasted;
        const char* sent;
    } joins[] = {{"https://x/join/abc?x=1", "abc"}, {"abc", "abc"}, {"https://x/join/a/join/b", "b"}, {"/join/", "/join/"}};
    for (const auto& c : joins) {
        standIn.requests.clear();
        await([&](auto done) { cloud->join(QString::fromUtf8(c.pasted), done); });
        ASSERT_EQ(paths(), (QStringList {"POST /teams/join", "GET /teams"})) << c.pasted;
        EXPECT_EQ(Json::parse(standIn.requests[0].body.toStdString()), (Json {{"token", c.sent}})) << c.pasted;
    }

    // The second entry has only a userId and becomes a viewer without name or email; the third has
    // no userId and is dropped.
    standIn.answers["GET /teams/a%2Fb"] = {200, R"({"members":[{"userId":"u1","role":"owner","name":"Ada","email":"a@x"},
        {"userId":"u2"},{"name":"no id"}]})"};
    QList<BrisentaMember> members;
    bool ended = false;
    cloud->members(QStringLiteral("a/b"), [&](QList<BrisentaMember> answer) {
        members = answer;
        ended = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_EQ(members, (QList<BrisentaMember> {{"u1", "owner", "Ada", "a@x"}, {"u2", "viewer", {}, {}}}));
}

TEST_F(BrisentaCloudTest, SigningOutForgetsEverything)
{
    // With no session there is nothing to end, so done is called and no request goes out.
    await([&](auto done) { cloud->signOut(done); });
    EXPECT_TRUE(standIn.requests.empty());

    signedIn();
    await([&](auto done) { cloud->signOut(done); });
    EXPECT_EQ(paths(), QStringList {"POST /auth/logout"});
    // The logout request must still carry the token, so it has to be built before the token is
    // forgotten.
    EXPECT_EQ(standIn.requests[0].authorization, "Bearer tok-1");
    EXPECT_FALSE(cloud->account());
    EXPECT_TRUE(cloud->teams().isEmpty());
    // Polled because the token may leave the key store after done has been called.
    ASSERT_TRUE(test::waitUntil([&] { return !token(); }));
}

TEST_F(BrisentaCloudTest, AnEarlierReleasesTokenMovesIntoTheKeychain)
{
    // The key store is empty here, so this value in the defaults is the only source for the first
    // request's bearer token.
    defaults.setValue(BrisentaCloud::tokenKey, QStringLiteral("legacy-1"));
    await([&](auto done) { cloud->refresh(done); });
    EXPECT_EQ(standIn.requests.front().authorization, "Bearer legacy-1");
    EXPECT_TRUE(cloud->account());
    ASSERT_TRUE(test::waitUntil([&] { return !defaults.contains(BrisentaCloud::tokenKey); }));
    EXPECT_EQ(token(), "legacy-1");
}

// ---- Browser sign-in --------------------------------------------------------

namespace {

struct Visit {
    int exitCode = -1;
    QByteArray output;
};

// Real curl, as a browser would come back; the event loop runs meanwhile.
Visit visit(const QStringList& arguments)
{
    QProcess curl;
    // The -i option puts the status line and headers into the output ahead of the body. The 10
    // second limit lies below the 20 second wait, so a hung connection ends with curl's own exit
    // code.
    curl.start(QStringLiteral("curl"), QStringList {"-s", "-i", "--max-time", "10"} + arguments);
    EXPECT_TRUE(test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20000));
    return {curl.exitCode(), curl.readAllStandardOutput()};
}

class BrisentaSignInTest : public BrisentaCloudTest {
protected:
    QString opened;
    // A member and not a local of start(), because the callback runs long after start() has
    // returned.
    bool ended = false;
    quint16 port = 0;
    QString secret;

    // Begins a sign-in and takes the port and secret from the address meant for the browser. That
    // address is read right after signIn(), so openBrowser must be called before signIn() returns.
    void start()
    {
        cloud->openBrowser = [this](const QString& address) { opened = address; };
        cloud->signIn([this] { ended = true; });
        ASSERT_TRUE(cloud->isWorking());
        const QString address = opened;
        // The redirect is fully escaped, dots included, and ends in a secret of 32 lowercase hex
        // digits. An address with %3A54321%2Fcb%2F before the secret gives port 54321.
        const QRegularExpression shape(QRegularExpression::escape(standIn.url("").toString())
                                       + QStringLiteral("/auth/google\\?redirect=http%3A%2F%2F127%2E0%2E0%2E1%3A(\\d+)"
                                                        "%2Fcb%2F([0-9a-f]{32})$"));
        const auto match = shape.match(address);
        ASSERT_TRUE(match.hasMatch()) << address.toStdString();
        port = match.captured(1).toUShort();
        secret = match.captured(2);
    }

    QString callback(const QString& rest) const { return QStringLiteral("http://127.0.0.1:%1").arg(port) + rest; }
};

} // namespace

TEST_F(BrisentaSignInTest, OnlyTheCallbackWithItsSecretHandsInTheToken)
{
    start();
    // Browsers ask for an icon on their own; this must get a 404 without using up the pending
    // sign-in.
    const Visit icon = visit({callback("/favicon.ico")});
    EXPECT_TRUE(icon.output.startsWith("HTTP/1.1 404 Not Found\r\n")) << icon.output.constData();
    EXPECT_TRUE(icon.output.endsWith("\r\n\r\nnot found")) << icon.output.constData();
    EXPECT_FALSE(icon.output.toLower().contains("content-length"));

    // Changes only the first digit, 0 to 1 or anything else to 0, so the result is always wrong
    // yet keeps a valid length and alphabet.
    const QString other = QString(secret).replace(0, 1, secret[0] == QLatin1Char('0') ? "1" : "0");
    const QList<QStringList> refused = {
        {callback("/cb")},
        {callback("/cb?token=")},
        {callback("/cb?token=stolen")},
        {callback("/cb/?token=stolen")},
        {callback("/cb/" + other + "?token=stolen")},
        {callback("/cb/" + secret + "x?token=stolen")},
        {callback("/cb/" + secret + "?token=")},
        {callback("/cb/" + secret)},
        {"-X", "POST", callback("/cb/" + secret + "?token=stolen")},
        {"-H", QStringLiteral("Host: localhost:%1").arg(port), callback("/cb/" + secret + "?token=stolen")},
    };
    for (const QStringList& arguments : refused) {
        const Visit answer = visit(arguments);
        EXPECT_TRUE(answer.output.startsWith("HTTP/1.1 404 Not Found")) << arguments.join(' ').toStdString();
    }
    // The ten refusals neither end the sign-in nor store anything, so the genuine callback can
    // still succeed.
    EXPECT_FALSE(ended);
    EXPECT_TRUE(cloud->isWorking());
    EXPECT_EQ(token(), std::nullopt);

    // The token need not come first in the query, and it is decoded once: ab%2Bc is stored and
    // sent as ab+c.
    const Visit good = visit({callback("/cb/" + secret + "?a=1&token=ab%2Bc")});
    EXPECT_TRUE(good.output.startsWith("HTTP/1.1 200 OK\r\n")) << good.output.constData();
    EXPECT_TRUE(good.output.contains("Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE(good.output.contains("<h1>Signed in</h1>"));
    EXPECT_TRUE(good.output.contains("You can close this tab and return to the app."));
    // The browser gets its page before the sign-in is necessarily over, since the account is still
    // to be fetched with the new token.
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_EQ(token(), "ab+c");
    EXPECT_EQ(standIn.requests.front().path, "/auth/me");
    EXPECT_EQ(standIn.requests.front().authorization, "Bearer ab+c");
    ASSERT_TRUE(cloud->account());
    EXPECT_EQ(cloud->account()->name, "Ada");
    EXPECT_FALSE(cloud->isWorking());
    EXPECT_FALSE(cloud->failure());
    // The listener is gone with its secret.
    EXPECT_EQ(visit({callback("/cb/" + secret + "?token=again")}).exitCode, 7);
}

TEST_F(BrisentaSignInTest, ABrowserThatNeverComesBackTimesOut)
{
    // Set before start(), so that the deadline is in place when signIn() runs.
    cloud->signInDeadline = std::chrono::milliseconds(200);
    start();
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_EQ(cloud->failure(), "sign-in timed out");
    EXPECT_FALSE(cloud->isWorking());
    EXPECT_FALSE(cloud->account());
    EXPECT_TRUE(standIn.requests.empty());
    // Connection refused: the port is closed.
    EXPECT_EQ(visit({callback("/cb/" + secret + "?token=late")}).exitCode, 7);
    // The late callback reached no listener, so its token was not stored.
    EXPECT_EQ(token(), std::nullopt);
}
