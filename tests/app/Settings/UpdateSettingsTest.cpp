/*
 * Exercises the update settings pane together with the process-wide settings and updater it is
 * built on. The fixture shows a fresh pane for each test; a test then either sets an updater phase
 * directly or types a server address and clicks the check button, and reads the result from the
 * pane's status label. Checks over the network go to listeners on this machine, one answering 404
 * and one accepting connections without replying. Settings, updater and update panel all outlive a
 * single pane, so teardown has to put each of them back.
 */
#include "app/Views/Settings/UpdateSettings.h"

#include "app/Models/AppSettings.h"
#include "app/Update/AppUpdater.h"
#include "app/Views/UpdatePanel/UpdateWindow.h"
#include "app/Widgets/ActionButton.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Net/LoopbackHttpServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class UpdateSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The updater is shared by the process, so the phase is put to idle before the pane is
        // built and first reads it.
        AppUpdater::shared().setPhase(AppUpdater::Phase::idle);
        pane = std::make_unique<UpdateSettings>(AppSettings::shared(), AppUpdater::shared());
        pane->resize(620, 520);
        pane->show();
        // The pane has to be on screen: the tests send it clicks and keys, and isVisible() on a
        // child is true only while its window is shown. A fatal failure here makes gtest skip the
        // test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }
    void TearDown() override
    {
        // The check button opens the panel, which is reached through UpdateWindow and not through
        // the pane, so it is closed separately.
        UpdateWindow::close();
        pane.reset();
        // Runs after the pane is gone, so the change of phase has no label left to update.
        AppUpdater::shared().setPhase(AppUpdater::Phase::idle);
        // One test lowers this to a second; left in place, it would shorten the checks of the
        // tests that follow.
        AppUpdater::shared().setFeedTimeout(AppUpdater::defaultFeedTimeout);
        test::clearStandardDefaults();
    }
    // Replaces the field's text the way a person does: select all, type.
    void typeServer(const QString& text)
    {
        // An empty text leaves the field empty: keyClicks then sends no key at all, and it is the
        // Backspace that removes the selected text.
        QLineEdit* field = pane->server();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }
    QString status() const { return pane->status()->text(); }

    std::unique_ptr<UpdateSettings> pane;
};

} // namespace

TEST_F(UpdateSettingsTest, ShowsTheInstalledVersionAndTheStatusOfEachPhase)
{
    // Found by object name, so renaming the label in the pane breaks this lookup. The assert
    // guards the dereference below.
    const auto* installed = pane->findChild<QLabel*>(QStringLiteral("installedVersion"));
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->text(), QStringLiteral("0.1.0"));
    // Idle with no check on record. After a real check the same phase reads "Last checked" with a
    // time.
    EXPECT_EQ(status(), QStringLiteral("Not checked yet"));
    AppRelease release;
    release.version = QStringLiteral("2.4.0");
    // Progress is cut down, not rounded: 0.999 is 99.9 percent and shows as 99, so 100 does not
    // appear before the download is complete. The last row shows that setting upToDate by hand
    // records no check, and the text falls back to the one for no check yet.
    const std::pair<AppUpdater::Phase, const char*> phases[] = {
        {AppUpdater::Phase::checking, "Checking…"},
        {AppUpdater::Phase::offering(release), "Version 2.4.0 is available"},
        {AppUpdater::Phase::downloadingAt(0.5), "Downloading 50%"},
        {AppUpdater::Phase::downloadingAt(0.999), "Downloading 99%"},
        {AppUpdater::Phase::verifying, "Checking the download…"},
        {AppUpdater::Phase::readyToRelaunch, "Staged — relaunch to finish"},
        {AppUpdater::Phase::failure(QStringLiteral("The update server answered 404.")), "The update server answered 404."},
        {AppUpdater::Phase::upToDate, "Not checked yet"},
    };
    // One pane goes through all the phases, so each step also proves that the label follows a
    // change and keeps nothing of the previous text.
    for (const auto& [phase, text] : phases) {
        AppUpdater::shared().setPhase(phase);
        EXPECT_EQ(status(), QString::fromUtf8(text));
    }
}

