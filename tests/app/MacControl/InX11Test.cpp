// Synthetic input at a real window of an X server: the test program runs
// itself again on Xvfb with the xcb platform, where the InX11 tests post
// through XTest to a window of their own and read what it received.
#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"
#include "core/Foundation/PrivateRuntimeFolder.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDesktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;
using mirovanti::test::waitUntil;

namespace {

// Drives MacControl's input, screenshot and application calls against real windows and checks what
// comes back. UnderXvfb starts the second run, and in it the InX11 fixture shows a RecordingWindow
// whose event handlers fill plain fields. Posted input travels through the X server, so most tests
// poll those fields with waitUntil instead of reading them right after the call. Tests about other
// applications start a further process limited to TestWindowApp and find it under the name
// testapp. The platform name decides who runs: the InX11 tests skip themselves off xcb and
// UnderXvfb skips itself on it, which keeps the program from starting itself without end.
struct ReceivedKey {
    int key;
    Qt::KeyboardModifiers modifiers;
    bool operator==(const ReceivedKey&) const = default;
};

// The handlers only add to these fields and never reset them. A test that waits for new input
// clears the field first, or an event from an earlier step would end its wait at once.
class RecordingWindow : public QWidget {
public:
    QList<ReceivedKey> keys;
    QString text;
    int presses = 0;
    int doubleClicks = 0;
    QList<QPoint> wheels;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The press of a modifier arrives as a key event of its own. Dropping it leaves one entry
        // for cmd+shift+t, the T with both modifiers set. Meta is not dropped, so a Command sent
        // as Meta would show up as an extra key.
        if (event->key() == Qt::Key_Control || event->key() == Qt::Key_Shift || event->key() == Qt::Key_Alt)
            return;
        keys << ReceivedKey { event->key(), event->modifiers() };
        text += event->text();
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    // Qt's default handler passes a double click on to mousePressEvent. Overriding it keeps the
    // two counts apart: a double click gives one press and one double click, not two presses.
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
    // angleDelta is in eighths of a degree, 120 for a usual wheel notch, and a negative y means
    // scrolling down.
    void wheelEvent(QWheelEvent* event) override { wheels << event->angleDelta(); }
};

class InX11 : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running. The window member has been built
        // by then but is never shown.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "runs on Xvfb, started by UnderXvfb";
        window.setGeometry(100, 100, 400, 300);
        window.show();
        window.activateWindow();
        // Keys go to whatever window has the focus, so nothing may be posted before this one is
        // active. A failure here is fatal and the body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The server's keymap as text, to tell it was left as it was.
    static QString keymap()
    {
        // xkbcomp reads the keymap of the display named and writes it to standard output, which
        // the last argument, a dash, selects. If the tool fails, result() throws and the calling
        // test fails with it.
        QFuture<QString> dump = MacControl::shellAsync(
            QStringLiteral("/usr/bin/xkbcomp"), { QStringLiteral("-xkb"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-") },
            20);
        EXPECT_TRUE(waitUntil([&] { return dump.isFinished(); }));
        return dump.result();
    }

    // GoogleTest builds a new fixture for each test, so counts and lists start empty every time.
    RecordingWindow window;
};

struct KeyCase {
    const char* combination;
    ReceivedKey received;
};

TEST_F(InX11, KeyCombinationsArriveWithControlForCommand)
{
    // Both + and - separate the parts. Command arrives as Control, opt as Alt, and fn leaves no
    // modifier: fn+f5 is a plain F5.
    const KeyCase cases[] = {
        { "cmd+shift+t", { Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier } },
        { "cmd-space", { Qt::Key_Space, Qt::ControlModifier } },
        { "ctrl+opt+return", { Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier } },
        { "fn+f5", { Qt::Key_F5, Qt::NoModifier } },
    };
    for (const KeyCase& c : cases) {
        window.keys.clear();
        MacControl::pressKey(QString::fromUtf8(c.combination));
        ASSERT_TRUE(waitUntil([&] { return !window.keys.isEmpty(); })) << c.combination;
        // Comparing the whole list, not just its first entry, also catches a surplus key that has
        // arrived by now.
        EXPECT_EQ(window.keys, QList<ReceivedKey> { c.received }) << c.combination;
    }
}

struct KeyRefusal {
    const char* combination;
    const char* message;
};

TEST_F(InX11, BadCombinationsAreRefusedInOrder)
{
    // The rows fix which complaint wins. In hyper+f13 both parts are unknown and the modifier is
    // the one named, so modifiers are judged before the key. The last row shows that the message
    // quotes the key in lower case.
    const KeyRefusal cases[] = {
        { "", "No key given." },
        { "+", "No key given." },
        { "hyper+a", "Unknown modifier “hyper”." },
        { "hyper+f13", "Unknown modifier “hyper”." },
        { "cmd+F13", "Unknown key “f13”. Use a letter, a digit or a name like return, tab, esc, up." },
    };
    for (const KeyRefusal& c : cases) {
        try {
            MacControl::pressKey(QString::fromUtf8(c.combination));
            // Reached only when pressKey did not throw. The failure is recorded and the remaining
            // rows still run.
            ADD_FAILURE() << c.combination << " was accepted";
        } catch (const MacError& error) {
            EXPECT_EQ(error.message(), QString::fromUtf8(c.message));
        }
    }
}

TEST_F(InX11, TypedTextArrivesExactlyAndTheKeymapIsRestored)
{
    // Taken before anything is typed, as the reference for the comparison at the end.
    const QString before = keymap();
    const QString text = QStringLiteral("Grüße, é and 😀 typed: A-Z {tab} 0123456789!?.");
    const QStringList pieces = MacControl::chunked(text, 20);
    ASSERT_EQ(pieces.size(), 3);
    // The text has 45 characters but 46 UTF-16 units, since the emoji is a surrogate pair. Pieces
    // of 20 characters come out as 20, 20 and 5; counted in units, the last piece would have 6.
    EXPECT_EQ(pieces.last().size(), 5);
    MacControl::type(text);
    // Both sizes are in UTF-16 units, so the emoji counts as two on either side. The braces around
    // tab must arrive as typed characters, not as a press of the Tab key.
    EXPECT_TRUE(waitUntil([&] { return window.text.size() >= text.size(); }));
    EXPECT_EQ(window.text, text);
    QString after;
    // The keymap may be put back a little after the text has arrived, hence the polling. The last
    // dump is kept in after for the failure message.
    EXPECT_TRUE(waitUntil([&] { return (after = keymap()) == before; })) << after.toStdString();
}

TEST_F(InX11, ClicksAndScrollingReachTheWindow)
{
    const QPoint centre = window.geometry().center();
    MacControl::click(centre.x(), centre.y(), 2);
    ASSERT_TRUE(waitUntil([&] { return window.doubleClicks == 1; }));
    EXPECT_EQ(window.presses, 1);

    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50); // the next is no double click
    // The double click left this at 1, which would satisfy the next wait before the new click
    // arrives.
    window.presses = 0;
    // A count of 0 still clicks once.
    MacControl::click(centre.x(), centre.y(), 0);
    ASSERT_TRUE(waitUntil([&] { return window.presses == 1; }));

    // scroll takes no position: the wheel events go to where the pointer is, which the click above
    // put over the window.
    MacControl::scroll(0, -3);
    ASSERT_TRUE(waitUntil([&] { return !window.wheels.isEmpty(); }));
    // Even 3 pixels, far below the 40 that make a notch in the proportion test below, must produce
    // a wheel event.
    EXPECT_EQ(window.wheels.size(), 1);
    EXPECT_LT(window.wheels.first().y(), 0);
    EXPECT_EQ(window.doubleClicks, 1);
}

// A scroll's amount is pixels: a larger amount moves the window further, in
// the direction asked, on either axis.
TEST_F(InX11, ScrollingMovesFurtherTheLargerTheAmount)
{
    const QPoint centre = window.geometry().center();
    // A click soon after another (this test's, or the test's before) arrives as a double click.
    const auto clicks = [&] { return window.presses + window.doubleClicks; };
    MacControl::click(centre.x(), centre.y(), 0); // the pointer over the window
    ASSERT_TRUE(waitUntil([&] { return clicks() == 1; }));
    // The distance one scroll moved, read once a click posted after it has arrived.
    const auto distance = [&](int dx, int dy) {
        window.wheels.clear();
        const int before = clicks();
        MacControl::scroll(dx, dy);
        // The click serves as an end marker. Input arrives in the order it was posted, so once the
        // click is counted the wheel events before it have been recorded too.
        MacControl::click(centre.x(), centre.y(), 0);
        EXPECT_TRUE(waitUntil([&] { return clicks() > before; }));
        QPoint moved;
        // One scroll may arrive as several wheel events, so the distance is their sum and not the
        // first delta.
        for (const QPoint& wheel : window.wheels)
            moved += wheel;
        return moved;
    };
    const QPoint small = distance(0, -40);
    const QPoint medium = distance(0, -200);
    const QPoint large = distance(0, -400);
    EXPECT_LT(small.y(), 0);
    // Downward deltas are negative, so a longer way down is the smaller number.
    EXPECT_LT(medium.y(), small.y());
    EXPECT_LT(large.y(), medium.y());
    EXPECT_EQ(small.x(), 0);
    EXPECT_GT(distance(0, 40).y(), 0);
    const QPoint sideways = distance(-200, 0);
    EXPECT_EQ(sideways.y(), 0);
    EXPECT_NE(sideways.x(), 0);
    // 200 pixels sideways and 200 down must cover the same distance. The sign of the sideways
    // movement is left open.
    EXPECT_EQ(std::abs(sideways.x()), std::abs(medium.y()));
}

// Amounts of one, two and a half and seven notches move a scrolled view of
// this program in proportion, and the answer says how far.
TEST_F(InX11, AScrollMovesAViewInProportionToTheAmount)
{
    QScrollArea area;
    auto* page = new QWidget;
    // Tall enough that the three scrolls stay clear of the end of the range, where the bar's value
    // would be clamped and the proportion lost.
    page->setFixedSize(360, 40000);
    // The scroll area takes ownership of the page and deletes it.
    area.setWidget(page);
    // A step of the scroll bar is at most a page: taller than the largest amount.
    area.setGeometry(100, 100, 400, 800);
    area.show();
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
    const QPoint centre = area.geometry().center();
    MacControl::click(centre.x(), centre.y(), 0); // the pointer over the view
    QScrollBar* bar = area.verticalScrollBar();
    const struct {
        double notches;
        const char* answer;
    } amounts[] = { { 1, "Scrolled 40 px down." }, { 2.5, "Scrolled 100 px down." }, { 7, "Scrolled 280 px down." } };
    std::vector<int> moved;
    for (const auto& amount : amounts) {
        const int before = bar->value();
        // 2.5 notches become int(2.5 * 40) = 100 pixels, negated for down, while the answer gives
        // the amount without a sign. The bar is read on the next line without waiting, so the view
        // must have moved by the time scroll returns.
        EXPECT_EQ(MacControl::scroll(0, -int(amount.notches * 40)), QString::fromUtf8(amount.answer));
        moved.push_back(bar->value() - before);
        std::cout << amount.notches << " notches moved the view " << moved.back() << " px" << std::endl;
    }
    // Without this check a view that never moved would pass the loop below, as 0 is in proportion
    // to 0.
    ASSERT_GT(moved[0], 0);
    // One notch is the measure for the rest: if it moved the view 60 px, then 2.5 notches must
    // give 150 and 7 must give 420, each within a pixel for rounding.
    for (std::size_t i = 0; i < moved.size(); ++i)
        EXPECT_NEAR(moved[i], amounts[i].notches * moved[0], 1) << amounts[i].notches << " notches moved " << moved[i];
    EXPECT_EQ(MacControl::scroll(0, 0), QStringLiteral("Scrolled nothing: both amounts are 0."));
}

// lstat describes a link itself and not its target, so a link cannot pass with the mode of what it
// points to. The mask removes the file type and keeps the permission bits with setuid, setgid and
// sticky.
mode_t screenshotMode(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Turns both endings into text: the path on success, or the message behind a prefix that no
// absolute path starts with.
QString screenshotOutcome()
{
    QFuture<QString> shot = MacControl::screenshot();
    EXPECT_TRUE(waitUntil([&] { return shot.isFinished(); }));
    try {
        return shot.result();
    } catch (const MacError& error) {
        return QStringLiteral("error: ") + error.message();
    }
}

TEST_F(InX11, TheScreenIsCapturedScaledIntoThePrivateShotsFolder)
{
    const QString path = screenshotOutcome();
    const QString shots = *privateRuntimeFolder() + QStringLiteral("/shots");
    ASSERT_EQ(QFileInfo(path).absolutePath(), shots) << path.toStdString();
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(QLatin1String(".png")));
    EXPECT_EQ(QImage(path).size(), QSize(1512, 1008));
    // Folder and picture are for the owner alone: 0700 to enter and list, 0600 to read and write.
    EXPECT_EQ(screenshotMode(shots), 0700);
    EXPECT_EQ(screenshotMode(path), 0600);
}

TEST_F(InX11, AShotsFolderThatIsALinkIsRefused)
{
    const QString shots = *privateRuntimeFolder() + QStringLiteral("/shots");
    // An earlier test may have left a real folder here, and a link cannot be created over an
    // existing path.
    QDir(shots).removeRecursively();
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), shots));
    const QString outcome = screenshotOutcome();
    // Removes the link and not its target, before the checks, so that later screenshots don't meet
    // it.
    QFile::remove(shots);
    EXPECT_TRUE(outcome.startsWith(QLatin1String("error: The screenshot folder"))) << outcome.toStdString();
    // The refusal must come before anything is written through the link.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

