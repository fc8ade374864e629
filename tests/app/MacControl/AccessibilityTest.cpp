// Reading and acting on another application's window over AT-SPI: the test
// program runs itself again on Xvfb with the accessibility bus, where the
// OnAccessibilityBus tests start forms (this program once more, as other
// applications) and read them.
#include "app/MacControl/MacAccessibility.h"
#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"
#include "core/System/ChildProcess.h"
#include "tests/app/MacControl/AccessibleForm.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDesktop.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mirovanti;
using mirovanti::test::waitUntil;

namespace {

// The form of another application, until its window closes.
TEST(FormApp, ShowsTheFormUntilItCloses)
{
    // startForm sets this variable in the copy it starts. In an ordinary run it is empty and the
    // test skips, so no form opens.
    const QString name = qEnvironmentVariable("MAC_CONTROL_FORM_APP");
    if (name.isEmpty())
        GTEST_SKIP() << "started by the OnAccessibilityBus tests";
    QCoreApplication::setApplicationName(name);
    // An unset count reads as 0, and menus are shown unless the variable is exactly 1, so a copy
    // given only a name shows the full form.
    test::AccessibleForm form(name, qEnvironmentVariableIntValue("MAC_CONTROL_FORM_BUTTONS"),
                              qEnvironmentVariable("MAC_CONTROL_FORM_FREEZES") == QLatin1String("1"),
                              qEnvironmentVariable("MAC_CONTROL_FORM_NO_MENUS") != QLatin1String("1"));
    form.move(100, 100);
    form.show();
    form.activateWindow();
    // The wait keeps the process alive while the other tests read the form. TearDown normally ends
    // it with SIGKILL before this expectation is decided.
    EXPECT_TRUE(waitUntil([&] { return !form.isVisible(); }, 600000));
}

// Gives the answer or the MacError's message as one string, so tests compare successes and
// refusals alike. result() rethrows the exception stored in the future; other exception types pass
// through to the test.
QString outcome(QFuture<QString> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
    try {
        return future.result();
    } catch (const MacError& error) {
        return error.message();
    }
}

// What a person does in the desktop's settings to let assistive
// technologies read applications.
void setAccessibilityEnabled(bool enabled)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    // The Set call takes its value as a D-Bus variant, so the bool is wrapped in QDBusVariant; a
    // bare bool would give the call another signature.
    set.setArguments({ QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                       QVariant::fromValue(QDBusVariant(enabled)) });
    ASSERT_EQ(QDBusConnection::sessionBus().call(set).type(), QDBusMessage::ReplyMessage);
}

// Compares the exact name, case included, unlike the snapshot lookup, which finds TestApp as
// testapp.
bool isListed(const QString& name)
{
    const QList<MacControl::AppInfo> apps = MacControl::runningApps();
    return std::any_of(apps.begin(), apps.end(), [&](const MacControl::AppInfo& app) { return app.name == name; });
}

const QString untrusted = QStringLiteral("Accessibility permission hasn't been granted to Mirovanti, so the interface "
                                         "can't be read. Ask the user to turn it on — you can't grant it yourself.");

class OnAccessibilityBus : public testing::Test {
protected:
    void SetUp() override
    {
        // TearDown still runs after this skip, with m_apps empty.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "runs on Xvfb, started by UnderXvfb";
        // Set before each test, so one that switched it off and stopped early doesn't spoil the
        // next.
        setAccessibilityEnabled(true);
    }

    void TearDown() override
    {
        for (const auto& [name, app] : m_apps) {
            // SIGKILL needs no cooperation from the form, which matters for one started with
            // freezes.
            app->sendSignal(SIGKILL);
            app->waitForFinished();
            // The tests reuse names such as TestApp. Waiting until the name is gone keeps the next
            // test from finding the dead form's entry in place of its own.
            EXPECT_TRUE(waitUntil([&] { return !isListed(name); })) << name.toStdString();
        }
    }

