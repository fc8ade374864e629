// The built program under a virtual X display, driven from outside by
// xdotool as a person would drive it: real key presses and clicks.

#include "core/Foundation/Json.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Store/ProjectStore.h"
#include "core/System/ChildProcess.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

constexpr const char* fakeReply = "The fake engine heard you.";

class MainWindowEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (xvfb.isEmpty() || xdotool.isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps installs them)";
        ASSERT_TRUE(home.isValid());
        for (const char* folder : { ".config", ".local/share", ".local/state", ".cache", "run", "Developer" })
            QDir(home.path()).mkpath(QLatin1String(folder));
        QFile::setPermissions(
            home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        startDisplay();
        // The engines are installed as npm installs them for one user: links
        // in ~/.local/bin, a folder the login shell's search path lacks.
        QDir(home.path()).mkpath(QStringLiteral(".local/bin"));
        for (const char* engine : { "claude", "codex" })
            ASSERT_TRUE(QFile::link(test::fake(QLatin1String(engine)),
                home.filePath(QStringLiteral(".local/bin/") + QLatin1String(engine))));
        QFile scenario(home.filePath(QStringLiteral("scenario.json")));
        ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
        // The reply follows the replayed request, as the real CLI answers.
        scenario.write(QByteArray(R"({"claude":{"onUser":[
            {"stdout":{"type":"user","message":{"role":"user","content":"{content}"}}},
            {"stdout":{"type":"assistant","message":{"id":"m1","role":"assistant","content":[{"type":"text","text":"REPLY"}]}}},
            {"stdout":{"type":"result","subtype":"success","is_error":false,"result":"REPLY","num_turns":1}}],
            "commands":{"auth status":[{"stdout":"{\"loggedIn\":true,\"email\":\"e2e@example.com\"}"}]}},
          "codex":{"commands":{"login status":[{"stdout":"Logged in using ChatGPT"}]}}})")
                           .replace("REPLY", fakeReply));
    }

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

    QMap<QString, QString> environment() const
    {
        return environment(test::fake("login-shell"));
    }

    QMap<QString, QString> environment(const QString& shell) const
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
        env.insert(QStringLiteral("SHELL"), shell);
        env.insert(QStringLiteral("FAKE_SCENARIO"), root + QStringLiteral("/scenario.json"));
        env.insert(QStringLiteral("FAKE_LOG"), root + QStringLiteral("/engine.log"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        return env;
    }

    // A free display of its own, so tests running side by side never meet.
    void startDisplay()
    {
        for (int number = 90 + int(getpid() % 200); number < 500; number += 7) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            ChildProcess::Options options;
            options.executable = xvfb;
            options.arguments = { QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                // Else the server resets whenever its last client leaves, dropping a client
                // that is connecting just then: xdotool ending as the program starts.
                QStringLiteral("-noreset") };
            options.environment = ChildProcess::currentEnvironment();
            display = ChildProcess::start(options);
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (test::waitUntil([&] { return QFile::exists(socket) || display->waitForFinished(0); }, 10000)
                && !display->exitStatus()) {
                displayName = QStringLiteral(":%1").arg(number);
                return;
            }
        }
        FAIL() << "no virtual display could be started";
    }

    // The fake login shell answers only "-lic": a run that types into a shell starts with a real one.
    // For runs about what comes after the first start: engine set-up is behind this home already.
    void skipEngineSetup()
    {
        BrisentaStore(home.filePath(QStringLiteral(".local/share/Mirovanti/brisenta/app.db")))
            .setValue(QStringLiteral("1"), QStringLiteral("onboardingDone"));
    }

    void startProgram(const QString& shell = test::fake("login-shell"))
    {
        ChildProcess::Options options;
        options.executable = test::mirovantiExecutable();
        options.environment = environment(shell);
        options.workingDirectory = home.path();
        const int errors = ::open(QFile::encodeName(programErrorsPath()).constData(),
            O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        options.stderrMode = ChildProcess::Stdio::descriptor(errors);
        program = ChildProcess::start(options);
        ::close(errors);
        ASSERT_FALSE(findWindow().isEmpty()) << "the main window never appeared; the program wrote:\n"
                                             << programErrors().toStdString();
        // Keys go to a window that has drawn itself.
        ASSERT_TRUE(test::waitUntil([&] { return !note(QStringLiteral("firstWindowPaint")).isEmpty(); }, 20000));
    }

    // Runs xdotool with the arguments; its output, trimmed.
    QString tool(const QStringList& arguments, int timeoutMs = 20000)
    {
        ChildProcess::Options options;
        options.executable = xdotool;
        options.arguments = arguments;
        options.environment = environment();
        options.stdoutMode = ChildProcess::Stdio::pipe();
        std::unique_ptr<ChildProcess> run = ChildProcess::start(options);
        const int out = run->takeStdout();
        run->waitForFinished(timeoutMs);
        QByteArray text;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(out, buffer, sizeof buffer)) > 0)
            text.append(buffer, got);
        ::close(out);
        return QString::fromUtf8(text).trimmed();
    }

    QString findWindow()
    {
        QString found;
        test::waitUntil(
            [&] {
                found = tool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Mirovanti$") })
                            .section(u'\n', 0, 0);
                return !found.isEmpty();
            },
            30000);
        window = found;
        return found;
    }

    // Clicks where the program noted the control to be.
    void clickPlace(const QString& key)
    {
        // "off" (a control not on screen) is no place.
        QString place;
        ASSERT_TRUE(test::waitUntil([&] { return (place = note(key)).contains(u','); }, 20000))
            << key.toStdString() << " was never placed";
        tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, place.section(u',', 0, 0),
            place.section(u',', 1, 1), QStringLiteral("click"), QStringLiteral("1") });
    }

    // Clicks the noted place until the condition holds: a place noted while the window was still
    // settling may have moved since.
    bool clickPlaceUntil(const QString& key, const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            clickPlace(key);
            if (test::waitUntil(condition, 5000))
                return true;
        }
        return false;
    }

    // Makes the window wide enough for the session pane's left column beside the conversation (at its first
    // size the pane shows strips of cards), and waits for the card to be drawn there.
    ::testing::AssertionResult widenForTheLeftColumn(const QString& card)
    {
        const QString before = note(QStringLiteral("card ") + card);
        tool({ QStringLiteral("windowsize"), window, QStringLiteral("1800"), QStringLiteral("1000") });
        if (test::waitUntil(
                [&] {
                    const QString now = note(QStringLiteral("card ") + card);
                    return now.split(u' ').size() == 2 && now != before;
                },
                20000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the left column was not laid out at the new size: "
                                             << contextLog().toStdString();
    }

    // Clicks where the program last drew a control ("x y") until the condition holds: a control noted while
    // the window was still settling may have moved since. A control that went ("off") is not clicked again.
    ::testing::AssertionResult clickDrawnUntil(const QString& key, const std::function<bool()>& condition)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            QString place;
            if (!test::waitUntil(
                    [&] {
                        place = note(key);
                        return condition() || place.split(u' ').size() == 2;
                    },
                    20000))
                return ::testing::AssertionFailure() << key.toStdString() << " was never drawn; notes:\n"
                                                     << contextLog().toStdString();
            if (condition())
                return ::testing::AssertionSuccess();
            tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, place.section(u' ', 0, 0),
                place.section(u' ', 1, 1), QStringLiteral("click"), QStringLiteral("1") });
            if (test::waitUntil(condition, 5000))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "clicking " << key.toStdString() << " did nothing; notes:\n"
                                             << contextLog().toStdString();
    }
    ::testing::AssertionResult clickCardUntil(const QString& card, const std::function<bool()>& condition)
    {
        return clickDrawnUntil(QStringLiteral("card ") + card, condition);
    }

    void focusWindow() { tool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), window }); }

    void keys(const QString& chord) { tool({ QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord }); }
    void type(const QString& text)
    {
        tool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
    }

    // The notes the program keeps on what it shows. A value of several lines (what a terminal shows) goes on
    // until the line that starts the next note.
    QString note(const QString& key) const
    {
        static const QRegularExpression noteStart(QStringLiteral("^[A-Za-z][A-Za-z0-9 ._]*: "));
        const QStringList lines = contextLog().split(u'\n');
        for (qsizetype at = 0; at < lines.size(); ++at) {
            if (!lines[at].startsWith(key + QStringLiteral(": ")))
                continue;
            QStringList value { lines[at].mid(key.size() + 2) };
            while (++at < lines.size() && !lines[at].isEmpty() && !noteStart.match(lines[at]).hasMatch())
                value << lines[at];
            return value.join(u'\n');
        }
        return {};
    }

    // Clicks a point of the main window, given as "x,y".
    void click(const QString& at)
    {
        tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, at.section(u',', 0, 0),
            at.section(u',', 1, 1), QStringLiteral("click"), QStringLiteral("1") });
    }

    // Waits for a note naming where a control is, and presses it.
    ::testing::AssertionResult press(const QString& control)
    {
        QString at;
        if (!test::waitUntil(
                [&] {
                    at = note(control);
                    return at.contains(u',');
                },
                20000))
            return ::testing::AssertionFailure() << control.toStdString() << " never showed: " << at.toStdString()
                                                 << "; notes:\n" << contextLog().toStdString();
        focusWindow();
        click(at);
        return ::testing::AssertionSuccess();
    }

    // Clicks into the message box at the foot of the conversation, types a message and sends it.
    void sendMessage(const QString& text)
    {
        const QString geometry = tool({ QStringLiteral("getwindowgeometry"), window });
        const QString size = geometry.section(QStringLiteral("Geometry: "), 1).section(u'\n', 0, 0);
        const int width = size.section(u'x', 0, 0).toInt();
        const int height = size.section(u'x', 1, 1).toInt();
        ASSERT_GT(width, 0) << geometry.toStdString();
        focusWindow();
        click(QStringLiteral("%1,%2").arg(width * 2 / 3).arg(height - 90));
        type(text);
        keys(QStringLiteral("Return"));
    }

    // The fake engines' recorded starts, as argument lists, of one program.
    std::vector<QStringList> engineStarts(const char* program) const
    {
        std::vector<QStringList> starts;
        QFile log(home.filePath(QStringLiteral("engine.log")));
        if (!log.open(QIODevice::ReadOnly))
            return starts;
        for (const QByteArray& line : log.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const Json entry = Json::parse(line.toStdString(), nullptr, false);
            if (!entry.is_object() || entry.value("event", "") != "start" || entry.value("program", "") != program)
                continue;
            QStringList argv;
            for (const Json& word : entry.value("argv", Json::array()))
                argv << QString::fromStdString(word.get<std::string>());
            starts.push_back(argv);
        }
        return starts;
    }
    int engineRuns(const char* program, const QStringList& argv) const
    {
        const auto starts = engineStarts(program);
        return int(std::count(starts.begin(), starts.end(), argv));
    }
    int loginShellProbes() const
    {
        QFile counted(home.filePath(QStringLiteral("engine.log.login-shell")));
        return counted.open(QIODevice::ReadOnly) ? int(counted.readAll().count('\n')) : 0;
    }

    QString programErrorsPath() const { return home.filePath(QStringLiteral("program.err")); }
    QString programErrors() const
    {
        QFile file(programErrorsPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString contextLog() const
    {
        QFile log(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    }

    // The transcript copies the session archive keeps, joined.
    QByteArray archivedTranscripts() const
    {
        QByteArray all;
        QDirIterator copies(home.filePath(QStringLiteral(".local/share/Mirovanti/sessions")),
            { QStringLiteral("*.json") }, QDir::Files, QDirIterator::Subdirectories);
        while (copies.hasNext()) {
            QFile copy(copies.next());
            if (copy.open(QIODevice::ReadOnly) && copy.fileName().contains(QLatin1String("/copies/")))
                all += copy.readAll();
        }
        return all;
    }

    QByteArray storedProjects() const
    {
        QFile file(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // One project in ~/Developer, stored and selected as the program finds it at its start.
    void seedProject(const QString& name)
    {
        Project project;
        project.id = QUuid::createUuid();
        project.name = name;
        project.path = home.filePath(QStringLiteral("Developer/") + name);
        QDir().mkpath(project.path);
        // The store's folder, which the program makes at its first start.
        QDir().mkpath(home.filePath(QStringLiteral(".local/share/Mirovanti")));
        ProjectStore store(home.filePath(QStringLiteral(".local/share/Mirovanti/projects.json")));
        store.setProjects({ project });
        store.setSelectedProjectID(project.id);
        store.save();
    }

    // Adds a project through the New Project card: its shortcut, its name, Return.
    void addProjectThroughTheCard(const QString& name, const QString& shortcut = QStringLiteral("ctrl+n"))
    {
        focusWindow();
        keys(shortcut);
        ASSERT_TRUE(
            test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("New Project"); }, 20000))
            << "the New Project card did not appear";
        type(name);
        keys(QStringLiteral("Return"));
    }

    QString xvfb;
    QString xdotool;
    QString displayName;
    QString window;
    QTemporaryDir home { QDir::tempPath() + QStringLiteral("/mirovanti-e2e-XXXXXX") };
    std::unique_ptr<ChildProcess> display;
    std::unique_ptr<ChildProcess> program;
};

} // namespace

// A first start as a new user meets it: engine set-up on a fresh home, a
// folder added through the New Project card, a conversation that a restart
// brings back and resumes, the Terminal tab, and both ways to quit.
TEST_F(MainWindowEndToEnd, AProjectAndAConversationThroughTheKeyboardSurviveARestart)
{
    skipEngineSetup();
    startProgram();
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("demo")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("demo"); }, 60000))
        << "the new project was not shown; notes:\n" << contextLog().toStdString();
    EXPECT_TRUE(QFileInfo(home.filePath(QStringLiteral("Developer/demo/.git"))).isDir());

    // Into the message box at the foot of the conversation, then a message.
    const QString geometry = tool({ QStringLiteral("getwindowgeometry"), window });
    const QString size = geometry.section(QStringLiteral("Geometry: "), 1).section(u'\n', 0, 0);
    const int width = size.section(u'x', 0, 0).toInt();
    const int height = size.section(u'x', 1, 1).toInt();
    ASSERT_GT(width, 0) << geometry.toStdString();
    tool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(width * 2 / 3),
        QString::number(height - 90), QStringLiteral("click"), QStringLiteral("1") });
    type(QStringLiteral("hello from the keyboard"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("transcript")) == QLatin1String(fakeReply); }, 30000))
        << "last transcript row: " << note(QStringLiteral("transcript")).toStdString();
    QFile engineLog(home.filePath(QStringLiteral("engine.log")));
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(engineLog.readAll().contains("hello from the keyboard"));

    // Quit from the menu's shortcut; Return takes the alert's default, "Quit".
    focusWindow();
    keys(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
        << "the quit alert did not appear";
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
    EXPECT_EQ(program->exitStatus()->code, 0);
    EXPECT_TRUE(storedProjects().contains("\"demo\""));
    // The conversation is kept in the project's session archive.
    const QByteArray transcripts = archivedTranscripts();
    EXPECT_TRUE(transcripts.contains("hello from the keyboard"));
    EXPECT_TRUE(transcripts.contains(fakeReply));

    // Started again, it shows the project it had.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    startProgram();
    EXPECT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("demo"); }, 20000));

    // SIGTERM right after adding a project: the program ends at once, cleanly, with the project kept.
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("second")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("second"); }, 20000))
        << contextLog().toStdString();
    program->sendSignal(SIGTERM);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus()->code, 0);
    EXPECT_FALSE(program->exitStatus()->signaled);
    EXPECT_TRUE(storedProjects().contains("\"second\""));
}

