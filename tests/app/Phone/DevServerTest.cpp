// A project's development server: the port and process checks with real
// processes, the server started through a fake login shell whose profile puts
// fake package managers first, its output read, stopped with everything it
// started; and a server project's through its host.

#include "app/Harness/Workspaces/ProjectDevServer.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteHost.h"
#include "app/Models/Project.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Host/HostFiles.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"
#include "core/System/ChildProcess.h"
#include "core/System/ProcessTable.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/FakeRemoteHost.h"
#include "app/Host/PortForwardTable.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using ServerKind = DevServer::State::Kind;

// A failed ASSERT returns from this helper alone, so the calling test runs on with the failure
// recorded. An existing file is replaced, which lets a test overwrite what its fixture wrote.
void writeText(const QString& path, const QByteArray& text, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

// A file that can't be opened reads as empty text, so a test can poll for one that a child process
// has yet to write.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gives 0 while the file is missing or holds no number, which is why some tests wait for a pid
// above 0 before they use it.
qint32 pidIn(const QString& path)
{
    return readText(path).trimmed().toInt();
}

// ---- Utilities ------------------------------------------------------------------

TEST(DevServerTools, PlainIsWhatTheTerminalFinallyShows)
{
    // A carriage return starts the line over, so of 10%, 50% and 100% the last one stays. Escape
    // sequences vanish along with their payload: the title up to the bell, the link's target but
    // not its label. Blanks at both ends are trimmed, yet a line of nothing but returns comes back
    // unchanged.
    const struct {
        const char* line;
        const char* plain;
    } cases[] = {
        {"\x1b[32mok\x1b[0m", "ok"},
        {"\x1b]0;title\aText", "Text"},
        {"10%\r50%\r100%\r", "100%"},
        {"\x1b[2K\x1b[1G  Bundling  ", "Bundling"},
        {"\x1b[?25lhidden cursor", "hidden cursor"},
        {"\x1b]8;;http://x\alink\x1b]8;;\a", "link"},
        {"\r\r", "\r\r"},
        {"\tkept\t", "kept"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevServer::plain(QString::fromUtf8(c.line)), QString::fromUtf8(c.plain)) << c.line;
}

TEST(DevServerTools, AListenerIsOursInTheAppsFolderAboveItOrInsideIt)
{
    // A listener in /srv counts for the app in /srv/app/mobile, as one started at the root of a
    // repository would. The two app-two rows need the comparison to end at a slash: as text
    // /srv/app is a prefix of /srv/app-two, as a folder it is not. Letter case matters, trailing
    // slashes don't.
    const struct {
        const char* cwd;
        const char* app;
        bool ours;
    } cases[] = {
        {"/srv/app/", "/srv/app", true},
        {"/srv/app", "/srv/app/", true},
        {"/srv", "/srv/app/mobile", true},
        {"/srv/app/mobile/web", "/srv/app/mobile", true},
        {"/srv/app-two", "/srv/app", false},
        {"/srv/app", "/srv/app-two", false},
        {"/SRV/app", "/srv/app", false},
        {"", "/srv/app", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DevServer::isOurs({1, QString::fromUtf8(c.cwd)}, QString::fromUtf8(c.app)), c.ours)
            << c.cwd << " " << c.app;
}

// Changes SHELL for as long as the object lives and puts the former value back at the end, which
// an early return by ASSERT can't skip. The environment belongs to the whole process, so two of
// these have to be nested, not overlapped, for the right value to come back.
class ShellVariable {
public:
    explicit ShellVariable(const std::optional<QByteArray>& value)
        : m_before(qgetenv("SHELL"))
        , m_had(qEnvironmentVariableIsSet("SHELL"))
    {
        if (value)
            qputenv("SHELL", *value);
        else
            qunsetenv("SHELL");
    }
    ~ShellVariable()
    {
        if (m_had)
            qputenv("SHELL", m_before);
        else
            qunsetenv("SHELL");
    }

private:
    QByteArray m_before;
    // Tells a SHELL that was set but empty from one that was not set, which qgetenv answers alike.
    // Without it the destructor could leave an empty variable where there was none.
    bool m_had;
};

QString accountShell()
{
    // getpwuid answers null when it finds no account entry, and the shell in an entry may not be
    // executable. Both cases end in /bin/sh, which is also what the launch is expected to fall
    // back to.
    const passwd* account = ::getpwuid(::getuid());
    const QString shell = account && account->pw_shell ? QString::fromLocal8Bit(account->pw_shell) : QString();
    return QFileInfo(shell).isExecutable() ? shell : QStringLiteral("/bin/sh");
}

TEST(DevServerTools, TheLaunchIsTheLoginShellReplacingItselfWithTheLine)
{
    // The command's own line carries no port. The line passed beside it does, and that is the one
    // the launch has to run.
    const DevCommand command {QStringLiteral("npx expo start --web"), QStringLiteral("expo start --web"),
                              QStringLiteral("http://localhost:8081"), QStringLiteral("/work/app/mobile"), true};
    const QString line = QStringLiteral("npx expo start --web --port 8082");
    {
        ShellVariable shell(QByteArray("/bin/bash"));
        const HostProcessSpec local = DevServer::spec(command, line, std::nullopt, false);
        EXPECT_EQ(local.executable, QStringLiteral("/bin/bash"));
        // With exec the login shell is replaced by the program it was asked to run, so that
        // program keeps the shell's pid and no idle shell stays in between.
        EXPECT_EQ(local.arguments, (QStringList {QStringLiteral("-lc"), QStringLiteral("exec ") + line}));
        EXPECT_EQ(local.workingDirectory, QStringLiteral("/work/app/mobile"));
        EXPECT_TRUE(local.inheritEnvironment);
        // The whole map is compared, so a variable too many fails here as well as one that is
        // missing.
        EXPECT_EQ(local.environment,
                  (QMap<QString, QString> {{"BROWSER", "none"}, {"EXPO_NO_TELEMETRY", "1"}, {"FORCE_COLOR", "0"},
                                           {"CI", "1"}, {"PATH", ShellEnvironment::path()}}));
        EXPECT_EQ(local.stdin, HostStdin::None);
        EXPECT_FALSE(local.mergeStderr);
        EXPECT_FALSE(local.timeout);
        EXPECT_TRUE(local.killProcessGroup);
        EXPECT_EQ(local.lifetime, HostProcessSpec::Lifetime::Detached);

        // This computer's PATH could name folders that a host doesn't have, so a remote launch
        // carries none, while CI still goes along.
        const HostProcessSpec remote = DevServer::spec(command, line, std::nullopt, true);
        EXPECT_EQ(remote.executable, QStringLiteral("/bin/bash"));
        EXPECT_FALSE(remote.environment.contains(QStringLiteral("PATH")));
        EXPECT_EQ(remote.environment.value(QStringLiteral("CI")), QStringLiteral("1"));
        // A shell named by the caller wins over SHELL, which still holds /bin/bash here.
        EXPECT_EQ(DevServer::spec(command, line, QStringLiteral("/bin/dash"), false).executable, QStringLiteral("/bin/dash"));
    }
    {
        ShellVariable shell(std::nullopt);
        EXPECT_EQ(DevServer::spec(command, line, std::nullopt, false).executable, accountShell());
    }
    {
        // A SHELL that can't be executed is passed over just like a missing one.
        ShellVariable shell(QByteArray("/nowhere/zsh"));
        EXPECT_EQ(DevServer::spec(command, line, std::nullopt, false).executable, accountShell());
    }
}

// A listener started in a folder, its pid written once it listens.
std::unique_ptr<ChildProcess> listenIn(const QString& folder, quint16 port)
{
    ChildProcess::Options options;
    options.executable = fake(QStringLiteral("listen-port"));
    options.arguments = {QString::number(port), folder + QStringLiteral("/ready")};
    options.environment = ChildProcess::currentEnvironment();
    // Ownership of a local port is judged by the listener's working folder, so this decides
    // whether it counts as the project's own server or as another's.
    options.workingDirectory = folder;
    // Without a group of its own the child would share the test's, and a signal to the group would
    // hit the test too.
    options.newProcessGroup = true;
    auto child = ChildProcess::start(options);
    // The ready file appears after the port is taken, so the caller may look the port up at once.
    // A timeout is recorded but doesn't end the test, because this function returns a value.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(folder + QStringLiteral("/ready")); }));
    return child;
}

void endListener(const std::unique_ptr<ChildProcess>& child)
{
    // The wait ends when the process is gone, and its port with it, so the caller can check or
    // reuse the port right away.
    const qint32 pid = child->pid();
    child->sendSignal(SIGTERM, true);
    EXPECT_TRUE(waitUntil([pid] { return processGone(pid); }));
}

TEST(DevServerTools, TheListenerOfAPortAndItsFolderAreReadFromProc)
{
    QTemporaryDir folder;
    // This test process's own, which no other program takes.
    const quint16 port = programPorts().value(QStringLiteral("MIROVANTI_DEV_PORT")).toUShort();
    ASSERT_NE(port, 0);
    // Asked before, during and after the listener's life. The first answer shows that the port was
    // free, the last that a listener which has ended is not remembered.
    EXPECT_EQ(DevServer::listener(port), std::nullopt);
    const auto child = listenIn(folder.path(), port);
    EXPECT_EQ(DevServer::listener(port), (DevServer::Listener {child->pid(), folder.path()}));
    endListener(child);
    EXPECT_EQ(DevServer::listener(port), std::nullopt);
}

TEST(DevServerTools, AStoppedTreeLeavesNothingAndTheStubbornLastGoesAfterTheGrace)
{
    QTemporaryDir folder;
    ChildProcess::Options options;
    options.executable = fake(QStringLiteral("process-tree"));
    options.arguments = {folder.path()};
    options.environment = ChildProcess::currentEnvironment();
    options.newProcessGroup = true;
    const auto manager = ChildProcess::start(options);
    // Ordered from the top of the tree down. The worker must stay last, since the checks below
    // treat the last pid as the one that ignores SIGTERM.
    const QStringList levels = {"manager", "shell", "server", "watcher", "worker"};
    // worker.pid stands for the whole tree being up: the pid files of the other levels are read
    // right after it without a further wait.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("worker.pid"))); }));
    std::vector<qint32> pids;
    for (const QString& level : levels)
        pids.push_back(pidIn(folder.filePath(level + QStringLiteral(".pid"))));
    DevServer::terminateTree(manager->pid());
    ASSERT_TRUE(waitUntil([&] {
        // end() - 1 leaves the worker out. The four others must go on SIGTERM, while the worker
        // has to be seen alive before the grace runs out, so nothing slow may come between this
        // wait and the next check.
        return std::all_of(pids.begin(), pids.end() - 1, [](qint32 pid) { return processGone(pid); });
    }));
    EXPECT_FALSE(processGone(pids.back())) << "the worker ignores SIGTERM until the grace is over";
    // The worker is due after one grace period; waiting up to three leaves room for a busy
    // machine.
    ASSERT_TRUE(waitUntil([&] { return processGone(pids.back()); }, 3 * DevServer::killGraceMs));
}

// A project whose login shell's profile puts fake package managers first.
class ThisComputersDevServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests run side by side in processes of their own: each searches from the ports of its own slot,
        // never from Expo's 8081, which they would all try at once.
        firstPort = programPorts().value(QStringLiteral("MIROVANTI_DEV_PORT")).toInt();
        ASSERT_GT(firstPort, 0);
        qputenv("MIROVANTI_DEV_PORT", QByteArray::number(firstPort));
        bin = home.filePath(QStringLiteral("bin"));
        app = home.filePath(QStringLiteral("app"));
        QDir().mkpath(app);
        // exec keeps the pid, so the fake tool runs as the very process that was started under the
        // name npx, and the quoted "$@" hands on its arguments unsplit.
        writeText(bin + QStringLiteral("/npx"), "#!/bin/sh\nexec '" + fake(QStringLiteral("expo-npx")).toUtf8() + "' \"$@\"\n", true);
        // Appends its arguments to npm.log in the working folder. With a file named tree there it
        // turns into the process tree; otherwise it prints an address on which it doesn't listen
        // and sleeps until it is ended.
        writeText(bin + QStringLiteral("/npm"),
                  "#!/bin/sh\necho \"$@\" >> npm.log\n[ -f tree ] && exec '" + fake(QStringLiteral("process-tree")).toUtf8()
                      + "' \"$PWD\"\necho 'Local: http://localhost:5173/'\nexec sleep infinity\n",
                  true);
        // Called as login-shell -lc 'exec npx ...'. It notes its pid in spawned.pids of the
        // working folder, so a missing file shows that nothing was launched there. It then puts
        // bin first on PATH, drops -lc with shift and hands the remaining line to /bin/sh.
        const QString shellPath = home.filePath(QStringLiteral("login-shell"));
        writeText(shellPath,
                  "#!/bin/sh\n[ \"$1\" = \"-lc\" ] && echo $$ >> \"$PWD/spawned.pids\"\nPATH='" + bin.toUtf8()
                      + "':\"$PATH\"; export PATH\nshift\nexec /bin/sh -c \"$1\"\n",
                  true);
        // Set once the script exists and is executable: a SHELL that can't be run would be passed
        // over for the account's shell, and the fake tools might not be found first.
        shell.emplace(shellPath.toUtf8());
        expoApp();
    }
    // All servers are told to stop before the first wait, so their ends run side by side. stopAll
    // then covers the servers of the registry, which made doesn't hold.
    void TearDown() override
    {
        // What a test started is gone before the next one looks at the ports.
        for (const auto& server : made)
            server->stop();
        for (const auto& server : made)
            EXPECT_TRUE(waitUntil([&] { return server->state().kind == ServerKind::idle; }));
        ProjectDevServer::stopAll();
        qunsetenv("MIROVANTI_DEV_PORT");
    }

    // Asks every 50 ms, for as long as a test waits for the answer: a python server that a busy machine
    // starts in 2 s has outlasted 30 asks.
    static void quickProbes(ProjectDevServer& server)
    {
        server.probeInterval = std::chrono::milliseconds(50);
        server.probeAttempts = test::eventTimeoutMs / 50;
    }

    // The slot's first port and those after it, as the tests write them.
    QString port(int after = 0) const { return QString::number(firstPort + after); }
    QString address(int after = 0) const { return QStringLiteral("http://localhost:") + port(after); }

    // The dependency on expo makes the search answer with the Expo command. Tests that want a
    // script command overwrite this manifest.
    void expoApp() { writeText(app + QStringLiteral("/package.json"), R"({"dependencies": {"expo": "~51"}})"); }
    // The word in this file picks how the fake npx behaves, so it has to be written before the
    // start.
    void mode(const QByteArray& name) { writeText(app + QStringLiteral("/mode"), name); }
    std::shared_ptr<ProjectDevServer> server(const QString& folder = {})
    {
        auto made = std::make_shared<ProjectDevServer>(
            QUuid::createUuid(), folder.isEmpty() ? app : folder,
            LocalHost::sharedHost());
        quickProbes(*made);
        // The local variable hides the member of the same name, hence this->. Kept there, the
        // server is stopped by TearDown even when an ASSERT ends the test early.
        this->made.push_back(made);
        return made;
    }
    // What the search of the project's files, off this thread, answers.
    static std::optional<DevCommand> searched(ProjectDevServer& server)
    {
        QFuture<std::optional<DevCommand>> found = server.resolveCommand();
        EXPECT_TRUE(waitUntil([&] { return found.isFinished(); }));
        return awaitHostResult(found);
    }
    QString npxLog() const { return readText(app + QStringLiteral("/npx.log")); }
    qint32 npxPid() const { return pidIn(app + QStringLiteral("/npx.pid")); }
    static ::testing::AssertionResult reaches(const DevServer& server, ServerKind kind)
    {
        // On a timeout the message carries the state, its text and the log, since the reason
        // usually lies in what the tool printed.
        if (waitUntil([&] { return server.state().kind == kind; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "state " << int(server.state().kind) << " "
                                             << server.state().text.toStdString() << ", log:\n"
                                             << server.log().join(QLatin1Char('\n')).toStdString();
    }

    int firstPort = 0;
    // Members go in reverse order of declaration: the servers first, then SHELL is put back, and
    // the folder with the scripts is removed last.
    QTemporaryDir home;
    QString bin;
    QString app;
    std::optional<ShellVariable> shell;
    std::vector<std::shared_ptr<ProjectDevServer>> made;
};

TEST_F(ThisComputersDevServer, AFreePortRunsTheExpoLineAndItsPrintedAddressMakesItRunning)
{
    const auto dev = server();
    dev->probeAttempts = 0; // only the printed address can tell
    // With the command already found, start() can reach the starting state before it returns.
    // Otherwise the search in the background would have to end first.
    ASSERT_TRUE(searched(*dev));
    dev->start();
    EXPECT_EQ(dev->state(), DevServer::State::starting()) << "once the command is known, at once";
    ASSERT_TRUE(reaches(*dev, ServerKind::running));
    EXPECT_EQ(dev->state().text, address());
    EXPECT_FALSE(dev->isExternal());
    EXPECT_EQ(dev->lastCommand(), QStringLiteral("npx expo start --web --port ") + port());
    EXPECT_EQ(dev->log(), (QStringList {QStringLiteral("$ npx expo start --web --port ") + port(),
                                        QStringLiteral("Web is waiting on ") + address()}));
    EXPECT_EQ(npxLog(), QStringLiteral("expo start --web --port %1\n").arg(port()));
    // Read before the stop, to tell afterwards that the process itself is gone and not just the
    // state back at idle.
    const qint32 pid = npxPid();
    dev->stop();
    ASSERT_TRUE(reaches(*dev, ServerKind::idle));
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
}

TEST_F(ThisComputersDevServer, AQuietServerIsRunningOnceTheProbeGetsAnAnswer)
{
    // In this mode the log holds the command and no address, so the address in the state has to
    // come from the port chosen for the launch.
    mode("quiet");
    const auto dev = server();
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::running));
    EXPECT_EQ(dev->state().text, address());
    EXPECT_EQ(dev->log(), QStringList {QStringLiteral("$ npx expo start --web --port ") + port()});
}

TEST_F(ThisComputersDevServer, ARunGivenItsOwnFirstPortStartsThereInsteadOfTheExpoPort)
{
    const QString first = programPorts().value(QStringLiteral("MIROVANTI_DEV_PORT"));
    ASSERT_FALSE(first.isEmpty());
    qputenv("MIROVANTI_DEV_PORT", first.toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("MIROVANTI_DEV_PORT"); });
    const auto dev = server();
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::running));
    EXPECT_EQ(dev->state().text, QStringLiteral("http://localhost:") + first);
    EXPECT_EQ(npxLog(), QStringLiteral("expo start --web --port %1\n").arg(first));
}

