/*
 * Tests the usage sharing pane with its sync and cloud account objects wired to a local server, an
 * in-memory keychain and a temporary home folder. Each test sets the development switch and a
 * session token as needed, builds the pane, acts on it with clicks, and compares the texts a
 * person would see. Account refreshes and sync passes finish later, so tests wait on signals or
 * poll the shown texts. The sign-in test also plays the browser's part by requesting the callback
 * address itself.
 */
#include "app/Views/Settings/UsageSettings.h"

#include "app/Brisenta/BrisentaCloud.h"
#include "app/Models/AppSettings.h"
#include "app/Usage/UsageSync.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/BrisentaSessionToken.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/IngestStandIn.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Members are destroyed in reverse order, so cloud, sync and settings go before the defaults,
// server and key store they were built on. Keep that order: sync is given a pointer to the
// defaults and a token function that reads the store through the fixture.
class UsageSettingsTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    Defaults defaults {QStringLiteral("test.usage-pane")};
    test::IngestStandIn standIn;
    std::shared_ptr<test::MemoryKeychain> keychain = std::make_shared<test::MemoryKeychain>();
    KeychainStore store {keychain, false};
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<UsageSync> sync;
    std::unique_ptr<BrisentaCloud> cloud;

    void SetUp() override
    {
        // Cleared before the settings are built as well as after each test, so values left by a
        // run that was cut short are not read.
        test::clearDefaults(defaults);
        settings = std::make_unique<AppSettings>(defaults);
        UsageSync::Options options;
        options.defaults = &defaults;
        options.stateFile = home.filePath(QStringLiteral("state.json"));
        options.accountURL = standIn.url("/auth/me");
        options.endpoint = standIn.url("/ingest");
        options.home = home.path();
        // Reads the store at every call instead of keeping a token, so one written after SetUp is
        // still found.
        options.token = [this] { return BrisentaSessionToken::read(store); };
        // Without timed passes, a pass seen by a test comes from what the test did.
        options.timerAllowed = false;
        sync = std::make_unique<UsageSync>(options);
        cloud = std::make_unique<BrisentaCloud>(standIn.url(""), store, defaults);
    }
    void TearDown() override { test::clearDefaults(defaults); }

    // Lists labels first and then buttons, not in layout order. isVisibleTo ignores whether the
    // pane itself is on screen and leaves out only what is hidden inside it.
    static QStringList shownTexts(QWidget& pane)
    {
        QStringList texts;
        for (QLabel* label : pane.findChildren<QLabel*>())
            if (label->isVisibleTo(&pane) && !label->text().isEmpty())
                texts.append(label->text());
        for (QAbstractButton* button : pane.findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&pane) && !button->text().isEmpty())
                texts.append(button->text());
        return texts;
    }

    // A hidden button counts as absent and gives null, which tests use to check that a button is
    // gone.
    static QAbstractButton* button(QWidget& pane, const QString& text)
    {
        for (QAbstractButton* candidate : pane.findChildren<QAbstractButton*>())
            if (candidate->text() == text && candidate->isVisibleTo(&pane))
                return candidate;
        return nullptr;
    }
};

} // namespace

TEST_F(UsageSettingsTest, WithDevelopmentFeaturesOffOnlyTheNoticeShows)
{
    // Sharing is stored as on, which shows that the development switch outranks it: still only the
    // notice appears.
    defaults.setValue(QStringLiteral("shareUsageAnalytics"), true);
    UsageSettings pane(*sync, *cloud, *settings);
    pane.resize(640, 600);
    pane.show();
    // The whole list is compared, so an extra visible label or a button with text would fail here
    // too.
    EXPECT_EQ(shownTexts(pane), QStringList {"Usage sharing is a development feature."});
    EXPECT_TRUE(standIn.requests.empty()); // nothing refreshed
}

TEST_F(UsageSettingsTest, SwitchingOnWithoutASignInEndsOnTheSignInStatus)
{
    settings->setDevFeaturesEnabled(true);
    UsageSettings pane(*sync, *cloud, *settings);
    pane.resize(640, 700);
    pane.show();
    const QStringList texts = shownTexts(pane);
    for (const char* text : {"Share usage analytics", "Sign in to Brisenta", "Not synced", "Sync now"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(text))) << text;
    // Only the start of these long captions is fixed; the rest may be reworded without breaking
    // the test.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QString& t) { return t.startsWith("Share token counts, API-equivalent cost"); }));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith("Syncs every 5 minutes"); }));
    ASSERT_TRUE(button(pane, "Sync now"));
    EXPECT_FALSE(button(pane, "Sync now")->isEnabled());

    auto* toggle = pane.findChild<SwitchButton*>();
    ASSERT_TRUE(toggle);
    // The spy's wait counts only signals sent after it begins. The pass therefore has to end
    // later, from the event loop, and not inside the click.
    QSignalSpy finished(sync.get(), &UsageSync::passFinished);
    QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
    EXPECT_TRUE(sync->enabled());
    // Read before the event loop runs again, so this is the state between switching on and the end
    // of the first pass.
    EXPECT_TRUE(shownTexts(pane).contains("Enabled — new requests only; waiting to sync"));
    EXPECT_TRUE(button(pane, "Sync now")->isEnabled());
    ASSERT_TRUE(finished.wait(20000));
    // The store holds no token, so the pass ends by asking for a sign-in.
    EXPECT_TRUE(shownTexts(pane).contains("Sign in to Brisenta to share usage"));
    EXPECT_TRUE(button(pane, "Sign in to Brisenta")->isEnabled());
}