// The window of another application: this program again, with accessibility
// on, until its window closes.
TEST(TestWindowApp, ShowsAWindowUntilItCloses)
{
    // Without this gate a run of the whole program would open the window and wait here for someone
    // to close it.
    if (qEnvironmentVariable("MAC_CONTROL_TEST_WINDOW") != QLatin1String("1"))
        GTEST_SKIP() << "started by the InX11 tests";
    // The name by which the other tests find this process in the list of running applications.
    QCoreApplication::setApplicationName(QStringLiteral("testapp"));
    RecordingWindow window;
    window.setWindowTitle(QStringLiteral("TestApp"));
    window.setGeometry(600, 100, 300, 200);
    window.show();
    window.activateWindow();
    // A request to quit closes the window, which ends the wait and lets the process finish
    // normally. The limit ends a copy that nobody closes.
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 120000));
}

// WITH_OWN_PID in `more` sets GIO_LAUNCHED_DESKTOP_FILE_PID to the app's pid, as a launch does.
std::unique_ptr<ChildProcess> startTestWindowApp(const QMap<QString, QString>& more = {})
{
    ChildProcess::Options app;
    app.executable = QCoreApplication::applicationFilePath();
    // The filter keeps the copy from running the InX11 tests, which would start copies of their
    // own.
    app.arguments = { QStringLiteral("--gtest_filter=TestWindowApp.*") };
    if (more.contains(QStringLiteral("WITH_OWN_PID"))) {
        // The shell receives the program as $0 and the filter as $1. $$ is the shell's pid, and
        // exec replaces the shell without changing it, so the exported number is the pid of the
        // running application.
        app.arguments = { QStringLiteral("-c"), QStringLiteral("export GIO_LAUNCHED_DESKTOP_FILE_PID=$$; exec \"$0\" \"$1\""),
                          app.executable, app.arguments.front() };
        app.executable = QStringLiteral("/bin/sh");
    }
    app.environment = ChildProcess::currentEnvironment();
    app.environment.insert(QStringLiteral("MAC_CONTROL_TEST_WINDOW"), QStringLiteral("1"));
    app.environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // Inserted last, so a caller's value replaces an inherited one of the same name.
    app.environment.insert(more);
    return ChildProcess::start(app);
}

