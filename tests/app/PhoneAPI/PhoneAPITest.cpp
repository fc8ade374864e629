/*
 * Checks what a phone gets back from the routes: ping, pairing, the token gate, the project
 * catalogue and the lookups behind them. Most tests hand a request straight to PhoneAPI::route and
 * wait for its future, and one goes through a real server and socket. The fixture's context ties
 * the routes to an in-memory keychain, an auth list with one paired phone and a push center, and a
 * test may swap a part before it asks. The tests without a fixture cover credentials, a restart
 * that lost a token, repeated sends and the push center's pending alerts.
 */
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/Host/HostPhoneRegistration.h"
#include "app/Models/Area.h"
#include "app/Models/Project.h"
#include "app/PhoneAPI/PhoneSends.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneCredentials.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainStore.h"
#include "core/Voice/LiveVoiceKey.h"

#include "tests/support/MemoryKeychain.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Holds one paired phone and the context its requests are routed with. The context is declared
// after auth, keychain and push because it is built from them, and a test may change it before
// asking.
class PhoneAPITest : public ::testing::Test {
protected:
    void SetUp() override { token = auth.mint(QStringLiteral("Test phone")).token; }
    // The voice key's first read, started at install on the phone pool, reads this keychain.
    void TearDown() override { PhoneServer::pool().waitForDone(); }

    // Routes one request and waits for the answer. Leaving the bearer out sends the paired phone's
    // token, while an empty QString is a value of its own and sends no token at all.
    PhoneResponse ask(
        const QString& path, const std::optional<QString>& bearer = std::nullopt, const Json& body = Json::object())
    {
        PhoneRequest request;
        request.method = QStringLiteral("POST");
        request.path = path;
        request.bearer = bearer.value_or(token);
        request.json = body;
        QFuture<PhoneResponse> answer = PhoneAPI::route(request, context);
        // The answer may be finished elsewhere, so the wait comes first and result() then returns
        // without blocking.
        EXPECT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
        return answer.result();
    }

    // A phone that pairs has no token yet, so the bearer is explicitly empty rather than left to
    // default to the fixture's.
    PhoneResponse pair(const Json& body) { return ask(QStringLiteral("pair"), QString(), body); }

    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    KeychainStore keychain { backend, false };
    PhoneAuth auth;
    PushCenter push { { .keychain = &keychain } };
    PhoneAPI::Context context { .auth = auth, .keychain = keychain, .push = &push };
    QString token;
};

TEST_F(PhoneAPITest, PingAnswersAnyoneAndTellsWhetherAVoiceKeyIsKeptAsTheProgramLastReadOrWroteIt)
{
    const auto expected = [](bool voiceKey) {
        return Json { { "app", "Mirovanti" }, { "ok", true }, { "version", MIROVANTI_VERSION },
            { "voiceKey", voiceKey } };
    };
    const KeychainItem voice { QStringLiteral("Mirovanti.LiveVoice"), QStringLiteral("GeminiAPIKey") };
    backend->values.insert(voice, "AIza-key");
    // Counted before the first ping, since the test is about how many reads the pings add and not
    // about the total.
    const int readsBefore = backend->reads;
    for (const QString& bearer : { QString(), QStringLiteral("wrong"), token })
        EXPECT_EQ(ask(QStringLiteral("ping"), bearer).payload, expected(true));
    // Read once: a ping never reads the keychain again, so a change made
    // outside the program shows after its next start.
    EXPECT_EQ(backend->reads, readsBefore + 1);
    // Goes round the program and changes the keychain itself, so the next ping still answers true
    // from what was read before.
    backend->values.remove(voice);
    EXPECT_EQ(ask(QStringLiteral("ping"), QString()).payload, expected(true));
    // What the program saves or removes shows at once.
    LiveVoiceKey(keychain).remove();
    EXPECT_EQ(ask(QStringLiteral("ping"), QString()).payload, expected(false));
    LiveVoiceKey(keychain).set(QStringLiteral("AIza-other"));
    const PhoneResponse ping = ask(QStringLiteral("ping"), QString());
    EXPECT_EQ(ping.status, 200);
    EXPECT_EQ(ping.reason, "OK");
    EXPECT_EQ(ping.payload, expected(true));
    // Still one read after a removal and a save: both update the kept answer directly instead of
    // causing the keychain to be read again.
    EXPECT_EQ(backend->reads, readsBefore + 1);
    EXPECT_EQ(PhoneAPI::version(), MIROVANTI_VERSION);
}

