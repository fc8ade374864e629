/*
 * Checks what PhoneCaller uploads for each paired phone: a sealed summary plus a few fields in the
 * clear. Each test adjusts the fixture's fakes, runs an upload to its end, then reads the requests
 * the fake worker recorded and opens the sealed blob with the phone's own key. PUTs travel through
 * the network transport to the fake worker's address, while token requests are answered by a fake
 * transport. The facts last uploaded are kept as raw text, which decides whether a later
 * uploadIfChanged has anything to do.
 */
#include "app/Remote/PhoneCaller.h"
#include "app/Store/ProjectStore.h"
#include "core/Foundation/Defaults.h"
#include "core/Phone/CallCrypto.h"

#include "tests/app/Remote/FakeDailySummaries.h"
#include "tests/app/Remote/PhoneWorkerFakes.h"
#include "tests/support/FakeCallWorker.h"
#include "tests/support/FakeGemini.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The caller reads phones, clock and voiceKey through lambdas, so a test can change these members
// between uploads without building a new caller.
class PhoneSummaryUpload : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed through a static call, so it outlives the fixture unless TearDown takes it out
        // again.
        DailySummaryAccess::install(summaries);
        QDir().mkpath(folder.filePath("web"));
        web = store.addProject(folder.filePath("web"), QStringLiteral("web"));
        // The project id must be the one the store just gave out: the brief is looked up by it,
        // and an unknown id yields none.
        summaries->payload = { { "day", "2026-12-29" }, { "at", "18:00" }, { "spoken", "დღეს ერთი commit." },
            { "projects", Json::array({ { { "id", uuidText(web.id).toStdString() }, { "name", "web" } } }) } };
        caller.setWorkerURL(worker.address());
        caller.setMacSecret(QStringLiteral("s"));
        caller.voiceKey = [this] { return voiceKey; };
        caller.tokenTransport = gemini.transport();
    }
    void TearDown() override { DailySummaryAccess::install(nullptr); }

    void upload(bool refresh = false)
    {
        QFuture<void> done = caller.upload(refresh);
        // A failed ASSERT leaves only this helper, not the test that called it, so later
        // expectations still run after a timeout.
        ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    }
    void uploadIfChanged()
    {
        QFuture<void> done = caller.uploadIfChanged();
        ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    }
    QString path(const PairedPhone& phone) const { return QStringLiteral("PUT /digests/") + uuidText(phone.id); }
    // Gives the latest body sent to this phone, a null Json if none was sent, and a discarded
    // value instead of an exception if the body doesn't parse.
    Json sentBody(const PairedPhone& phone) const
    {
        const HttpRequest* request = worker.last(path(phone));
        return request ? Json::parse(request->body.toStdString(), nullptr, false) : Json();
    }
    // Call it only after a PUT has reached this phone, and only for a phone with a callKey: the
    // optional is dereferenced unchecked and a missing blob makes get throw.
    Json opened(const PairedPhone& phone) const
    {
        const QByteArray key = QByteArray::fromBase64(phone.callKey->toLatin1());
        const QByteArray plain = CallCrypto::open(QString::fromStdString(sentBody(phone)["blob"].get<std::string>()), key);
        return Json::parse(plain.toStdString(), nullptr, false);
    }
    // Counts over the whole test and all phones, so expected numbers add up across uploads.
    int puts() const
    {
        return int(std::count_if(worker.requests.begin(), worker.requests.end(),
                                 [](const HttpRequest& request) { return request.method == "PUT"; }));
    }

    // Declaration order matters from here on: the folder must exist before the store takes a path
    // in it, and the caller comes last because it holds a pointer to defaults and is destroyed
    // before everything it refers to.
    QTemporaryDir folder;
    ProjectStore store { folder.filePath("projects.json") };
    Project web;
    Defaults defaults { QStringLiteral("test.phoneUpload") };
    // Before the caller reads them.
    const bool cleared = (test::clearDefaults(defaults), true);
    std::shared_ptr<test::FakeDailySummaries> summaries = std::make_shared<test::FakeDailySummaries>();
    test::FakeCallWorker worker;
    test::FakeGemini gemini;
    std::optional<QString> voiceKey = QStringLiteral("AIza-key");
    // Tuesday, 18:00 on this computer's clock.
    QDateTime clock = QDateTime(QDate(2026, 12, 29), QTime(18, 0), Qt::LocalTime);
    // The second phone has no call key, so by default an upload makes one PUT.
    std::vector<PairedPhone> phones { test::phone(QStringLiteral("Pixel")), test::phone(QStringLiteral("Old"), false) };
    PhoneCaller caller { { .defaults = &defaults,
        .transport = NetworkCallerTransport::shared(),
        .devices = [this] { return phones; },
        .now = [this] { return clock; } } };
};

