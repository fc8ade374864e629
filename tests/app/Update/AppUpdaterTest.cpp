/*
 * Checks the updater from its plain rules up to whole update checks against a local HTTP server.
 * The rules, comparing versions and building the feed request, are called directly with their
 * inputs. The other tests serve a feed, run a check and read the resulting phase, which holds
 * either a release or a failure message. The updater and the settings are shared by the whole
 * process, so the fixture resets the feed address and the phase before each test. Whether a check
 * is silent decides how its outcome is reported, so several tests run both kinds.
 */
#include "app/Update/AppUpdater.h"
#include "app/Models/AppSettings.h"
#include "core/Foundation/Defaults.h"
#include "tests/app/Update/UpdateServer.h"
#include "tests/support/TestEnvironment.h"

#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QUuid>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::UpdateServer;

namespace {

// serveFeed puts the server's origin in place of %1. The checksum is in capitals on purpose, to
// show that decoding turns it into lower case.
const char* const fullFeed = R"({"version": "2.4.0", "notes": "Faster terminals.", "url": "%1/Mirovanti-2.4.0.dmg",
    "sha256": "ABCDEF0123", "size": 48200000, "minimumSystemVersion": "14.2", "pubDate": "2025-03-04T10:00:00Z"})";

// Every test gets a new server, with no requests seen yet. The updater itself lives on between
// tests, and the time of its last check is not reset here.
class AppUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The address has to be set before a check is started, because a check without one fails
        // without asking any server.
        AppSettings::shared().setUpdateFeedOrigin(server.origin());
        AppUpdater::shared().setPhase(AppUpdater::Phase::idle);
    }
    // Runs a check and waits until its slot is free again.
    void checkAndWait(bool silent)
    {
        AppUpdater& updater = AppUpdater::shared();
        updater.check(silent);
        // check() returns before the answer is in. Waiting for the slot, not for a certain phase,
        // works for successful and failed checks alike.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isBusy(); }, test::eventTimeoutMs));
    }
    void serveFeed(const QString& json) { server.serve(QStringLiteral("/appcast.json"), json.arg(server.origin()).toUtf8()); }

    UpdateServer server;
};

} // namespace