TEST_F(PhoneAPITest, AnEmptyVoiceKeyIsNoKey)
{
    // The item exists but holds no bytes, so finding an item is not enough to report a key.
    backend->values.insert({ QStringLiteral("Mirovanti.LiveVoice"), QStringLiteral("GeminiAPIKey") }, QByteArray());
    EXPECT_EQ(ask(QStringLiteral("ping"), QString()).payload["voiceKey"], false);
}

TEST_F(PhoneAPITest, EveryOtherPathNeedsAPairedPhonesToken)
{
    // Besides no token and a wrong one, this tries the real token one character short and one too
    // long, so a match on a prefix would be caught.
    for (const QString& bearer : { QString(), QStringLiteral("wrong"), token.left(63), token + "0" }) {
        // The path does not exist either, yet the answer is 401 and not 404. The token is checked
        // before the path, so a caller without one cannot find out which paths there are.
        const PhoneResponse refused = ask(QStringLiteral("no/such/path"), bearer);
        EXPECT_EQ(refused.status, 401) << bearer.toStdString();
        EXPECT_EQ(refused.reason, "Unauthorized");
        EXPECT_EQ(refused.payload.dump(), R"({"error":"unauthorized"})");
        EXPECT_EQ(ask(QStringLiteral("projects"), bearer).status, 401);
    }
    // Paths are whole and case-sensitive.
    for (const char* path : { "no/such/path", "Projects", "projects/", "call/Now" }) {
        // Asked with the paired token, so the gate is passed and the path itself is judged. A
        // capital letter or a trailing slash is enough to miss.
        const PhoneResponse missing = ask(QString::fromLatin1(path));
        EXPECT_EQ(missing.status, 404) << path;
        EXPECT_EQ(missing.reason, "Not Found");
        EXPECT_EQ(missing.payload.dump(), R"({"error":"no such endpoint"})");
    }
    // The requests let through above have marked the phone as seen.
    EXPECT_TRUE(auth.devices().front().lastSeen.has_value());
}

