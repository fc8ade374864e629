/*
 * Checks how the search path for command-line tools is found: a login shell is asked for its PATH,
 * its output is parsed, and a fallback built from the process's own PATH and existing install
 * folders stands in when that fails. ShellPathCache is tested with injected probe functions, while
 * the later ShellEnvironment tests run small scripts set as SHELL. Those tests change the
 * environment of the whole process and read an answer and a log that it shares. They expect both
 * to be fresh when they begin, since a kept answer would hide the new SHELL.
 */
#include "tests/support/BrokerTestSupport.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "core/Remote/PhoneLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

using namespace mirovanti;
using mirovanti::test::phoneLogText;
using mirovanti::test::writeExecutable;

TEST(ShellEnvironment, ParsesTheLastLineWithAFolder)
{
    // The search runs from the end, so the greeting and the farewell are passed over, and the
    // chosen line is trimmed. A single folder without a colon is not accepted as a path list.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"Welcome!\n/opt/homebrew/bin:/usr/bin:/bin", "/opt/homebrew/bin:/usr/bin:/bin"},
        {"\t/a:/b  \nbye now\n", "/a:/b"},
        {"/usr/bin", std::nullopt},
        {"no folders here\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [output, expected] : cases)
        EXPECT_EQ(ShellEnvironment::parse(output), expected) << output.toStdString();
}

TEST(ShellEnvironment, MergedKeepsFirstAppearances)
{
    // Empty entries must go, because an empty PATH entry means the current folder. The second /a,
    // the second /b and both empty entries disappear, which leaves three folders in their first
    // order.
    EXPECT_EQ(ShellEnvironment::merged("/a:/b::/a", {"/b", "/c", ""}), "/a:/b:/c");
    EXPECT_EQ(ShellEnvironment::merged("", {}), "");
}

TEST(ShellEnvironment, FallbackIsTheOwnPathWithExistingInstallFolders)
{
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/.bun/bin");
    qputenv("PATH", "/x:/y");
    // Just the start is compared, since install folders that exist on the test machine may follow.
    EXPECT_TRUE(ShellEnvironment::fallbackPath(home.path()).startsWith("/x:/y:" + home.path() + "/.bun/bin"));
    qunsetenv("PATH");
    EXPECT_TRUE(ShellEnvironment::fallbackPath("/no/such/home").startsWith("/usr/bin:/bin"));
    EXPECT_FALSE(ShellEnvironment::fallbackPath("/no/such/home").contains("/no/such/home"));
}

TEST(ShellEnvironment, InterpreterOfAScript)
{
    QTemporaryDir dir;
    // Only scripts started through env depend on the search path, so an absolute interpreter gives
    // no name. Options such as -S and assignments such as FOO=1 are skipped to reach the command.
    // The ELF literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {"#!/usr/bin/env node\nconsole.log(1)\n", "node"},
        {"#!/usr/bin/env -S node --no-warnings\n", "node"},
        {"#!/usr/bin/env FOO=1 python3\n", "python3"},
        {"#! /bin/env  bash\n", "bash"},
        {"#!/usr/local/bin/node\n", std::nullopt},
        {"#!/usr/bin/env\n", std::nullopt},
        {"\x7f" "ELF\x02\x01", std::nullopt},
        {"", std::nullopt},
    };
    // A number as file name gives each case its own script.
    int n = 0;
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(ShellEnvironment::interpreter(writeExecutable(dir.path(), QString::number(n++), body)), expected) << body.toStdString();
    EXPECT_EQ(ShellEnvironment::interpreter(dir.path() + "/missing"), std::nullopt);
}

