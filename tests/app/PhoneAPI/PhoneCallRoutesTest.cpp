/*
 * Checks the phone's routes for voice tokens, calls, project briefs, knowledge search, the daily
 * status and the push test. Most requests go through PhoneAPI::route with a minted device token,
 * so the token check and the route table are covered too; call settings and the push test are
 * mainly called directly, with a PhoneCaller or PushCenter the test controls. Gemini, the call
 * worker, the keychain and the summaries are replaced by fakes that record what reached them. The
 * summaries are installed globally, so they must be in place before a request and removed after
 * each test.
 */
#include "app/PhoneAPI/PhoneCallRoutes.h"

#include "app/PhoneAPI/PhoneAPI.h"
#include "app/PhoneAPI/PhoneDailySummaries.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneCaller.h"
#include "app/Remote/PushCenter.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainStore.h"
#include "core/Voice/LiveVoiceKey.h"

#include "tests/app/Remote/FakeDailySummaries.h"
#include "tests/app/PhoneAPI/PhoneRouteCall.h"
#include "tests/app/Remote/PhoneWorkerFakes.h"
#include "tests/support/FakeCallWorker.h"
#include "tests/support/FakeGemini.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/SteppedClock.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Members are built in the order they are declared, and several depend on earlier ones: the store
// needs the folder, the keychain its backend, and the context needs auth, keychain and gemini.
// Moving one up can hand an unbuilt object to another.
class PhoneCallRoutesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        token = auth.mint(QStringLiteral("Test phone")).token;
        // The installed summaries are shared by the whole process. TearDown installs null so that
        // the next test doesn't meet this one's fake.
        DailySummaryAccess::install(summaries);
        QDir().mkpath(folder.filePath("web"));
        web = store.addProject(folder.filePath("web"), QStringLiteral("web"));
    }
    void TearDown() override { DailySummaryAccess::install(nullptr); }

    // Sends a request the way a paired phone does, through the full route table with the current
    // token, and waits for the answer. The token is read at each call, so a test can swap it
    // between requests.
    PhoneResponse ask(const QString& path, const Json& body = Json::object(), const QString& method = QStringLiteral("POST"),
                      const QHash<QString, QString>& query = {})
    {
        PhoneRequest request;
        request.method = method;
        request.path = path;
        request.bearer = token;
        request.json = body;
        request.query = query;
        QFuture<PhoneResponse> answer = PhoneAPI::route(request, context);
        EXPECT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
        return answer.result();
    }
    // Makes a request with no path or token, for handlers that are called directly and so skip
    // routing and the token check.
    static PhoneRequest request(const Json& body, const QString& method = QStringLiteral("POST"))
    {
        PhoneRequest made;
        made.method = method;
        made.json = body;
        return made;
    }
    // Writes straight into the fake keychain's values, under the service and account that
    // LiveVoiceKey reads.
    void saveKey(const QByteArray& key) { backend->values.insert({ LiveVoiceKey::service, LiveVoiceKey::account }, key); }

    QTemporaryDir folder;
    ProjectStore store { folder.filePath("projects.json") };
    Project web;
    std::shared_ptr<test::FakeDailySummaries> summaries = std::make_shared<test::FakeDailySummaries>();
    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    KeychainStore keychain { backend, false };
    test::FakeGemini gemini;
    PhoneAuth auth;
    PhoneAPI::Context context { auth, keychain, gemini.transport() };
    QString token;
};

