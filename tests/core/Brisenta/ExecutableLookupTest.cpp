#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/BrisentaError.h"
#include "core/Brisenta/EngineProbe.h"
#include "core/Brisenta/ExecutableLookup.h"
#include "tests/support/BrokerTestSupport.h"
#include "core/Host/LocalHost.h"
#include "core/Remote/PhoneLog.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QString executable(const QString& folder, const QString& name, const QByteArray& body = "#!/bin/sh\n")
{
    return test::writeExecutable(folder, name, body);
}

} // namespace

TEST(ExecutableLookup, InstallFoldersInOrder)
{
    QTemporaryDir home;
    const QString h = home.path();
    QStringList folders = ExecutableLookup::installDirectories(h);
    ASSERT_EQ(folders.size(), 14);
    EXPECT_EQ(folders.first(), h + "/.local/bin");
    EXPECT_EQ(folders.mid(5, 3), (QStringList {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}));
    EXPECT_EQ(folders.last(), h + "/.local/node/bin");

    for (const char* version : {"v9.0.0", "v20.11.0", "v18.19.0", "v18.2.0", "system"})
        QDir().mkpath(h + "/.nvm/versions/node/" + QString::fromLatin1(version));
    folders = ExecutableLookup::installDirectories(h);
    EXPECT_EQ(folders.mid(14), (QStringList {h + "/.nvm/versions/node/v20.11.0/bin", h + "/.nvm/versions/node/v18.19.0/bin",
                                             h + "/.nvm/versions/node/v18.2.0/bin", h + "/.nvm/versions/node/v9.0.0/bin"}));
}

TEST(ExecutableLookup, SearchPathFirstThenInstallFolders)
{
    QTemporaryDir home;
    QTemporaryDir a;
    QTemporaryDir b;
    const QString inInstall = executable(home.path() + "/.bun/bin", "tool");
    EXPECT_EQ(ExecutableLookup::which("tool", ":" + a.path() + "::", home.path()), inInstall);
    const QString onPath = executable(b.path(), "tool");
    executable(a.path(), "notexec", "");
    QFile::setPermissions(a.path() + "/notexec", QFile::ReadOwner);
    EXPECT_EQ(ExecutableLookup::which("tool", a.path() + ":" + b.path(), home.path()), onPath);
    EXPECT_EQ(ExecutableLookup::which("notexec", a.path(), home.path()), std::nullopt);
    // A folder of that name is no executable file, and the current folder is never searched.
    QDir().mkpath(a.path() + "/a-folder-named-like-a-tool");
    EXPECT_EQ(ExecutableLookup::which("a-folder-named-like-a-tool", a.path(), home.path()), std::nullopt);
    // The folder is removed when the test ends: the process's next tests must not be left in it.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(b.path());
    EXPECT_EQ(ExecutableLookup::which("tool", "", "/no/home"), std::nullopt);
    QDir::setCurrent(previous);
}

TEST(ExecutableLookup, WithoutAPathTheLoginShellPathIsUsed)
{
    QTemporaryDir dir;
    executable(dir.path(), "only-here");
    const QByteArray path = qgetenv("PATH");
    const QByteArray shell = qgetenv("SHELL");
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        qputenv("SHELL", shell);
        ShellEnvironment::refreshPath();
    });
    // The login shell reports this PATH; the process keeps the path it last probed, which an earlier
    // test of the run may have left, so it is probed again.
    qputenv("PATH", (dir.path() + ":/usr/bin:/bin").toUtf8());
    qputenv("SHELL", test::fake("login-shell").toUtf8());
    ShellEnvironment::refreshPath();
    EXPECT_EQ(ExecutableLookup::which("only-here", std::nullopt, "/no/home"), dir.path() + "/only-here");
    qputenv("PATH", "/usr/bin:/bin");
    EXPECT_EQ(ExecutableLookup::which("only-here", std::nullopt, "/no/home"), dir.path() + "/only-here")
        << "the shell's path, not the process's";
}

namespace {

// Puts HOME back when a test that pointed it at a folder of its own ends: the
// process's later tests keep their home, which that folder does not outlive.
struct HomeVariableKept {
    QByteArray saved = qgetenv("HOME");
    ~HomeVariableKept() { qputenv("HOME", saved); }
};

} // namespace

