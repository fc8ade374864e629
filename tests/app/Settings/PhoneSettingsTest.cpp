// The Phone pane over services of the test's own: how the phone reaches this
// computer, pairing with a code and its countdown, the notification switches,
// the ntfy test, the evening call and the wake before it.

#include "app/Harness/Threads/ThreadWaitingNotifications.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneCaller.h"
#include "app/Remote/PhonePush.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "app/Security/KeychainReach.h"
#include "app/Views/Settings/PhoneSettings.h"
#include "app/Widgets/SwitchButton.h"
#include "core/Foundation/Defaults.h"
#include "core/System/DesktopNotifications.h"
#include "core/Security/KeychainStore.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPromise>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Answers every request with 200 at once, or holds them until told.
class HeldTransport : public PhoneCallerTransport {
public:
    // Each call gets its own promise, started and then either finished here or parked in held.
    // Parking matters: a QPromise destroyed unfinished cancels its future, so held keeps it alive
    // until release(). The request is recorded in both cases.
    QFuture<PhoneHttpAnswer> perform(const PhoneHttpRequest& request) override
    {
        requests.push_back(request);
        auto promise = std::make_shared<QPromise<PhoneHttpAnswer>>();
        promise->start();
        if (hold) {
            held.push_back(promise);
        } else {
            promise->addResult(PhoneHttpAnswer { 200, {} });
            promise->finish();
        }
        return promise->future();
    }
    void release()
    {
        // The exchange empties held before the first promise finishes. A continuation that sends
        // another request while hold is still true then lands in the fresh vector, not in the one
        // being walked. hold itself stays as it was, so a test that wants follow-up requests
        // answered at once clears it first.
        for (const auto& promise : std::exchange(held, {})) {
            promise->addResult(PhoneHttpAnswer { 200, {} });
            promise->finish();
        }
    }
    bool hold = false;
    std::vector<PhoneHttpRequest> requests;
    std::vector<std::shared_ptr<QPromise<PhoneHttpAnswer>>> held;
};

// A session bus where no Secret Service answers.
class AbsentSecretService : public test::MemoryKeychain {
public:
    // Fails by throwing, whatever item is asked for, instead of returning the empty optional. Only
    // read is replaced; the rest stays as in MemoryKeychain.
    std::optional<QByteArray> read(const KeychainItem&, bool) override
    {
        throw KeychainStore::Failure::keychain(KeychainStore::Failure::notAvailable);
    }
};