    // Another application showing the form, once its window is in front.
    void startForm(const QString& name, int extraButtons = 0, bool freezes = false, bool menus = true)
    {
        ChildProcess::Options app;
        app.executable = QCoreApplication::applicationFilePath();
        // Limits the copy to the form, so it doesn't start the other tests over again.
        app.arguments = { QStringLiteral("--gtest_filter=FormApp.*") };
        app.environment = ChildProcess::currentEnvironment();
        app.environment.insert(QStringLiteral("MAC_CONTROL_FORM_APP"), name);
        app.environment.insert(QStringLiteral("MAC_CONTROL_FORM_BUTTONS"), QString::number(extraButtons));
        app.environment.insert(QStringLiteral("MAC_CONTROL_FORM_FREEZES"), freezes ? QStringLiteral("1") : QString());
        app.environment.insert(QStringLiteral("MAC_CONTROL_FORM_NO_MENUS"), menus ? QString() : QStringLiteral("1"));
        // Makes Qt export the form's interface whatever the desktop's accessibility status says,
        // so the form doesn't depend on the switch the tests turn on and off.
        app.environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        // Stored before the wait, so TearDown ends the process even if its window never comes
        // forward.
        m_apps.emplace_back(name, ChildProcess::start(app));
        // With nothing in front, value_or supplies an empty AppInfo whose name doesn't match, and
        // the wait goes on. When a second form starts, this also waits until it has replaced the
        // first one in front.
        ASSERT_TRUE(waitUntil([&] { return MacControl::frontmostApp().value_or(MacControl::AppInfo {}).name == name; },
                              30000))
            << name.toStdString() << " did not come forward";
    }

    // Forms stay running until TearDown, so a test can have several open at once; the name is kept
    // to check that each one has left the list.
    std::vector<std::pair<QString, std::unique_ptr<ChildProcess>>> m_apps;
};

// The header counts references, not lines: a1 to a8 make 8, while the window and the three plain
// texts carry none. The long text is cut after 60 characters and ends in an ellipsis.
const QString formSnapshot = QStringLiteral("TestApp — 8 elements\n"
                                            "window “TestApp”\n"
                                            "  a1 Button “Send”\n"
                                            "  “Not sent”\n"
                                            "  a2 TextField “Name”\n"
                                            "  a3 TextField “Notes”\n"
                                            "  “Notes:”\n"
                                            "  a4 CheckBox “Remember” [on]\n"
                                            "  a5 CheckBox “Notify” [off]\n"
                                            "  a6 Button “Delete” [disabled]\n"
                                            "  “")
    + QString(60, QLatin1Char('x'))
    + QStringLiteral("…”\n"
                     "  a7 Button “Nested”\n"
                     "  a8 Button “Bare”");

// First of all: the references are one map for the whole program.
TEST_F(OnAccessibilityBus, ReferencesBeforeAnySnapshotAndMissingApplicationsAreRefused)
{
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a1"))), "No snapshot yet — run `mac ui` first.");
    // No form has been started in this test, so no window is in front.
    EXPECT_EQ(outcome(MacAccessibility::snapshot(std::nullopt, 200)), "Nothing is frontmost.");
    EXPECT_EQ(outcome(MacAccessibility::snapshot(QStringLiteral("Nope"), 200)), "“Nope” isn't running.");
    EXPECT_EQ(outcome(MacAccessibility::menuTree(QStringLiteral("Nope"), 2)), "“Nope” isn't running.");
}

TEST_F(OnAccessibilityBus, ASnapshotWritesTheWindowWithAReferenceForEachActionableElement)
{
    startForm(QStringLiteral("TestApp"));
    // The application is found whatever the case of the name given, and the header shows its own
    // spelling.
    EXPECT_EQ(outcome(MacAccessibility::snapshot(QStringLiteral("testapp"), 200)), formSnapshot);
    EXPECT_EQ(outcome(MacAccessibility::snapshot(std::nullopt, 200)), formSnapshot) << "the frontmost one, from a1";
}