TEST(SettleEnginePath, NodeScriptsGetNodeOrAClearRefusal)
{
    QTemporaryDir home;
    QTemporaryDir tools;
    const HomeVariableKept kept;
    qputenv("HOME", home.path().toUtf8());
    EngineLaunchRequest request;
    request.executable = executable(tools.path(), "claude", "#!/usr/bin/env node\n");
    request.environment.insert("PATH", "/usr/bin:/bin");
    if (QFile::exists("/usr/bin/node")) {
        BrisentaAgent::settleEnginePath(request);
        EXPECT_EQ(request.environment.value("PATH"), "/usr/bin:/bin:" + tools.path());
    }

    // Without node anywhere: the request's PATH is still settled, then refused.
    request.environment.insert("PATH", "/nowhere");
    const QString missing = QFile::exists("/usr/bin/node") ? "no-such-node" : "node";
    request.executable = executable(tools.path(), "codex", "#!/usr/bin/env " + missing.toUtf8() + "\n");
    try {
        BrisentaAgent::settleEnginePath(request);
        FAIL() << "no refusal";
    } catch (const BrisentaError& error) {
        EXPECT_EQ(error.message(), "this engine needs " + missing
                                       + ", which Mirovanti couldn't find on this computer. Install it, then try again.");
    }
    EXPECT_TRUE(request.environment.value("PATH").startsWith("/nowhere:" + tools.path()));
}

TEST(SettleEnginePath, MissingNodeNamesNodeJs)
{
    // node is looked for on the path and in the install folders of HOME only.
    QTemporaryDir home;
    QTemporaryDir tools;
    const HomeVariableKept kept;
    qputenv("HOME", home.path().toUtf8());
    if (QFile::exists("/usr/bin/node") || QFile::exists("/usr/local/bin/node"))
        GTEST_SKIP() << "node is installed in a fixed install folder";
    EngineLaunchRequest request;
    request.executable = executable(tools.path(), "claude", "#!/usr/bin/env node\n");
    request.environment.insert("PATH", "/nowhere");
    try {
        BrisentaAgent::settleEnginePath(request);
        FAIL() << "no refusal";
    } catch (const BrisentaError& error) {
        EXPECT_EQ(error.message(), "this engine needs Node.js, which Mirovanti couldn't find on this computer. "
                                   "Install Node.js (for example `brew install node` or nvm), then try again.");
    }
}

// Once per run: each test runs in a run of its own, which no engine start of an earlier test has noted.
TEST(NoteDefaultHooks, LogsOncePerRun)
{
    if (!test::inARunOfItsOwn())
        return;
    BrisentaAgent::noteDefaultHooks("claude");
    BrisentaAgent::noteDefaultHooks("codex");
    PhoneLog::flush();
    QFile log(PhoneLog::path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_EQ(text.count("agent/engine-hooks-default provider=claude caller="), 1);
    EXPECT_FALSE(text.contains("provider=codex"));
}

TEST(NoteDefaultHooks, SilentWithTheApplicationsHooks)
{
    if (!test::inARunOfItsOwn())
        return;
    BrisentaAgent::environmentHooks().isDefault = false;
    BrisentaAgent::noteDefaultHooks("claude");
    PhoneLog::flush();
    EXPECT_FALSE(QFile(PhoneLog::path()).exists() && QFile(PhoneLog::path()).size() > 0);
}

TEST(EngineProbe, OutputAndStatus)
{
    QTemporaryDir dir;
    const QString cli = executable(dir.path(), "cli", "#!/bin/sh\necho \"version $1 $FOO\"\necho warn >&2\nexit 3\n");
    const auto result = EngineProbe::run(cli, {"--version"}, {{"FOO", "bar"}}, 5, LocalHost::shared());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, "version --version bar\nwarn\n");
    // Not inherited: the child gets exactly the given environment.
    const QString env = executable(dir.path(), "env", "#!/bin/sh\nprintf '%s' \"${HOME-unset}\"\n");
    EXPECT_EQ(EngineProbe::run(env, {}, {}, 5, LocalHost::shared()).output, "unset");
}

TEST(EngineProbe, HonoursItsTimeLimit)
{
    QTemporaryDir dir;
    const QString cli = executable(dir.path(), "slow", "#!/bin/sh\necho started\nexec sleep 30\n");
    QElapsedTimer clock;
    clock.start();
    const auto result = EngineProbe::run(cli, {}, {}, 0.3, LocalHost::shared());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(result.status, -1);
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_EQ(EngineProbe::run(dir.path() + "/missing", {}, {}, 1, LocalHost::shared()).status, -1);
}