TEST(ShellEnvironment, EngineSpawnPathAddsTheCliFolderAndReportsAMissingInterpreter)
{
    QTemporaryDir home;
    QTemporaryDir tools;
    const QString cli = writeExecutable(tools.path(), "cli", "#!/usr/bin/env no-such-interpreter-xyz\n");
    // The given path keeps its place in front and the tool's folder goes last. As no folder holds
    // the interpreter, nothing more is appended and its name is reported.
    const auto missing = ShellEnvironment::engineSpawnPath(cli, "/usr/bin:/bin", home.path());
    EXPECT_TRUE(missing.path.startsWith("/usr/bin:/bin"));
    EXPECT_TRUE(missing.path.endsWith(tools.path()));
    EXPECT_EQ(missing.missingInterpreter, QString("no-such-interpreter-xyz"));

    // node found only in an install folder is appended to the search path.
    QDir().mkpath(home.path() + "/.local/bin");
    writeExecutable(home.path() + "/.local/bin", "node", "#!/bin/sh\n");
    const QString nodeCli = writeExecutable(tools.path(), "nodecli", "#!/usr/bin/env node\n");
    // The search path /nowhere keeps a node installed on the machine from being found first, so
    // the lookup has to reach the install folder under home.
    const auto found = ShellEnvironment::engineSpawnPath(nodeCli, "/nowhere", home.path());
    EXPECT_EQ(found.path, "/nowhere:" + tools.path() + ":" + home.path() + "/.local/bin");
    EXPECT_EQ(found.missingInterpreter, std::nullopt);

    // A bare name adds no folder of its own.
    EXPECT_EQ(ShellEnvironment::engineSpawnPath("cli", "/usr/bin", home.path()).path.split(':').first(), "/usr/bin");
}

TEST(ShellPathCache, StatesOfTheCache)
{
    int probes = 0;
    std::optional<QString> next;
    // The probe reads next by reference, so the test decides what each later probe answers.
    ShellPathCache cache([] { return QString("/fallback"); }, [&](double) {
        ++probes;
        return next;
    });
    // availablePath() answers from what is known and does not start a probe.
    EXPECT_EQ(cache.availablePath(), "/fallback");
    EXPECT_EQ(probes, 0);
    EXPECT_EQ(cache.path(), "/fallback"); // untried: probes, fails
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(cache.path(), "/fallback"); // failed: no second probe
    EXPECT_EQ(probes, 1);
    next = "/login:/bin";
    // refresh() probes even after a failure, which path() would not do; its answer then replaces
    // the fallback for both readers.
    EXPECT_EQ(cache.refresh(), "/login:/bin");
    EXPECT_EQ(cache.path(), "/login:/bin");
    next.reset();
    EXPECT_EQ(cache.refresh(), "/login:/bin"); // a failed refresh keeps the answer
    EXPECT_EQ(cache.availablePath(), "/login:/bin");
}

TEST(ShellPathCache, TimeLimitDependsOnTheThread)
{
    double limit = 0;
    // The probe just records the limit it was given, so the test does not wait for 4 or 20
    // seconds.
    ShellPathCache cache([] { return QString(); }, [&](double timeout) {
        limit = timeout;
        return std::nullopt;
    });
    cache.refresh();
    EXPECT_EQ(limit, 4.0);
    QThread* worker = QThread::create([&] { cache.refresh(); });
    worker->start();
    // Waiting for the worker orders its write to limit before the read below.
    worker->wait();
    delete worker;
    EXPECT_EQ(limit, 20.0);
}

// Threads that ask while the login shell is being asked wait for its answer
// instead of starting the shell again; the main thread never waits.
TEST(ShellPathCache, AProbeUnderWayIsJoined)
{
    std::atomic<int> probes = 0;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ShellPathCache cache([] { return QString("/fallback"); }, [&](double) -> std::optional<QString> {
        // Only the first probe signals and blocks. Setting the promise twice would throw, so a
        // second, unwanted probe returns at once and shows up in the count instead.
        if (++probes == 1) {
            entered.set_value();
            released.wait();
        }
        return QString("/login:/bin");
    });
    QStringList answers(3);
    std::vector<QThread*> askers;
    askers.push_back(QThread::create([&] { answers[0] = cache.path(); }));
    askers.front()->start();
    // The other askers must not start until the first probe is running, or one of them could
    // become the prober.
    entered.get_future().wait();
    askers.push_back(QThread::create([&] { answers[1] = cache.path(); }));
    askers.push_back(QThread::create([&] { answers[2] = cache.path(); }));
    askers[1]->start();
    askers[2]->start();
    // The probe is still held here, so a main thread that waited for it would never reach the
    // release below.
    EXPECT_EQ(cache.path(), "/fallback") << "the main thread does not wait for the shell";
    // The later askers may join the probe or arrive after it has ended; both ways give the same
    // answer with one probe.
    release.set_value();
    for (QThread* asker : askers) {
        asker->wait();
        delete asker;
    }
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(answers, (QStringList {"/login:/bin", "/login:/bin", "/login:/bin"}));
}