TEST_F(OnAccessibilityBus, TheLimitCutsTheReferences)
{
    startForm(QStringLiteral("TestApp"));
    const QStringList lines = formSnapshot.split(QLatin1Char('\n'));
    // Reaching the limit already counts as truncated: the form has exactly 8 elements, so 8 adds
    // the note though all of them are shown, and 9 doesn't.
    EXPECT_EQ(outcome(MacAccessibility::snapshot(QStringLiteral("TestApp"), 8)),
              (QStringList { QStringLiteral("TestApp — 8 elements (truncated at 8)") } + lines.mid(1)).join('\n'));
    EXPECT_EQ(outcome(MacAccessibility::snapshot(QStringLiteral("TestApp"), 9)), formSnapshot);
    // The five lines kept are the window, a1, “Not sent”, a2 and a3. The walk ends at the third
    // reference, so the “Notes:” text after it is missing.
    EXPECT_EQ(outcome(MacAccessibility::snapshot(QStringLiteral("TestApp"), 3)),
              (QStringList { QStringLiteral("TestApp — 3 elements (truncated at 3)") } + lines.mid(1, 5)).join('\n'));
    EXPECT_EQ(outcome(MacAccessibility::snapshot(QStringLiteral("TestApp"), 0)), "TestApp — 0 elements (truncated at 0)");
    // The snapshot with limit 0 replaced the earlier references with none, so the answer is the
    // same as before a first snapshot.
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a1"))), "No snapshot yet — run `mac ui` first.");
}

TEST_F(OnAccessibilityBus, MenusFollowTheSnapshotsReferences)
{
    startForm(QStringLiteral("TestApp"));
    // Called only to fill the map with a1 to a8; the menus are numbered on from there.
    outcome(MacAccessibility::snapshot(QStringLiteral("TestApp"), 200));
    // Top-level menus get no reference, disabled items do. Depth 2 reaches into the Recent
    // submenu, which gives a12.
    EXPECT_EQ(outcome(MacAccessibility::menuTree(QStringLiteral("TestApp"), 2)),
              "TestApp menus\n"
              "File\n"
              "  a9 New Ctrl+N\n"
              "  a10 Save [disabled]\n"
              "  a11 Recent\n"
              "    a12 notes.txt\n"
              "Edit\n"
              "  a13 Copy");
    // Reading the menus added to the map without replacing it: a1 is still the Send button.
    EXPECT_EQ(outcome(MacAccessibility::inspect(QStringLiteral("a1"))).split('\n').filter("AXTitle: "),
              QStringList { "AXTitle: Send" });
    // Depth 1 stops above notes.txt. A second reading doesn't reuse a9 to a13 but goes on from
    // a14.
    EXPECT_EQ(outcome(MacAccessibility::menuTree(QStringLiteral("TestApp"), 1)),
              "TestApp menus\nFile\n  a14 New Ctrl+N\n  a15 Save [disabled]\n  a16 Recent\nEdit\n  a17 Copy");
    // References are matched with their case, unlike application names.
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("A1"))),
              "“A1” isn't in the current snapshot of TestApp. Snapshot again.");

    startForm(QStringLiteral("Other"));
    // Another application's menus start a new map at a1. Its five items end at a5, so TestApp's a9
    // is no longer known.
    EXPECT_TRUE(outcome(MacAccessibility::menuTree(QStringLiteral("Other"), 2)).startsWith("Other menus\nFile\n  a1 New"));
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a9"))),
              "“a9” isn't in the current snapshot of Other. Snapshot again.");

    startForm(QStringLiteral("Plain"), 0, false, false);
    // A refused menu reading leaves the map alone, so a1 is still Other's New item although Plain
    // is now in front.
    EXPECT_EQ(outcome(MacAccessibility::menuTree(QStringLiteral("Plain"), 2)), "Plain exposes no menu bar.");
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a1"))), "Pressed a1 “New”.")
        << "the map still holds the other application's menu";
}