// Output of a tool on the test's X server.
QString runTool(const QString& tool, const QStringList& arguments)
{
    QFuture<QString> run = MacControl::shellAsync(tool, arguments, 20);
    EXPECT_TRUE(waitUntil([&] { return run.isFinished(); }));
    try {
        return run.result();
    } catch (const MacError& error) {
        // A failing tool is recorded as a test failure, and the caller goes on with empty output.
        ADD_FAILURE() << tool.toStdString() << ": " << error.message().toStdString();
        return {};
    }
}

// Sets _NET_WM_STATE_HIDDEN, what a window manager writes on a window it
// minimises, on every shown window of the process; false when it has none.
bool markWindowsMinimised(pid_t pid)
{
    // xdotool prints one window id per line; skipping empty parts drops what follows the last
    // newline.
    const QStringList windows = runTool(QStringLiteral("/usr/bin/xdotool"),
                                        { QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                          QStringLiteral("--pid"), QString::number(pid) })
                                    .split(u'\n', Qt::SkipEmptyParts);
    // The format 32a tells xprop that the value is an atom. Setting the property replaces its
    // whole value, so other states the window had are dropped from it.
    for (const QString& window : windows)
        runTool(QStringLiteral("/usr/bin/xprop"),
                { QStringLiteral("-id"), window.trimmed(), QStringLiteral("-f"), QStringLiteral("_NET_WM_STATE"),
                  QStringLiteral("32a"), QStringLiteral("-set"), QStringLiteral("_NET_WM_STATE"),
                  QStringLiteral("_NET_WM_STATE_HIDDEN") });
    return !windows.isEmpty();
}

