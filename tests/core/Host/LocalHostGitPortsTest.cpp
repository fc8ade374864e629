/*
 * Checks how the local host runs git, how it finds listening ports and which port forwards it
 * accepts. The git tests first look at the built spec alone, then run real git in temporary
 * folders through both the blocking and the asynchronous call, which must agree. Variables put
 * into the program's own environment act as bait there, so they have to be set before the call
 * under test and removed afterwards. The port tests feed fixed lsof text to the parser, then look
 * for a socket that the test itself opened.
 */
#include "core/Host/LocalHost.h"
#include "tests/core/Host/HostTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <unistd.h>

using namespace mirovanti;
using test::await;
using test::expectHostError;
using namespace std::chrono_literals;


// The spec carries a finished copy of the environment: GIT_DIR is unset again before the checks,
// and the kept variable is read from the spec's own map. Since that map is complete,
// inheritEnvironment has to be false, or the child would get the program's GIT_ variables back.
TEST(LocalHostGit, SpecRunsGitWithTheProgramsEnvironmentLessItsGitVariables)
{
    qputenv("GIT_DIR", "/no/such/repository");
    qputenv("MIROVANTI_TEST_KEPT", "kept");
    const HostProcessSpec spec = LocalHost::gitSpec({ QStringLiteral("status"), QStringLiteral("--short") },
        QStringLiteral("/work/project"), { { QStringLiteral("GIT_TERMINAL_PROMPT"), QStringLiteral("0") } });
    qunsetenv("GIT_DIR");
    // git is started through env, so the word "git" is the first argument and the caller's
    // arguments follow it.
    EXPECT_EQ(spec.executable, QStringLiteral("/usr/bin/env"));
    EXPECT_EQ(spec.arguments, QStringList({ "git", "status", "--short" }));
    EXPECT_FALSE(spec.inheritEnvironment);
    EXPECT_FALSE(spec.environment.contains(QStringLiteral("GIT_DIR")));
    EXPECT_EQ(spec.environment.value(QStringLiteral("GIT_TERMINAL_PROMPT")), QStringLiteral("0"));
    EXPECT_EQ(spec.environment.value(QStringLiteral("MIROVANTI_TEST_KEPT")), QStringLiteral("kept"));
    EXPECT_EQ(spec.workingDirectory, QStringLiteral("/work/project"));
    EXPECT_EQ(spec.stdin, HostStdin::None);
    // The spec itself names no time limit; a limit is handed to git() or gitBlocking() with the
    // call.
    EXPECT_FALSE(spec.timeout.has_value());
    EXPECT_TRUE(spec.killProcessGroup);
}

TEST(LocalHostGit, RunsInTheFolderUnredirectedByTheProgramsGitVariables)
{
    QTemporaryDir repository;
    ASSERT_TRUE(
        LocalHost::shared().gitBlocking({ QStringLiteral("init"), QStringLiteral("-q") }, repository.path(), {}).succeeded());
    // A repository and index named for the program must not redirect git.
    qputenv("GIT_DIR", "/no/such/repository");
    qputenv("GIT_INDEX_FILE", "/no/such/index");
    // Both calls below take this map as additions to the cleaned environment. It shows that only
    // the program's GIT_ variables are dropped, not those a caller asks for.
    const QMap<QString, QString> author { { QStringLiteral("GIT_AUTHOR_NAME"), QStringLiteral("Ada Lovelace") },
        { QStringLiteral("GIT_AUTHOR_EMAIL"), QStringLiteral("ada@example.org") } };
    const QStringList topLevel { QStringLiteral("rev-parse"), QStringLiteral("--show-toplevel") };
    const QStringList ident { QStringLiteral("var"), QStringLiteral("GIT_AUTHOR_IDENT") };
    // The same checks go through both ways of running git, while the misleading variables are
    // still set.
    for (const bool blocking : { false, true }) {
        const auto git = [&](const QStringList& arguments, const QMap<QString, QString>& environment) {
            return blocking ? LocalHost::shared().gitBlocking(arguments, repository.path(), environment)
                            : await(LocalHost::shared().git(arguments, repository.path(), environment));
        };
        // With GIT_DIR still pointing at the missing repository, rev-parse would fail here instead
        // of printing the folder.
        const HostGitResult top = git(topLevel, {});
        EXPECT_TRUE(top.succeeded()) << top.err().toStdString();
        EXPECT_EQ(top.out().trimmed(), repository.path());
        // Given variables are passed on, GIT_ ones included.
        EXPECT_TRUE(git(ident, author).out().startsWith(QStringLiteral("Ada Lovelace <ada@example.org>")));
    }
    qunsetenv("GIT_DIR");
    qunsetenv("GIT_INDEX_FILE");

    // A folder without a repository makes git exit with 128. That comes back as an ordinary result
    // with its error text, not as a thrown HostError.
    QTemporaryDir plain;
    const HostGitResult failed
        = await(LocalHost::shared().git({ QStringLiteral("rev-parse"), QStringLiteral("HEAD") }, plain.path(), {}));
    EXPECT_EQ(failed.exitCode, 128);
    EXPECT_TRUE(failed.err().contains(QStringLiteral("not a git repository"))) << failed.err().toStdString();
}