TEST_F(PhoneCallRoutesTest, AVoiceTokenIsMintedWithTheSavedKeyWhichNeverReachesThePhone)
{
    const PhoneResponse get = ask(QStringLiteral("live/token"), Json::object(), QStringLiteral("GET"));
    EXPECT_EQ(get.status, 405);
    EXPECT_EQ(get.reason, "Bad Request");
    EXPECT_EQ(get.payload, Json({ { "error", "Use POST" } }));
    // The method is refused before the keychain is touched, so a stray GET costs no key lookup.
    EXPECT_EQ(backend->reads, 0);

    const PhoneResponse none = ask(QStringLiteral("live/token"));
    EXPECT_EQ(none.status, 409);
    EXPECT_EQ(none.payload["error"], "Add your Gemini key on this computer (Settings → Voice)");
    saveKey("");
    EXPECT_EQ(ask(QStringLiteral("live/token")).status, 409);
    // Without a usable key the route answers by itself and nothing is sent to Gemini.
    EXPECT_TRUE(gemini.requests.empty());

    saveKey("AIza-phone-never-sees");
    // Taken just before the request, so the expiry can be compared with it; the 5 seconds below
    // allow for a slow run.
    const double before = unixSeconds(QDateTime::currentDateTimeUtc());
    const PhoneResponse minted = ask(QStringLiteral("live/token"));
    ASSERT_EQ(minted.status, 200);
    EXPECT_EQ(minted.payload["model"], "gemini-3.8-live");
    EXPECT_EQ(minted.payload["token"], "auth_tokens/minted");
    const double expiresAt = minted.payload["expiresAt"].get<double>();
    const double opensUntil = minted.payload["newSessionExpiresAt"].get<double>();
    EXPECT_NEAR(expiresAt - before, 1800, 5);
    // The token lasts 1800 seconds but a session must be opened within the first 120, so the two
    // times lie 1680 seconds apart. Comparing them with each other needs no tolerance for the
    // clock.
    EXPECT_DOUBLE_EQ(expiresAt - opensUntil, 1800 - 120);
    // Model, token and the two times are all the phone gets. A fifth field would fail here, as
    // would the key's prefix in the check below.
    EXPECT_EQ(minted.payload.size(), 4u);
    EXPECT_FALSE(QByteArray::fromStdString(minted.payload.dump()).contains("AIza"));
    ASSERT_EQ(gemini.requests.size(), 1u);
    // The minted token is good for one session only.
    EXPECT_EQ(gemini.body(0)["uses"], 1);
    EXPECT_EQ(gemini.body(0)["bidiGenerateContentSetup"]["model"], "models/gemini-3.8-live");
    // The saved key travels in this header to Gemini, and the phone gets the minted token in its
    // place.
    EXPECT_EQ(gemini.requests[0].header("x-goog-api-key"), QStringLiteral("AIza-phone-never-sees"));

    // The phone may name its model, in the query too.
    const PhoneResponse named = ask(QStringLiteral("live/token"), Json::object(), QStringLiteral("POST"),
                                    { { QStringLiteral("model"), QStringLiteral("models/other-live") } });
    // The name already starts with "models/", so it is passed on as it is, without a second
    // prefix. The default model above gets the prefix for Gemini while the phone sees the bare
    // name.
    EXPECT_EQ(named.payload["model"], "models/other-live");
    EXPECT_EQ(gemini.body(1)["bidiGenerateContentSetup"]["model"], "models/other-live");

    gemini.answers = { { 500, "{}" } };
    const PhoneResponse failed = ask(QStringLiteral("live/token"));
    // Gemini's own 500 becomes a 502, and the phone gets a general message without the upstream
    // body.
    EXPECT_EQ(failed.status, 502);
    EXPECT_EQ(failed.payload, Json({ { "error", "Couldn't create a voice token. Try again." } }));
}

TEST_F(PhoneCallRoutesTest, TheRoutesAreInTheTableBehindTheDeviceToken)
{
    const PhoneResponse settings = ask(QStringLiteral("call/settings"), Json::object(), QStringLiteral("GET"));
    EXPECT_EQ(settings.status, 200);
    for (const char* key : { "enabled", "hour", "minute", "quiet" })
        EXPECT_TRUE(settings.payload.contains(key)) << key;
    // From here on ask sends an unknown token, so each path must stop at 401.
    token = QStringLiteral("wrong");
    for (const char* path : { "live/token", "call/settings", "call/brief", "knowledge", "push/test", "status/daily" })
        EXPECT_EQ(ask(QString::fromLatin1(path)).status, 401) << path;
    // With the wrong token no handler got as far as Gemini or the summaries, so the check comes
    // before the work.
    EXPECT_TRUE(gemini.requests.empty());
    EXPECT_TRUE(summaries->digests.empty());
}

TEST_F(PhoneCallRoutesTest, PingToldOfTheKeyOnceItIsSaved)
{
    // Carries no bearer token, and ping still answers.
    PhoneRequest ping;
    ping.path = QStringLiteral("ping");
    const auto voiceKey = [&] {
        QFuture<PhoneResponse> answer = PhoneAPI::route(ping, context);
        EXPECT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
        return answer.result().payload["voiceKey"];
    };
    EXPECT_EQ(voiceKey(), false);
    // Saves through LiveVoiceKey rather than the fake's values, so the flag is seen to follow a
    // real save without a restart.
    LiveVoiceKey(keychain).set(QStringLiteral("AIza-k"));
    EXPECT_EQ(voiceKey(), true);
}

