#include "app/Usage/UsageSync.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Builds one transcript line. The number fills both %2 places: 3 gives message id m3 and 3 output
// tokens, so lines with different numbers are different messages.
QByteArray syncClaudeLine(qint64 seconds, int n)
{
    return QStringLiteral(R"({"type":"assistant","sessionId":"s-1","timestamp":"%1","message":{"id":"m%2","model":"claude-sonnet-4-5","usage":{"input_tokens":1,"output_tokens":%2}}})")
               .arg(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODate))
               .arg(n)
               .toUtf8()
        + '\n';
}

class UsageSyncTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    Defaults defaults {QStringLiteral("test.usage-sync")};
    test::IngestStandIn standIn;
    // No value means signed out. The uploader asks through a lambda that reads this field, so a
    // test can change it between passes.
    std::optional<QString> token = QStringLiteral("tok-1");
    std::unique_ptr<UsageSync> sync;

    void SetUp() override
    {
        test::clearDefaults(defaults);
        makeSync();
    }

    // Called again within a test, this acts as a restart: a new object on the same settings, state
    // file and home.
    void makeSync()
    {
        UsageSync::Options options;
        options.defaults = &defaults;
        options.stateFile = home.filePath(QStringLiteral("support/usage-analytics/state.json"));
        options.accountURL = standIn.url("/auth/me");
        options.endpoint = standIn.url("/ingest");
        options.home = home.path();
        options.token = [this] { return token; };
        // Without the timer no pass starts on its own between the steps of a test.
        options.timerAllowed = false;
        sync = std::make_unique<UsageSync>(options);
    }
    void TearDown() override { test::clearDefaults(defaults); }

    // Stamps each line one second after the one before, starting just past the given time: from
    // 100 with count 3 gives 101, 102 and 103. The file is opened for appending, so another call
    // adds to it.
    void transcript(qint64 from, int count)
    {
        QDir().mkpath(home.filePath(QStringLiteral(".claude/projects/p")));
        QFile file(home.filePath(QStringLiteral(".claude/projects/p/s-1.jsonl")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        for (int n = 0; n < count; ++n)
            file.write(syncClaudeLine(from + 1 + n, n + 1));
    }

    // Runs one pass to its end.
    void pass()
    {
        // The spy is in place before the pass starts, so its end can't be missed.
        QSignalSpy finished(sync.get(), &UsageSync::passFinished);
        sync->syncNow();
        ASSERT_TRUE(sync->passRunning());
        ASSERT_TRUE(finished.wait(20000));
    }

    // A boundary a little in the past, so files written now count as modified after it.
    qint64 rewindBoundary()
    {
        const qint64 boundary = QDateTime::currentSecsSinceEpoch() - 10;
        // Overwrites the boundary that switching on has stored, so this has to come after
        // switchOn().
        defaults.setValue(QStringLiteral("usageAnalyticsBoundary"), boundary);
        return boundary;
    }

    // Enabling starts a pass by itself. Waiting for it leaves the uploader idle, as pass() needs.
    void switchOn()
    {
        QSignalSpy finished(sync.get(), &UsageSync::passFinished);
        sync->setEnabled(true);
        ASSERT_TRUE(finished.wait(20000));
    }
};

} // namespace

