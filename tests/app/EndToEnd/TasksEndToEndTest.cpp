// The task board as a person reaches it in the built program under a virtual
// X display: the Tasks view by its shortcut, a task added by a click, and
// the same task in the tasks card beside the conversation.

#include "app/Brisenta/BrisentaStore.h"
#include "app/Store/ProjectStore.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

// Gives each test a temporary home and an X display, starts the program in them and acts on it
// with xdotool. What the program shows is read back from its context.log, one "key: value" line
// per note, which also supplies the places to click. The order is fixed: SetUp brings up the
// display, the test fills the home, and startProgram then finds the window that focusing and
// clicking refer to.
class TasksEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // findExecutable returns an empty string for a program that isn't on the PATH, and the
        // test is then skipped instead of failed.
        xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps installs them)";
        ASSERT_TRUE(home.isValid());
        for (const char* folder : {".config", ".local/share", ".local/state", ".cache", "run", "Developer"})
            QDir(home.path()).mkpath(QLatin1String(folder));
        // The runtime directory has to belong to its user alone, with mode 0700, as the XDG rules
        // ask.
        QFile::setPermissions(home.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        startDisplay();
    }

    // Runs after a skip or a failed set-up too, so either process may be null. The program ends
    // before the display it draws on, and SIGTERM lets Xvfb remove its lock and socket.
    void TearDown() override
    {
        if (program) {
            program->sendSignal(SIGKILL);
            program->waitForFinished(5000);
        }
        if (display) {
            display->sendSignal(SIGTERM);
            display->waitForFinished(5000);
        }
    }

    // Built from nothing, so the settings and display of the person running the tests don't come
    // along. displayName is read at the time of the call, so startDisplay has to come first.
    QMap<QString, QString> environment() const
    {
        QMap<QString, QString> env;
        const QString root = home.path();
        env.insert(QStringLiteral("HOME"), root);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/.local/state"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/run"));
        env.insert(QStringLiteral("DISPLAY"), displayName);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("SHELL"), test::fake("login-shell"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        return env;
    }

    // A free display of its own, so tests running side by side never meet.
    void startDisplay()
    {
        // Starting from the process ID spreads parallel tests over the numbers 93 to 292. With
        // process ID 1234 the tries are 127, 134, 141 and so on, below 500.
        for (int number = 93 + int(getpid() % 200); number < 500; number += 7) {
            // A lock file means that an X server already holds the number, or left it behind.
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            ChildProcess::Options options;
            options.executable = xvfb;
            // Without -noreset the server would reset whenever its last client left, and each
            // xdotool call is a client that comes and goes.
            options.arguments = {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                                 QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                 QStringLiteral("-noreset")};
            options.environment = ChildProcess::currentEnvironment();
            display = ChildProcess::start(options);
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            // The wait ends when the socket appears or when Xvfb exits. An Xvfb that has exited is
            // passed over and the next number is tried.
            if (test::waitUntil([&] { return QFile::exists(socket) || display->waitForFinished(0); }, 10000)
                && !display->exitStatus()) {
                displayName = QStringLiteral(":%1").arg(number);
                return;
            }
        }
        FAIL() << "no virtual display could be started";
    }

    // The database entry must be written before the start, so that the program finds set-up done
    // when it reads it. setValue takes the value first and the key second.
    void startProgram()
    {
        // Engine set-up is behind this home already.
        BrisentaStore(home.filePath(QStringLiteral(".local/share/Mirovanti/brisenta/app.db")))
            .setValue(QStringLiteral("1"), QStringLiteral("onboardingDone"));
        ChildProcess::Options options;
        options.executable = test::mirovantiExecutable();
        options.environment = environment();
        options.workingDirectory = home.path();
        // O_APPEND keeps earlier output if the program is started again in the same home. The
        // child writes through its own descriptor, so this one is closed once it has started.
        const int errors = ::open(QFile::encodeName(home.filePath(QStringLiteral("program.err"))).constData(),
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        options.stderrMode = ChildProcess::Stdio::descriptor(errors);
        program = ChildProcess::start(options);
        ::close(errors);
        ASSERT_TRUE(test::waitUntil(
            [&] {
                // A search may print several window IDs, one to a line. The first is kept in
                // window, which focusWindow and clickPlaceUntil use from then on.
                window = tool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Mirovanti$")})
                             .section(u'\n', 0, 0);
                return !window.isEmpty();
            },
            30000))
            << "the main window never appeared";
        // A window can be found before anything is drawn in it, so the first paint is awaited
        // before keys or clicks are sent.
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("firstWindowPaint")).isEmpty(); }, 20000));
    }

    // Runs xdotool with the arguments; its output, trimmed.
    QString tool(const QStringList& arguments)
    {
        ChildProcess::Options options;
        options.executable = xdotool;
        options.arguments = arguments;
        options.environment = environment();
        options.stdoutMode = ChildProcess::Stdio::pipe();
        // The output is read after xdotool has ended, so it has to fit in the pipe's buffer: a
        // command that printed more would block until the 20 second wait ran out.
        std::unique_ptr<ChildProcess> run = ChildProcess::start(options);
        // The descriptor is taken over from the process object, so it is closed here after
        // reading.
        const int out = run->takeStdout();
        run->waitForFinished(20000);
        QByteArray text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(out, buffer, sizeof buffer)) > 0)
            text.append(buffer, got);
        ::close(out);
        return QString::fromUtf8(text).trimmed();
    }

    // The notes the program keeps on what it shows.
    QString note(const QString& key) const
    {
        QFile log(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        // The first line that starts with the key and ": " wins. For "project: board" the key has
        // 7 bytes, and skipping 9 leaves "board". The colon keeps "tasks" from matching
        // "tasksPane". A missing log and a missing key both give an empty string.
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.startsWith(key.toUtf8() + ": "))
                return QString::fromUtf8(line.mid(key.toUtf8().size() + 2));
        return {};
    }
    QString contextLog() const
    {
        QFile log(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // Keys go to whichever window has the focus, so this comes before keys. With --sync, xdotool
    // returns only once the focus has changed.
    void focusWindow() { tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}); }
    void keys(const QString& chord) { tool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord}); }

    // Clicks where the program noted the control to be, until the condition holds: a place
    // noted while the window was still settling may have moved since.
    bool clickPlaceUntil(const QString& key, const std::function<bool()>& condition)
    {
        // Up to four tries. Each waits 20 seconds for a place with a comma in it and gives up at
        // once if none comes; after the click the condition gets 5 seconds. An effect that takes
        // longer to show is clicked for again.
        for (int attempt = 0; attempt < 4; ++attempt) {
            QString place;
            if (!test::waitUntil([&] { return (place = note(key)).contains(u','); }, 20000))
                return false;
            focusWindow();
            tool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, place.section(u',', 0, 0),
                  place.section(u',', 1, 1), QStringLiteral("click"), QStringLiteral("1")});
            if (test::waitUntil(condition, 5000))
                return true;
        }
        return false;
    }

    QString xvfb;
    QString xdotool;
    QString displayName;
    QString window;
    // The folder is removed with the fixture. Members are destroyed in reverse order, so the
    // process objects below go before the home that the processes use.
    QTemporaryDir home {QDir::tempPath() + QStringLiteral("/mirovanti-e2e-XXXXXX")};
    std::unique_ptr<ChildProcess> display;
    std::unique_ptr<ChildProcess> program;
};

} // namespace