bool listsTestApp(const QList<MacControl::AppInfo>& apps)
{
    return std::any_of(apps.begin(), apps.end(), [](const auto& app) { return app.name == QLatin1String("testapp"); });
}

TEST_F(InX11, TheTestWindowsApplicationIsListedAndFrontmost)
{
    const std::unique_ptr<ChildProcess> app = startTestWindowApp();
    EXPECT_TRUE(waitUntil([] { return listsTestApp(MacControl::runningApps()); }, 30000));
    EXPECT_TRUE(waitUntil([] {
        const std::optional<MacControl::AppInfo> front = MacControl::frontmostApp();
        return front && front->name == QLatin1String("testapp");
    }, 30000));
    // The name is matched without regard to case, and the answer repeats the caller's spelling.
    EXPECT_EQ(MacControl::quitApp(QStringLiteral("TESTAPP")), "Asked TESTAPP to quit.");
    EXPECT_TRUE(waitUntil([&] { return app->exitStatus().has_value(); }, 30000)) << "it kept running";
    // Ends the process if it ignored the request, so that waitForFinished cannot hang. One that
    // has already exited keeps its own status, which the next check tells from a kill.
    app->sendSignal(SIGKILL);
    app->waitForFinished();
    EXPECT_EQ(app->exitStatus(), (ChildProcess::ExitStatus { false, 0 })) << "it did not close its window itself";
    try {
        MacControl::quitApp(QStringLiteral("x"));
        ADD_FAILURE() << "x was found";
    } catch (const MacError& error) {
        EXPECT_EQ(error.message(), "“x” isn't running.");
    }
}