TEST_F(PhoneCallRoutesTest, CallNowRingsThePairedPhonesThroughTheWorker)
{
    // A named set of defaults, cleared first, keeps this caller's settings apart from those of
    // other tests and earlier runs.
    Defaults defaults(QStringLiteral("test.phoneCallNow"));
    test::clearDefaults(defaults);
    summaries->payload = { { "day", "2026-12-29" }, { "at", "20:00" }, { "spoken", "s" },
        { "projects", Json::array({ { { "id", "x" }, { "name", "x" } } }) } };
    test::FakeCallWorker worker;
    const PairedPhone pixel = test::phone(QStringLiteral("Pixel"));
    // The named D-Bus connection was never opened, so it is a disconnected one and no sleep
    // signals from the real system can reach the caller.
    PhoneCaller caller({ .defaults = &defaults,
        .transport = NetworkCallerTransport::shared(),
        .devices = [&] { return std::vector<PairedPhone> { pixel }; },
        .sleepBus = [] { return QDBusConnection(QStringLiteral("no bus")); } });
    caller.voiceKey = [] { return std::optional<QString>(); };
    caller.setWorkerURL(worker.address());
    caller.setMacSecret(QStringLiteral("s"));
    // The fake worker files its answers and counts by method and path, and the path ends in the
    // phone's id.
    const QString ring = QStringLiteral("POST /call/") + uuidText(pixel.id);
    worker.set(ring, 200, R"({"sent":true})");

    test::PhoneRouteCall call(&caller);
    // Sent without a token: it must be refused before any phone rings, which the zero count
    // confirms.
    const test::PhoneAnswer refused = call("POST", "call/now", Json(), QString());
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(worker.count(ring), 0);

    const test::PhoneAnswer rung = call("POST", "call/now");
    EXPECT_EQ(rung.status, 200);
    EXPECT_EQ(rung.body, Json({ { "ok", true } }));
    EXPECT_EQ(worker.count(ring), 1);
    EXPECT_EQ(worker.count(QStringLiteral("PUT /digests/") + uuidText(pixel.id)), 1) << "the summary goes up first";

    worker.set(ring, 200, R"({"sent":false})");
    // This route takes GET as well as POST, and it rings again. A worker that could not deliver
    // the call gives status 200 with "ok" false, so the phone must look at the body, not only the
    // status.
    const test::PhoneAnswer missed = call("GET", "call/now");
    EXPECT_EQ(missed.status, 200);
    EXPECT_EQ(missed.body, Json({ { "ok", false } }));
    EXPECT_EQ(worker.count(ring), 2);
}

