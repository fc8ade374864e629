// Sign-in launches, captured and pasted tokens, sign-out and installation of project tools.

#include "tests/app/CLI/ProjectCLIsFixture.h"

#include <QFileInfo>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using ProjectCLISignIn_ = ProjectCLIsFixture;

// Checks the logins service where a tool's login begins and ends: the command a sign-in would run,
// tokens taken from a tool's file or pasted, sign-out and installation. Calls that touch the
// keychain or run a tool return futures, so the tests wait for them before they read the keychain,
// the folders, errors() or statusOf(). The order inside a test matters, because later steps build
// on the token, file or failure setting that earlier ones left. The constant noSignIn is the
// launch given when a tool has no sign-in.
const ProjectCLIs::SignInLaunch noSignIn {};

} // namespace

TEST_F(ProjectCLISignIn_, SignInLaunches)
{
    service.add("vercel", std::nullopt, local);
    // Put straight into the keychain and then loaded, so that the service holds a token which the
    // launch could wrongly carry.
    keychain->insert(ProjectCLIs::tokenKey(local, "vercel"), "V");
    ASSERT_TRUE(finished(service.loadTokens(local)));
    qputenv("VERCEL_TOKEN", "mine");
    const ProjectCLIs::SignInLaunch vercel = service.signInLaunch("vercel", local);
    qunsetenv("VERCEL_TOKEN");
    EXPECT_EQ(vercel.executable, "/usr/bin/env");
    // The env program looks the tool up on the search path, so the tool's name is the first
    // argument.
    EXPECT_EQ(vercel.arguments, (QStringList {"vercel", "login", "--global-config", root(local) + "/vercel"}));
    EXPECT_FALSE(vercel.environment.contains("VERCEL_TOKEN")) << "neither the stored token nor the developer's";

    service.add("mycli", CustomCLI {"My CLI", "mycli", R"(mycli "log in")", "MYCLI_HOME"}, local);
    EXPECT_EQ(service.signInLaunch("mycli", local).arguments, (QStringList {"mycli", "log in"}));
    EXPECT_EQ(service.signInLaunch("mycli", local).environment.value("MYCLI_HOME"), root(local) + "/mycli");

    // The env program would read -S as an option and A=1 as a variable to set, not as a tool to
    // run; the other two commands hold no word at all. The record goes into the store directly, so
    // it is left to signInLaunch() to turn them down.
    for (const char* command : {"-S x", "A=1 x", "", "   "}) {
        store.removeCLI("odd", local);
        store.addCLI({"odd", CustomCLI {"Odd", "odd", QString::fromUtf8(command), "ODD_HOME"}}, local);
        EXPECT_EQ(service.signInLaunch("odd", local), noSignIn) << command;
    }
    record(local, "nosuch");
    record(local, "docker");
    record(local, "gh");
    for (const char* id : {"nosuch", "docker", "gh", "absent"})
        EXPECT_EQ(service.signInLaunch(QString::fromUtf8(id), local), noSignIn) << id;
    EXPECT_EQ(noSignIn.executable, "/usr/bin/false");
    EXPECT_TRUE(noSignIn.arguments.isEmpty() && noSignIn.environment.isEmpty());
}