TEST_F(MainWindowEndToEnd, AFirstStartSetsUpEnginesAddsAFolderAndResumesAfterARestart)
{
    const QString folder = home.filePath(QStringLiteral("work/existing-app"));
    ASSERT_TRUE(QDir().mkpath(folder));
    startProgram();

    // Engine set-up finds both engines where npm put them.
    QString setup;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            setup = note(QStringLiteral("engineSetup"));
            // agy is not installed.
            return setup.contains(QLatin1String("Claude: Installed")) && setup.contains(QLatin1String("Codex: Installed"))
                && setup.contains(QLatin1String("Gemini: Not installed"));
        },
        30000))
        << "engine set-up shows: " << setup.toStdString();
    ASSERT_TRUE(press(QStringLiteral("engineSetupContinue")));

    // The New Project card, "Open existing folder…", the folder typed into the chooser.
    focusWindow();
    keys(QStringLiteral("ctrl+n"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("New Project"); }, 20000))
        << "the New Project card did not appear";
    ASSERT_TRUE(press(QStringLiteral("openExistingFolder")));
    // The chooser takes keys once it is up: the typed path, then Return
    // (a second Return when the first only closed the completion list).
    QString chooser;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            chooser = tool({ QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("project folders") })
                          .section(u'\n', 0, 0);
            return !chooser.isEmpty();
        },
        20000))
        << "the folder chooser did not appear";
    tool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), chooser });
    type(folder);
    keys(QStringLiteral("Return"));
    if (!test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("existing-app"); }, 5000))
        keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("existing-app"); }, 20000))
        << "the folder was not added; notes:\n" << contextLog().toStdString();

    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("hello from the keyboard")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("transcript")) == QLatin1String(fakeReply); }, 30000))
        << "last transcript row: " << note(QStringLiteral("transcript")).toStdString();
    QString sessionID;
    for (const QStringList& argv : engineStarts("claude"))
        if (const qsizetype at = argv.indexOf(QStringLiteral("--session-id")); at >= 0 && at + 1 < argv.size())
            sessionID = argv[at + 1];
    ASSERT_FALSE(sessionID.isEmpty()) << "the first turn named no session";

    // Quit from the menu's shortcut; Return takes the alert's default, "Quit".
    focusWindow();
    keys(QStringLiteral("ctrl+q"));
    ASSERT_TRUE(
        test::waitUntil([&] { return note(QStringLiteral("alert")) == QLatin1String("Quit Mirovanti?"); }, 20000))
        << "the quit alert did not appear";
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(program->waitForFinished(30000)) << "the program did not quit";
    EXPECT_EQ(program->exitStatus()->code, 0);
    EXPECT_TRUE(storedProjects().contains("\"existing-app\""));
    // The conversation is kept in the project's session archive.
    const QByteArray transcripts = archivedTranscripts();
    EXPECT_TRUE(transcripts.contains("hello from the keyboard"));
    EXPECT_TRUE(transcripts.contains(fakeReply));

    // Started again: the conversation is back on screen, asked for once per engine and account.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    const int claudeStatusBefore = engineRuns("claude", { QStringLiteral("auth"), QStringLiteral("status") });
    const int codexStatusBefore = engineRuns("codex", { QStringLiteral("login"), QStringLiteral("status") });
    const int probesBefore = loginShellProbes();
    startProgram();
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("existing-app"); }, 20000));
    QString shown;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            shown = note(QStringLiteral("transcriptShown"));
            return shown.contains(QLatin1String("hello from the keyboard")) && shown.contains(QLatin1String(fakeReply));
        },
        30000))
        << "the transcript shows: " << shown.toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return engineRuns("claude", { QStringLiteral("auth"), QStringLiteral("status") }) > claudeStatusBefore
                && engineRuns("codex", { QStringLiteral("login"), QStringLiteral("status") }) > codexStatusBefore
                && loginShellProbes() > probesBefore;
        },
        // Only a guard: with every core busy the launch asks late.
        120000))
        << "the launch never asked the engines and the login shell: claude "
        << engineRuns("claude", { QStringLiteral("auth"), QStringLiteral("status") }) - claudeStatusBefore << ", codex "
        << engineRuns("codex", { QStringLiteral("login"), QStringLiteral("status") }) - codexStatusBefore
        << ", login shell " << loginShellProbes() - probesBefore;

    // The second message resumes the same engine session.
    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("and once more")));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QStringList& argv : engineStarts("claude"))
                if (const qsizetype at = argv.indexOf(QStringLiteral("--resume")); at >= 0 && at + 1 < argv.size())
                    return argv[at + 1] == sessionID;
            return false;
        },
        30000))
        << "no start resumed session " << sessionID.toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("transcriptShown")).contains(QLatin1String("and once more")); }, 30000));

    // The Terminal tab runs the engine the set-up found (the project's terminals
    // start with it): Claude Code itself, not the stream the conversation reads.
    ASSERT_TRUE(press(QStringLiteral("workTab.Terminal")));
    ASSERT_TRUE(test::waitUntil(
        [&] {
            for (const QStringList& argv : engineStarts("claude"))
                if (!argv.contains(QStringLiteral("-p")) && argv.contains(QStringLiteral("--append-system-prompt-file")))
                    return true;
            return false;
        },
        30000))
        << "the Terminal tab's Claude did not start; notes:\n" << contextLog().toStdString();
    EXPECT_FALSE(note(QStringLiteral("terminal")).contains(QLatin1String("command not found")));
    // A shell tab from the header's "+" (Claude Code, Claude Code · Planning, Shell) takes a typed line.
    ASSERT_TRUE(press(QStringLiteral("newSession")));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sessionTabs")).contains(QLatin1String("shell")); }, 20000))
        << contextLog().toStdString();
    type(QStringLiteral("echo o''k"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("terminal")).split(u'\n').contains(QStringLiteral("ok")); }, 30000))
        << "the shell shows: " << note(QStringLiteral("terminal")).toStdString() << "\nnotes:\n"
        << contextLog().toStdString();
    // Counted once the launch has settled: one status run per engine and account, one login shell.
    EXPECT_EQ(engineRuns("claude", { QStringLiteral("auth"), QStringLiteral("status") }) - claudeStatusBefore, 1);
    EXPECT_EQ(engineRuns("codex", { QStringLiteral("login"), QStringLiteral("status") }) - codexStatusBefore, 1);
    EXPECT_EQ(loginShellProbes() - probesBefore, 1);

    // SIGTERM right after adding a project: the program ends at once, cleanly, with the project kept. The
    // shell has the keys, and Ctrl+N is its own: the window's New Project is Ctrl+Shift+N there.
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("second"), QStringLiteral("ctrl+shift+n")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("second"); }, 20000))
        << contextLog().toStdString();
    program->sendSignal(SIGTERM);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus()->code, 0);
    EXPECT_FALSE(program->exitStatus()->signaled);
    EXPECT_TRUE(storedProjects().contains("\"second\""));
}