TEST_F(ThisComputersDevServer, TheProjectsOwnServerIsAdoptedAndOutlivesItsStop)
{
    // Listening in the app's own folder makes this the project's server, so it is taken over as it
    // is instead of pushing the start to another port.
    const auto own = listenIn(app, quint16(firstPort));
    const auto dev = server();
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::running));
    EXPECT_EQ(dev->state().text, address());
    EXPECT_TRUE(dev->isExternal());
    EXPECT_EQ(dev->log(), QStringList {QStringLiteral(
                              "Found this project's own server already running on %1.").arg(address())});
    EXPECT_EQ(dev->lastCommand(), std::nullopt);
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("/spawned.pids"))) << "nothing was started";

    // An adopted server is merely let go. No process has to end, so the state is idle when stop()
    // returns, and the listener lives on to be found by the next start.
    dev->stop();
    EXPECT_EQ(dev->state(), DevServer::State::idle()) << "at once";
    EXPECT_FALSE(dev->isExternal());
    EXPECT_FALSE(processGone(own->pid()));
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::running));
    EXPECT_TRUE(dev->isExternal());
    // The test started this listener and has to end it; the stop in TearDown would leave it on the
    // slot's port.
    endListener(own);
}

TEST_F(ThisComputersDevServer, AnotherProjectsServerMovesThisOneToTheNextFreePort)
{
    // This folder is neither above nor inside the app's, which makes its listener another
    // project's.
    QTemporaryDir other;
    const auto theirs = listenIn(other.path(), quint16(firstPort));
    const auto dev = server();
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::running));
    EXPECT_EQ(dev->state().text, address(1));
    // The first two entries are enough, since what the tool prints comes after them. In a slot
    // beginning at 20000 they would name port 20000, the other folder and port 20001.
    EXPECT_EQ(dev->log().mid(0, 2),
              (QStringList {QStringLiteral("Port %1 belongs to another project (%2); starting this one on %3.")
                                .arg(port(), other.path(), port(1)),
                            QStringLiteral("$ npx expo start --web --port ") + port(1)}));
    endListener(theirs);
}