TEST_F(ProjectCLISignIn_, CapturedAndPastedTokens)
{
    service.add("vercel", std::nullopt, local);
    EXPECT_FALSE(stored(service.captureToken("vercel", local))) << "no token file";
    EXPECT_FALSE(statusOf(local, "vercel"));

    const QString file = root(local) + "/vercel/auth.json";
    QFile auth(file);
    ASSERT_TRUE(auth.open(QIODevice::WriteOnly));
    auth.write(R"({"token":"abc"})");
    auth.close();
    EXPECT_TRUE(stored(service.captureToken("vercel", local)));
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "vercel")), "abc");
    EXPECT_FALSE(QFileInfo::exists(file));
    // The capture leaves a default status where there was no entry before; whether the tool is
    // signed in is for the next refresh to find.
    EXPECT_EQ(statusOf(local, "vercel"), ProjectCLIStatus {});
    EXPECT_FALSE(stored(service.storePastedToken("T", "vercel", local))) << "vercel takes no pasted token";

    service.add("gh", std::nullopt, local);
    EXPECT_TRUE(stored(service.storePastedToken("  T \n", "gh", local)));
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "gh")), "T");
    // A line break or zero inside the text is refused, though the blanks and newline around T were
    // trimmed. A tool gets signedOutToken in place of a real token, so it can't also be one, and
    // two blanks trim to nothing.
    for (const QString& refused : {QStringLiteral("a\nb"), QStringLiteral("a\rb"), QStringLiteral("a") + QChar(0) + "b",
                                   ProjectCLIEnvironment::signedOutToken, QStringLiteral("  ")})
        EXPECT_FALSE(stored(service.storePastedToken(refused, "gh", local)));
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "gh")), "T");
    // These refusals are reported by the result alone; the failed write below does set an error.
    EXPECT_FALSE(service.errors().contains(local));

    keychain->failWrites = true;
    EXPECT_FALSE(stored(service.storePastedToken("U", "gh", local)));
    EXPECT_EQ(service.errors().value(local), "The keychain refused.");
    EXPECT_EQ(service.tokens(local, false).value("gh"), "T") << "the token in place stays";

    ASSERT_TRUE(auth.open(QIODevice::WriteOnly));
    auth.write(R"({"token":"def"})");
    auth.close();
    EXPECT_FALSE(stored(service.captureToken("vercel", local)));
    EXPECT_TRUE(QFileInfo::exists(file)) << "the file is the token's only copy while the keychain refuses";
    EXPECT_EQ(service.tokens(local, false).value("vercel"), "abc");
}

TEST_F(ProjectCLISignIn_, SignOut)
{
    service.add("flyctl", std::nullopt, local);
    // Only the logout fails: any other call, such as a status probe, ends with 0.
    tool("flyctl", R"(test "$1 $2" = "auth logout" && exit 1; exit 0)");
    QFile(root(local) + "/flyctl/config.yml").open(QIODevice::WriteOnly);
    // The optional is empty for a tool without a record, as for absent at the end, so it's tested
    // before use.
    std::optional<QFuture<void>> failed = service.signOut("flyctl", local);
    ASSERT_TRUE(failed && finished(*failed));
    EXPECT_EQ(service.errors().value(local), "Sign out failed.");
    EXPECT_TRUE(QFileInfo::exists(root(local) + "/flyctl/config.yml")) << "the login stays";

    service.add("mycli", CustomCLI {"My CLI", "mycli", "mycli login", "MYCLI_HOME"}, local);
    QFile(root(local) + "/mycli/state").open(QIODevice::WriteOnly);
    // 0x7755 gives the group and others read and search rights (5 = 4 + 1). Clearing must leave
    // the folder itself, with the owner's rights only: 0x7700.
    QFile::setPermissions(root(local) + "/mycli", QFile::Permissions(0x7755));
    std::optional<QFuture<void>> cleared = service.signOut("mycli", local);
    ASSERT_TRUE(cleared && finished(*cleared));
    EXPECT_FALSE(QFileInfo::exists(root(local) + "/mycli/state"));
    EXPECT_EQ(QFileInfo(root(local) + "/mycli").permissions(),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
                  | QFile::ExeUser);
    EXPECT_EQ(statusOf(local, "mycli"), ProjectCLIStatus {ProjectCLIStatus::SignedOut {}});

    // A refresh that starts while the command runs keeps the sign-out from clearing.
    service.add("firebase", std::nullopt, local);
    const QString gate = dir.filePath("gate");
    // The logout can't end before the gate file exists, which leaves time to start a refresh in
    // between. Opening the gate before refresh() could let the sign-out clear the folder and
    // delete kept.
    tool("firebase", "while [ ! -e '" + gate.toUtf8() + "' ]; do sleep 0.05; done; exit 0");
    QFile(root(local) + "/firebase/kept").open(QIODevice::WriteOnly);
    std::optional<QFuture<void>> overtaken = service.signOut("firebase", local);
    ASSERT_TRUE(overtaken);
    const QFuture<void> refresh = service.refresh(local);
    QFile(gate).open(QIODevice::WriteOnly);
    ASSERT_TRUE(finished(*overtaken) && finished(refresh));
    EXPECT_TRUE(QFileInfo::exists(root(local) + "/firebase/kept"));

    EXPECT_FALSE(service.signOut("absent", local));
}

