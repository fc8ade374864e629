/*
 * Checks how a short-lived voice token is minted: what is sent, when the request is repeated
 * without its model lock, how lifetimes are limited and which failures come out. The fixture's
 * helper starts a mint against a fake Gemini transport and a fixed clock, waits for the future and
 * turns the outcome into either a stored token or a failure kind. Tests then compare that outcome
 * with the requests the fake recorded. Loops over several cases clear those requests first,
 * because the fake lives for the whole test.
 */
#include "core/Voice/LiveVoiceToken.h"

#include "tests/support/FakeGemini.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// One fake server, one fixed moment and the last outcome, shared by the mints of a test. After a
// success the token is in minted; after a Failure its status is in status, and minted still holds
// whatever was there before.
class LiveVoiceTokenTest : public ::testing::Test {
protected:
    // Waits for the mint; the failure's kind, or none when it gave a token.
    std::optional<LiveVoiceToken::Failure::Kind> mint(const QString& key, const QString& model = QStringLiteral("gemini-3.8-live"),
                                                      double expiresIn = 1800, double window = 120)
    {
        QFuture<LiveVoiceToken::Minted> future
            = LiveVoiceToken::mint(key, model, expiresIn, window, 1, gemini.transport(), now);
        EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }));
        // result() rethrows what the future stored. Only Failure is turned into a return value
        // here; another exception type leaves the helper and fails the test.
        try {
            minted = future.result();
            return std::nullopt;
        } catch (const LiveVoiceToken::Failure& failure) {
            status = failure.status();
            return failure.kind();
        }
    }

    static QString at(const QDateTime& moment) { return moment.toUTC().toString(Qt::ISODate); }

    test::FakeGemini gemini;
    // The 250 ms are deliberate input: the request carries whole seconds (18:30:00Z for 1800 s
    // later), while the returned times are compared with the milliseconds kept.
    const QDateTime now = QDateTime(QDate(2026, 12, 29), QTime(18, 0, 0, 250), Qt::UTC);
    LiveVoiceToken::Minted minted;
    int status = 0;
};

TEST_F(LiveVoiceTokenTest, AsksForATokenLockedToTheModelWithTheKeyInItsHeaderOnly)
{
    ASSERT_EQ(mint(QStringLiteral("AIza-secret")), std::nullopt);
    ASSERT_EQ(gemini.requests.size(), 1u);
    const HttpRequest& request = gemini.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1beta/auth_tokens");
    EXPECT_EQ(request.header("x-goog-api-key"), QStringLiteral("AIza-secret"));
    EXPECT_EQ(request.header("content-type"), QStringLiteral("application/json"));
    EXPECT_EQ(gemini.body(0),
              Json::parse(R"({"bidiGenerateContentSetup":{"model":"models/gemini-3.8-live"},)"
                          R"("expireTime":"2026-12-29T18:30:00Z","fieldMask":"model",)"
                          R"("newSessionExpireTime":"2026-12-29T18:02:00Z","uses":1})"));
    EXPECT_FALSE(request.body.contains("AIza-secret"));
    EXPECT_EQ(minted.token, "auth_tokens/minted");
    EXPECT_EQ(minted.expiresAt, now.addSecs(1800));
    EXPECT_EQ(minted.newSessionExpiresAt, now.addSecs(120));
    EXPECT_EQ(minted.json(QStringLiteral("gemini-3.8-live")),
              Json({ { "token", "auth_tokens/minted" }, { "model", "gemini-3.8-live" },
                  { "expiresAt", unixSeconds(now) + 1800 }, { "newSessionExpiresAt", unixSeconds(now) + 120 } }));
}

TEST_F(LiveVoiceTokenTest, ARefusedLockIsAskedOnceMoreWithoutIt)
{
    // Answers are used in order, so the first request gets the 400 and the repeat the 200. The
    // model already starts with "models/" here, and the prefix must not be added twice.
    gemini.answers = { { 400, R"({"error":{"message":"fieldMask"}})" }, { 200, R"({"name":"t2"})" } };
    ASSERT_EQ(mint(QStringLiteral("k"), QStringLiteral("models/gemini-3.8-live")), std::nullopt);
    ASSERT_EQ(gemini.requests.size(), 2u);
    EXPECT_EQ(gemini.body(0)["bidiGenerateContentSetup"]["model"], "models/gemini-3.8-live");
    Json second = gemini.body(1);
    EXPECT_FALSE(second.contains("bidiGenerateContentSetup"));
    EXPECT_FALSE(second.contains("fieldMask"));
    Json first = gemini.body(0);
    // With the two lock fields taken out, the first body must equal the second, so the repeat
    // keeps the same expiry times and number of uses.
    first.erase("bidiGenerateContentSetup");
    first.erase("fieldMask");
    EXPECT_EQ(second, first);
    EXPECT_EQ(gemini.requests[1].header("x-goog-api-key"), QStringLiteral("k"));
    EXPECT_EQ(minted.token, "t2");

    // Refused a second time: that status.
    gemini.requests.clear();
    // The single 400 entry answers both requests, which shows that the repeat happens once and
    // does not loop.
    gemini.answers = { { 400, "{}" } };
    EXPECT_EQ(mint(QStringLiteral("k")), LiveVoiceToken::Failure::Kind::http);
    EXPECT_EQ(status, 400);
    EXPECT_EQ(gemini.requests.size(), 2u);
}