TEST_F(PhoneCallRoutesTest, CallSettingsApplyWhatIsUsableAndRearmTheCall)
{
    Defaults defaults(QStringLiteral("test.phoneCallRoutes"));
    test::clearDefaults(defaults);
    test::SteppedClock stepped;
    const QDateTime day(QDate(2026, 12, 29), QTime(12, 0), Qt::LocalTime);
    // Time is noon plus whatever the stepped clock has moved, and both kinds of timer run on that
    // clock. The call can be armed and checked without waiting or depending on the real hour.
    PhoneCaller caller({ .defaults = &defaults,
        .now = [&] { return day.addMSecs(stepped.elapsed()); },
        .after = stepped.clock().after,
        .afterAwakeOrAsleep = stepped.clock().after,
        .sleepBus = [] { return QDBusConnection(QStringLiteral("no bus")); } });
    caller.start();

    const PhoneResponse applied = PhoneCallRoutes::callSettings(
        request({ { "enabled", 1 }, { "hour", 19 }, { "minute", 30 }, { "quiet", { 0, 1, 7, 8, 7 } } }), caller);
    // The number 1 counts as true. From the quiet days 0 and 8 are dropped as out of range and the
    // second 7 as a repeat, which leaves 1 and 7.
    EXPECT_EQ(applied.payload, Json({ { "enabled", true }, { "hour", 19 }, { "minute", 30 }, { "quiet", { 1, 7 } } }));
    // The preparation is set 15 minutes before the call: 19:30 gives 19:15. It is noon on a
    // Tuesday, neither quiet day whether weeks start on Sunday or Monday, so it falls on the same
    // day.
    EXPECT_EQ(caller.preCallAt(), QDateTime(day.date(), QTime(19, 15), Qt::LocalTime));
    EXPECT_EQ(defaults.storedInteger(PhoneCaller::eveningHourKey), 19);

    // An unusable value is skipped without an error and the earlier settings stay. One wrong type
    // in the quiet list discards the whole new list, unlike a number out of range, which is
    // dropped alone.
    for (const Json& unusable : { Json { { "hour", 24 } }, Json { { "hour", -1 } }, Json { { "minute", 60 } },
             Json { { "enabled", "yes" } }, Json { { "enabled", 2 } }, Json { { "quiet", "1,7" } },
             Json { { "quiet", { 1, "x" } } }, Json { { "hour", "20" } } })
        EXPECT_EQ(PhoneCallRoutes::callSettings(request(unusable), caller).payload, applied.payload) << unusable.dump();

    // Zero is a real hour, not a missing one, and an empty list clears the quiet days rather than
    // being ignored.
    const PhoneResponse midnight = PhoneCallRoutes::callSettings(request({ { "hour", 0 }, { "quiet", Json::array() } }), caller);
    EXPECT_EQ(midnight.payload["hour"], 0);
    EXPECT_EQ(midnight.payload["quiet"], Json::array());
    // The minute is still 30, so the call is at 0:30 and its preparation at 0:15. At noon that has
    // passed for today, so the next day is used.
    EXPECT_EQ(caller.preCallAt(), QDateTime(day.date().addDays(1), QTime(0, 15), Qt::LocalTime));

    // Any other method only reads.
    const PhoneResponse read = PhoneCallRoutes::callSettings(request({ { "enabled", false } }, QStringLiteral("GET")), caller);
    EXPECT_EQ(read.payload["enabled"], true);
    EXPECT_TRUE(caller.eveningEnabled());
    PhoneCallRoutes::callSettings(request({ { "enabled", false } }), caller);
    EXPECT_FALSE(caller.eveningEnabled());
    // Switching the evening call off also clears the armed time, so nothing is left to fire.
    EXPECT_EQ(caller.preCallAt(), std::nullopt);
}

TEST_F(PhoneCallRoutesTest, BriefAndKnowledgeNeedTheProjectAndAQuestion)
{
    EXPECT_EQ(ask(QStringLiteral("call/brief")).payload, Json({ { "error", "project is required" } }));
    EXPECT_EQ(ask(QStringLiteral("call/brief"), { { "project", "nowhere" } }).status, 400);
    // As with the agent routes, "harness" is accepted in place of "project".
    const PhoneResponse brief = ask(QStringLiteral("call/brief"), { { "harness", "web" } });
    EXPECT_EQ(brief.status, 200);
    EXPECT_EQ(brief.payload, Json({ { "brief", "PROJECT\nweb" } }));

    EXPECT_EQ(ask(QStringLiteral("knowledge"), { { "q", "x" } }).payload, Json({ { "error", "project is required" } }));
    // A missing question and one of nothing but white space are refused alike.
    for (const Json& blank : { Json { { "project", "web" } }, Json { { "project", "web" }, { "q", " \n\t " } } }) {
        const PhoneResponse refused = ask(QStringLiteral("knowledge"), blank);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.payload, Json({ { "error", "q is required" } }));
    }
    const PhoneResponse found = ask(QStringLiteral("knowledge"), { { "project", uuidText(web.id) }, { "q", "  deploy " } });
    EXPECT_EQ(found.payload, Json({ { "text", "found:   deploy " } }));
    using Searched = std::vector<std::pair<QString, QString>>;
    // The project was given by id but reaches the search as "web". The question keeps its outer
    // spaces: blanks matter only when deciding whether there is a question at all.
    EXPECT_EQ(summaries->searched, (Searched { { QStringLiteral("web"), QStringLiteral("  deploy ") } }));
}