TEST_F(OnAccessibilityBus, ElementsArePressedFilledFocusedAndInspected)
{
    startForm(QStringLiteral("TestApp"));
    outcome(MacAccessibility::snapshot(QStringLiteral("TestApp"), 200));
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a1"))), "Pressed a1 “Send”.");
    // The answer shows the state from before the press; the snapshot at the end of this test finds
    // the box [on].
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a5"))), "Pressed a5 “Notify” [off].");
    EXPECT_EQ(outcome(MacAccessibility::setValue(QStringLiteral("a2"), QStringLiteral("Ada"))), "Set a2 to “Ada”.");
    // The wording tells the two ways apart: a2 has its value set, while a3 gets the text typed.
    EXPECT_EQ(outcome(MacAccessibility::setValue(QStringLiteral("a3"), QStringLiteral("x"))), "Typed “x” into a3.");
    EXPECT_EQ(outcome(MacAccessibility::focus(QStringLiteral("a2"))), "Focused a2.");
    EXPECT_EQ(outcome(MacAccessibility::focus(QStringLiteral("a8"))), "a8 can't take focus.");
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a8"))), "a8 has no press action and no position to click.");
    // No action on a disabled button: it is clicked, which does nothing.
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a6"))), "Clicked a6 “Delete” [disabled] at its centre.");

    const QStringList inspected = outcome(MacAccessibility::inspect(QStringLiteral("a1"))).split('\n');
    EXPECT_TRUE(inspected.contains("AXTitle: Send")) << inspected.join('\n').toStdString();
    EXPECT_TRUE(inspected.contains("AXRole: AXButton")) << inspected.join('\n').toStdString();
    EXPECT_EQ(inspected.last(), "actions: Press, SetFocus");
    // The last line lists the actions and isn't part of the sorted facts, so it is left out of the
    // order check.
    QStringList facts = inspected.mid(0, inspected.size() - 1);
    EXPECT_TRUE(std::is_sorted(facts.begin(), facts.end())) << inspected.join('\n').toStdString();
    // The focus given to a2 above is still there after the presses on a8 and a6.
    EXPECT_TRUE(outcome(MacAccessibility::inspect(QStringLiteral("a2"))).split('\n').contains("AXFocused: true"));

    QString after;
    // The form handles the press and the typing in its own process, so their effects may show
    // later; the snapshot is repeated until both texts have changed. after lives outside the
    // lambda so that the checks below and the failure message see the last reading.
    EXPECT_TRUE(waitUntil([&] {
        after = outcome(MacAccessibility::snapshot(QStringLiteral("TestApp"), 200));
        return after.contains("“Sent 1”") && after.contains("“Notes: x”");
    })) << after.toStdString();
    // Each snapshot numbers the window again from a1, so a2 and a5 are still the same elements
    // here.
    EXPECT_TRUE(after.contains("  a2 TextField “Name” [value=Ada]\n")) << after.toStdString();
    EXPECT_TRUE(after.contains("  a5 CheckBox “Notify” [on]\n")) << after.toStdString();
}

TEST_F(OnAccessibilityBus, NothingIsReadWhileAccessibilityIsOff)
{
    startForm(QStringLiteral("TestApp"));
    // Fills the map first, so that a1 is a known reference and the refusals below can only come
    // from the switch.
    outcome(MacAccessibility::snapshot(QStringLiteral("TestApp"), 200));
    setAccessibilityEnabled(false);
    EXPECT_EQ(outcome(MacAccessibility::snapshot(QStringLiteral("TestApp"), 200)), untrusted);
    EXPECT_EQ(outcome(MacAccessibility::menuTree(QStringLiteral("TestApp"), 2)), untrusted);
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a1"))), untrusted);
    EXPECT_EQ(outcome(MacAccessibility::inspect(QStringLiteral("a1"))), untrusted);
    setAccessibilityEnabled(true);
    // Switching accessibility off and on keeps the map: a2 works without a new snapshot.
    EXPECT_EQ(outcome(MacAccessibility::focus(QStringLiteral("a2"))), "Focused a2.");
}