TEST_F(UpdateSettingsTest, TheSourceFooterKeepsTheChecksumSentenceAndSaysInstallingIsNotOffered)
{
    QStringList captions;
    for (const QLabel* label : pane->findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("Downloads are")))
            captions << label->text();
    // Exactly one label may carry the footer. The captions found are printed on failure, since
    // none and two would otherwise look alike.
    ASSERT_EQ(captions.size(), 1) << captions.join(u'|').toStdString();
    // Both sentences live in one label, parted by a newline.
    const QStringList lines = captions.front().split(u'\n');
    ASSERT_EQ(lines.size(), 2) << captions.front().toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Downloads are checked against the SHA-256 the server recorded for them."));
    EXPECT_EQ(lines[1],
              QStringLiteral("Installing updates isn't offered on Linux; Mirovanti checks the update server and shows "
                             "what's new."));
}

TEST_F(UpdateSettingsTest, TheServerFieldDecidesCheckNowAndResetToDefault)
{
    const QString origin = AppSettings::defaultUpdateFeedOrigin();
    EXPECT_TRUE(pane->checkNow()->isEnabled());
    EXPECT_FALSE(pane->resetToDefault()->isVisible());
    // Two separate rules are at work. Blank text, even three spaces, cannot be checked, while a
    // trailing slash or upper case still can. Every row differs from the default as text, so the
    // reset button shows for all four.
    const struct {
        QString typed;
        bool checkable;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("   "), false},
        {origin + QLatin1Char('/'), true},
        {origin.toUpper(), true},
    };
    for (const auto& c : cases) {
        typeServer(c.typed);
        // The setting takes the raw text: three spaces come back as three spaces, and the trailing
        // slash stays. Tidying the address in the setter would break this.
        EXPECT_EQ(AppSettings::shared().updateFeedOrigin(), c.typed) << "stored as typed";
        EXPECT_EQ(pane->checkNow()->isEnabled(), c.checkable) << '"' << c.typed.toStdString() << '"';
        EXPECT_TRUE(pane->resetToDefault()->isVisible()) << '"' << c.typed.toStdString() << '"';
    }
    // The field still holds the upper-case origin from the last row, so the reset has something to
    // undo in the setting, the field and both buttons.
    QTest::mouseClick(pane->resetToDefault(), Qt::LeftButton);
    EXPECT_EQ(AppSettings::shared().updateFeedOrigin(), origin);
    EXPECT_EQ(pane->server()->text(), origin);
    EXPECT_TRUE(pane->checkNow()->isEnabled());
    EXPECT_FALSE(pane->resetToDefault()->isVisible());
}

TEST_F(UpdateSettingsTest, TheSwitchKeepsTheAutomaticChecksSetting)
{
    // On is the value with cleared defaults; the two clicks take it off and back on.
    EXPECT_TRUE(pane->automaticChecks()->isChecked());
    QTest::mouseClick(pane->automaticChecks(), Qt::LeftButton);
    EXPECT_FALSE(AppSettings::shared().automaticUpdateChecks());
    QTest::mouseClick(pane->automaticChecks(), Qt::LeftButton);
    EXPECT_TRUE(AppSettings::shared().automaticUpdateChecks());
}