TEST_F(TasksEndToEnd, TheTasksViewAddsATaskThatTheTasksCardBesideTheChatLists)
{
    {
        // The project is stored before the program starts, and the block ends the store's life
        // first. Selecting the project makes it the one the program opens with.
        Project project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("board");
        project.path = home.filePath(QStringLiteral("Developer/board"));
        QDir().mkpath(project.path);
        QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
        ProjectStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        store.setProjects({project});
        store.setSelectedProjectID(project.id);
        store.save();
    }
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("board"); }, 20000))
        << contextLog().toStdString();

    // The View menu's Tasks (Ctrl+Shift+K): the pane's start screen.
    focusWindow();
    // The same shortcut opens the Tasks view and leaves it again, so it must be pressed exactly
    // once each way.
    keys(QStringLiteral("ctrl+shift+k"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("tasksPane")) == QLatin1String("No plan yet"); },
                                20000))
        << contextLog().toStdString();

    // The header's "New task": a row.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.tasks.newTask"), [&] {
        return note(QStringLiteral("tasksPane")) == QLatin1String("list: New task");
    })) << contextLog().toStdString();
    // QDir counts "." and ".." too, so an empty folder gives 2 and a saved task at least 3. A
    // folder that doesn't exist yet gives 0, and the wait goes on.
    ASSERT_TRUE(test::waitUntil(
        [&] { return QDir(home.filePath(QStringLiteral("Developer/board/.mirovanti/tasks"))).count() > 2; }, 20000))
        << "the board was saved";

    // Back to the conversation; its Tasks card lists the task.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+k"));
    // The card must show the same text as the pane did, which ties the two views to one task.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.tasks"), [&] {
        return note(QStringLiteral("tasksCard")) == QLatin1String("list: New task");
    })) << contextLog().toStdString();
}
