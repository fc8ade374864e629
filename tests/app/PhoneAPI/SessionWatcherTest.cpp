// What the phone hears of the desktop's terminals: a changed screen, and one
// quiet moment after it, on a clock the test moves.

#include "app/Models/Project.h"
#include "app/PhoneAPI/SessionWatcher.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks what SessionWatcher announces about one running terminal, with time moved by hand. The
// watcher's clock reads the fixture's now, and its callback appends each event to heard. show()
// feeds bytes straight to the terminal's screen, and tickAfter() moves now before it calls tick(),
// so no test waits out the two quiet seconds. The first tick that meets a terminal only notes its
// state, which is why the tests begin with a plain tick before they expect events.
struct Heard {
    QString event;
    Json payload;
};

class SessionWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        shop.name = QStringLiteral("Shop");
        shop.path = home() + QStringLiteral("/Shop");
        QDir().mkpath(shop.path);
        // A program that writes nothing: the screen is what the test feeds it.
        quiet = SessionSpec::make(QStringLiteral("quiet"), SessionSpec::Kind::command(QStringLiteral("sleep 600")));
        shop.sessions = { quiet };
        store.setProjects({ shop });
        // Reads the member at each call, so time stands still for the watcher except where
        // tickAfter() moves it.
        watcher.clock = [this] { return now; };
        terminal = TerminalRegistry::shared().controller(quiet, shop);
        // The command must be up before a test starts, as the payloads are expected to say
        // "running": true.
        ASSERT_TRUE(waitUntil([&] { return terminal->isRunning(); }, 30000));
    }
    void TearDown() override { TerminalRegistry::shared().closeAll(shop); }

    void show(const QByteArray& bytes) { terminal->termView()->session().screen().feed(bytes); }
    void tickAfter(int milliseconds)
    {
        now = now.addMSecs(milliseconds);
        watcher.tick();
    }
    QStringList events() const
    {
        QStringList names;
        for (const Heard& one : heard)
            names << one.event;
        return names;
    }

    ProjectStore store { home() + QStringLiteral("/projects.json") };
    Project shop;
    SessionSpec quiet;
    TerminalController* terminal = nullptr;
    QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
    std::vector<Heard> heard;
    // Declared after heard, which its callback writes to, so it is destroyed before that list.
    SessionWatcher watcher { [this](const QString& event, const Json& payload) { heard.push_back({ event, payload }); } };
};

} // namespace

TEST_F(SessionWatcherTest, AChangeIsAnnouncedAndOneQuietMomentFollowsIt)
{
    show("already here\r\n");
    watcher.tick();
    EXPECT_TRUE(heard.empty()) << "the first sight is only noted";
    tickAfter(3000);
    EXPECT_TRUE(heard.empty()) << "nothing changed since";

    QByteArray many;
    for (int line = 1; line <= 100; ++line)
        many += "line " + QByteArray::number(line) + "\r\n";
    show(many);
    tickAfter(500);
    ASSERT_EQ(events(), QStringList { "session.output" });
    const Json& output = heard[0].payload;
    EXPECT_EQ(output["session"], uuidText(quiet.id).toStdString());
    EXPECT_EQ(output["project"], "Shop");
    EXPECT_EQ(output["running"], true);
    const QStringList screen = QString::fromStdString(output["screen"].get<std::string>()).split('\n');
    EXPECT_EQ(screen.size(), SessionWatcher::screenLines);
    EXPECT_EQ(screen.last(), "line 100");
    // Exactly session, project, running and screen.
    EXPECT_EQ(output.size(), 4u);

    // The change was noted at the previous tick. 1999 ms later is one short; the next tick makes
    // it 2000, and the bound itself already counts as quiet.
    tickAfter(1999);
    EXPECT_EQ(heard.size(), 1u) << "not yet two seconds";
    tickAfter(1);
    ASSERT_EQ(events(), (QStringList { "session.output", "session.idle" }));
    // Compared whole: an idle event carries no screen.
    EXPECT_EQ(heard[1].payload, (Json { { "session", uuidText(quiet.id).toStdString() }, { "project", "Shop" }, { "running", true } }));
    tickAfter(500);
    tickAfter(5000);
    EXPECT_EQ(heard.size(), 2u) << "one idle event per quiet spell";
}

TEST_F(SessionWatcherTest, AScreenThatKeepsChangingIsNeverIdle)
{
    watcher.tick();
    for (int second = 0; second < 12; ++second) {
        show("tick " + QByteArray::number(second) + "\r\n");
        tickAfter(500);
    }
    // Twelve changes 500 ms apart span six seconds, but the gap since the last one never reaches
    // two, so each tick gives one output event and no idle.
    EXPECT_EQ(events(), QStringList(12, QStringLiteral("session.output")));
}

TEST_F(SessionWatcherTest, ThePhonesInputIsFollowedByAQuietMomentEvenWithoutAChange)
{
    watcher.expectReply(quiet.id);
    watcher.tick();
    EXPECT_TRUE(heard.empty()) << "a terminal not yet seen is first noted quietly";
    // Asked again now that the terminal is known. Its first sight counts as the last change, so
    // 500 ms is too soon and 500 + 1500 = 2000 ms brings the idle event.
    watcher.expectReply(quiet.id);
    tickAfter(500);
    EXPECT_TRUE(heard.empty()) << "the last change is only half a second old";
    tickAfter(1500);
    EXPECT_EQ(events(), QStringList { "session.idle" });

    tickAfter(10000);
    // The quiet spell was already announced, and ten more seconds added nothing. Expecting a reply
    // allows one more idle event, due at the very next tick.
    watcher.expectReply(quiet.id);
    tickAfter(500);
    EXPECT_EQ(events(), (QStringList { "session.idle", "session.idle" })) << "the last change is long past";
}

TEST_F(SessionWatcherTest, ASessionWithoutATerminalIsNotWatched)
{
    watcher.tick();
    ASSERT_TRUE(watcher.states().contains(quiet.id));
    SessionSpec never = SessionSpec::make(QStringLiteral("never started"), SessionSpec::Kind::shell());
    // Edits a copy of the list and stores it again. The new session is in the project, but no
    // controller was ever asked for, so there is no terminal to watch.
    std::vector<Project> projects = store.projects();
    projects[0].sessions.push_back(never);
    store.setProjects(projects);
    watcher.tick();
    EXPECT_FALSE(watcher.states().contains(never.id));

    // Closing the terminal makes the next tick forget its state, and it does so without an event.
    TerminalRegistry::shared().close(quiet.id);
    watcher.tick();
    EXPECT_FALSE(watcher.states().contains(quiet.id));
    EXPECT_TRUE(heard.empty());
}