TEST_F(PhoneAPITest, PairingRedeemsTheCodeOnShowOnce)
{
    // A body without a code is a malformed request and gets 400. A code that is there but does not
    // match gets 401, as below.
    EXPECT_EQ(pair(Json::object()).payload.dump(), R"({"error":"a pairing code is required"})");
    EXPECT_EQ(pair(Json::object()).status, 400);
    const QString wrong = QStringLiteral("that code is wrong or has expired");
    // No pairing on show.
    EXPECT_EQ(pair({ { "code", "123456" } }).status, 401);

    const QString code = auth.beginPairing();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code).hasMatch());
    // An empty code counts as given, so it is refused as wrong and not as missing. The pairing
    // stays on, and the right code still works afterwards.
    const PhoneResponse empty = pair({ { "code", "" } });
    EXPECT_EQ(empty.status, 401);
    EXPECT_EQ(empty.reason, "Bad Request");
    EXPECT_EQ(empty.payload["error"], wrong.toStdString());

    const PhoneResponse paired = pair({ { "code", code.toStdString() } });
    ASSERT_EQ(paired.status, 200);
    const Json& credentials = paired.payload;
    // A newly paired phone goes to the end of the list, after the one from SetUp. No name was
    // sent, so it gets the default one.
    const PhoneAuth::Device device = auth.devices().back();
    EXPECT_EQ(device.name, "iPhone");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$"))
                    .match(QString::fromStdString(credentials["token"].get<std::string>()))
                    .hasMatch());
    EXPECT_EQ(credentials["token"], device.token.toStdString());
    ASSERT_FALSE(push.topic().isEmpty());
    EXPECT_EQ(credentials["push"], (Json { { "service", "ntfy" }, { "topic", push.topic().toStdString() } }));
    EXPECT_EQ(credentials["call"]["worker"], HostPhoneRegistration::defaultWorkerURL.toStdString());
    EXPECT_EQ(credentials["call"]["device"], uuidText(device.id).toStdString());
    EXPECT_EQ(credentials["call"]["deviceSecret"], device.deviceSecret->toStdString());
    EXPECT_EQ(credentials["call"]["callKey"], device.callKey->toStdString());
    // The call key travels as base64 and must decode to 32 bytes, while the device secret is sent
    // as 64 characters of text.
    EXPECT_EQ(
        QByteArray::fromBase64(QByteArray::fromStdString(credentials["call"]["callKey"].get<std::string>())).size(),
        32);
    EXPECT_EQ(credentials["call"]["deviceSecret"].get<std::string>().size(), 64u);
    // The new token passes the gate.
    EXPECT_EQ(ask(QStringLiteral("no/such/path"), device.token).status, 404);
    // A code is used once.
    EXPECT_EQ(pair({ { "code", code.toStdString() } }).status, 401);

    // Four wrong codes leave the pairing on; a fifth ends it.
    const QString next = auth.beginPairing();
    // Picks a code sure to be wrong: "000000", or "000001" in the one case where the real code is
    // "000000". Without this the test would fail on a rare random code.
    const std::string other = next == QLatin1String("000000") ? "000001" : "000000";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pair({ { "code", other } }).status, 401);
    const PhoneResponse named = pair({ { "code", next.toStdString() }, { "name", "Ada's phone" } });
    EXPECT_EQ(named.status, 200);
    EXPECT_EQ(auth.devices().back().name, "Ada's phone");

    const QString last = auth.beginPairing();
    const std::string miss = last == QLatin1String("000000") ? "000001" : "000000";
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(pair({ { "code", miss } }).status, 401);
    // The fifth ends the pairing, and the phone is told so, not that the code is wrong.
    const std::string ended = "too many wrong codes: show a new code on this computer";
    // Four misses were answered 401. The fifth ends the pairing and gets 429, so a phone can tell
    // a mistyped code from a pairing that is over.
    const PhoneResponse fifth = pair({ { "code", miss } });
    EXPECT_EQ(fifth.status, 429);
    EXPECT_EQ(fifth.payload["error"], ended);
    // Even the right code is too late now and gets the same 429, so guessing on gains nothing.
    const PhoneResponse right = pair({ { "code", last.toStdString() } });
    EXPECT_EQ(right.status, 429);
    EXPECT_EQ(right.payload["error"], ended);
    EXPECT_FALSE(auth.pairingCode().has_value());
    EXPECT_TRUE(auth.endedByWrongCodes());
    // A new code mends it.
    const QString fresh = auth.beginPairing();
    EXPECT_FALSE(auth.endedByWrongCodes());
    // The earlier miss can be "000000" or "000001". Should the fresh code happen to equal it,
    // "000002" is used, which differs from both. One miss does not end the new pairing, which
    // shows that the count began again.
    EXPECT_EQ(pair({ { "code", miss == fresh.toStdString() ? "000002" : miss } }).status, 401);
    EXPECT_EQ(pair({ { "code", fresh.toStdString() } }).status, 200);
}

TEST(PhoneCredentials, AnEmptyWorkerSettingGivesTheDefaultAddress)
{
    PhoneAuth auth;
    const PhoneAuth::Device device = auth.mint(QString());
    EXPECT_EQ(device.name, "iPhone");
    // The setting is trimmed before it is looked at, so one made of blanks counts as empty and the
    // default is used. The next check shows the same trimming on a real value.
    EXPECT_EQ(PhoneAPI::credentials(device, QStringLiteral("t"), QStringLiteral("  \n"))["call"]["worker"],
        HostPhoneRegistration::defaultWorkerURL.toStdString());
    EXPECT_EQ(PhoneAPI::credentials(device, QStringLiteral("t"), QStringLiteral(" https://calls.example ")).at("call").at("worker"),
        "https://calls.example");
    // A phone without call secrets still gets both fields, as empty strings, so the shape of the
    // credentials does not depend on the phone.
    PhoneAuth::Device bare = device;
    bare.callKey.reset();
    bare.deviceSecret.reset();
    EXPECT_EQ(PhoneAPI::credentials(bare, QStringLiteral("t"))["call"]["callKey"], "");
    EXPECT_EQ(PhoneAPI::credentials(bare, QStringLiteral("t"))["call"]["deviceSecret"], "");
}