TEST(AppUpdaterRules, IsNewerComparesDottedNumbers)
{
    // Parts are compared as numbers, so 1.10 is newer than 1.9, and missing parts count as zero,
    // so 1.2.0 equals 1.2. An empty part is skipped: 1..3 is read as 1.3 and beats 1.2. Parts with
    // letters don't count by their digits, which is why V2.0 is not newer than 1.0.
    const struct {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.10", "1.9", true},        {"1.2.0", "1.2", false}, {"2", "1.9.9", true},
        {"1.2.3-beta", "1.2.2", false}, {"V2.0", "1.0", false}, {"1..3", "1.2", true},
        {"2.4.0", "0.1.0", true},     {"0.1.0", "0.1.0", false}, {"1", "0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUpdater::isNewer(QString::fromUtf8(c.candidate), QString::fromUtf8(c.current)), c.newer)
            << c.candidate << " against " << c.current;
}

TEST(AppUpdaterRules, SatisfiesComparesWithTheSystemVersion)
{
    // An empty minimum is met by every system, and blanks around the number are ignored: " 15 "
    // still rules out 14.9. The patch number counts too, but 14.6.1 is short of 14.7.
    const struct {
        const char* minimum;
        int major, minor, patch;
        bool met;
    } cases[] = {
        {"14.0", 14, 0, 0, true}, {"14.7", 14, 6, 1, false}, {"", 14, 0, 0, true},
        {" 15 ", 14, 9, 0, false}, {"\t14.6 ", 14, 6, 1, true}, {"13", 14, 0, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppUpdater::satisfies(QString::fromUtf8(c.minimum), c.major, c.minor, c.patch), c.met)
            << '"' << c.minimum << '"';
}

TEST(AppUpdaterRules, FeedRequestCarriesVersionAndInstallID)
{
    Defaults defaults(QStringLiteral("test.updater.request"));
    // The address already has a v item, to show that it is replaced and not sent twice, while the
    // unrelated x item is kept.
    const QUrl feed(QStringLiteral("https://updates.example/appcast.json?x=1&v=9"));
    const QNetworkRequest first = AppUpdater::feedRequest(feed, QStringLiteral("0.1.0"), defaults);
    const QUrlQuery query(first.url());
    const QString id = defaults.storedString(QStringLiteral("mirovanti.installID")).value_or(QString());
    // The first request makes the ID and stores it: a UUID in capitals without braces, hence 36
    // characters.
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    EXPECT_EQ(first.url().query(), QStringLiteral("x=1&v=0.1.0&i=") + id);
    EXPECT_EQ(first.transferTimeout(), 60000);
    // A cached feed could hide a new release, so the request always goes to the network.
    EXPECT_EQ(first.attribute(QNetworkRequest::CacheLoadControlAttribute).toInt(), QNetworkRequest::AlwaysNetwork);
    // With the same defaults the stored ID is used again; a new one for each request would count
    // one installation many times.
    const QNetworkRequest second = AppUpdater::feedRequest(feed, QStringLiteral("0.1.0"), defaults);
    EXPECT_EQ(QUrlQuery(second.url()).queryItemValue(QStringLiteral("i")), id);
}

TEST(AppUpdaterRules, AnonymousCountOffSendsNothingAndMakesNoID)
{
    Defaults defaults(QStringLiteral("test.updater.anonymous"));
    defaults.setValue(QStringLiteral("mirovanti.anonymousCount"), false);
    // With counting off, v and i are removed even where the feed address itself carries them, and
    // other items stay.
    const QNetworkRequest withItems = AppUpdater::feedRequest(
        QUrl(QStringLiteral("https://updates.example/appcast.json?x=1&v=9&i=old")), QStringLiteral("0.1.0"), defaults);
    EXPECT_EQ(withItems.url().query(), QStringLiteral("x=1"));
    const QNetworkRequest bare = AppUpdater::feedRequest(
        QUrl(QStringLiteral("https://updates.example/appcast.json?v=9")), QStringLiteral("0.1.0"), defaults);
    // When nothing is left, the question mark goes as well.
    EXPECT_FALSE(bare.url().hasQuery());
    EXPECT_FALSE(defaults.contains(QStringLiteral("mirovanti.installID")));
}

TEST_F(AppUpdaterTest, FeedFieldsAreDecoded)
{
    serveFeed(QString::fromUtf8(fullFeed));
    checkAndWait(false);
    const AppUpdater::Phase phase = AppUpdater::shared().phase();
    ASSERT_EQ(phase.kind, AppUpdater::Phase::available) << phase.message.toStdString();
    EXPECT_EQ(phase.release.version, QStringLiteral("2.4.0"));
    EXPECT_EQ(phase.release.notes, QStringLiteral("Faster terminals."));
    EXPECT_EQ(phase.release.url, QUrl(server.origin() + QStringLiteral("/Mirovanti-2.4.0.dmg")));
    EXPECT_EQ(phase.release.sha256, QStringLiteral("abcdef0123"));
    EXPECT_EQ(phase.release.size, 48200000);
    EXPECT_EQ(phase.release.minimumSystemVersion, QStringLiteral("14.2"));
    ASSERT_TRUE(phase.release.pubDate.has_value());
    EXPECT_EQ(*phase.release.pubDate, QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC));
    // The recorded target includes the query. value(0) gives an empty string if no request came,
    // so the check fails with a message instead of reading past the list.
    const QString target = server.seen.value(0);
    EXPECT_TRUE(target.startsWith(QStringLiteral("/appcast.json?v=0.1.0&i="))) << target.toStdString();
}

TEST_F(AppUpdaterTest, OptionalFieldsTakeTheirDefaults)
{
    // Leaves out the size and the minimum version, sets the notes to null and gives the date
    // fractions of a second, which the decoder doesn't take. None of this fails the feed: the date
    // is simply missing from the release.
    serveFeed(QStringLiteral(R"({"version": "2.4.0", "url": "%1/a.dmg", "sha256": "ab", "notes": null,
                                 "pubDate": "2025-03-04T10:00:00.5Z"})"));
    checkAndWait(false);
    const AppRelease release = AppUpdater::shared().phase().release;
    EXPECT_EQ(release.notes, QString());
    EXPECT_EQ(release.size, 0);
    EXPECT_EQ(release.minimumSystemVersion, QStringLiteral("14.0"));
    EXPECT_FALSE(release.pubDate.has_value());
}

TEST_F(AppUpdaterTest, BadFeedsFailWithASentence)
{
    // The status is judged before the body, so a 404 is named even though its body is valid JSON.
    // A field of the wrong type, such as a size in quotes, fails the feed, unlike the missing size
    // in the test above.
    const struct {
        const char* feed;
        int status;
        const char* message; // empty: any decoding sentence
    } cases[] = {
        {R"({"version": "2.4.0", "url": "not a url", "sha256": "ab"})", 200,
         "The feed gave a download address that isn't a URL."},
        {"{}", 404, "The update server answered 404."},
        {R"({"version": "2.4.0", "url": "%1/a.dmg", "sha256": "ab", "size": "48"})", 200, ""},
        {R"({"version": 2, "url": "%1/a.dmg", "sha256": "ab"})", 200, ""},
        {R"({"url": "%1/a.dmg", "sha256": "ab"})", 200, ""},
        {"not json", 200, ""},
    };
    for (const auto& c : cases) {
        server.serve(QStringLiteral("/appcast.json"), QString::fromUtf8(c.feed).arg(server.origin()).toUtf8(), c.status);
        checkAndWait(false);
        const AppUpdater::Phase phase = AppUpdater::shared().phase();
        EXPECT_EQ(phase.kind, AppUpdater::Phase::failed) << c.feed;
        // An empty expected message means that just the start of the sentence is compared, as the
        // rest depends on the decoding error.
        if (*c.message)
            EXPECT_EQ(phase.message, QString::fromUtf8(c.message));
        else
            EXPECT_TRUE(phase.message.startsWith(QStringLiteral("The update feed couldn't be read"))) << phase.message.toStdString();
    }
}

TEST_F(AppUpdaterTest, WithoutAnAddressOnlyAnInteractiveCheckSaysSo)
{
    AppSettings::shared().setUpdateFeedOrigin(QString());
    AppUpdater& updater = AppUpdater::shared();
    // A phase other than idle shows that the silent check leaves the old outcome alone. No wait is
    // needed: without an address the result is there when check() returns.
    updater.setPhase(AppUpdater::Phase::upToDate);
    updater.check(true);
    EXPECT_EQ(updater.phase(), AppUpdater::Phase(AppUpdater::Phase::upToDate));
    updater.check(false);
    EXPECT_EQ(updater.phase(), AppUpdater::Phase::failure(QStringLiteral("No update URL is set. Check Settings → Updates.")));
    EXPECT_TRUE(server.seen.isEmpty());
}

TEST_F(AppUpdaterTest, NoAddressFailsEvenWhileACheckRuns)
{
    std::optional<HttpReply> held;
    // The route keeps the reply instead of answering, so the check stays busy for as long as the
    // test wants. The lambda writes to the local variable, which the later send() needs.
    server.routes[QStringLiteral("/appcast.json")] = [&](const HttpReply& reply) { held = reply; };
    AppUpdater& updater = AppUpdater::shared();
    updater.check(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.has_value(); }, test::eventTimeoutMs));
    EXPECT_TRUE(updater.isBusy());
    updater.check(false); // a second check while the first runs changes nothing
    EXPECT_EQ(updater.phase(), AppUpdater::Phase(AppUpdater::Phase::checking));
    AppSettings::shared().setUpdateFeedOrigin(QString());
    // The missing address is looked at before the busy slot, so this call reports the failure
    // although the first request is still open.
    updater.check(false);
    EXPECT_EQ(updater.phase().message, QStringLiteral("No update URL is set. Check Settings → Updates."));
    // Answers the held request so that the shared updater is free again for the next test. The
    // count of one shows that neither of the later calls reached the server.
    UpdateServer::send(*held, 404, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !updater.isBusy(); }, test::eventTimeoutMs));
    EXPECT_EQ(server.requestsFor(QStringLiteral("/appcast.json")), 1);
}