TEST_F(ThisComputersDevServer, NothingNearATakenPortIsFreeOrNothingStartsAnApp)
{
    std::vector<std::unique_ptr<QTcpServer>> held;
    // Holds 21 ports, the first one and the 20 after it: from 20000 that is 20000 to 20020. A gap
    // could let the search find a port and start the app.
    for (quint16 taken = quint16(firstPort); taken <= firstPort + 20; ++taken) {
        held.push_back(std::make_unique<QTcpServer>());
        ASSERT_TRUE(held.back()->listen(QHostAddress::LocalHost, taken)) << taken;
    }
    const auto dev = server();
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::failed));
    EXPECT_EQ(dev->state().text, QStringLiteral("Port %1 is taken and nothing near it is free.").arg(port()));
    EXPECT_FALSE(QFile::exists(app + QStringLiteral("/spawned.pids")));

    QTemporaryDir empty;
    const auto none = server(empty.path());
    // The ports are still held here, yet the message is about the missing app: whether there is a
    // command is settled before a port is looked for.
    none->start();
    ASSERT_TRUE(reaches(*none, ServerKind::failed));
    EXPECT_EQ(none->state(), DevServer::State::failed(QStringLiteral("Nothing in this project starts a web app.")));
}

TEST_F(ThisComputersDevServer, AScriptCommandGetsNoPortAndTellsItsOwnAddress)
{
    // Replaces the Expo manifest, so the search answers with npm and the script named web. No port
    // is added to that line, and the slot's first port plays no part in the address.
    writeText(app + QStringLiteral("/package.json"), R"({"scripts": {"web": "vite"}})");
    const auto dev = server();
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::running));
    // The slash at the end shows that the address is taken as printed and not built from a port.
    EXPECT_EQ(dev->state().text, QStringLiteral("http://localhost:5173/"));
    EXPECT_EQ(dev->log().first(), QStringLiteral("$ npm run web"));
    EXPECT_EQ(readText(app + QStringLiteral("/npm.log")), QStringLiteral("run web\n"));
}