// Success and refusal both come back as plain text, so one comparison covers either.
QString openOutcome(const QString& name)
{
    QFuture<QString> opened = MacControl::openApp(name);
    EXPECT_TRUE(waitUntil([&] { return opened.isFinished(); }, 30000));
    try {
        return opened.result();
    } catch (const MacError& error) {
        return error.message();
    }
}

TEST_F(InX11, ADesktopEntryIsOpenedAndActivated)
{
    QTemporaryDir data;
    // Desktop entries are looked up in the applications folder below XDG_DATA_HOME.
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("applications")));
    QFile entry(data.filePath(QStringLiteral("applications/org.example.TestApp.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The entry starts the program through env, because the copy shows its window only when it
    // finds the variable set.
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=TestApp\nStartupWMClass=testapp\n"
                               "Exec=env MAC_CONTROL_TEST_WINDOW=1 "
                               "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 %1 --gtest_filter=TestWindowApp.*\n")
                    .arg(QCoreApplication::applicationFilePath())
                    .toUtf8());
    // Closing writes out the buffered text, which must be on disk before openApp looks for the
    // entry.
    entry.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    EXPECT_EQ(openOutcome(QStringLiteral("nope")), "No application named “nope”.");
    // Found without regard to case, and answered with the entry's own Name.
    EXPECT_EQ(openOutcome(QStringLiteral("testapp")), "Activated TestApp.");
    // With no application in front, an empty AppInfo makes the comparisons below fail instead of
    // reading an empty optional.
    const MacControl::AppInfo front = MacControl::frontmostApp().value_or(MacControl::AppInfo {});
    EXPECT_EQ(front.name, "testapp");
    // Started from the entry: listed by its id, and quit by it.
    EXPECT_EQ(front.bundleID, "org.example.TestApp");
    EXPECT_EQ(MacControl::quitApp(QStringLiteral("org.example.TestApp")), "Asked org.example.TestApp to quit.");
    // openApp started the process, so there is no ChildProcess to ask for an exit status. Its
    // disappearance from the list stands for its end.
    EXPECT_TRUE(waitUntil([] { return !listsTestApp(MacControl::runningApps()); }, 30000));
    qunsetenv("XDG_DATA_HOME");
}