TEST_F(MainWindowEndToEnd, TheTerminalCardOpensAShellBesideTheChatThatTheWorkspaceTabsShowToo)
{
    // A project without terminal sessions.
    seedProject(QStringLiteral("shells"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram(QStringLiteral("/bin/bash")));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shells"); }, 20000));

    // The Terminal card in the session pane's left column unfolds it.
    ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Terminal")));
    ASSERT_TRUE(clickCardUntil(QStringLiteral("Terminal"),
        [&] { return note(QStringLiteral("terminalCard")) == QLatin1String("No terminal here yet"); }));

    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.openShell"),
                                [&] { return note(QStringLiteral("terminalCard")) == QLatin1String("terminal shell"); }))
        << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil([&] { return storedProjects().contains("\"shell\""); }, 20000));

    // Typed into the card's terminal; the shell also leaves the answer in a file to read from here.
    type(QStringLiteral("echo $((6*7)) | tee answer"));
    keys(QStringLiteral("Return"));
    // Read afresh each time: tee makes the file before it writes the answer.
    ASSERT_TRUE(test::waitUntil(
        [&] {
            QFile answer(home.filePath(QStringLiteral("Developer/shells/answer")));
            return answer.open(QIODevice::ReadOnly) && answer.readAll() == "42\n";
        },
        20000))
        << contextLog().toStdString();

    EXPECT_TRUE(clickPlaceUntil(QStringLiteral("place.workTab.Terminal"),
                                [&] { return note(QStringLiteral("sessionTabs")) == QLatin1String("[shell]"); }))
        << contextLog().toStdString();
}