TEST_F(ThisComputersDevServer, MissingWebSupportOffersItsFixAndKeepsTheProcess)
{
    mode("noweb");
    const auto dev = server();
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::failed));
    EXPECT_EQ(dev->state().text, QStringLiteral("This app has no web build yet."));
    EXPECT_EQ(dev->fix(), QStringLiteral("npx expo install react-native-web"));
    // The failure is read from the output of a tool that is still alive, not from an exit. Its pid
    // file may come later than that output, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return npxPid() > 0; }));
    EXPECT_FALSE(processGone(npxPid())) << "the process is kept";
    // Entry 0 is the launched command, so entry 1 is the tool's first line.
    EXPECT_TRUE(dev->log().at(1).startsWith(QLatin1String("CommandError:"))) << "colours are dropped";
}

TEST_F(ThisComputersDevServer, TheToolsOwnInstallLineIsTheFixAndALaterOneChangesNothing)
{
    mode("noweb-dom");
    const auto dev = server();
    dev->start();
    // Waiting for three entries, the command and two lines of output, instead of for the failed
    // state lets both lines arrive before the fix is read.
    ASSERT_TRUE(waitUntil([&] { return dev->log().size() == 3; }));
    EXPECT_EQ(dev->state(), DevServer::State::failed(QStringLiteral("This app has no web build yet.")));
    // The tool's line is kept whole, arrow and all, in place of the suggestion that the noweb mode
    // ends with.
    EXPECT_EQ(dev->fix(), QStringLiteral("› Run: npx expo install react-dom react-native-web @expo/metro-runtime"));
}