TEST_F(AppUpdaterTest, SilentCheckOffersANewerReleaseAndAsksForThePanel)
{
    serveFeed(QString::fromUtf8(fullFeed));
    AppUpdater& updater = AppUpdater::shared();
    // The signal asks for the update panel to be opened. A silent check has no one waiting for it
    // and must ask; the interactive check below finds the same release and sends no signal.
    QSignalSpy panel(&updater, &AppUpdater::panelWanted);
    checkAndWait(true);
    EXPECT_EQ(updater.phase().kind, AppUpdater::Phase::available);
    EXPECT_EQ(panel.count(), 1);
    EXPECT_TRUE(updater.lastChecked().has_value());
    checkAndWait(false); // an interactive check leaves the panel to its caller
    EXPECT_EQ(panel.count(), 1);
}

TEST_F(AppUpdaterTest, OutcomesOfSilentAndInteractiveChecks)
{
    AppUpdater& updater = AppUpdater::shared();
    QSignalSpy panel(&updater, &AppUpdater::panelWanted);
    // The version takes the %1 here, so nothing is left for serveFeed to fill in, and the download
    // address is written out. A feed with the running version is not newer, which gives upToDate
    // for both kinds of check.
    serveFeed(QStringLiteral(R"({"version": "%1", "url": "https://u.example/a.dmg", "sha256": "ab"})")
                  .arg(AppUpdater::currentVersion()));
    for (const bool silent : {true, false}) {
        checkAndWait(silent);
        EXPECT_EQ(updater.phase(), AppUpdater::Phase(AppUpdater::Phase::upToDate));
    }
    server.serve(QStringLiteral("/appcast.json"), {}, 500);
    // The checks in the loop have set this time, so it can be read without testing for a value.
    const QDateTime before = *updater.lastChecked();
    checkAndWait(true);
    // The phase was upToDate before this check. A silent failure puts it back to idle and shows no
    // message, while the interactive check after it reports the same status 500.
    EXPECT_EQ(updater.phase(), AppUpdater::Phase(AppUpdater::Phase::idle));
    EXPECT_GE(*updater.lastChecked(), before);
    checkAndWait(false);
    EXPECT_EQ(updater.phase(), AppUpdater::Phase::failure(QStringLiteral("The update server answered 500.")));
    // None of the four checks found a newer release, so the panel was never asked for.
    EXPECT_EQ(panel.count(), 0);
}