namespace {

// A 24- or 32-bit ZPixmap dump of xwd as an image; null for any other form.
QImage readXwd(const QByteArray& dump)
{
    const auto field = [&](int index) -> quint32 {
        const int at = index * 4;
        if (dump.size() < at + 4)
            return 0;
        const auto* bytes = reinterpret_cast<const uchar*>(dump.constData() + at);
        return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
    };
    const quint32 headerSize = field(0), format = field(2), width = field(4), height = field(5),
                  byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qint64 pixels = qint64(headerSize) + qint64(colours) * 12;
    if (format != 2 || bitsPerPixel != 32 || width == 0 || height == 0
        || dump.size() < pixels + qint64(bytesPerLine) * height)
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(dump.constData() + pixels + qint64(bytesPerLine) * y);
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = row + x * 4;
            // LSB first: blue, green, red; MSB first: the other way round.
            image.setPixel(int(x), int(y), byteOrder == 0 ? qRgb(p[2], p[1], p[0]) : qRgb(p[1], p[2], p[3]));
        }
    }
    return image;
}

} // namespace

TEST_F(MainWindowEndToEnd, TheThreadPanelsOpenFromTheirCardsAndASideThreadAnswersInItsChat)
{
    skipEngineSetup();
    startProgram();
    ASSERT_NO_FATAL_FAILURE(addProjectThroughTheCard(QStringLiteral("demo")));
    // Only a guard: with every core busy the new project's folder and repository take long.
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("demo"); }, 60000))
        << contextLog().toStdString();

    // A window wide enough for the left column with both panels open beside the conversation.
    ASSERT_TRUE(widenForTheLeftColumn(QStringLiteral("Threads")));

    // The orchestrator's card in the left column opens its real panel.
    ASSERT_TRUE(clickCardUntil(QStringLiteral("Orchestrator"),
        [&] { return note(QStringLiteral("panel Orchestrator")) == QLatin1String("shown"); }));

    // Then the side threads' card.
    ASSERT_TRUE(clickCardUntil(
        QStringLiteral("Threads"), [&] { return note(QStringLiteral("panel Threads")) == QLatin1String("shown"); }));
    // Both stay open; the columns are made anew for the second panel, so the first one's note settles after.
    EXPECT_TRUE(test::waitUntil(
        [&] { return note(QStringLiteral("panel Orchestrator")) == QLatin1String("shown"); }, 20000))
        << "both stay open";

    // "+", the first entry, a message and Return: the fake engine's reply shows in the panel's chat.
    ASSERT_TRUE(clickDrawnUntil(QStringLiteral("new thread button"),
        [&] { return note(QStringLiteral("new thread menu")) == QLatin1String("shown"); }));
    keys(QStringLiteral("Down"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("thread chat")) == QLatin1String("open"); }, 20000))
        << contextLog().toStdString();
    type(QStringLiteral("a question on the side"));
    keys(QStringLiteral("Return"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("thread chat")) == QLatin1String(fakeReply); }, 30000))
        << contextLog().toStdString();
    QFile engineLog(home.filePath(QStringLiteral("engine.log")));
    ASSERT_TRUE(engineLog.open(QIODevice::ReadOnly));
    EXPECT_TRUE(engineLog.readAll().contains("a question on the side"));

    // The window with the panels open, as a picture.
    const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
    if (!xwd.isEmpty()) {
        ChildProcess::Options options;
        options.executable = xwd;
        options.arguments = { QStringLiteral("-silent"), QStringLiteral("-id"), window, QStringLiteral("-out"),
            home.filePath(QStringLiteral("window.xwd")) };
        options.environment = environment();
        std::unique_ptr<ChildProcess> dump = ChildProcess::start(options);
        ASSERT_TRUE(dump->waitForFinished(20000));
        QFile file(home.filePath(QStringLiteral("window.xwd")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QImage picture = readXwd(file.readAll());
        ASSERT_FALSE(picture.isNull());
        QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
        EXPECT_TRUE(picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-thread-panels.png")));
    }
}

TEST_F(MainWindowEndToEnd, TheTasksViewAddsATaskThatTheTasksCardBesideTheChatLists)
{
    seedProject(QStringLiteral("board"));
    skipEngineSetup();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("board"); }, 20000))
        << contextLog().toStdString();

    // The View menu's Tasks (Ctrl+Shift+K): the pane's start screen.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+k"));
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("tasksPane")) == QLatin1String("No plan yet"); },
                                20000))
        << contextLog().toStdString();

    // The header's "New task": a row.
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.tasks.newTask"), [&] {
        return note(QStringLiteral("tasksPane")) == QLatin1String("list: New task");
    })) << contextLog().toStdString();
    ASSERT_TRUE(test::waitUntil(
        [&] { return QDir(home.filePath(QStringLiteral("Developer/board/.mirovanti/tasks"))).count() > 2; }, 20000))
        << "the board was saved";

    // Back to the conversation; its Tasks card lists the task.
    focusWindow();
    keys(QStringLiteral("ctrl+shift+k"));
    ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.card.tasks"), [&] {
        return note(QStringLiteral("tasksCard")) == QLatin1String("list: New task");
    })) << contextLog().toStdString();
}