// A session bus where no Secret Service answers.
class AbsentSecretService : public test::MemoryKeychain {
public:
    // Writes fail through this flag and reads through the throw below. Throwing says that the
    // store cannot be reached, which an empty optional would not tell apart from an item that is
    // missing.
    AbsentSecretService() { refusesWrites = true; }
    std::optional<QByteArray> read(const KeychainItem&, bool) override
    {
        throw KeychainStore::Failure::keychain(KeychainStore::Failure::notAvailable);
    }
};

TEST_F(PhoneAPITest, WithoutASecretServiceAPhonePairsWithATopicKeptInMemory)
{
    const KeychainStore absent(std::make_shared<AbsentSecretService>(), false);
    // Its topic can be neither read nor saved, so the center has to make one up and keep it for
    // its own lifetime.
    const PushCenter unread({ .keychain = &absent });
    ASSERT_FALSE(unread.topic().isEmpty());
    // Swaps the fixture's center for this one, so that the pairing below hands out the topic kept
    // in memory.
    context.push = &unread;
    const QString code = auth.beginPairing();
    const PhoneResponse paired = pair({ { "code", code.toStdString() } });
    ASSERT_EQ(paired.status, 200) << paired.payload.dump();
    // The topic was first asked for before pairing and must still be the same. A new one at each
    // call would leave the phone listening to the wrong topic.
    EXPECT_EQ(paired.payload["push"]["topic"], unread.topic().toStdString());
    EXPECT_EQ(ask(QStringLiteral("no/such/path"), auth.devices().back().token).status, 404);
}

// A restart where no Secret Service kept a phone's token: that phone's
// requests are told it must pair again, and a phone that pairs again is let in.
TEST(PhoneForgottenAtRestart, ARefusedTokenIsToldToPairAgain)
{
    Defaults defaults(QStringLiteral("test.phoneForgotten"));
    // Defaults outlive a process, so leftovers of an earlier run are removed here, and this run's
    // own at the end.
    test::clearDefaults(defaults);
    const KeychainStore absent(std::make_shared<AbsentSecretService>(), false);
    const PushCenter push({ .keychain = &absent });
    QString token;
    {
        // Plays the program before the restart. The block ends its life, so that what it leaves
        // behind is in the defaults and not in memory.
        PhoneAuth before({ .defaults = &defaults, .keychain = &absent });
        ASSERT_TRUE(test::waitUntil([&] { return before.isLoaded(); }));
        token = before.mint(QStringLiteral("Test phone")).token;
        // Pushes the token's write out now. The keychain refuses it, and that failure is what
        // makes the list keep a digest of the token.
        before.flushKeychain();
        // The list notes the token that may be lost once the failed write's answer is back.
        ASSERT_TRUE(test::waitUntil(
            [&] { return defaults.value(PhoneAuth::defaultsKey).toByteArray().contains("tokenDigest"); }));
    }
    // The program after the restart, with the same defaults and the same keychain. It has the
    // phone's entry and the digest, but not the token.
    PhoneAuth after({ .defaults = &defaults, .keychain = &absent });
    ASSERT_TRUE(test::waitUntil([&] { return after.isLoaded(); }));
    const PhoneAPI::Context context { .auth = after, .keychain = absent, .push = &push };
    const auto ask = [&](const QString& path, const QString& bearer, const Json& body = Json::object()) {
        PhoneRequest request { .method = QStringLiteral("POST"), .path = path, .json = body, .bearer = bearer };
        QFuture<PhoneResponse> answer = PhoneAPI::route(request, context);
        EXPECT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
        return answer.result();
    };
    // The token matches the kept digest, so the phone is known but cannot be let in. It gets 401
    // with pairAgain set, where an unknown token gets the plain "unauthorized" error.
    const PhoneResponse refused = ask(QStringLiteral("projects"), token);
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.payload["error"], PhoneServer::forgottenPhoneText.toStdString());
    EXPECT_EQ(refused.payload["pairAgain"], true);

    const PhoneResponse paired
        = ask(QStringLiteral("pair"), QString(), { { "code", after.beginPairing().toStdString() } });
    ASSERT_EQ(paired.status, 200) << paired.payload.dump();
    // This test has no project store, so the route cannot answer with a catalogue. Anything but
    // 401 is enough to show that the new token passed the gate.
    EXPECT_NE(ask(QStringLiteral("projects"), QString::fromStdString(paired.payload["token"])).status, 401);
    test::clearDefaults(defaults);
}