TEST_F(UsageSyncTest, SwitchingOnStartsANewPeriodAndTheSameValueChangesNothing)
{
    // An owner left from an earlier period, which switching on has to remove.
    defaults.setValue(QStringLiteral("usageAnalyticsOwner"), QStringLiteral("old"));
    QSignalSpy statuses(sync.get(), &UsageSync::statusChanged);
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    sync->setEnabled(true);
    EXPECT_EQ(sync->status(), "Enabled — new requests only; waiting to sync");
    const qint64 boundary = *defaults.storedInteger(QStringLiteral("usageAnalyticsBoundary"));
    // The boundary must lie between the two clock readings, as it is taken while sharing is
    // switched on.
    EXPECT_GE(boundary, before);
    EXPECT_LE(boundary, QDateTime::currentSecsSinceEpoch());
    EXPECT_FALSE(defaults.contains(QStringLiteral("usageAnalyticsOwner")));
    const QString epoch = *defaults.storedString(QStringLiteral("usageAnalyticsEpoch"));
    EXPECT_FALSE(QUuid::fromString(epoch).isNull());
    EXPECT_EQ(defaults.storedBool(QStringLiteral("shareUsageAnalytics")), true);
    QSignalSpy finished(sync.get(), &UsageSync::passFinished);
    ASSERT_TRUE(finished.wait(20000));

    // Counted after the first pass has ended, so a later change could come only from setting the
    // same value again.
    const int changes = statuses.size();
    sync->setEnabled(true);
    EXPECT_EQ(statuses.size(), changes);
    EXPECT_EQ(defaults.storedString(QStringLiteral("usageAnalyticsEpoch")), epoch);
    EXPECT_FALSE(sync->passRunning());

    sync->setEnabled(false);
    EXPECT_EQ(sync->status(), "Sharing off");
    EXPECT_EQ(defaults.storedString(QStringLiteral("usageAnalyticsStatus")), "Sharing off");
}

TEST_F(UsageSyncTest, StatusOfEachWayAPassEnds)
{
    token.reset();
    switchOn();
    EXPECT_EQ(sync->status(), "Sign in to Brisenta to share usage");
    // Without a token the pass ends before it contacts any service.
    EXPECT_TRUE(standIn.requests.empty());

    token = QStringLiteral("tok-1");
    // The id is a number here, not text, and the pass treats that as a sign-in it can't use.
    standIn.accountBody = R"({"id":5})";
    pass();
    EXPECT_EQ(sync->status(), "Brisenta sign-in unavailable; retry in 5 minutes");

    standIn.accountBody = R"({"id":"user-1"})";
    pass();
    EXPECT_TRUE(sync->status().startsWith("Last sync: ")) << sync->status().toStdString();
    // With no transcripts there is nothing to send, and the pass still counts as a successful
    // sync.
    EXPECT_EQ(standIn.posts(), 0);
    // The owner is stored as a digest, not as the plain account id.
    EXPECT_EQ(defaults.storedString(QStringLiteral("usageAnalyticsOwner")), UsageParser::digest(QStringLiteral("user-1")));
    EXPECT_EQ(standIn.requests.back().authorization, "Bearer tok-1");
}

TEST_F(UsageSyncTest, AFailedUploadKeepsTheEventsForTheNextPass)
{
    switchOn();
    transcript(rewindBoundary(), 3);
    standIn.ingestStatus = 500;
    pass();
    EXPECT_EQ(sync->status(), "Upload failed (500); retained locally, retry in 5 minutes");
    ASSERT_EQ(standIn.posts(), 1);
    const QByteArray failed = standIn.requests.back().body;

    standIn.ingestStatus = 200;
    pass();
    ASSERT_EQ(standIn.posts(), 2);
    // The retry sends the very same bytes, so the failed batch was kept whole and not rebuilt with
    // other contents.
    EXPECT_EQ(standIn.requests.back().body, failed);
    const Json body = parseJson(failed);
    ASSERT_EQ(body["events"].size(), 3u);
    EXPECT_EQ(body["events"][0]["provider"], "claude");
    EXPECT_TRUE(sync->status().startsWith("Last sync: "));
}

TEST_F(UsageSyncTest, APassUploadsTenBatchesOfFortyAndLeavesTheRest)
{
    switchOn();
    transcript(rewindBoundary(), 1000);
    pass();
    // 10 batches of 40 make 400 of the 1000 events. The second pass sends 400 more, for 20 posts
    // in total, and 200 remain.
    ASSERT_EQ(standIn.posts(), 10);
    for (const auto& request : standIn.requests) {
        // The list also holds the account lookups, which carry no events.
        if (request.method != "POST")
            continue;
        EXPECT_EQ(request.path, "/ingest");
        EXPECT_EQ(request.authorization, "Bearer tok-1");
        EXPECT_EQ(parseJson(request.body)["events"].size(), 40u);
    }
    EXPECT_TRUE(sync->status().startsWith("Last sync: "));
    pass();
    EXPECT_EQ(standIn.posts(), 20);
}