TEST_F(LiveVoiceTokenTest, FailuresEndTheMint)
{
    // The last column is the number of requests: unlike a 400, neither 403 nor 500 leads to a
    // repeat. The 403 body has a usable name on purpose, so the status has to be judged before the
    // body.
    const std::vector<std::tuple<int, QByteArray, LiveVoiceToken::Failure::Kind, std::size_t>> cases {
        { 403, R"({"name":"x"})", LiveVoiceToken::Failure::Kind::http, 1 },
        { 500, "", LiveVoiceToken::Failure::Kind::http, 1 },
        { 200, R"({"name":""})", LiveVoiceToken::Failure::Kind::badResponse, 1 },
        { 200, R"(["name"])", LiveVoiceToken::Failure::Kind::badResponse, 1 },
        { 200, R"({"name":7})", LiveVoiceToken::Failure::Kind::badResponse, 1 },
        { 200, "not json", LiveVoiceToken::Failure::Kind::badResponse, 1 },
    };
    for (const auto& [answerStatus, body, kind, requests] : cases) {
        gemini.requests.clear();
        gemini.answers = { { answerStatus, body } };
        EXPECT_EQ(mint(QStringLiteral("k")), kind) << body.toStdString();
        EXPECT_EQ(gemini.requests.size(), requests) << body.toStdString();
        // The status is compared for HTTP failures only; a bad response came with a 200, so its
        // kind is what tells it apart.
        if (kind == LiveVoiceToken::Failure::Kind::http)
            EXPECT_EQ(status, answerStatus);
    }
}

TEST_F(LiveVoiceTokenTest, ABlankKeyIsRefusedBeforeAnyRequest)
{
    // Whitespace counts as blank, so spaces, tabs and newlines end in noKey just like an empty
    // key.
    for (const QString& key : { QString(), QStringLiteral("   "), QStringLiteral(" \n\t") })
        EXPECT_EQ(mint(key), LiveVoiceToken::Failure::Kind::noKey);
    EXPECT_TRUE(gemini.requests.empty());
}

TEST_F(LiveVoiceTokenTest, LifetimesAreClampedAndTheSessionWindowEndsWithTheToken)
{
    // Columns are the lifetime and window asked for, then those granted, in seconds. The lifetime
    // is held between 1 and 70800, then the window may not outlast it: -5 and 30 become 1 and 1,
    // 600 and 1200 become 600 and 600, while 2400 and 1800 pass unchanged.
    const std::vector<std::tuple<double, double, qint64, qint64>> cases {
        { 100000, 100000, 70800, 70800 },
        { 0, 0, 1, 1 },
        { -5, 30, 1, 1 },
        { 600, 1200, 600, 600 },
        { 2400, 1800, 2400, 1800 },
    };
    for (const auto& [expiresIn, window, lives, opens] : cases) {
        gemini.requests.clear();
        ASSERT_EQ(mint(QStringLiteral("k"), QStringLiteral("gemini-3.8-live"), expiresIn, window), std::nullopt);
        // Compared in milliseconds, so an expiry rounded to the whole second would be 250 ms off
        // and fail.
        EXPECT_EQ(now.msecsTo(minted.expiresAt), lives * 1000) << expiresIn;
        EXPECT_EQ(now.msecsTo(minted.newSessionExpiresAt), opens * 1000) << window;
        EXPECT_EQ(gemini.body(0)["expireTime"], at(now.addSecs(lives)).toStdString());
    }
}

TEST_F(LiveVoiceTokenTest, ATransportFailureIsPassedOn)
{
    const LiveVoiceToken::Transport refusing = [](const LiveVoiceToken::Request&) {
        return QtFuture::makeExceptionalFuture<LiveVoiceToken::Answer>(
            std::make_exception_ptr(Error(QStringLiteral("Connection refused"))));
    };
    QFuture<LiveVoiceToken::Minted> refused
        = LiveVoiceToken::mint(QStringLiteral("k"), QStringLiteral("m"), 1800, 120, 1, refusing, now);
    ASSERT_TRUE(test::waitUntil([&] { return refused.isFinished(); }));
    // Handlers are tried in order, so Failure is caught first: the transport's own Error has to
    // arrive as it was, not wrapped in a Failure.
    try {
        refused.result();
        FAIL() << "a token without an answer";
    } catch (const LiveVoiceToken::Failure&) {
        FAIL() << "not the transport's error";
    } catch (const Error& error) {
        EXPECT_EQ(error.message(), "Connection refused");
    }

    // The body alone would give a valid name; the absent status is what makes this a bad response.
    const LiveVoiceToken::Transport notHttp = [](const LiveVoiceToken::Request&) {
        return QtFuture::makeReadyFuture(LiveVoiceToken::Answer { std::nullopt, "{\"name\":\"x\"}" });
    };
    QFuture<LiveVoiceToken::Minted> odd = LiveVoiceToken::mint(QStringLiteral("k"), QStringLiteral("m"), 1800, 120, 1, notHttp, now);
    ASSERT_TRUE(test::waitUntil([&] { return odd.isFinished(); }));
    try {
        odd.result();
        FAIL() << "a token from an answer that is not HTTP";
    } catch (const LiveVoiceToken::Failure& failure) {
        EXPECT_EQ(failure.kind(), LiveVoiceToken::Failure::Kind::badResponse);
    }
}

} // namespace