TEST_F(UpdateSettingsTest, CheckNowPresentsThePanelAndAFailureBecomesTheStatus)
{
    // Answers every request with an empty 404. The zero Content-Length tells the client that the
    // reply is complete without a body.
    LoopbackHttpServer server(
        [](const HttpRequest&, const HttpReply& reply) {
            HttpResponse response;
            response.status = 404;
            response.reason = "Not Found";
            response.headers.append(std::pair<QByteArray, QByteArray>("Content-Length", "0"));
            reply.send(response);
        },
        HttpHeadVerdict::readOn);
    ASSERT_TRUE(server.listen());
    typeServer(QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
    QTest::mouseClick(pane->checkNow(), Qt::LeftButton);
    EXPECT_NE(UpdateWindow::panel(), nullptr);
    // Relies on the click having made the updater busy before it returned. If the check began
    // later, this wait would end at once and the status would be read too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppUpdater::shared().isBusy(); }, test::eventTimeoutMs));
    EXPECT_EQ(status(), QStringLiteral("The update server answered 404."));
    // Leaving the failed phase uncovers the time of the last check, which shows that a check that
    // failed is recorded as well.
    AppUpdater::shared().setPhase(AppUpdater::Phase::idle);
    EXPECT_TRUE(status().startsWith(QStringLiteral("Last checked "))) << status().toStdString();
    // The shortened time style: hours and minutes, no seconds.
    static const QRegularExpression withSeconds(QStringLiteral("\\d[:.]\\d\\d[:.]\\d\\d"));
    // The pattern needs two separators with digits around them, so it finds 10:42:07 but not
    // 10:42.
    EXPECT_FALSE(status().contains(withSeconds)) << status().toStdString();
}

TEST_F(UpdateSettingsTest, AServerThatNeverAnswersIsNamedAndResetToDefaultLeavesItsFailure)
{
    // Accepts, reads, and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Plain pointers without ownership: the sockets are children of the server and are deleted
    // with it. The list only shows that a connection came in.
    std::vector<QTcpSocket*> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.push_back(socket);
    });
    // Has to be set before the click, and has to stay well under the wait below for the timeout to
    // be seen.
    AppUpdater::shared().setFeedTimeout(std::chrono::seconds(1));
    typeServer(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()));
    QTest::mouseClick(pane->checkNow(), Qt::LeftButton);
    // Once the connection is in, the check is certainly under way and has up to a second left, so
    // the status can be read in the middle of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.empty(); }, test::eventTimeoutMs));
    EXPECT_EQ(status(), QStringLiteral("Checking…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !AppUpdater::shared().isBusy(); }, test::eventTimeoutMs));
    const QString failure = QStringLiteral("The update server didn't answer within 1 second.");
    EXPECT_EQ(status(), failure);
    // The "Update didn't finish" panel says the same.
    ASSERT_NE(UpdateWindow::panel(), nullptr);
    QStringList shown;
    for (const QLabel* label : UpdateWindow::panel()->findChildren<QLabel*>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(failure)) << shown.join(u'|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Update didn't finish"))) << shown.join(u'|').toStdString();

    // A change of server runs no check: the failure stands until the next one, in the pane and the panel.
    QTest::mouseClick(pane->resetToDefault(), Qt::LeftButton);
    EXPECT_EQ(AppSettings::shared().updateFeedOrigin(), AppSettings::defaultUpdateFeedOrigin());
    EXPECT_EQ(AppUpdater::shared().phase().kind, AppUpdater::Phase::failed);
    EXPECT_EQ(status(), failure);
    ASSERT_NE(UpdateWindow::panel(), nullptr);
    // The old list already holds the failure text; without clearing it, the next check would pass
    // whatever the panel shows now.
    shown.clear();
    for (const QLabel* label : UpdateWindow::panel()->findChildren<QLabel*>())
        shown << label->text();
    EXPECT_TRUE(shown.contains(failure)) << shown.join(u'|').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("You're running the latest version."))) << shown.join(u'|').toStdString();
}

// Asserts nothing about the look; it saves pictures of the pane while a release is on offer.
TEST_F(UpdateSettingsTest, Pictures)
{
    AppRelease release;
    release.version = QStringLiteral("2.4.0");
    AppUpdater::shared().setPhase(AppUpdater::Phase::offering(release));
    test::saveWidgetPictures(*pane, QStringLiteral("updates-pane"));
}