TEST_F(PhoneCallRoutesTest, TheDailyStatusIsTheDigestAsTheStoreGivesIt)
{
    summaries->payload = { { "day", "2026-12-29" }, { "at", "18:00" }, { "spoken", "s" }, { "projects", Json::array() } };
    EXPECT_EQ(ask(QStringLiteral("status/daily")).payload, summaries->payload);
    ask(QStringLiteral("status/daily"), { { "project", "web" }, { "refresh", 2 } });
    ask(QStringLiteral("status/daily"), { { "refresh", 1 } });
    ask(QStringLiteral("status/daily"), Json::object(), QStringLiteral("GET"), { { QStringLiteral("refresh"), QStringLiteral("1") } });
    using Asked = std::vector<std::pair<std::optional<QString>, bool>>;
    // One entry for each request above, in order. A refresh of 2 does not count as a refresh,
    // while 1 does, as a number in the body or as text in the query. Without a project the digest
    // is asked for with none.
    EXPECT_EQ(summaries->digests,
              (Asked { { std::nullopt, false }, { QStringLiteral("web"), false }, { std::nullopt, true }, { std::nullopt, true } }));

    // A store that fails gives a 500, and its reason is appended to the message the phone shows.
    summaries->digestFailure = QStringLiteral("the disk is full");
    const PhoneResponse failed = ask(QStringLiteral("status/daily"));
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.payload, Json({ { "error", "couldn't write today's summary: the disk is full" } }));
}

TEST_F(PhoneCallRoutesTest, ThePushTestSendsTheTestNotificationWhenNotificationsAreOn)
{
    // This push center gets its own keychain and defaults, so its topic and its on switch don't
    // mix with the fixture's.
    auto pushKeychain = std::make_shared<test::MemoryKeychain>();
    KeychainStore pushStore(pushKeychain, false);
    Defaults pushDefaults(QStringLiteral("test.phoneCallRoutesPush"));
    test::clearDefaults(pushDefaults);
    auto ntfy = std::make_shared<test::RecordingTransport>();
    PushCenter push({ .defaults = &pushDefaults, .keychain = &pushStore, .transport = ntfy });
    const auto test = [&] {
        QFuture<PhoneResponse> answer = PhoneCallRoutes::pushTest(push);
        EXPECT_TRUE(test::waitUntil([&] { return answer.isFinished(); }));
        return answer.result().payload;
    };
    // Notifications are still off, and the answer says sent all the same, but nothing leaves the
    // machine.
    EXPECT_EQ(test(), Json({ { "sent", true }, { "topic", push.topic() } }));
    EXPECT_TRUE(ntfy->calls.empty());

    push.setEnabled(true);
    ntfy->answer = [](const test::WorkerCall&) { return PhoneHttpAnswer { 200, "{}" }; };
    EXPECT_EQ(test(), Json({ { "sent", true }, { "topic", push.topic() } }));
    ASSERT_EQ(ntfy->calls.size(), 1u);
    EXPECT_EQ(ntfy->calls[0].headers.value("title"), QStringLiteral("Mirovanti"));
    EXPECT_EQ(ntfy->calls[0].body, QByteArray("Notifications are working."));
    EXPECT_FALSE(ntfy->calls[0].headers.contains("click"));

    ntfy->answer = [](const test::WorkerCall&) { return PhoneHttpAnswer { 429, "{}" }; };
    // Once notifications are on, the answer follows the server: a 429 is reported as not sent.
    EXPECT_EQ(test()["sent"], false);
}

} // namespace

// What the launch installs: the brief and knowledge of the project itself.
TEST_F(PhoneCallRoutesTest, TheInstalledSummariesAnswerFromTheProject)
{
    // Replaces the fake from SetUp with the real summaries for this test; TearDown clears
    // whichever is installed. The project folder was only just made and is empty, so the brief has
    // to say that no memory exists.
    DailySummaryAccess::install(std::make_shared<PhoneDailySummaries>());
    const PhoneResponse brief = ask(QStringLiteral("call/brief"), { { "project", "web" } });
    ASSERT_EQ(brief.status, 200) << brief.payload.dump();
    EXPECT_TRUE(QString::fromStdString(brief.payload.value("brief", "")).contains(QStringLiteral("No project memory is available.")))
        << brief.payload.dump();
    const PhoneResponse found = ask(QStringLiteral("knowledge"), { { "project", "web" }, { "q", "deploy" } });
    EXPECT_EQ(found.status, 200) << found.payload.dump();
    // Only the presence of the field is checked, since an empty project fixes no particular
    // wording for a search that finds nothing.
    EXPECT_TRUE(found.payload.contains("text")) << found.payload.dump();
}