// An application's desktop entry: the one a desktop shell says it started
// it from, else the one whose StartupWMClass its windows carry. Minimised
// everywhere, the application is hidden.
TEST_F(InX11, AnAppNamesItsDesktopEntryAndSaysWhenItIsHidden)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(QStringLiteral("applications")));
    QFile entry(data.filePath(QStringLiteral("applications/org.example.Windowed.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // This entry is never launched. It only has to be matched by its StartupWMClass.
    entry.write("[Desktop Entry]\nType=Application\nName=Windowed\nExec=true\nStartupWMClass=mirovanti-windowed\n");
    entry.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    struct Case {
        QMap<QString, QString> environment;
        const char* id;
    };
    // In the first row Qt's xcb platform takes the instance name in WM_CLASS from RESOURCE_NAME,
    // which matches the entry written above. In the second no entry file is written for the id,
    // which is the file name in the variable without its .desktop ending.
    const std::vector<Case> cases {
        { { { QStringLiteral("RESOURCE_NAME"), QStringLiteral("mirovanti-windowed") } }, "org.example.Windowed" },
        // What a desktop shell's launch leaves in the started process (the pid is the shell's below, which execs).
        { { { QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), QStringLiteral("/usr/share/applications/org.example.Launched.desktop") },
            { QStringLiteral("WITH_OWN_PID"), QStringLiteral("1") } },
          "org.example.Launched" },
    };
    for (const Case& row : cases) {
        const std::unique_ptr<ChildProcess> app = startTestWindowApp(row.environment);
        const auto listed = [] {
            const QList<MacControl::AppInfo> apps = MacControl::runningApps();
            const auto found = std::find_if(apps.begin(), apps.end(),
                                            [](const auto& app) { return app.name == QLatin1String("testapp"); });
            // An absent application gives an empty AppInfo, so the polls below simply see no match
            // yet.
            return found == apps.end() ? MacControl::AppInfo {} : *found;
        };
        // Its window may come after it joins the accessibility bus.
        EXPECT_TRUE(waitUntil([&] { return listed().bundleID == QLatin1String(row.id); }, 30000))
            << row.id << ": " << listed().bundleID.toStdString();
        EXPECT_FALSE(listed().isHidden);
        // Fatal when no window was marked, since the wait for isHidden could then not succeed.
        ASSERT_TRUE(markWindowsMinimised(app->pid()));
        EXPECT_TRUE(waitUntil([&] { return listed().isHidden; })) << row.id;
        MacControl::quitApp(QString::fromUtf8(row.id));
        // The next row looks for the same name, testapp, so this process must be gone before
        // another starts.
        EXPECT_TRUE(waitUntil([&] { return app->exitStatus().has_value(); }, 30000)) << row.id << " kept running";
    }
    qunsetenv("XDG_DATA_HOME");
}

// Starts Xvfb and this program again on it, running the InX11 tests.
TEST(UnderXvfb, InputReachesAWindow)
{
    // The copy started below runs on xcb. Skipping there stops it from starting yet another server
    // and copy.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "already on the X server";
    test::XvfbDesktop desktop;
    if (!desktop.start())
        SKIP_MISSING(desktop.missing.toStdString());
    QTemporaryDir runtime; // the screenshots' private folder is made inside
    // Owner-only access, 0700, as a runtime folder is expected to have.
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QMap<QString, QString> environment = desktop.environment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    ChildProcess::ExitStatus status;
    // The filter selects the InX11 tests alone; the window application is started by them when
    // needed.
    const QByteArray output = test::runThisProgram(environment, QStringLiteral("InX11.*"), status);
    EXPECT_TRUE(test::childPassed(output, status));
}

} // namespace