TEST(ShellEnvironment, TheLoginShellIsShellElseTheAccountsShell)
{
    // The account lookup can give null, and its shell field can be empty; /bin/sh stands in for
    // both.
    const passwd* account = ::getpwuid(::getuid());
    const QString own = account && *account->pw_shell ? QString::fromLocal8Bit(account->pw_shell) : "/bin/sh";
    EXPECT_EQ(ShellEnvironment::loginShell({{"SHELL", "/opt/fish"}}), "/opt/fish");
    EXPECT_EQ(ShellEnvironment::loginShell({}), own);
    // An empty SHELL counts as not set.
    EXPECT_EQ(ShellEnvironment::loginShell({{"SHELL", ""}}), own);
}

TEST(ShellEnvironment, TheLoginShellsPathIsTheSharedAnswer)
{
    // The script prints a greeting, exits with 9 unless its first argument is -lic, then sets PATH
    // and runs the command it was given as its second argument. The greeting must not end up in
    // the parsed path.
    QTemporaryDir dir;
    // A login shell whose start-up files greet before the command runs.
    qputenv("SHELL", writeExecutable(dir.path(), "shell",
                            "#!/bin/sh\necho hi\n[ \"$1\" = -lic ] || exit 9\n"
                            "PATH=/opt/x/bin:/usr/bin:/bin\nexec /bin/sh -c \"$2\"\n")
                         .toUtf8());
    EXPECT_TRUE(ShellEnvironment::path().startsWith("/opt/x/bin:/usr/bin:/bin")) << ShellEnvironment::path().toStdString();
    // This reads the answer that path() has just stored.
    EXPECT_TRUE(ShellEnvironment::availablePath().startsWith("/opt/x/bin:/usr/bin:/bin"));
}

TEST(ShellEnvironment, AFailedProbeOffTheMainThreadIsLoggedAndGivesTheFallback)
{
    QTemporaryDir dir;
    qputenv("SHELL", writeExecutable(dir.path(), "failing", "#!/bin/sh\nexit 1\n").toUtf8());
    QString answer;
    // Running on a worker selects the 20 second limit that the log line must show; the main thread
    // would get 4.
    QThread* worker = QThread::create([&] { answer = ShellEnvironment::path(); });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_EQ(answer, ShellEnvironment::fallbackPath(QDir::homePath()));
    EXPECT_TRUE(phoneLogText().contains("agent/shell-path-probe-failed status=1 timeout=20.0 caller="))
        << phoneLogText().toStdString();
}

TEST(ShellEnvironment, OutputWithOneFolderGivesTheFallbackAndNoLine)
{
    QTemporaryDir dir;
    qputenv("SHELL", writeExecutable(dir.path(), "onefolder", "#!/bin/sh\nprintf /usr/bin\n").toUtf8());
    // The shell exits normally but /usr/bin has no colon, so parsing yields nothing. The log line
    // is for a shell that fails or runs out of time, not for output that cannot be used.
    EXPECT_EQ(ShellEnvironment::refreshPath(), ShellEnvironment::fallbackPath(QDir::homePath()));
    EXPECT_FALSE(phoneLogText().contains("shell-path-probe-failed"));
}

TEST(ShellEnvironment, AShellOutOfTimeIsLoggedWithMinusOne)
{
    QTemporaryDir dir;
    qputenv("SHELL", writeExecutable(dir.path(), "slow", "#!/bin/sh\nsleep 30\n").toUtf8());
    // The script sleeps 30 seconds against a limit of 0.3, so there is no exit status to report
    // and -1 takes its place.
    EXPECT_EQ(ShellEnvironment::probeLoginShell(0.3), std::nullopt);
    EXPECT_TRUE(phoneLogText().contains("agent/shell-path-probe-failed status=-1 timeout=0.3 caller="))
        << phoneLogText().toStdString();
}