TEST_F(PhoneAPITest, TheProjectCatalogueFollowsTheSidebarsAreas)
{
    // Asked before a store exists. Constructing one below is enough for the route to find it, as
    // the context is never told about it.
    EXPECT_EQ(ask(QStringLiteral("projects")).payload.dump(), R"({"error":"no project store"})");
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    Area a;
    a.name = QStringLiteral("A");
    Area b;
    b.name = QStringLiteral("B");
    b.tint = TintColor::teal;
    b.symbol = QStringLiteral("star");
    const auto projectIn = [](const char* name, const std::optional<QUuid>& area) {
        Project project;
        project.name = QString::fromLatin1(name);
        project.path = QDir::homePath() + QLatin1Char('/') + project.name;
        project.areaID = area;
        return project;
    };
    // Makes the folder of p1 alone, so that exists is true for p1 and false for p3 further down.
    QDir().mkpath(QDir::homePath() + QStringLiteral("/p1"));
    store.setAreas({ a, b });
    // The store order is mixed on purpose, and "lost" names an area that does not exist.
    store.setProjects({ projectIn("p1", b.id), projectIn("p2", std::nullopt), projectIn("p3", a.id),
        projectIn("p4", b.id), projectIn("lost", QUuid::createUuid()) });

    const PhoneResponse catalogue = ask(QStringLiteral("projects"));
    ASSERT_EQ(catalogue.status, 200);
    std::vector<std::string> names;
    for (const Json& project : catalogue.payload["projects"])
        names.push_back(project["name"].get<std::string>());
    // Projects come area by area and keep the store's order inside one: p3 for A, then p1 and p4
    // for B, then p2, which has none. The project with the unknown area is left out.
    EXPECT_EQ(names, (std::vector<std::string> { "p3", "p1", "p4", "p2" }));
    EXPECT_EQ(catalogue.payload["areas"][1],
        Json({ { "id", uuidText(b.id).toStdString() }, { "name", "B" }, { "icon", "star" }, { "color", "teal" },
            { "order", 1 } }));
    const Json& p1 = catalogue.payload["projects"][1];
    // A path in the home folder is shortened to start with a tilde.
    EXPECT_EQ(p1["path"], "~/p1");
    EXPECT_EQ(p1["exists"], true);
    EXPECT_EQ(p1["area"], uuidText(b.id).toStdString());
    EXPECT_EQ(p1["sessions"], 0);
    EXPECT_EQ(p1["live"], 0);
    EXPECT_EQ(p1["tint"], "blue");
    EXPECT_EQ(catalogue.payload["projects"][0]["exists"], false);
    EXPECT_TRUE(catalogue.payload["projects"][3]["area"].is_null());

    // A store without areas lists the projects without one alone.
    store.setAreas({});
    // With no areas, p1, p3 and p4 point at unknown ones just as "lost" does, so p2 is the one
    // project left.
    EXPECT_EQ(ask(QStringLiteral("projects")).payload["projects"].size(), 1u);
}