TEST_F(PhoneSummaryUpload, SealsTheSummaryWithABriefAndATokenForEachPhoneThatHasACallKey)
{
    upload();
    EXPECT_EQ(caller.lastError(), std::nullopt);
    EXPECT_EQ(caller.lastResult(), QStringLiteral("Uploaded the 18:00 summary."));
    EXPECT_EQ(gemini.requests.size(), 1u);
    ASSERT_EQ(puts(), 1);
    const Json body = sentBody(phones[0]);
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items())
        keys.push_back(key);
    // Keys iterate alphabetically. Comparing the full list also proves that no other field, such
    // as the spoken text, travels outside the seal.
    EXPECT_EQ(keys, (std::vector<std::string> { "at", "blob", "day", "deliverAt", "quiet" }));
    EXPECT_EQ(body["day"], "2026-12-29");
    EXPECT_EQ(body["at"], "18:00");
    // No test sets the call time: 21:00 is what the caller uses when its defaults are empty.
    const QDateTime call(QDate(2026, 12, 29), QTime(21, 0), Qt::LocalTime);
    EXPECT_EQ(body["deliverAt"], call.toSecsSinceEpoch());
    EXPECT_EQ(body["quiet"], Json::array());

    const Json summary = opened(phones[0]);
    EXPECT_EQ(summary["v"], 1);
    EXPECT_EQ(summary["spoken"], "დღეს ერთი commit.");
    EXPECT_EQ(summary["projects"], summaries->payload["projects"]);
    EXPECT_EQ(summary["brief"], "PROJECT\nweb");
    EXPECT_EQ(summaries->briefed, std::vector<QString> { QStringLiteral("web") });
    const Json& token = summary["liveToken"];
    std::vector<std::string> tokenKeys;
    for (const auto& [key, value] : token.items())
        tokenKeys.push_back(key);
    EXPECT_EQ(tokenKeys, (std::vector<std::string> { "expiresAt", "model", "newSessionExpiresAt", "token" }));
    EXPECT_EQ(token["model"], "gemini-3.8-live");
    EXPECT_EQ(token["token"], "auth_tokens/minted");
    // Good until 20 minutes after the call; may open a session until 10 after.
    EXPECT_DOUBLE_EQ(token["expiresAt"].get<double>(), double(call.toSecsSinceEpoch() + 1200));
    EXPECT_DOUBLE_EQ(token["newSessionExpiresAt"].get<double>(), double(call.toSecsSinceEpoch() + 600));
    // The phone gets the minted token only; the long-lived key must not appear even inside the
    // seal.
    EXPECT_FALSE(QByteArray::fromStdString(summary.dump()).contains("AIza-key"));
    EXPECT_EQ(caller.lastUploadedRaw(), summaries->raw);
}

TEST_F(PhoneSummaryUpload, EachPhoneGetsItsOwnSealAndToken)
{
    phones[1] = test::phone(QStringLiteral("Second"));
    upload();
    EXPECT_EQ(gemini.requests.size(), 2u);
    ASSERT_EQ(puts(), 2);
    EXPECT_NE(sentBody(phones[0])["blob"], sentBody(phones[1])["blob"]);
    EXPECT_EQ(opened(phones[1])["v"], 1);
}