TEST_F(OnAccessibilityBus, AHungApplicationEndsItsWalkWithWhatWasRead)
{
    startForm(QStringLiteral("Frozen"), 0, true);
    int ticks = 0;
    QTimer beat;
    // Ticks are delivered by this thread's event loop, so they stop if reading blocks it.
    QObject::connect(&beat, &QTimer::timeout, [&] { ++ticks; });
    beat.start(10);
    QElapsedTimer clock;
    clock.start();
    QFuture<QString> reading = MacAccessibility::snapshot(QStringLiteral("Frozen"), 200);
    EXPECT_FALSE(reading.isFinished()) << "read on the GUI thread";
    // Taken after the call has returned, so only ticks from the time spent waiting count.
    const int ticksAtStart = ticks;
    // The walk got as far as the first button before the form stopped answering. What was read
    // comes back as an ordinary snapshot, not as an error.
    EXPECT_EQ(outcome(reading), "Frozen — 1 elements\nwindow “Frozen”\n  a1 Button “Before”");
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_GT(ticks, ticksAtStart) << "the GUI thread's timer stood still";
}

// Runs the OnAccessibilityBus tests on an X server of their own.
TEST(UnderXvfb, AnotherApplicationsInterfaceIsRead)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "already on the X server";
    test::XvfbDesktop desktop;
    // A machine without what the desktop needs skips the test and names what is missing.
    if (!desktop.start())
        SKIP_MISSING(desktop.missing.toStdString());
    ChildProcess::ExitStatus status;
    // The copy gets the desktop's environment, where the fixture's check for xcb lets its tests
    // run.
    const QByteArray output = test::runThisProgram(desktop.environment(), QStringLiteral("OnAccessibilityBus.*"), status);
    EXPECT_TRUE(test::childPassed(output, status));
}

// Without the accessibility bus on the session bus, every operation says
// what the person has to turn on.
TEST(WithoutAccessibilityBus, EveryOperationAsksForThePermission)
{
    // This test runs twice. The first pass starts a private bus and runs the program again with
    // the variable set; the copy sees 1 and goes on to the checks at the end. A new process is
    // needed because Qt opens its shared session bus connection once, from the address it finds
    // then.
    if (qEnvironmentVariable("MAC_CONTROL_NO_ACCESSIBILITY_BUS") != QLatin1String("1")) {
        const QString bus = test::startPrivateBus();
        ASSERT_FALSE(bus.isEmpty());
        QMap<QString, QString> environment = ChildProcess::currentEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        environment.insert(QStringLiteral("MAC_CONTROL_NO_ACCESSIBILITY_BUS"), QStringLiteral("1"));
        ChildProcess::ExitStatus status;
        const QByteArray output
            = test::runThisProgram(environment, QStringLiteral("WithoutAccessibilityBus.*"), status);
        EXPECT_EQ(status, (ChildProcess::ExitStatus { false, 0 })) << output.toStdString();
        // The exit status alone isn't enough: a copy whose filter matched nothing or whose test
        // was skipped also exits with 0, but reports 0 tests passed.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
        return;
    }
    EXPECT_EQ(outcome(MacAccessibility::snapshot(std::nullopt, 200)), untrusted);
    EXPECT_EQ(outcome(MacAccessibility::menuTree(QStringLiteral("TestApp"), 2)), untrusted);
    // No snapshot was taken in this process, yet the answer isn't “No snapshot yet”: the
    // permission is checked before the reference is looked up.
    EXPECT_EQ(outcome(MacAccessibility::inspect(QStringLiteral("a1"))), untrusted);
    EXPECT_EQ(outcome(MacAccessibility::press(QStringLiteral("a1"))), untrusted);
    EXPECT_EQ(outcome(MacAccessibility::setValue(QStringLiteral("a1"), QStringLiteral("x"))), untrusted);
    EXPECT_EQ(outcome(MacAccessibility::focus(QStringLiteral("a1"))), untrusted);
}

} // namespace