TEST_F(ProjectCLISignIn_, SignOutWithoutACommandDeletesTheTokenAtOnce)
{
    service.add("heroku", std::nullopt, local);
    ASSERT_TRUE(stored(service.storePastedToken("H", "heroku", local)));
    std::optional<QFuture<void>> heroku = service.signOut("heroku", local);
    ASSERT_TRUE(heroku && finished(*heroku));
    EXPECT_FALSE(keychain->contains(ProjectCLIs::tokenKey(local, "heroku")));
    EXPECT_TRUE(service.tokens(local, false).isEmpty());
    // The folder itself outlives the sign-out; only the login goes.
    EXPECT_TRUE(QFileInfo(root(local) + "/heroku").isDir());
}

TEST_F(ProjectCLISignIn_, ASignOutWhoseTokenCannotBeDeletedKeepsTheLogin)
{
    service.add("heroku", std::nullopt, local);
    ASSERT_TRUE(stored(service.storePastedToken("H", "heroku", local)));
    QFile(root(local) + "/heroku/state").open(QIODevice::WriteOnly);
    // Set only after the token is stored, so the deletion is the first write to fail.
    keychain->failWrites = true;
    std::optional<QFuture<void>> failed = service.signOut("heroku", local);
    ASSERT_TRUE(failed && finished(*failed));
    EXPECT_EQ(service.errors().value(local), "The keychain refused.");
    EXPECT_EQ(keychain->value(ProjectCLIs::tokenKey(local, "heroku")), "H");
    EXPECT_EQ(service.tokens(local, false).value("heroku"), "H");
    EXPECT_TRUE(QFileInfo::exists(root(local) + "/heroku/state"));
    EXPECT_EQ(statusOf(local, "heroku"), ProjectCLIStatus {}) << "not signed out";
}

TEST_F(ProjectCLISignIn_, Install)
{
    record(local, "gh");
    record(local, "gcloud");
    record(remote, "flyctl");
    EXPECT_FALSE(service.canInstall("gh", local)) << "no brew on the search path";
    const QString unavailable = "Installation is unavailable.";
    EXPECT_EQ(failureOf(service.install("gh", local)), unavailable);

    // The fake brew writes its arguments here before it fails, so the file's absence proves it was
    // not started.
    const QString ran = dir.filePath("ran");
    tool("brew", "echo \"$@\" >> '" + ran.toUtf8() + "'; exit 2");
    EXPECT_TRUE(service.canInstall("gh", local));
    for (const char* id : {"gcloud", "mycli", "nosuch", "docker"})
        EXPECT_EQ(failureOf(service.install(QString::fromUtf8(id), local)), unavailable) << id;
    EXPECT_EQ(failureOf(service.install("flyctl", remote)), unavailable);
    EXPECT_FALSE(QFileInfo::exists(ran)) << "nothing ran for a tool that cannot be installed here";

    QFuture<void> failing = service.install("gh", local);
    ASSERT_TRUE(finished(failing));
    // waitForFinished() throws the stored error again. failureOf() would give its text only, and
    // the exit code is wanted here as well: the fake's 2.
    try {
        failing.waitForFinished();
        ADD_FAILURE() << "the install succeeded";
    } catch (const ProjectCLIError& error) {
        EXPECT_EQ(error.code(), 2);
        EXPECT_EQ(error.message(), "CLI installation failed.");
    }

    tool("brew", "exit 0");
    // Watching starts before the install, so the signal of the refresh that follows can't be
    // missed.
    QSignalSpy refreshed(&service, &ProjectCLIs::statusChanged);
    EXPECT_EQ(failureOf(service.install("gh", local)), "");
    // Only a guard: with every core busy the refresh's probes start late.
    EXPECT_TRUE(waitUntil([&] { return refreshed.count() > 0; }, 60000)) << "a refresh starts";
}