TEST_F(PhoneSummaryUpload, QuietDaysAndNoPlannedCallTravelInTheClear)
{
    caller.setQuietWeekdays({ 7, 1 });
    upload();
    // Weekdays count from 1 for Sunday to 7 for Saturday, and are sent in week order whatever
    // order they were set in: 7, 1 becomes sun, sat.
    EXPECT_EQ(sentBody(phones[0])["quiet"], Json::array({ "sun", "sat" }));

    caller.setQuietWeekdays({ 1, 2, 3, 4, 5, 6, 7 });
    upload();
    const Json body = sentBody(phones[0]);
    // With every day quiet there is no call to plan, which is sent as 0. The token's life is then
    // counted from the upload itself: 18:00 plus 1200 seconds is 18:20.
    EXPECT_EQ(body["deliverAt"], 0);
    EXPECT_EQ(body["quiet"], Json::array({ "sun", "mon", "tue", "wed", "thu", "fri", "sat" }));
    EXPECT_DOUBLE_EQ(opened(phones[0])["liveToken"]["expiresAt"].get<double>(), double(clock.toSecsSinceEpoch() + 1200));
}

TEST_F(PhoneSummaryUpload, TheBriefIsCutToItsBytesWithoutSplittingACharacter)
{
    summaries->briefText = QString(30000, QLatin1Char('a'));
    upload();
    EXPECT_EQ(opened(phones[0])["brief"].get<std::string>().size(), 24000u);

    const QString wide = QString::fromUtf8("😀");
    QString faces;
    for (int i = 0; i < 7000; ++i)
        faces += wide;
    // Each face takes four bytes in UTF-8 but two QChars, so 24000 bytes hold 6000 of the 7000
    // faces, or 12000 QChars.
    EXPECT_EQ(PhoneCaller::cutBrief(faces), faces.left(6000 * 2));
    // "e" with a combining accent is one character of three bytes: kept whole or not at all.
    QString accents = QString(23998, QLatin1Char('a')) + QStringLiteral("e\u0301");
    // 23998 + 3 is 24001, one byte over. Keeping the bare "e" would fit but change the character,
    // so both parts go.
    EXPECT_EQ(PhoneCaller::cutBrief(accents), QString(23998, QLatin1Char('a')));
    EXPECT_EQ(PhoneCaller::cutBrief(QString(24000, QLatin1Char('b'))).size(), 24000);
}

TEST_F(PhoneSummaryUpload, APhoneWhoseSummaryCannotBeSealedIsNamedAndTheOthersStillGetTheirs)
{
    PairedPhone shortKey = test::phone(QStringLiteral("Phone"));
    shortKey.callKey = QString::fromLatin1(QByteArray(16, 'k').toBase64());
    PairedPhone notBase64 = test::phone(QStringLiteral("Garbled"));
    notBase64.callKey = QStringLiteral("not base64 !");
    // The list copies phones[0] before the assignment replaces it, so the good phone is now at
    // index 2, behind both bad ones.
    phones = { shortKey, notBase64, phones[0] };
    summaries->raw = QStringLiteral("new facts");
    upload();
    // Only the first failing phone is named, though the second got nothing either.
    EXPECT_EQ(caller.lastError(), QStringLiteral("Upload failed — Phone: Could not prepare or upload the summary."));
    EXPECT_EQ(puts(), 1);
    EXPECT_NE(worker.last(path(phones[2])), nullptr);
    // One failure is enough to leave the facts unrecorded, even though another phone has them.
    EXPECT_EQ(caller.lastUploadedRaw(), std::nullopt);

    // A worker that refuses one phone: only that one fails.
    phones = { test::phone(QStringLiteral("Refused")), test::phone(QStringLiteral("Taken")) };
    // The path contains the phone's id, so this has to follow the new phones list.
    worker.set(path(phones[0]), 500);
    upload();
    EXPECT_EQ(caller.lastError(), QStringLiteral("Upload failed — Refused: Could not prepare or upload the summary."));
    EXPECT_NE(worker.last(path(phones[1])), nullptr);
    EXPECT_EQ(caller.lastUploadedRaw(), std::nullopt);
}

TEST_F(PhoneSummaryUpload, AFailedMintSendsThatPhoneNothingAndNoKeyLeavesTheTokenOut)
{
    // A key that fails to mint counts as a failure for the phone, whereas having no key at all is
    // a valid setup whose summary simply lacks liveToken.
    gemini.answers = { { 403, "{}" } };
    upload();
    EXPECT_EQ(caller.lastError(), QStringLiteral("Upload failed — Pixel: Could not prepare or upload the summary."));
    EXPECT_EQ(puts(), 0);

    voiceKey.reset();
    upload();
    EXPECT_EQ(caller.lastError(), std::nullopt);
    EXPECT_FALSE(opened(phones[0]).contains("liveToken"));
}