TEST_F(ThisComputersDevServer, TheLogKeepsTheNewestFourHundredLines)
{
    // Takes the place of the fixture's npx. It sleeps after its 401 lines, so that no exit comes
    // into play while they are counted.
    writeText(bin + QStringLiteral("/npx"),
              "#!/bin/sh\ni=1\nwhile [ $i -le 401 ]; do echo \"line $i\"; i=$((i+1)); done\nexec sleep infinity\n", true);
    const auto dev = server();
    dev->probeAttempts = 0;
    dev->start();
    ASSERT_TRUE(waitUntil([&] { return !dev->log().isEmpty() && dev->log().last() == QLatin1String("line 401"); }));
    EXPECT_EQ(dev->log().size(), DevServer::logLimit);
    EXPECT_EQ(dev->log().first(), QStringLiteral("line 2"));
}

TEST_F(ThisComputersDevServer, AnExitShowsTheLastThreeLinesOrTheCommand)
{
    // In fail mode the last three lines are joined with blanks into one message. In mute mode
    // nothing is printed, so the log's single entry, the command, becomes the message. Its port is
    // known at run time, hence the QString.
    const struct {
        const char* mode;
        QString message;
    } cases[] = {
        {"fail", QStringLiteral("error: one error: two error: three")},
        {"mute", QStringLiteral("$ npx expo start --web --port ") + port()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        mode(c.mode);
        const auto dev = server();
        dev->start();
        ASSERT_TRUE(reaches(*dev, ServerKind::failed));
        EXPECT_EQ(dev->state().text, c.message);
    }
}

TEST_F(ThisComputersDevServer, WithoutAFirstPortOfItsOwnAnExpoAppStartsOnExposPort)
{
    // Takes back what SetUp set, so the port falls back to Expo's own.
    qunsetenv("MIROVANTI_DEV_PORT");
    // A listener there would be adopted or push the start to another port, and either would change
    // the message expected below.
    if (DevServer::listener(8081))
        GTEST_SKIP() << "port 8081 is in use on this machine";
    // The command exits at once, so nothing is left listening on a port other tests may share.
    mode("mute");
    const auto dev = server();
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::failed));
    EXPECT_EQ(dev->state().text, QStringLiteral("$ npx expo start --web --port 8081"));
}

TEST_F(ThisComputersDevServer, AStopDuringTheSpawnEndsTheNewProcessAtOnce)
{
    const QString shellPath = home.filePath(QStringLiteral("login-shell"));
    // Finds the fake login shell by its path, which the interpreter of a #! script gets among its
    // arguments. A pid can vanish between the listing and the reading, hence the optional answer.
    const auto running = [&] {
        for (const qint32 pid : ProcessTable::pids())
            if (const auto arguments = ProcessTable::arguments(pid); arguments && arguments->contains(shellPath)
                && !processGone(pid))
                return true;
        return false;
    };
    const auto dev = server();
    ASSERT_TRUE(searched(*dev)); // the stop comes during the spawn, not the search
    dev->start();
    // There is no process yet to wait for, so the state is idle at once. The one still being
    // spawned has to be ended when it arrives.
    dev->stop();
    EXPECT_EQ(dev->state(), DevServer::State::idle());
    // This computer's spawns run one after another: once a later one is done, the server's is too.
    QFuture<std::shared_ptr<HostProcess>> later = LocalHost::shared().spawn(HostProcessSpec(QStringLiteral("/bin/true")));
    ASSERT_TRUE(waitUntil([&] { return later.isFinished(); }));
    ASSERT_TRUE(waitUntil([&] { return !running(); }));
    // Delivers what the spawn or the end of its process may still have queued, so a late change of
    // state would show in the check below.
    QCoreApplication::processEvents();
    EXPECT_EQ(dev->state(), DevServer::State::idle());
}

TEST_F(ThisComputersDevServer, ARestartIsNotUndoneByTheOldProcesssLateExit)
{
    mode("late-exit");
    const auto dev = server();
    dev->start();
    ASSERT_TRUE(reaches(*dev, ServerKind::running));
    ASSERT_TRUE(waitUntil([&] { return npxPid() > 0; }));
    const qint32 old = npxPid();
    dev->restart();
    // The new process rewrites the pid file, so a changed pid together with the running state
    // means that the replacement is up, not that the old server is still being reported.
    ASSERT_TRUE(waitUntil([&] { return npxPid() != old && dev->state().kind == ServerKind::running; }));
    const qint32 replacement = npxPid();
    ASSERT_TRUE(waitUntil([&] { return processGone(old); }));
    // The old process's exit is delivered before the checks. It must not turn the new server's
    // state to idle or failed. Nor may the old listener, which ran in the app's folder, have been
    // adopted as an external one.
    QCoreApplication::processEvents();
    EXPECT_EQ(dev->state(), DevServer::State::running(address()));
    EXPECT_FALSE(dev->isExternal());
    EXPECT_FALSE(processGone(replacement));
}

TEST_F(ThisComputersDevServer, TheRegistryReplacesAMovedProjectsServerAndTheQuitLeavesNothing)
{
    Project project;
    project.name = QStringLiteral("App");
    project.path = app;
    const std::shared_ptr<ProjectDevServer> first = ProjectDevServer::server(project);
    // The same project at the same path gets the same object, so callers share one process and one
    // state.
    EXPECT_EQ(ProjectDevServer::server(project), first);
    // A server from the registry doesn't pass through server(), so the quick probes are set here,
    // before the start.
    quickProbes(*first);
    first->start();
    ASSERT_TRUE(reaches(*first, ServerKind::running));
    ASSERT_TRUE(waitUntil([&] { return npxPid() > 0; }));
    const qint32 firstPid = npxPid();

    // Moved: a new server, the old one stopped.
    QTemporaryDir moved;
    writeText(moved.filePath(QStringLiteral("package.json")), R"({"scripts": {"web": "vite"}})");
    // The file named tree makes the fake npm become the process tree. It has to lie in the folder
    // the launch works in, which is the moved path.
    writeText(moved.filePath(QStringLiteral("tree")), "");
    project.path = moved.path();
    // Asking with the same project id and another path is what stops the old server; the test
    // doesn't call stop() on it.
    const std::shared_ptr<ProjectDevServer> second = ProjectDevServer::server(project);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->projectPath, moved.path());
    ASSERT_TRUE(waitUntil([&] { return processGone(firstPid); }));
    ASSERT_TRUE(reaches(*first, ServerKind::idle));

    // Its server is a tree whose last level ignores SIGTERM: the quit ends it all before it returns.
    second->start();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(moved.filePath(QStringLiteral("worker.pid"))); }));
    std::vector<qint32> pids;
    for (const char* level : {"manager", "shell", "server", "watcher", "worker"})
        pids.push_back(pidIn(moved.filePath(QString::fromUtf8(level) + QStringLiteral(".pid"))));
    // The checks follow without a wait, so stopAll has to block until even the worker, which
    // outlives SIGTERM, has been ended. Returning earlier would leave processes behind at the
    // quit.
    ProjectDevServer::stopAll();
    for (const qint32 pid : pids)
        EXPECT_TRUE(processGone(pid)) << pid;
    // The registry outlives the test, so the project's entry is taken out here.
    ProjectDevServer::forget(project.id);
}