// The tests act on a service and watch the pane, or click in the pane and ask the service, so both
// sides must hold the same objects. The pane is built by shown() rather than in SetUp, which lets
// a test change locale, clock, files or services before it exists.
class PhoneSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearDefaults(defaults);
        // A fixed locale keeps day letters and their order the same on every machine. US English
        // also has weeks that start on Sunday, which the test of the day row relies on.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        // The pane goes first, so that it no longer stands on the services when their defaults are
        // cleared and the locale changes.
        pane.reset();
        // Fixture members are constructed before SetUp runs, so this clearing is what leaves the
        // next test's services an empty store to start from.
        clearDefaults(defaults);
        QLocale::setDefault(QLocale::system());
    }

    // Builds a new pane over the fixture's services and waits until its window is exposed. Pass a
    // server to put in place of the fixture's own. A second call replaces the first pane.
    PhoneSettings& shown(PhoneServer* other = nullptr)
    {
        // The clock is a lambda reading now at each call, and auth reads the same member, so
        // moving now moves the pane and the pairing service together.
        pane = std::make_unique<PhoneSettings>(
            PhoneSettings::Services { auth, push, tunnel, alerts, desktopAlerts, caller, other ? *other : server,
                keychain, [this] { return now; }, folder.path() },
            [this] { ++accountOpened; });
        pane->resize(640, 1400);
        pane->show();
        // EXPECT and not ASSERT, because the fatal form can only be used in a function returning
        // void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
        return *pane;
    }

    // A pkexec that writes its arguments, one run a line, and ends with the code.
    void fakePkexec(int code)
    {
        // The script lies in the folder whose path shown() hands to the pane, which is how the
        // pane comes to run it instead of the system's pkexec. A second call overwrites it with
        // the new exit code.
        QFile script(folder.filePath(QStringLiteral("pkexec")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // "$*" joins the arguments with spaces, so the record doesn't show where one argument
        // ends: a calendar argument holding a space reads like two words. Lines are appended, so
        // earlier runs stay in the file until a test removes it.
        script.write("#!/bin/sh\necho \"$*\" >> '" + folder.filePath(QStringLiteral("runs")).toUtf8() + "'\nexit "
            + QByteArray::number(code) + "\n");
        script.close();
        // A newly written file has no execute permission, and without it the script could not be
        // started.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    }
    // One entry per run, in order. No file means nothing has run and gives an empty list; skipping
    // empty parts drops the one after the last newline.
    QStringList pkexecRuns() const
    {
        QFile runs(folder.filePath(QStringLiteral("runs")));
        if (!runs.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(runs.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // Declared first because tunnel's initializer below asks for a path in it, and members are
    // initialized in the order they are declared.
    QTemporaryDir folder;
    Defaults defaults { QStringLiteral("test.phonePane") };
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Shared by push and caller, so hold, requests and held cover the traffic of both.
    std::shared_ptr<HeldTransport> transport = std::make_shared<HeldTransport>();
    PhoneAuth auth { PhoneAuth::Services { .now = [this] { return now; } } };
    PushCenter push { { .defaults = &defaults, .transport = transport } };
    // The process check says yes every time, so what the tunnel row shows in these tests turns on
    // whether config.yml exists: without it "not set up", with it "running".
    PhoneTunnel tunnel { PhoneTunnel::Services { .legacyConfigPath = folder.filePath(QStringLiteral("config.yml")),
        .defaults = &defaults,
        .tunnelProcessRunning = [] { return true; } } };
    // Empty until a test fills it. The caller gets a lambda returning the current list, so phones
    // added after its construction still count.
    std::vector<PairedPhone> phones;
    PhoneCaller caller { { .defaults = &defaults, .transport = transport, .devices = [this] { return phones; } } };
    PhonePush alerts { defaults, caller };
    DesktopNotifications notifications;
    ThreadWaitingNotifications desktopAlerts { defaults, notifications, {} };
    // Port 0 lets the system choose a free one, so test runs don't collide; tests read the real
    // number from server.port().
    PhoneServer server { auth, PhoneServer::Options { .port = 0 } };
    // Knows nothing until a test calls check(), so reachable() starts out empty, which is neither
    // yes nor no.
    KeychainReach keychain;
    std::unique_ptr<PhoneSettings> pane;
    int accountOpened = 0;
};

} // namespace

TEST_F(PhoneSettingsTest, TheTextsOfTheRowsAsTables)
{
    using Kind = PhoneTunnel::Status::Kind;
    // One entry per status, with the words and the symbol expected for it. A failed status carries
    // its reason, which is appended to the text: "x" gives "failed: x".
    const struct {
        PhoneTunnel::Status status;
        const char* text;
        const char* symbol;
    } tunnels[] = {
        { { Kind::running }, "running", "checkmark.circle.fill" },
        { { Kind::installedButStopped }, "installed, not running", "pause.circle.fill" },
        { { Kind::notInstalled }, "not set up", "exclamationmark.circle" },
        { { Kind::unknown }, "checking…", "clock" },
        { { Kind::provisioning }, "requesting a tunnel…", "arrow.triangle.2.circlepath" },
        { { Kind::downloading }, "downloading cloudflared…", "arrow.down.circle" },
        { { Kind::starting }, "starting…", "clock" },
        { PhoneTunnel::Status::failed(QStringLiteral("x")), "failed: x", "xmark.octagon.fill" },
    };
    for (const auto& c : tunnels) {
        const PhoneSettings::TunnelLine line = PhoneSettings::tunnelLine(c.status);
        EXPECT_EQ(line.text, QString::fromUtf8(c.text));
        EXPECT_EQ(line.symbol, QString::fromUtf8(c.symbol));
    }
    EXPECT_EQ(PhoneSettings::tunnelLine({ Kind::running }).tone, PhoneSettings::TunnelLine::Tone::green);
    EXPECT_EQ(PhoneSettings::tunnelLine(PhoneTunnel::Status::failed("x")).tone, PhoneSettings::TunnelLine::Tone::red);

    // Whole minutes, then the seconds left over: 65 is 1 x 60 + 5. Below zero the count stays at
    // 0m 0s, which the pane needs while an expired code is still on show.
    EXPECT_EQ(PhoneSettings::remaining(65), QStringLiteral("1m 5s"));
    EXPECT_EQ(PhoneSettings::remaining(300), QStringLiteral("5m 0s"));
    EXPECT_EQ(PhoneSettings::remaining(59), QStringLiteral("0m 59s"));
    EXPECT_EQ(PhoneSettings::remaining(-4), QStringLiteral("0m 0s"));
    EXPECT_EQ(PhoneSettings::spacedCode(QStringLiteral("123456")), QStringLiteral("1 2 3 4 5 6"));

    // The wake comes ten minutes before the call and wraps over midnight: 0:05 is minute 5, minus
    // 10 is -5, and -5 + 1440 = 1435 is 23:55. A call at 0:10 lands exactly on 00:00.
    const struct {
        int hour, minute;
        const char* wake;
    } wakes[] = { { 21, 0, "20:50:00" }, { 0, 5, "23:55:00" }, { 0, 10, "00:00:00" }, { 9, 45, "09:35:00" } };
    for (const auto& c : wakes)
        EXPECT_EQ(PhoneSettings::wakeTime(c.hour, c.minute), QString::fromUtf8(c.wake)) << c.hour << ":" << c.minute;
    // The calendar value is quoted because a shell would otherwise split it at its space and could
    // expand the stars.
    EXPECT_EQ(PhoneSettings::wakeCommand(0, 5),
        QStringLiteral("sudo systemd-run --unit=mirovanti-wake --on-calendar='*-*-* 23:55:00' "
                       "--timer-property=WakeSystem=true /bin/true"));
}

TEST_F(PhoneSettingsTest, TheConnectionSaysWhereThePhoneComesIn)
{
    PhoneSettings& view = shown();
    EXPECT_EQ(view.addressLabel()->text(), QStringLiteral("not configured"));
    EXPECT_EQ(view.tunnelLabel()->text(), QStringLiteral("not set up"));
    // Opening the pane starts the server.
    ASSERT_TRUE(server.isRunning());
    EXPECT_EQ(view.socketLabel()->text(), QStringLiteral("listening on 127.0.0.1:%1").arg(server.port()));
    EXPECT_FALSE(view.socketFailureLabel()->isVisible());

    // A hand-made tunnel configuration, read when the pane comes on screen.
    QFile config(folder.filePath(QStringLiteral("config.yml")));
    // Written while the pane is already open, so the hide and show below are what make it read the
    // file.
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("tunnel: x\ningress:\n  - hostname: phone.example.net\n");
    config.close();
    view.hide();
    view.show();
    // The new status arrives some time after the show, so the label is polled instead of read at
    // once.
    ASSERT_TRUE(waitUntil([&] { return view.tunnelLabel()->text() == QStringLiteral("running"); }));
    EXPECT_EQ(view.addressLabel()->text(), QStringLiteral("phone.example.net"));
    EXPECT_EQ(view.socketLabel()->text(), QStringLiteral("listening on 127.0.0.1:%1").arg(server.port()));
}

TEST_F(PhoneSettingsTest, WithoutASecretServiceThePairingSaysWhatLastsOnlyUntilQuit)
{
    PhoneSettings& view = shown();
    EXPECT_FALSE(view.keychainLabel()->isVisible()) << "nothing is said before the keychain answers";
    KeychainStore answering(std::make_shared<test::MemoryKeychain>(), false);
    keychain.check(answering);
    // The check answers later. Waiting for a value first makes the next line test the label after
    // a yes, not before any answer, when it is hidden as well.
    ASSERT_TRUE(waitUntil([&] { return keychain.reachable().has_value(); }));
    EXPECT_FALSE(view.keychainLabel()->isVisible());

    KeychainStore absent(std::make_shared<AbsentSecretService>(), false);
    keychain.check(absent);
    ASSERT_TRUE(waitUntil([&] { return view.keychainLabel()->isVisible(); }));
    EXPECT_EQ(keychain.reachable(), false);
    EXPECT_TRUE(view.keychainLabel()->text().contains(QStringLiteral("paired phones, this computer's secret")));
    EXPECT_TRUE(view.keychainLabel()->text().contains(QStringLiteral("gnome-keyring")));
    EXPECT_EQ(view.keychainLabel()->palette().color(QPalette::WindowText), systemColor(TintColor::orange, view.palette()));
    view.resize(640, 1000);
    saveWidgetPictures(view, QStringLiteral("phone-pane-no-secret-service"));
}

TEST_F(PhoneSettingsTest, DaysReadAsLettersWhereTheLocaleNumbersThem)
{
    // Set after SetUp and before shown(), so the pane is built under the C locale. TearDown puts
    // the system's locale back.
    QLocale::setDefault(QLocale::c());
    // Makes sure the locale really numbers its days; if it gave letters, the test would pass
    // without trying the fallback.
    ASSERT_TRUE(QLocale().dayName(1, QLocale::NarrowFormat).front().isDigit());
    PhoneSettings& view = shown();
    QStringList labels;
    for (QAbstractButton* day : view.dayButtons())
        labels << day->text();
    EXPECT_EQ(labels, (QStringList { "M", "T", "W", "T", "F", "S", "S" }));
}

TEST_F(PhoneSettingsTest, NotListeningSaysWhyOffersNoCodeAndListensOnceThePortIsFree)
{
    // Takes a port on both loopback addresses, so that the server under test cannot have it.
    LoopbackHttpServer holder([](const HttpRequest&, const HttpReply&) {}, HttpHeadVerdict::readOn);
    ASSERT_TRUE(holder.listenOnBothLoopbacks());
    const quint16 port = holder.port();
    // The short retry lets the server take the port soon after holder lets go, well within the
    // wait below.
    PhoneServer taken { auth, { .port = port, .retry = std::chrono::milliseconds(50) } };
    PhoneSettings& view = shown(&taken);
    EXPECT_EQ(view.socketLabel()->text(), QStringLiteral("not listening"));
    EXPECT_EQ(view.socketLabel()->palette().color(QPalette::WindowText), systemColor(TintColor::orange, view.palette()));
    // Checked before the comparison below, which an empty reason and an empty label would pass as
    // well.
    ASSERT_FALSE(taken.failure().isEmpty());
    EXPECT_TRUE(view.socketFailureLabel()->isVisible());
    EXPECT_EQ(view.socketFailureLabel()->text(), taken.failure());
    EXPECT_FALSE(view.showCodeButton()->isEnabled());
    // A click on a disabled button does nothing, so no code may exist afterwards.
    QTest::mouseClick(view.showCodeButton(), Qt::LeftButton);
    EXPECT_FALSE(auth.pairingCode().has_value());
    saveWidgetPictures(view, QStringLiteral("phone-pane-not-listening"));

    holder.close();
    ASSERT_TRUE(waitUntil([&] { return view.socketLabel()->text() == QStringLiteral("listening on 127.0.0.1:%1").arg(port); }));
    EXPECT_FALSE(view.socketFailureLabel()->isVisible());
    ASSERT_TRUE(view.showCodeButton()->isEnabled());
    QTest::mouseClick(view.showCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(auth.pairingCode().has_value());
    // Redeeming the code shows that it is one the service accepts, not just text on the pane.
    EXPECT_TRUE(auth.redeem(*auth.pairingCode(), QStringLiteral("Pixel")).has_value());
}

TEST_F(PhoneSettingsTest, TooManyWrongCodesAreToldUntilANewCodeShows)
{
    PhoneSettings& view = shown();
    const QString about = QStringLiteral("Shows a six-digit code, good for five minutes and one device.");
    EXPECT_EQ(view.pairingAboutLabel()->text(), about);
    QTest::mouseClick(view.showCodeButton(), Qt::LeftButton);
    const QString code = *auth.pairingCode();
    // The real code is random and could be 000000 itself; then 000001 is tried, so the guess is
    // wrong in either case.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    // Stops one short of the limit, so the redeem after the loop is the one that uses up the code.
    for (int i = 0; i < PhoneAuth::wrongCodesAllowed - 1; ++i)
        EXPECT_FALSE(auth.redeem(wrong, QString()).has_value());
    EXPECT_TRUE(view.codeLabel()->isVisible()) << "four wrong codes leave the code on show";
    EXPECT_FALSE(auth.redeem(wrong, QString()).has_value());
    // Read without waiting: the pane has to follow the service within the redeem call itself.
    EXPECT_FALSE(view.codeLabel()->isVisible());
    EXPECT_EQ(view.pairingAboutLabel()->text(), QStringLiteral("Too many wrong codes. Show a new code."));
    EXPECT_EQ(view.pairingAboutLabel()->palette().color(QPalette::WindowText),
        systemColor(TintColor::orange, view.palette()));
    saveWidgetPictures(view, QStringLiteral("phone-pane-too-many-codes"));
    QTest::mouseClick(view.showCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(view.codeLabel()->isVisible());
    QTest::mouseClick(view.cancelCodeButton(), Qt::LeftButton);
    // Cancelling the new code brings back the ordinary text, so the warning doesn't outlive the
    // code that replaced it.
    EXPECT_EQ(view.pairingAboutLabel()->text(), about);
}

TEST_F(PhoneSettingsTest, ACodeShowsSpacedWithItsCountdownAndGoesOnCancel)
{
    PhoneSettings& view = shown();
    EXPECT_TRUE(view.showCodeButton()->isVisible());
    EXPECT_FALSE(view.codeLabel()->isVisible());
    QTest::mouseClick(view.showCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(auth.pairingCode().has_value());
    ASSERT_TRUE(view.codeLabel()->isVisible());
    EXPECT_EQ(view.codeLabel()->text(), PhoneSettings::spacedCode(*auth.pairingCode()));
    EXPECT_EQ(view.countdownLabel()->text(), QStringLiteral("Type this into the app on your phone. Expires in 5m 0s."));
    // The clock moves on: 65 s left, then past the expiry the service has not cleared yet.
    now = now.addSecs(235);
    // The code lives 300 s, and 235 gone leaves 65, shown as 1m 5s. The pane refreshes the label
    // by itself, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return view.countdownLabel()->text().endsWith(QStringLiteral("in 1m 5s.")); }));
    // Now 335 s in all, 35 past the expiry, so the negative remainder has to read as zero.
    now = now.addSecs(100);
    ASSERT_TRUE(waitUntil([&] { return view.countdownLabel()->text().endsWith(QStringLiteral("in 0m 0s.")); }));

    QTest::mouseClick(view.cancelCodeButton(), Qt::LeftButton);
    EXPECT_FALSE(auth.pairingCode().has_value());
    EXPECT_TRUE(view.showCodeButton()->isVisible());
    EXPECT_FALSE(view.codeLabel()->isVisible());
}

// The countdown must not tick without a code, so a pane left alone should paint zero times.
TEST_F(PhoneSettingsTest, WithNoCodeShownNothingRepaints)
{
    PhoneSettings& view = shown();
    const PaintsAtRest rest = paintsAtRest(view);
    EXPECT_EQ(rest.count, 0) << rest.describe().toStdString();
}

TEST_F(PhoneSettingsTest, TheSwitchesWriteTheServicesAndPushKindsWaitForPush)
{
    PhoneSettings& view = shown();
    EXPECT_TRUE(view.desktopSwitch()->isChecked());
    QTest::mouseClick(view.desktopSwitch(), Qt::LeftButton);
    EXPECT_FALSE(desktopAlerts.enabled());

    // The clicks below toggle, so their meaning depends on push being on at the start.
    ASSERT_TRUE(view.pushSwitch()->isChecked());
    // The second switch is the one for finished threads; the first stays on, to be compared with
    // it after push goes off and on again.
    QTest::mouseClick(view.pushKindSwitches()[1], Qt::LeftButton);
    EXPECT_FALSE(alerts.finished());
    QTest::mouseClick(view.pushSwitch(), Qt::LeftButton);
    EXPECT_FALSE(alerts.enabled());
    for (SwitchButton* kind : view.pushKindSwitches())
        EXPECT_FALSE(kind->isEnabled());
    EXPECT_EQ(view.pushKindSwitches()[1]->isChecked(), false) << "values kept while off";
    EXPECT_TRUE(view.pushKindSwitches()[0]->isChecked());
    QTest::mouseClick(view.pushSwitch(), Qt::LeftButton);
    EXPECT_TRUE(view.pushKindSwitches()[0]->isEnabled());
    // Turning push back on restores what each kind was set to: the first on, the second still off.
    EXPECT_TRUE(alerts.waiting());
    EXPECT_FALSE(alerts.finished());

    QTest::mouseClick(view.manageAccountButton(), Qt::LeftButton);
    EXPECT_EQ(accountOpened, 1);
}

TEST_F(PhoneSettingsTest, ATestNotificationWaitsForNtfyAndSaysHowItWent)
{
    PhoneSettings& view = shown();
    // Switched off through the service and not the pane, which shows that the pane follows changes
    // made elsewhere.
    push.setEnabled(false);
    EXPECT_FALSE(view.sendTestButton()->isEnabled());
    QTest::mouseClick(view.ntfySwitch(), Qt::LeftButton);
    ASSERT_TRUE(push.isEnabled());
    ASSERT_TRUE(view.sendTestButton()->isEnabled());
    EXPECT_EQ(view.topicLabel()->toolTip(), push.topic());

    // Holding the answer keeps the test in flight, so that the disabled button can be seen before
    // the result comes in.
    transport->hold = true;
    QTest::mouseClick(view.sendTestButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !transport->held.empty(); }));
    EXPECT_FALSE(view.sendTestButton()->isEnabled()) << "one test at a time";
    transport->release();
    ASSERT_TRUE(waitUntil([&] { return view.testResult()->isVisible(); }));
    EXPECT_EQ(view.testResult()->text(), QStringLiteral("Sent — check your phone."));
    EXPECT_TRUE(view.sendTestButton()->isEnabled());
    const QString before = push.topic();
    QTest::mouseClick(view.newTopicButton(), Qt::LeftButton);
    EXPECT_NE(push.topic(), before);
    EXPECT_TRUE(view.testResult()->isVisible()) << "a new topic keeps the last result";
}

TEST_F(PhoneSettingsTest, TheEveningCallIsSetInPlace)
{
    PhoneSettings& view = shown();
    // Monday first, in a locale whose weeks start on Sunday.
    QStringList labels;
    for (QAbstractButton* day : view.dayButtons())
        labels << day->text();
    EXPECT_EQ(labels, (QStringList { "M", "T", "W", "T", "F", "S", "S" }));
    QTest::mouseClick(view.dayButtons().back(), Qt::LeftButton);
    QTest::mouseClick(view.dayButtons().front(), Qt::LeftButton);
    // The service counts weekdays from Sunday as 1, while the row starts on Monday: the last
    // button gives 1 and the first gives 2.
    EXPECT_EQ(caller.quietWeekdays(), (QSet<int> { 1, 2 }));
    // A pressed day stands out in the accent, light and dark.
    for (const ColorScheme scheme : { ColorScheme::dark, ColorScheme::light }) {
        applyColorScheme(scheme);
        // The palettes change some time after the scheme is applied, so the pressed day's colour
        // is waited for; the unpressed neighbour must keep the pane's plain button colour.
        ASSERT_TRUE(waitUntil([&] {
            return view.dayButtons().front()->palette().color(QPalette::Button) == view.palette().color(QPalette::Highlight);
        }));
        EXPECT_EQ(view.dayButtons()[1]->palette().color(QPalette::Button), view.palette().color(QPalette::Button));
    }

    // Setting the time in code takes the same path to the caller as typing it. Five past midnight
    // also makes the wake fall on the evening before.
    view.timeField()->setTime(QTime(0, 5));
    EXPECT_EQ(caller.eveningHour(), 0);
    EXPECT_EQ(caller.eveningMinute(), 5);
    EXPECT_TRUE(view.wakeCommandLabel()->text().contains(QStringLiteral("23:55:00")));

    // Both buttons need a worker address and a secret; once those are typed they work even though
    // no phone is paired here.
    EXPECT_FALSE(view.uploadNowButton()->isEnabled());
    EXPECT_FALSE(view.callNowButton()->isEnabled());
    QTest::keyClicks(view.workerField(), QStringLiteral("https://worker.example"));
    QTest::keyClicks(view.secretField(), QStringLiteral("s3cret"));
    EXPECT_EQ(caller.workerURL(), QStringLiteral("https://worker.example"));
    EXPECT_EQ(caller.macSecret(), QStringLiteral("s3cret"));
    EXPECT_EQ(view.secretField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(view.uploadNowButton()->isEnabled());
    EXPECT_TRUE(view.callNowButton()->isEnabled());
}

// The wake command breaks between its words only, as lines a shell still reads as one command.
TEST_F(PhoneSettingsTest, TheWakeCommandWrapsBetweenWordsOnly)
{
    const QString command = PhoneSettings::wakeCommand(0, 5);
    // The command is 112 characters long, so 200 leaves it on one line and 60 has to break it. Its
    // longest word has 32; with the indent and the trailing backslash that makes 36, which fits in
    // 40 but not in 24.
    for (const int columns : { 24, 40, 60, 200 }) {
        const QStringList lines = PhoneSettings::wrappedCommand(command, columns).split(u'\n');
        QString joined;
        for (const QString& line : lines) {
            // Too narrow for its longest word, a line holds that word alone.
            EXPECT_TRUE(columns < 40 || line.size() <= columns) << columns << ": " << line.toStdString();
            // Undoes the wrapping as a shell would: lines after the first lose their indent of two
            // spaces, and the backslash is chopped but the space before it stays as the gap
            // between words.
            joined += (joined.isEmpty() ? line : line.mid(2));
            if (joined.endsWith(QStringLiteral(" \\")))
                joined.chop(1);
        }
        EXPECT_EQ(joined, command) << columns;
        EXPECT_EQ(lines.size() == 1, columns == 200) << columns;
    }

    PhoneSettings& view = shown();
    view.resize(420, 1600);
    QLabel* label = view.wakeCommandLabel();
    ASSERT_TRUE(waitUntil([&] { return label->text().count(u'\n') >= 1; })) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QStringLiteral("--timer-property=WakeSystem=true")));
    // The space inside the quotes must not be taken for a place to break, or the calendar value
    // would be torn in two.
    EXPECT_TRUE(label->text().contains(QStringLiteral("--on-calendar='*-*-* ")));
    EXPECT_LE(label->sizeHint().width(), label->width() + 2);
    saveWidgetPictures(view, QStringLiteral("phone-pane-wake-command-narrow"));
}

// As narrow as the pane gets in a 600 by 400 window: what does not fit can be scrolled to.
TEST_F(PhoneSettingsTest, ANarrowPaneScrollsRatherThanCutting)
{
    PhoneSettings& view = shown();
    view.resize(380, 330);
    ASSERT_TRUE(waitUntil([&] { return view.viewport()->width() <= 380; }));
    // Lets pending layout work finish, so the widths and the scroll bar read below belong to the
    // new size.
    QApplication::processEvents();
    const bool fits = view.widget()->width() <= view.viewport()->width();
    EXPECT_TRUE(fits || view.horizontalScrollBar()->isVisible())
        << view.widget()->width() << " wide in " << view.viewport()->width();
    saveWidgetPictures(view, QStringLiteral("phone-pane-380"));
}

TEST_F(PhoneSettingsTest, UploadAndCallRunOneAtATimeAndShowWhatTheyLeft)
{
    PairedPhone phone;
    phone.id = QUuid::createUuid();
    phone.name = QStringLiteral("Pixel");
    // A key of 32 bytes in Base64, all the same byte since its value doesn't matter here.
    phone.callKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    phones = { phone };
    caller.setWorkerURL(QStringLiteral("https://worker.example"));
    caller.setMacSecret(QStringLiteral("s3cret"));
    PhoneSettings& view = shown();
    ASSERT_TRUE(view.callNowButton()->isEnabled());
    transport->hold = true;
    QTest::mouseClick(view.callNowButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !transport->held.empty(); }));
    EXPECT_FALSE(view.callNowButton()->isEnabled());
    EXPECT_FALSE(view.uploadNowButton()->isEnabled()) << "one at a time";
    EXPECT_FALSE(view.callStatus()->isVisible()) << "the spinner stands in for the status";
    // Cleared before the release, so that any further request of the same call is answered at once
    // and doesn't wait in held for good.
    transport->hold = false;
    transport->release();
    ASSERT_TRUE(waitUntil([&] { return view.callNowButton()->isEnabled(); }));
    ASSERT_TRUE(view.callStatus()->isVisible());
    // An error takes precedence over a result, and with neither the text is empty; the next line
    // then pins which one this call left.
    EXPECT_EQ(view.callStatus()->text(), caller.lastError().value_or(caller.lastResult().value_or(QString())));
    EXPECT_EQ(caller.lastResult(), QStringLiteral("Ringing."));
}

TEST_F(PhoneSettingsTest, SetUpRunsBothCommandsThroughPkexecAndSaysWhenItFailed)
{
    caller.setEveningTime(21, 0);
    PhoneSettings& view = shown();
    // The helper's ASSERT leaves only the helper, so this wrapper is needed to stop the test as
    // well when the script can't be written.
    ASSERT_NO_FATAL_FAILURE(fakePkexec(0));
    QTest::mouseClick(view.setUpWakeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return view.wakeResult()->isVisible(); }));
    EXPECT_EQ(view.wakeResult()->text(), QStringLiteral("Set: this computer wakes every day at 20:50 until it restarts."));
    // The old timer is stopped before the new one is made under the same unit name. The calendar
    // value has no quotes here, unlike in the command on show, because the arguments reach pkexec
    // without a shell.
    EXPECT_EQ(pkexecRuns(),
        (QStringList { QStringLiteral("systemctl stop mirovanti-wake.timer"),
            QStringLiteral("systemd-run --unit=mirovanti-wake --on-calendar=*-*-* 20:50:00 "
                           "--timer-property=WakeSystem=true /bin/true") }));

    // The person dismissed the password prompt.
    QFile::remove(folder.filePath(QStringLiteral("runs")));
    // 126 is the code pkexec ends with when the authentication dialog is dismissed. The record of
    // runs was removed first, since the script appends to it.
    ASSERT_NO_FATAL_FAILURE(fakePkexec(126));
    QTest::mouseClick(view.setUpWakeButton(), Qt::LeftButton);
    // The label is still visible with the earlier success, so the wait is for the new wording and
    // not for visibility.
    ASSERT_TRUE(waitUntil([&] { return view.wakeResult()->text().startsWith(QStringLiteral("Couldn't")); }));
    EXPECT_EQ(view.wakeResult()->text(),
        QStringLiteral("Couldn't set it. Run the command above in a terminal and type your password."));
    EXPECT_EQ(pkexecRuns().size(), 1) << "nothing runs after a refusal";
}

TEST_F(PhoneSettingsTest, Pictures)
{
    QFile config(folder.filePath(QStringLiteral("config.yml")));
    // Written before the pane is shown, so the first showing already reads it. Here the hostname
    // stands at the top level, not under ingress as in the connection test.
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("hostname: phone.example.net\n");
    config.close();
    // The pane also has to cope with a server that is running before it opens.
    server.start();
    PhoneSettings& view = shown();
    ASSERT_TRUE(waitUntil([&] { return view.tunnelLabel()->text() == QStringLiteral("running"); }));
    QTest::mouseClick(view.showCodeButton(), Qt::LeftButton);
    caller.setEveningEnabled(true);
    caller.setWorkerURL(QStringLiteral("https://worker.example"));
    // Sunday and Saturday, counting from Sunday as 1.
    caller.setQuietWeekdays({ 1, 7 });
    view.resize(640, 1500);
    saveWidgetPictures(view, QStringLiteral("phone-pane"));
    // The narrowest the settings panel gives a pane.
    view.resize(480, 1600);
    saveWidgetPictures(view, QStringLiteral("phone-pane-narrow"));
}