TEST_F(PhoneSummaryUpload, ADayWithoutFactsUploadsNothing)
{
    summaries->payload["projects"] = Json::array();
    upload();
    EXPECT_EQ(caller.lastResult(), QStringLiteral("Nothing happened today — nothing to upload."));
    EXPECT_TRUE(worker.requests.empty());
    EXPECT_TRUE(gemini.requests.empty());
    // An empty day is still recorded as done. That is why the uploadIfChanged below asks for no
    // second digest and the count stays at 1.
    EXPECT_EQ(caller.lastUploadedRaw(), summaries->raw);

    // Needed for the check to mean anything: with evenings off, uploadIfChanged would do nothing
    // regardless of the recorded facts.
    caller.setEveningEnabled(true);
    uploadIfChanged();
    EXPECT_EQ(summaries->digests.size(), 1u);
}

TEST_F(PhoneSummaryUpload, UploadsAgainOnlyWhenTheFactsChange)
{
    caller.setEveningEnabled(true);
    uploadIfChanged();
    uploadIfChanged();
    EXPECT_EQ(puts(), 1);
    summaries->raw += QStringLiteral("\n  • one more");
    uploadIfChanged();
    EXPECT_EQ(puts(), 2);

    // Changed facts alone are not enough; the evening setting has to be on as well.
    caller.setEveningEnabled(false);
    summaries->raw += QStringLiteral("\n  • and another");
    uploadIfChanged();
    EXPECT_EQ(puts(), 2);
}

TEST_F(PhoneSummaryUpload, TheDigestIsRebuiltOnlyWhenTheCacheIsStaleOrARefreshIsAsked)
{
    upload();
    summaries->cached = DailySummaryAccess::CachedDay { QStringLiteral("older facts"), QStringLiteral("s") };
    upload();
    summaries->cached->raw = summaries->raw;
    upload();
    upload(true);
    using Asked = std::vector<std::pair<std::optional<QString>, bool>>;
    // The flag in each pair asks for a rebuild: true with no cache set, true when the cached raw
    // text differs, false when it matches, and true again when refresh overrides a matching cache.
    EXPECT_EQ(summaries->digests, (Asked { { std::nullopt, true }, { std::nullopt, true }, { std::nullopt, false },
                                      { std::nullopt, true } }));
}

TEST_F(PhoneSummaryUpload, NothingIsSentWithoutAWorkerAndAFailedDigestIsReported)
{
    caller.setMacSecret(QString());
    upload();
    EXPECT_EQ(caller.lastError(), QStringLiteral("Set the call worker's address and this computer's secret first."));
    EXPECT_EQ(caller.lastResult(), std::nullopt);

    caller.setMacSecret(QStringLiteral("s"));
    summaries->digestFailure = QStringLiteral("the disk is full");
    upload();
    EXPECT_EQ(caller.lastError(), QStringLiteral("Couldn't write today's summary: the disk is full"));

    phones = { test::phone(QStringLiteral("Old"), false) };
    upload();
    // Having no phone with a key is reported as a result, not as an error.
    EXPECT_EQ(caller.lastResult(), QStringLiteral("No paired phone can take the call yet — pair it again."));
    // Covers all three uploads above: each stops before a token is minted.
    EXPECT_TRUE(worker.requests.empty());
    EXPECT_TRUE(gemini.requests.empty());
}

TEST_F(PhoneSummaryUpload, AProjectTheStoreNoLongerHasGetsNoBrief)
{
    // No stored project has this id, so the brief is left out and the summary still goes up
    // without an error.
    summaries->payload["projects"] = Json::array({ { { "id", "gone" }, { "name", "removed" } } });
    upload();
    EXPECT_EQ(caller.lastError(), std::nullopt);
    EXPECT_FALSE(opened(phones[0]).contains("brief"));
    EXPECT_TRUE(summaries->briefed.empty());
}

} // namespace