// ---- A project on a server ----------------------------------------------------

const char* serverExpoApp = R"({"dependencies": {"expo": "~51"}})";

// The announced connections have been taken up and any search they began has ended.
void settleSearches()
{
    // Announcements still in the queue can start searches, so they go first; otherwise the pool
    // could look idle before its work began. The second round delivers the results of the finished
    // searches to this thread.
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([] { return HostFiles::waitingPool().activeThreadCount() == 0; }));
    QCoreApplication::processEvents();
}

// Runs a server project against a fake daemon: the search goes through RemoteHost and its HTTP
// client, and the daemon answers from the files map. A test can hold or script single routes, and
// the rest falls to the unscripted handler.
class ServerProjectDevServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.open());
        // The server's files; folders are what lies above them.
        files = {{"/srv/app/package.json", R"({"scripts": {"dev": "vite"}})"},
                 {"/srv/app/yarn.lock", ""},
                 {"/srv/app/apps/mobile/package.json", serverExpoApp},
                 {"/srv/app/apps/mobile/src/index.tsx", ""},
                 {"/srv/app/docs/readme.md", ""}};
        // The map is read at each request, so a test may change files after SetUp. A read needs an
        // exact key and a listing a folder with something in it. Other requests get the host's
        // not-found error in its wire form, which is an answer, unlike a connection that closes.
        daemon.unscripted = [this](const HttpRequest& request) -> std::optional<FakeHostDaemon::Answer> {
            // A request's target holds just the path and query; the made-up host completes a URL
            // that QUrl can take apart.
            const QUrl url(QStringLiteral("http://daemon") + request.target);
            const QString path = QUrlQuery(url).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
            if (url.path() == QLatin1String("/fs/read") && files.contains(path))
                return FakeHostDaemon::Answer {200, files.value(path)};
            if (url.path() == QLatin1String("/fs/list") && isFolder(path))
                return FakeHostDaemon::Answer {200, HostdWire::encode(listing(path))};
            const HostError missing = HostError::notFound(path);
            return FakeHostDaemon::Answer {missing.httpStatus(),
                                           HostdWire::encode(HostdErrorBody {missing.wireDetail()}.toJson())};
        };
    }

    bool isFolder(const QString& path) const
    {
        // Folders aren't stored: /srv/app is one because a key begins with /srv/app/. With the
        // slash in the comparison /srv/ap is none, and neither is the path of a file.
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            if (file.key().startsWith(path + QLatin1Char('/')))
                return true;
        return false;
    }
    Json listing(const QString& folder) const
    {
        // The map keeps one entry for a name, in sorted order. Both keys below /srv/app/apps give
        // apps, so /srv/app lists apps, docs, package.json and yarn.lock.
        QMap<QString, HostFileKind> names;
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            if (file.key().startsWith(folder + QLatin1Char('/'))) {
                // What follows the folder and its slash: apps/mobile/package.json has three parts,
                // so apps is a directory, while yarn.lock has one and is a file.
                const QStringList rest = file.key().mid(folder.size() + 1).split(QLatin1Char('/'));
                names.insert(rest.first(), rest.size() > 1 ? HostFileKind::Directory : HostFileKind::File);
            }
        Json entries = Json::array();
        for (auto name = names.cbegin(); name != names.cend(); ++name)
            entries.push_back(HostFileEntry {name.key(), folder + QLatin1Char('/') + name.key(),
                                             HostFileAttributes(name.value(), 0, std::nullopt, 0644)}
                                  .toJson());
        return entries;
    }
    static void settle() { settleSearches(); }
    QStringList fileRoutes() const
    {
        QStringList routes;
        // Cuts the query off, so that requests for different paths compare as the same route.
        for (const FakeHostDaemon::Received& received : daemon.received())
            routes << received.request.target.section(QLatin1Char('?'), 0, 0);
        return routes;
    }

    QTemporaryDir folder;
    QMap<QString, QByteArray> files;
    // Members are built in the order of declaration: the client needs the daemon's address, events
    // needs both, and remote needs the client. Moving the daemon below them would use it before it
    // exists.
    FakeHostDaemon daemon;
    std::shared_ptr<HostdHttpClient> client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    EventStreamSwitch events {client->events(), daemon};
    std::shared_ptr<RemoteHost> remote = std::make_shared<RemoteHost>(QStringLiteral("box"), client, nullptr);
};

TEST_F(ServerProjectDevServer, TheCommandIsFoundThroughTheDaemonAndIsNoneUntilThen)
{
    ProjectDevServer server(QUuid::createUuid(), QStringLiteral("/srv/app"), remote);
    // Holding the listing of one folder stops the search at a known point, so what is seen during
    // it can be checked without a race.
    const QString held = HostdRoutes::listDirectory(QStringLiteral("/srv/app/apps")).target();
    daemon.hold(held);
    int changes = 0;
    QObject::connect(&server, &DevServer::changed, &server, [&] { ++changes; });
    // The first call to command() starts the search and answers at once with nothing.
    EXPECT_EQ(server.command(), std::nullopt) << "searched in the background";
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(held).empty(); }));
    EXPECT_EQ(server.command(), std::nullopt) << "none while the search runs";
    EXPECT_EQ(changes, 0);
    daemon.release(held);

    ASSERT_TRUE(waitUntil([&] { return server.command().has_value(); }));
    // The Expo app two folders down wins over the vite script at the root. yarn comes from the
    // yarn.lock in /srv/app, although the command runs in apps/mobile, which has none.
    EXPECT_EQ(*server.command(),
              (DevCommand {.line = QStringLiteral("yarn expo start --web"),
                           .label = QStringLiteral("expo start --web"),
                           .expectedURL = QStringLiteral("http://localhost:8081"),
                           .directory = QStringLiteral("/srv/app/apps/mobile"),
                           .isExpo = true}));
    EXPECT_EQ(changes, 1);
    // The search may list and read files and nothing more; a request to run something on the host
    // would fail here.
    for (const QString& route : fileRoutes())
        EXPECT_TRUE(route == QLatin1String("/fs/list") || route == QLatin1String("/fs/read")) << route.toStdString();

    // Found once and kept: the host connecting again searches nothing.
    const size_t asked = daemon.received().size();
    server.rebind(std::make_shared<RemoteHost>(QStringLiteral("box"), client, nullptr));
    EXPECT_TRUE(server.command().has_value());
    settle();
    EXPECT_EQ(daemon.received().size(), asked);
}