TEST_F(UsageSyncTest, AGarbageStateMovesTheBoundaryToNow)
{
    switchOn();
    const qint64 boundary = QDateTime::currentSecsSinceEpoch() - 100;
    defaults.setValue(QStringLiteral("usageAnalyticsBoundary"), boundary);
    transcript(boundary, 2);
    // QFile creates no folders, so this one must already exist from the pass that switchOn() ran.
    QFile garbage(home.filePath(QStringLiteral("support/usage-analytics/state.json")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("garbage");
    garbage.close();
    // A fresh scanner, as after a restart: without the move both lines would be offered.
    sync = nullptr;
    makeSync();
    pass();
    EXPECT_EQ(standIn.posts(), 0);
    // The boundary was 100 seconds old and should now be about the current time; asking for more
    // than 90 leaves some slack.
    EXPECT_GT(*defaults.storedInteger(QStringLiteral("usageAnalyticsBoundary")), boundary + 90);
    EXPECT_TRUE(sync->status().startsWith("Last sync: "));
}

TEST(UsageSyncRoles, RoleMapReadsTheStoredConversationRecords)
{
    Defaults defaults(QStringLiteral("test.usage-roles"));
    test::clearDefaults(defaults);
    // Three records, three outcomes: a build keeps its kind, the unrecognised party becomes
    // unknown, and a record without a kind counts as main.
    defaults.setValue(QStringLiteral("harnessConversations.A"),
                      QByteArray(R"([{"kind":"build","codex":"t1"},{"kind":"party","session":"c1"},{"gemini":"g1"}])"));
    // Stored as text and not as bytes, so it is passed over; reading it would make four roles.
    defaults.setValue(QStringLiteral("harnessConversations.B"), QStringLiteral(R"([{"kind":"build","session":"text"}])"));
    const QHash<QString, QString> roles = UsageSync::roleMap(defaults);
    EXPECT_EQ(roles.size(), 3);
    // Keys are digests of provider and conversation id joined by a colon. A record's session field
    // stands for the claude provider.
    EXPECT_EQ(roles.value(UsageParser::digest(QStringLiteral("codex:t1"))), "build");
    EXPECT_EQ(roles.value(UsageParser::digest(QStringLiteral("claude:c1"))), "unknown");
    EXPECT_EQ(roles.value(UsageParser::digest(QStringLiteral("gemini:g1"))), "main");
    test::clearDefaults(defaults);
}

TEST(UsageSyncStart, OneTimerAndNoneInTheMCPModes)
{
    Defaults defaults(QStringLiteral("test.usage-start"));
    test::clearDefaults(defaults);
    QTemporaryDir home;
    UsageSync::Options options;
    options.defaults = &defaults;
    options.stateFile = home.filePath(QStringLiteral("state.json"));
    options.home = home.path();
    options.token = [] { return std::optional<QString>(); };
    UsageSync sync(options);
    sync.start();
    // The second call must not add another timer, which the count of direct children below
    // confirms.
    sync.start();
    EXPECT_TRUE(sync.hasTimer());
    EXPECT_EQ(sync.findChildren<QTimer*>(Qt::FindDirectChildrenOnly).size(), 1);
    EXPECT_TRUE(UsageSync::isMCPMode({QStringLiteral("mirovanti"), QStringLiteral("--mcp-design")}));
    EXPECT_FALSE(UsageSync::isMCPMode({QStringLiteral("mirovanti"), QStringLiteral("--verbose")}));
    // Changes the options for the second object; with the timer disallowed, start() leaves it
    // without one.
    options.timerAllowed = false;
    UsageSync quiet(options);
    quiet.start();
    EXPECT_FALSE(quiet.hasTimer());
    test::clearDefaults(defaults);
}