TEST_F(UsageSettingsTest, SignedInWithSharingOnShowsTheAccountAndLastSync)
{
    settings->setDevFeaturesEnabled(true);
    BrisentaSessionToken::write(store, QStringLiteral("tok-1"));
    UsageSettings pane(*sync, *cloud, *settings);
    // Polling the count, unlike the spy's wait, also accepts a signal that arrives during show().
    QSignalSpy account(cloud.get(), &BrisentaCloud::changed);
    pane.resize(640, 700);
    pane.show();
    ASSERT_TRUE(test::waitUntil([&] { return account.count() > 0; }, 20000));
    EXPECT_TRUE(shownTexts(pane).contains("Brisenta: Ada · ada@example.com"));
    EXPECT_FALSE(button(pane, "Sign in to Brisenta"));

    QSignalSpy finished(sync.get(), &UsageSync::passFinished);
    QTest::mouseClick(pane.findChild<SwitchButton*>(), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(20000));
    // The rest of the text varies with the time, so the label is compared with the sync object's
    // own status and not with a fixed string.
    EXPECT_TRUE(sync->status().startsWith("Last sync: ")) << sync->status().toStdString();
    EXPECT_TRUE(shownTexts(pane).contains(sync->status()));
    test::saveWidgetPictures(pane, QStringLiteral("usage-settings-signed-in-wide"));
    pane.resize(420, 760);
    test::saveWidgetPictures(pane, QStringLiteral("usage-settings-signed-in-narrow"));
}

TEST_F(UsageSettingsTest, AnAccountWithoutANameAndARefusedToken)
{
    settings->setDevFeaturesEnabled(true);
    BrisentaSessionToken::write(store, QStringLiteral("tok-1"));
    standIn.accountBody = R"({"id":"u2","email":"b@example.com"})";
    UsageSettings pane(*sync, *cloud, *settings);
    QSignalSpy account(cloud.get(), &BrisentaCloud::changed);
    pane.show();
    ASSERT_TRUE(test::waitUntil([&] { return account.count() > 0; }, 20000));
    // The two spaces are intended: the empty name sits between the space after the colon and the
    // one before the dot.
    EXPECT_TRUE(shownTexts(pane).contains("Brisenta:  · b@example.com"));

    // From here the server refuses the token that it accepted a moment ago. A refresh then has to
    // drop the account, bring the sign-in button back and delete the stored token.
    standIn.accountStatus = 401;
    bool refreshed = false;
    cloud->refresh([&] { refreshed = true; });
    ASSERT_TRUE(test::waitUntil([&] { return refreshed; }));
    EXPECT_FALSE(cloud->account());
    EXPECT_TRUE(button(pane, "Sign in to Brisenta"));
    // Polled, since the token may leave the store only after the refresh has called back.
    ASSERT_TRUE(test::waitUntil([&] { return !BrisentaSessionToken::read(store); }));
}

TEST_F(UsageSettingsTest, SignInOpensTheBrowserSignInAndEndsSignedIn)
{
    settings->setDevFeaturesEnabled(true);
    QString opened;
    // Catches the address in place of opening a browser, so the test can follow the sign-in
    // itself.
    cloud->openBrowser = [&](const QString& address) { opened = address; };
    UsageSettings pane(*sync, *cloud, *settings);
    pane.show();
    QAbstractButton* signIn = button(pane, "Sign in to Brisenta");
    ASSERT_TRUE(signIn);
    ASSERT_TRUE(test::waitUntil([&] { return signIn->isEnabled(); }));
    QTest::mouseClick(signIn, Qt::LeftButton, {}, signIn->rect().center());
    // The comparison stops at the encoded colon because the callback's port differs from run to
    // run.
    ASSERT_TRUE(opened.startsWith(standIn.url("").toString() + "/auth/google?redirect=http%3A%2F%2F127%2E0%2E0%2E1%3A"))
        << opened.toStdString();
    // Disabled while a sign-in is under way, so a second one cannot be started from here.
    EXPECT_FALSE(signIn->isEnabled());

    // The browser comes back to the callback it was given, with the token.
    const QString redirect = QString::fromLatin1(QByteArray::fromPercentEncoding(opened.section('=', 1).toLatin1()));
    QNetworkAccessManager network;
    // Everything after the first equals sign of the opened address, percent-decoded, is the
    // callback; the token is added to it as the query.
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(redirect + "?token=tok-7")));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    reply->deleteLater();
    // The callback only delivers the token. The name and address come from a later account
    // request, hence the wait.
    ASSERT_TRUE(test::waitUntil([&] { return shownTexts(pane).contains("Brisenta: Ada · ada@example.com"); }));
    EXPECT_EQ(BrisentaSessionToken::read(store), "tok-7");
    EXPECT_FALSE(button(pane, "Sign in to Brisenta"));
}