TEST_F(ServerProjectDevServer, AHostLostDuringTheSearchIsSearchedAgainWhenItIsBack)
{
    // A manifest is read to at most 4,000,000 bytes: one more tells one that is larger.
    const QString dropped
        = HostdRoutes::readFile(QStringLiteral("/srv/app/package.json"), HostByteRange {0, 4'000'001}).target();
    daemon.answer(dropped, {{200, {}, true}}); // the connection closes unanswered, however often it is asked
    // Without the nested Expo app the script at the root is all there is to find, so the result
    // depends on the very manifest that gets dropped.
    files.remove(QStringLiteral("/srv/app/apps/mobile/package.json"));
    ProjectDevServer server(QUuid::createUuid(), QStringLiteral("/srv/app"), remote);
    EXPECT_EQ(server.command(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(dropped).empty(); }));
    // Lets the search that lost its connection come to an end. The answer then is still none, not
    // a command made up from the part that could be read.
    settle();
    EXPECT_EQ(server.command(), std::nullopt);

    // The route is scripted anew before the rebind, because the new search may ask for it at once.
    daemon.answer(dropped, {{200, files.value(QStringLiteral("/srv/app/package.json"))}});
    server.rebind(std::make_shared<RemoteHost>(QStringLiteral("box"), client, nullptr));
    EXPECT_EQ(server.command(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return server.command().has_value(); }));
    EXPECT_EQ(server.command()->line, QStringLiteral("yarn dev"));
    EXPECT_EQ(server.command()->directory, QStringLiteral("/srv/app"));
    EXPECT_FALSE(server.command()->isExpo);
}

TEST_F(ServerProjectDevServer, NothingFoundIsLookedForAgainOnTheHostConnectingAgain)
{
    // There is no package.json anywhere, so the search completes and finds nothing, which differs
    // from a search cut short.
    files = {{"/srv/app/README.md", "hello"}};
    ProjectDevServer server(QUuid::createUuid(), QStringLiteral("/srv/app"), remote);
    const QString listed = HostdRoutes::listDirectory(QStringLiteral("/srv/app")).target();
    EXPECT_EQ(server.command(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(listed).size() == 1; }));
    settle();
    EXPECT_EQ(server.command(), std::nullopt);
    // The call just above could have begun another search, so things settle once more before the
    // requests are counted.
    settle();
    EXPECT_EQ(daemon.requestsFor(listed).size(), 1u) << "one search until the host changes";
    server.rebind(std::make_shared<RemoteHost>(QStringLiteral("box"), client, nullptr));
    EXPECT_EQ(server.command(), std::nullopt);
    // Listings of the root folder count the searches: one on the first host, a second after the
    // rebind. A found command is kept across hosts, an empty result is not.
    ASSERT_TRUE(waitUntil([&] { return daemon.requestsFor(listed).size() == 2; }));
}

// ---- A project on a server, through a host the test plays -----------------------

// A process of the server: the test writes its output and ends it.
class ScriptedProcess : public HostProcess {
public:
    // Started before wait() hands out the future, so that the process counts as running until
    // exit() is called.
    ScriptedProcess() { m_exit.start(); }
    QString id() const override { return QStringLiteral("p1"); }
    std::optional<qint32> pid() const override { return 4242; }
    std::shared_ptr<HostByteStream> stdout() const override { return out; }
    std::shared_ptr<HostByteStream> stderr() const override { return err; }
    QFuture<void> writeStdin(const QByteArray&) override { return QtFuture::makeReadyFuture(); }
    QFuture<void> closeStdin() override { return QtFuture::makeReadyFuture(); }
    QFuture<void> signal(HostSignal signal) override
    {
        // Signals are recorded and not obeyed. The process goes on until the test calls exit(),
        // which makes the time between a stop and the end visible.
        signals << signal;
        return QtFuture::makeReadyFuture();
    }
    QFuture<HostExitStatus> wait() override { return m_exit.future(); }
    void exit(int code)
    {
        // The streams end before the status arrives, so the output is complete by the time the
        // exit is reported. The promise is finished here, so a process can be ended once.
        out->finish();
        err->finish();
        m_exit.addResult(HostExitStatus {code});
        m_exit.finish();
    }

    const std::shared_ptr<HostByteStream> out = HostByteStream::create();
    const std::shared_ptr<HostByteStream> err = HostByteStream::create();
    QList<HostSignal> signals;

private:
    QPromise<HostExitStatus> m_exit;
};

// Reports two port numbers and carries no traffic, so closing it has nothing to do.
class Forward : public HostPortForward {
public:
    Forward(int remote, int local)
        : m_remote(remote)
        , m_local(local)
    {
    }
    int remotePort() const override { return m_remote; }
    int localPort() const override { return m_local; }
    QFuture<void> close() override { return QtFuture::makeReadyFuture(); }

private:
    int m_remote;
    int m_local;
};