TEST(LocalHostGit, ARunPastItsLimitsIsStoppedAndSaysSo)
{
    QTemporaryDir folder;
    // An alias that starts with "!" is run by a shell, and $$ is that shell's pid. The file lets
    // the test follow a process that git started, not just git itself.
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    // Aliases that never end on their own, or print past the default cap; each writes down its shell.
    const QStringList hang { QStringLiteral("-c"),
        QStringLiteral("alias.hang=!echo $$ > '%1'; sleep 30").arg(pidFile), QStringLiteral("hang") };
    // One byte more than the default cap is enough to fail. The sleep after it keeps the command
    // alive, so a prompt end can come only from the cap.
    const QStringList flood { QStringLiteral("-c"),
        QStringLiteral("alias.flood=!echo $$ > '%1'; head -c %2 /dev/zero; sleep 30")
            .arg(pidFile)
            .arg(defaultRunOutputLimit + 1),
        QStringLiteral("flood") };
    struct Case {
        const char* name;
        QStringList arguments;
        HostTimeLimit limit;
        HostError failure;
    };
    // The expected names leave out the -c option and its value: "-c alias.hang=... hang" is
    // reported as "git hang".
    const Case cases[] = {
        { "time limit", hang, 500ms, HostError::ranPastTimeLimit(QStringLiteral("git hang"), 500ms) },
        { "default cap", flood, defaultRunTimeLimit,
            HostError::printedPastLimit(QStringLiteral("git flood"), defaultRunOutputLimit) },
    };
    for (const Case& c : cases) {
        for (const bool blocking : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (blocking ? ", blocking" : ", asynchronous"));
            // Without this, a pid left by the previous round could pass for the one this round
            // should write.
            QFile::remove(pidFile);
            expectHostError(
                [&] {
                    blocking ? LocalHost::shared().gitBlocking(c.arguments, folder.path(), {}, c.limit)
                             : await(LocalHost::shared().git(c.arguments, folder.path(), {}, c.limit));
                },
                c.failure);
            QFile written(pidFile);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            const qint32 shell = written.readAll().trimmed().toInt();
            ASSERT_GT(shell, 0);
            // The shell may take a moment to disappear after the failure is reported, hence the
            // wait instead of a single look.
            EXPECT_TRUE(test::waitUntil([&] { return test::processGone(shell); }));
        }
    }
    // Earlier stopped runs must not spoil a later one that stays within its limit.
    EXPECT_TRUE(await(LocalHost::shared().git({ QStringLiteral("--version") }, folder.path(), {}, 30s)).succeeded());
}

TEST(LocalHostPorts, ParsesLsofFields)
{
    // In lsof's field output the first letter of a line gives its kind: p a pid, c a command, f a
    // descriptor, n a name. Process 123 listens on 3000 over IPv4 and IPv6, which counts once.
    // Process 456 has no command line and must not take over "node". Process 789 offers no numeric
    // port and yields nothing. The last pid is unreadable, so port 9000 is kept without a pid, not
    // credited to 789.
    const QString output = QStringLiteral("p123\ncnode\nf21\nn*:3000\nf22\nn[::1]:3000\n"
                                          "p456\nf3\nn127.0.0.1:8080\n"
                                          "p789\ncodd\nnno-port-here\nn[::1]:\nn*:http\nxunknown\n\n"
                                          "pnot-a-number\ncghost\nn*:9000\n");
    const std::vector<HostListeningPort> expected {
        HostListeningPort(3000, 123, QStringLiteral("node")),
        HostListeningPort(8080, 456),
        HostListeningPort(9000, std::nullopt, QStringLiteral("ghost")),
    };
    EXPECT_EQ(LocalHost::parseLsof(output), expected);
    EXPECT_TRUE(LocalHost::parseLsof(QStringLiteral("garbage\n\n:::\n")).empty());
}

TEST(LocalHostPorts, FindsAListenerOnTheLoopback)
{
    QTcpServer server;
    // No port is given, so the system picks a free one and the test cannot collide with another
    // listener.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const auto ports = await(LocalHost::shared().listeningPorts());
    const auto found = std::find_if(
        ports.begin(), ports.end(), [&](const HostListeningPort& p) { return p.port == server.serverPort(); });
    ASSERT_NE(found, ports.end());
    EXPECT_EQ(found->pid, getpid());
    // Linux keeps at most 15 characters of a process name, so a longer application name is cut
    // before comparing.
    EXPECT_EQ(found->command, QCoreApplication::applicationName().left(15));
    EXPECT_FALSE(found->projectID.has_value());
    EXPECT_FALSE(found->cwd.has_value());
}

TEST(LocalHostPorts, ForwardsOnlyToTheSamePort)
{
    // With no local port asked for, the remote number is used: 5173 gives 5173. Naming the same
    // number is accepted too, while 5174 is refused because the local host does not remap.
    const auto forward = await(LocalHost::shared().forwardPort(5173, std::nullopt));
    EXPECT_EQ(forward->remotePort(), 5173);
    EXPECT_EQ(forward->localPort(), 5173);
    await(forward->close());
    EXPECT_EQ(await(LocalHost::shared().forwardPort(5173, 5173))->localPort(), 5173);
    expectHostError([] { await(LocalHost::shared().forwardPort(5173, 5174)); },
        HostError::unsupported(QStringLiteral("LocalHost cannot remap ports")));
}