// A signed-out Claude account signs in from its pill: the pill, then "Sign in to …", with real
// clicks, bring the Claude sign-in sheet (its link already known), not a terminal tab; Escape
// closes it and stops the CLI. Once in the light appearance and once in the dark one, pictured.
TEST_F(MainWindowEndToEnd, TheClaudePillsSignInOpensTheSignInSheetAndEscapeStopsTheCLI)
{
    seedProject(QStringLiteral("signin"));
    skipEngineSetup();
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(R"({"claude": {"commands": {
        "auth status": [{"stdout": "{\"loggedIn\": false}"}, {"exit": 1}],
        "auth login --claudeai": [{"stdout": "Opening browser to sign in…"},
                                  {"stdout": "https://claude.ai/oauth/authorize?code=true&client_id=e2e"},
                                  {"raw": "Paste code here if prompted > "}, {"wait": true}]}}})");
    scenario.close();
    const auto loginStarts = [&] {
        std::vector<qint32> pids;
        QFile log(home.filePath(QStringLiteral("engine.log")));
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n')) {
                const Json entry = Json::parse(line.toStdString(), nullptr, false);
                if (entry.is_object() && entry.value("event", "") == "start"
                    && entry.value("argv", Json::array()) == Json::parse(R"(["auth", "login", "--claudeai"])"))
                    pids.push_back(entry.value("pid", 0));
            }
        return pids;
    };

    for (const char* appearance : {"light", "dark"}) {
        SCOPED_TRACE(appearance);
        if (QLatin1String(appearance) == QLatin1String("dark")) {
            program->sendSignal(SIGKILL);
            ASSERT_TRUE(program->waitForFinished(20000));
            program.reset();
            QFile defaults(home.filePath(QStringLiteral(".config/dev.mirovanti.Mirovanti.json")));
            Json values = Json::object();
            if (defaults.open(QIODevice::ReadOnly)) {
                values = Json::parse(defaults.readAll().toStdString(), nullptr, false);
                defaults.close();
            }
            values["appAppearance"] = "dark";
            ASSERT_TRUE(defaults.open(QIODevice::WriteOnly | QIODevice::Truncate));
            defaults.write(QByteArray::fromStdString(values.dump()));
            defaults.close();
            QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
        }
        const size_t before = loginStarts().size();
        ASSERT_NO_FATAL_FAILURE(startProgram());
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("signin"); }, 60000))
            << contextLog().toStdString();

        // The pill opens its popover, whose sign-in action is offered for the signed-out account.
        focusWindow();
        ASSERT_TRUE(clickPlaceUntil(QStringLiteral("place.accountPill.claude"),
                                    [&] { return note(QStringLiteral("screen.signInAction")).contains(u','); }))
            << contextLog().toStdString();
        const QString action = note(QStringLiteral("screen.signInAction"));
        tool({QStringLiteral("mousemove"), action.section(u',', 0, 0), action.section(u',', 1, 1), QStringLiteral("click"),
              QStringLiteral("1")});
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")).startsWith(QLatin1String("Sign in to ")); }, 20000))
            << contextLog().toStdString();
        // The link arrived: the page can be opened.
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("signInOpenPage")).contains(u','); }, 20000))
            << contextLog().toStdString();
        ASSERT_EQ(loginStarts().size(), before + 1);
        const qint32 cli = loginStarts().back();
        EXPECT_FALSE(note(QStringLiteral("sessionTabs")).contains(QLatin1String("claude")));
        EXPECT_FALSE(storedProjects().contains("auth login")) << "no terminal session signs in";

        // The sheet as a picture.
        const QString sheet = tool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Sign in to ")})
                                  .section(u'\n', 0, 0);
        ASSERT_FALSE(sheet.isEmpty());
        const QString xwd = QStandardPaths::findExecutable(QStringLiteral("xwd"));
        if (!xwd.isEmpty()) {
            ChildProcess::Options options;
            options.executable = xwd;
            options.arguments = {QStringLiteral("-silent"), QStringLiteral("-id"), sheet, QStringLiteral("-out"),
                                 home.filePath(QStringLiteral("sheet.xwd"))};
            options.environment = environment();
            ASSERT_TRUE(ChildProcess::start(options)->waitForFinished(20000));
            QFile file(home.filePath(QStringLiteral("sheet.xwd")));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QImage picture = readXwd(file.readAll());
            ASSERT_FALSE(picture.isNull());
            QDir().mkpath(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures"));
            EXPECT_TRUE(picture.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/end-to-end-claude-sign-in-")
                                     + QLatin1String(appearance) + QStringLiteral(".png")));
        }

        // Escape closes the sheet and stops the CLI.
        tool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), sheet});
        keys(QStringLiteral("Escape"));
        ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("sheet")) == QLatin1String("none"); }, 20000))
            << contextLog().toStdString();
        EXPECT_TRUE(test::waitUntil([&] { return test::processGone(cli); }, 20000));
    }
}