// Plays the host inside the test, without a daemon. The handlers answer with finished futures; the
// ones for forwards and spawns also record what was asked, and a spawn gets the one scripted
// process. A test fills ports before the start and then drives that process.
class PlayedServerProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The temporary folder is the root of the played host, so the server sees this file as
        // /srv/app/package.json.
        writeText(root.filePath(QStringLiteral("srv/app/package.json")), R"({"dependencies": {"expo": "~51"}})");
        host->onListeningPorts = [this] { return QtFuture::makeReadyFuture(ports); };
        host->onForwardPort = [this](int remotePort, std::optional<int>) {
            forwarded << remotePort;
            // Port 8081 on the host becomes 40081 here and 8082 becomes 40082, so an address shows
            // which side it belongs to. The local port asked for is ignored.
            return QtFuture::makeReadyFuture(std::shared_ptr<HostPortForward>(std::make_shared<Forward>(remotePort, 40000 + remotePort - 8000)));
        };
        host->onSpawn = [this](const HostProcessSpec& spec) {
            spawned.push_back(spec);
            return QtFuture::makeReadyFuture(std::shared_ptr<HostProcess>(process));
        };
    }
    // The table outlives the test, and the next one uses the same host id, so a forward left
    // behind could be taken for one of the new host's.
    void TearDown() override { PortForwardTable::forget(host->id()); }

    std::shared_ptr<ProjectDevServer> made()
    {
        auto server = std::make_shared<ProjectDevServer>(projectID, QStringLiteral("/srv/app"), host);
        // Nothing listens behind the forwarded ports, so the probe is off and a launched server
        // has to become running by the address it prints.
        server->probeAttempts = 0;
        // This call starts the search, and the wait asks again until it has ended, so a test
        // begins with a known command.
        EXPECT_EQ(server->command(), std::nullopt);
        EXPECT_TRUE(waitUntil([&] { return server->command().has_value(); }));
        return server;
    }

    QTemporaryDir root;
    const QUuid projectID = QUuid::createUuid();
    std::shared_ptr<FakeRemoteHost> host = std::make_shared<FakeRemoteHost>(QStringLiteral("lab"), root.path());
    std::vector<HostListeningPort> ports;
    QList<int> forwarded;
    std::vector<HostProcessSpec> spawned;
    std::shared_ptr<ScriptedProcess> process = std::make_shared<ScriptedProcess>();
};

TEST_F(PlayedServerProject, ItsOwnServerOnTheHostIsAdoptedThroughAForward)
{
    // On a host the owner is told by the project id that comes with the port, not by a folder. The
    // id here is the server's own, so the listener is adopted.
    ports = {HostListeningPort(8081, 77, QStringLiteral("node"), projectID)};
    const auto server = made();
    server->start();
    ASSERT_TRUE(waitUntil([&] { return server->state().kind == ServerKind::running; }));
    EXPECT_EQ(server->state().text, QStringLiteral("http://localhost:40081"));
    EXPECT_TRUE(server->isExternal());
    EXPECT_EQ(forwarded, QList<int> {8081});
    EXPECT_TRUE(spawned.empty());
    // The log names the address on the host, while the state gives the forwarded one that can be
    // opened from this computer.
    EXPECT_EQ(server->log(), QStringList {QStringLiteral(
                                 "Found this project's own server already running on http://localhost:8081.")});
}

TEST_F(PlayedServerProject, WithoutOneTheCommandRunsOnTheHostThroughBash)
{
    // A random id makes 8081 another project's, so the launched line gets 8082. The notice in the
    // log names no folder, unlike the one for this computer.
    ports = {HostListeningPort(8081, 77, QStringLiteral("node"), QUuid::createUuid())};
    const auto server = made();
    server->start();
    ASSERT_TRUE(waitUntil([&] { return !spawned.empty(); }));
    EXPECT_EQ(spawned[0].executable, QStringLiteral("/bin/bash"));
    EXPECT_EQ(spawned[0].arguments,
              (QStringList {QStringLiteral("-lc"), QStringLiteral("exec npx expo start --web --port 8082")}));
    EXPECT_EQ(spawned[0].workingDirectory, QStringLiteral("/srv/app"));
    EXPECT_FALSE(spawned[0].environment.contains(QStringLiteral("PATH")));
    EXPECT_EQ(server->log().first(), QStringLiteral("Port 8081 belongs to another project; starting this one on 8082."));
    // The forward is asked for before the tool has printed anything, so the printed address can be
    // turned into the local one as soon as it appears.
    ASSERT_TRUE(waitUntil([&] { return forwarded.contains(8082); }));

    process->out->yield("Waiting on http://localhost:8082\n");
    ASSERT_TRUE(waitUntil([&] { return server->state().kind == ServerKind::running; }));
    EXPECT_EQ(server->state().text, QStringLiteral("http://localhost:40082")) << "the forwarded address";

    server->stop();
    // An adopted server is idle at once after a stop; a launched one stays running until its
    // process reports its end, which the test holds back here.
    EXPECT_EQ(server->state().kind, ServerKind::running) << "until the exit";
    ASSERT_TRUE(waitUntil([&] { return process->signals == QList<HostSignal> {HostSignal::Terminate}; }));
    // 143 is 128 plus 15, the shell's way of telling an end by SIGTERM. After a stop, a code other
    // than 0 leads to idle and not to failed.
    process->exit(143);
    ASSERT_TRUE(waitUntil([&] { return server->state() == DevServer::State::idle(); }));
}

TEST_F(PlayedServerProject, AHostThatConnectsLaterIsTakenAndSearched)
{
    Project project;
    project.name = QStringLiteral("Later");
    project.path = QStringLiteral("/srv/app");
    // No connection to this host has been announced yet, so the server is made without one and has
    // nothing to search.
    project.hostID = QStringLiteral("lab");
    const std::shared_ptr<ProjectDevServer> server = ProjectDevServer::server(project);
    EXPECT_EQ(server->command(), std::nullopt);
    settleSearches();
    EXPECT_EQ(server->command(), std::nullopt) << "the host is not there";
    // Announcing the connection is what hands the host to the waiting server; the test makes no
    // call to rebind.
    HostRegistry::shared().setConnection(QStringLiteral("lab"), {HostConnectionState::Kind::connected, {}}, host);
    ASSERT_TRUE(waitUntil([&] { return server->command().has_value(); }));
    EXPECT_EQ(server->command()->directory, QStringLiteral("/srv/app"));
    // Shows that the folder was listed through the played host and not looked up on this computer.
    EXPECT_TRUE(host->calls().contains(QStringLiteral("list /srv/app")));
    // Both registries are shared, so the host is marked as disconnected and the project forgotten
    // before the objects of this test go.
    HostRegistry::shared().setConnection(QStringLiteral("lab"), {HostConnectionState::Kind::disconnected, {}});
    ProjectDevServer::forget(project.id);
}

} // namespace