TEST_F(PhoneAPITest, TheLookupsFindAProjectByNameOrId)
{
    ProjectStore store(test::home() + QStringLiteral("/projects.json"));
    Project first;
    first.name = QStringLiteral("alpha");
    Project second;
    // Named after the first one's id: the first in store order wins.
    second.name = uuidText(first.id);
    store.setProjects({ second, first });
    PhoneRequest request;
    request.query.insert(QStringLiteral("harness"), QStringLiteral("alpha"));
    ASSERT_NE(PhoneAPI::project(request), nullptr);
    EXPECT_EQ(PhoneAPI::project(request)->id, first.id);
    // The harness key still says alpha, so this shows that project is preferred over it. The text
    // is both the first project's id and the second one's name, and the second comes first in the
    // store.
    request.query.insert(QStringLiteral("project"), uuidText(first.id));
    EXPECT_EQ(PhoneAPI::project(request)->id, second.id);
    // The body goes before the query. A name that matches nothing there gives null and does not
    // fall back to the query, which would have found a project.
    request.json = { { "project", "nope" } };
    EXPECT_EQ(PhoneAPI::project(request), nullptr);
    // No live conversation in it.
    request.json = { { "project", "alpha" }, { "conversation", "not-a-uuid" } };
    EXPECT_FALSE(PhoneAPI::harness(request).has_value());
}

TEST(PhoneSends, AClientIdIsCarriedOutOnce)
{
    PhoneRequest request;
    request.json = { { "clientId", "m-1" } };
    EXPECT_FALSE(PhoneAPI::alreadySent(request).has_value());
    PhoneAPI::remember(request);
    // A repeated send is answered as a success with a duplicate mark, so a phone that retries
    // after a lost answer can stop.
    const std::optional<PhoneResponse> duplicate = PhoneAPI::alreadySent(request);
    ASSERT_TRUE(duplicate.has_value());
    EXPECT_EQ(duplicate->payload.dump(), R"({"duplicate":true,"ok":true,"sent":true})");
    PhoneRequest anonymous;
    // An empty id must not be remembered, or the first send without an id would make all later
    // ones look like duplicates.
    anonymous.json = { { "clientId", "" } };
    PhoneAPI::remember(anonymous);
    EXPECT_FALSE(PhoneAPI::alreadySent(anonymous).has_value());
    EXPECT_FALSE(PhoneAPI::sends().contains(QString()));
}

// As the launch wires it: the route table behind the server, over a socket.
TEST_F(PhoneAPITest, TheInstalledTableAnswersOverTheServer)
{
    PhoneServer server(auth, { .port = 0 });
    // Installed before the server starts, so the first request already finds the table.
    PhoneAPI::install(server, context);
    server.start();
    ASSERT_TRUE(server.isRunning());
    test::RawHttpClient client(server.port());
    // The capital P is the point: "projects" exists, so this 404 shows that the server passes the
    // path on with its case unchanged. The /phone/ prefix is not part of the route's own path.
    ASSERT_TRUE(client.send("GET /phone/Projects HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n"));
    ASSERT_TRUE(client.readUntilClosed());
    EXPECT_TRUE(client.received.startsWith("HTTP/1.1 404 Not Found\r\n"));
    EXPECT_EQ(client.body(), R"({"error":"no such endpoint"})");
}

} // namespace

namespace {

TEST(PushCenter, KeepsTheNewestAlertOfEachConversationItsPhoneDoesNotWatch)
{
    Defaults defaults(QStringLiteral("test.pushCenterAlerts"));
    test::clearDefaults(defaults);
    PushCenter center({ .defaults = &defaults });
    center.setEnabled(true);
    // Names the conversations the phone has open. An alert for one of them is dropped instead of
    // being held.
    center.watched = { QStringLiteral("watched") };
    center.notify(QStringLiteral("watched"), QStringLiteral("T"), QStringLiteral("B"));
    center.notify(QStringLiteral("c1"), QStringLiteral("First"), QStringLiteral("one"));
    // Same conversation as the line before, so this alert replaces the first and does not queue
    // behind it.
    center.notify(QStringLiteral("c1"), QStringLiteral("Second"), QStringLiteral("two"));
    EXPECT_FALSE(center.pending().contains(QStringLiteral("watched")));
    EXPECT_EQ(center.pending().value(QStringLiteral("c1")),
        (PushCenter::Alert { QStringLiteral("Second"), QStringLiteral("two") }));
}

} // namespace
