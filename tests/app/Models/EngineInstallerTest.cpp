// The engine installer: its attempts over a scripted runner and status
// source, the default runner over small scripts, and a whole installation
// downloaded by the real curl from a local HTTPS server.

#include "core/Host/LocalHost.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/System/ChildProcess.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Engines/EngineInstallStatus.h"
#include "app/Models/EngineInstaller.h"
#include "app/Models/GeminiProfiles.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace mirovanti;

namespace {

using State = EngineInstaller::State;

// A runner that answers each run from a list and records what it was asked.
class ScriptedRunner : public EngineInstallProcess {
public:
    // Holds copies of what one run was given, so that a test can still inspect it after the
    // attempt has removed its work folder.
    struct Call {
        QString executable;
        QStringList arguments;
        Environment environment;
    };

    // Completes before it returns: the output is delivered during the call and the future is
    // already finished. The question whether the attempt was cancelled is ignored, so a
    // cancellation has to be scripted as an answer.
    QFuture<std::optional<EngineInstallFailure>> run(const QString& executable, const QStringList& arguments,
        const Environment& environment, Output output, Cancelled) override
    {
        calls.push_back({ executable, arguments, environment });
        // For /usr/bin/curl this sends "ran curl". The check is needed because a caller may pass
        // no output function.
        if (output)
            output(QStringLiteral("ran %1\n").arg(QFileInfo(executable).fileName()));
        // Answers are used from the front, one for each run, and no value means success. With {
        // nullopt, failure } curl succeeds and the script fails; once the list is empty, further
        // runs succeed.
        const std::optional<EngineInstallFailure> answer
            = answers.empty() ? std::nullopt : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return QtFuture::makeReadyFuture(answer);
    }

    std::vector<Call> calls;
    std::vector<std::optional<EngineInstallFailure>> answers;
};

// Starts from the status of a missing engine and fills in a program path, the version and a single
// account with a new id. Without a version it stands for a program that was found but whose
// --version gave nothing.
EngineStatus installedStatus(HarnessProvider provider, std::optional<QString> version, EngineStatus::SignIn signIn)
{
    EngineStatus status = EngineStatus::notInstalled(provider);
    status.executable = QStringLiteral("/opt/engine/bin/") + toString(provider);
    status.version = std::move(version);
    status.accounts = { { QUuid::createUuid(), signIn } };
    return status;
}

class InstallerAttempts : public ::testing::Test {
protected:
    // An installer whose refreshes answer `statuses` in turn (the last one again and again).
    std::unique_ptr<EngineInstaller> installer(HarnessProvider provider, EngineInstaller::Options options = {})
    {
        // Fills in only what the test left open, so a test can bring its own runner or prefix.
        if (!options.runner)
            options.runner = runner;
        // The folder below the temporary one does not exist yet, which lets tests see whether an
        // attempt created it.
        if (!options.prefix)
            options.prefix = prefixFolder.path() + QStringLiteral("/prefix/bin");
        auto made = std::make_unique<EngineInstaller>(
            provider,
            [this, provider] {
                // Counts each refresh and takes the next status. With A, B and C the answers are
                // A, B, C, C and so on; an empty list means the engine is never found.
                ++refreshes;
                EngineStatus next = statuses.empty() ? EngineStatus::notInstalled(provider) : statuses.front();
                if (statuses.size() > 1)
                    statuses.erase(statuses.begin());
                return QtFuture::makeReadyFuture(next);
            },
            std::move(options));
        // Records the states in order and skips repeats, since changed may also fire while the
        // state stays the same. The pointer is taken before the unique_ptr is returned and stays
        // valid, as the move does not touch the object.
        QObject::connect(made.get(), &EngineInstaller::changed, [this, raw = made.get()] {
            if (seen.empty() || seen.back() != raw->state())
                seen.push_back(raw->state());
        });
        return made;
    }

    static void finished(const QFuture<void>& attempt)
    {
        ASSERT_TRUE(test::waitUntil([&] { return attempt.isFinished(); }));
    }

    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
    std::vector<EngineStatus> statuses;
    std::vector<State> seen;
    int refreshes = 0;
    QTemporaryDir prefixFolder;
};

// Small scripts run by the default runner, each in the test's own runtime folder.
class DefaultRunner : public ::testing::Test {
protected:
    // Writes the body to one fixed path, so each call replaces the script before. The leading stat
    // line needs the runner's log to exist before the script starts.
    QString script(const QByteArray& body)
    {
        const QString path = dir.path() + QStringLiteral("/script.sh");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each script first notes the mode of the log it writes to.
        file.write("stat -c %a \"$XDG_RUNTIME_DIR\"/mirovanti-install-*.log > '" + modePath().toUtf8() + "'\n" + body
            + "\n");
        return path;
    }
    QString modePath() const { return dir.path() + QStringLiteral("/mode"); }
    QString pidPath() const { return dir.path() + QStringLiteral("/child.pid"); }
    // Lists everything in the runtime folder, so that a comparison before and after a run shows a
    // leftover of any name.
    static QStringList runtimeEntries()
    {
        return QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(InstallerAttempts, AMissingEngineIsDownloadedInstalledAndVerified)
{
    // The first two refreshes find nothing and the third finds version 1.2.3 with a signed-in
    // account, which is what lets the attempt end in LoggedIn.
    statuses = { EngineStatus::notInstalled(HarnessProvider::codex), EngineStatus::notInstalled(HarnessProvider::codex),
        installedStatus(HarnessProvider::codex, QStringLiteral("1.2.3"), EngineStatus::SignIn::yes) };
    EngineInstallPlan plan = EngineInstallPlan::of(HarnessProvider::codex);
    plan.scriptAddress = QStringLiteral("https://example.test/codex/install.sh");
    const auto codex = installer(HarnessProvider::codex, { .plan = plan });
    // Placed in the test's own environment to check further down that it is filtered out of what
    // the runs receive.
    qputenv("MIROVANTI_MCP_ABCDEF", "secret");
    codex->install();
    // The second call comes while the first attempt is held and must be ignored; the two recorded
    // runs below are the curl and the shell of a single attempt.
    codex->install();
    EXPECT_TRUE(codex->hasTask());
    ASSERT_TRUE(test::waitUntil([&] { return !codex->hasTask(); }));

    EXPECT_EQ(seen,
        (std::vector<State> { EngineInstaller::Preflight {}, EngineInstaller::Installing { "Downloading installer…" },
            EngineInstaller::Installing { "Installing Codex…" }, EngineInstaller::Verifying {},
            EngineInstaller::LoggedIn {} }));
    ASSERT_EQ(runner->calls.size(), 2u) << "one attempt";
    const ScriptedRunner::Call& curl = runner->calls[0];
    EXPECT_EQ(curl.executable, "/usr/bin/curl");
    // Twelve fixed options, the address, "--output" and the target path make 15.
    ASSERT_EQ(curl.arguments.size(), 15);
    // "=https" allows that protocol alone, for the first request and, through --proto-redir, for
    // redirects. With --fail an HTTP error ends curl with a failure, so that an error page is not
    // saved and run as the script.
    EXPECT_EQ(curl.arguments.mid(0, 12),
        (QStringList { "--fail", "--silent", "--show-error", "--location", "--proto", "=https", "--proto-redir",
            "=https", "--connect-timeout", "10", "--max-time", "60" }));
    EXPECT_EQ(curl.arguments[12], plan.scriptAddress);
    EXPECT_EQ(curl.arguments[13], "--output");
    const QString scriptPath = curl.arguments[14];
    EXPECT_TRUE(scriptPath.endsWith(QLatin1String("/install.sh")));
    EXPECT_EQ(runner->calls[1].executable, "/bin/sh");
    // The shell gets exactly the path that curl was told to write to.
    EXPECT_EQ(runner->calls[1].arguments, QStringList { scriptPath });
    // Both runs, the download and the script, have to meet the same rules for their environment.
    for (const ScriptedRunner::Call& call : runner->calls) {
        EXPECT_EQ(call.environment.value("CODEX_NON_INTERACTIVE"), "true");
        EXPECT_EQ(call.environment.value("CODEX_INSTALL_DIR"), codex->prefix());
        EXPECT_FALSE(call.environment.contains("MIROVANTI_MCP_ABCDEF")) << "no project token reaches a script";
        EXPECT_FALSE(call.environment.value("PATH").isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(scriptPath).path())) << "the work folder is gone";
    EXPECT_TRUE(QFileInfo(codex->prefix()).isDir());
    // Output of the two runs is joined in order; the texts come from ScriptedRunner.
    EXPECT_EQ(codex->output(), "ran curl\nran sh\n");
    EXPECT_EQ(codex->status().version, "1.2.3");
    qunsetenv("MIROVANTI_MCP_ABCDEF");
}

TEST_F(InstallerAttempts, AnEngineThatIsThereAlreadyIsOnlyLookedAt)
{
    for (const auto signIn : { EngineStatus::SignIn::no, EngineStatus::SignIn::yes }) {
        // The fixture lives through both rounds, so the records of the first must be cleared
        // before the second.
        seen.clear();
        runner->calls.clear();
        // No version is given, and the attempt still succeeds: for an engine found at the start,
        // being there is enough. After an installation the missing version is a failure, as
        // FailuresEndInTheirMessages shows.
        statuses = { installedStatus(HarnessProvider::claude, std::nullopt, signIn) };
        // Begins in a failed state to show that a new attempt leaves the old failure behind.
        const auto claude = installer(HarnessProvider::claude, { .state = EngineInstaller::Failed { "earlier", true } });
        const QFuture<void> attempt = claude->performInstall();
        finished(attempt);
        EXPECT_EQ(seen,
            (std::vector<State> { EngineInstaller::Preflight {},
                signIn == EngineStatus::SignIn::yes ? State { EngineInstaller::LoggedIn {} }
                                                    : State { EngineInstaller::Installed {} } }));
        EXPECT_TRUE(runner->calls.empty());
        EXPECT_FALSE(QFileInfo::exists(claude->prefix())) << "no prefix is made";
    }
}

TEST_F(InstallerAttempts, AnAttemptInProgressIsNotStartedAgain)
{
    // As long as this promise is unfinished, the status refresh hangs and the attempt stays in
    // Preflight.
    auto pending = std::make_shared<QPromise<EngineStatus>>();
    pending->start();
    int asked = 0;
    EngineInstaller claude(HarnessProvider::claude, [&] {
        ++asked;
        return pending->future();
    });
    const QFuture<void> attempt = claude.performInstall();
    EXPECT_EQ(claude.state(), State { EngineInstaller::Preflight {} });
    const QFuture<void> again = claude.performInstall();
    // The refused call returns a future that is already finished, not the one of the running
    // attempt, so waiting on it says nothing about the installation.
    EXPECT_TRUE(again.isFinished());
    EXPECT_EQ(asked, 1);
    // An unknown sign-in is not taken as signed in: the attempt ends in Installed.
    pending->addResult(installedStatus(HarnessProvider::claude, QStringLiteral("2"), EngineStatus::SignIn::unknown));
    pending->finish();
    finished(attempt);
    EXPECT_EQ(claude.state(), State { EngineInstaller::Installed {} });
}

TEST_F(InstallerAttempts, FailuresEndInTheirMessages)
{
    const QString prefix = prefixFolder.path() + QStringLiteral("/prefix/bin");
    const QString notFound = "Installation finished, but the CLI was not found. Add " + prefix
        + " to your shell PATH, then Refresh. Check any custom Claude command in Settings.";
    const QString cannotWrite = "Cannot write to " + prefix
        + ". Choose a user-owned install prefix or fix its permissions, then retry. Administrator access is not "
          "required.";
    // In each row "statuses" feeds the refreshes and "runs" answers curl first and the script
    // second. "prepare" replaces the making of the prefix where it is set. Empty lists mean that
    // the engine is never found and that both runs succeed.
    const struct {
        const char* name;
        std::vector<EngineStatus> statuses;
        std::vector<std::optional<EngineInstallFailure>> runs;
        EngineInstaller::PreparePrefix prepare;
        QString message;
    } cases[] = {
        { "nothing found after the script", {}, {}, {}, notFound },
        { "found without a version",
            { EngineStatus::notInstalled(HarnessProvider::codex),
                installedStatus(HarnessProvider::codex, std::nullopt, EngineStatus::SignIn::yes) },
            {}, {},
            "The CLI was found, but --version could not be verified. Refresh or check the executable before signing "
            "in." },
        { "curl failed", {}, { EngineInstallFailure { "curl: (6) Could not resolve host: example.test\n" } }, {},
            "curl: (6) Could not resolve host: example.test\n" },
        { "the script could not write", {}, { std::nullopt, EngineInstallFailure { "mkdir: Permission denied" } }, {},
            cannotWrite },
        { "read-only file system", {}, {}, [](const QString&) { return EngineInstallFailure { "Read-only", EROFS }; },
            cannotWrite },
        { "not permitted", {}, {}, [](const QString&) { return EngineInstallFailure { "nope", EPERM }; },
            cannotWrite },
        { "another error of the prefix", {}, {},
            [](const QString&) { return EngineInstallFailure { "No space left on device", ENOSPC }; },
            "No space left on device" },
        { "cancelled by the runner", {}, { EngineInstallFailure { "stopped", 0, true } }, {},
            EngineInstaller::cancelledMessage() },
    };
    for (const auto& c : cases) {
        runner->answers = c.runs;
        statuses = c.statuses;
        const int before = refreshes;
        // An empty function leaves preparePrefix unset, so those rows go through the installer's
        // own preparation in the temporary folder.
        const auto codex = installer(HarnessProvider::codex, { .preparePrefix = c.prepare });
        finished(codex->performInstall());
        EXPECT_EQ(codex->state(), State(EngineInstaller::Failed { c.message, true })) << c.name;
        // One refresh opens the attempt and at least one more follows the failure, so the
        // difference must be 2 or higher.
        EXPECT_GE(refreshes - before, 2) << c.name << ": the status is refreshed after a failure";
    }
    // Checked once after the loop, so it covers the work folders of all the rows.
    EXPECT_TRUE(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR"))
                    .entryList({ QStringLiteral("mirovanti-install-*") }, QDir::AllEntries)
                    .isEmpty())
        << "every work folder is gone";
}

TEST_F(InstallerAttempts, APrefixThatCannotBeWrittenIsNamed)
{
    // Root writes anywhere a folder's mode forbids it; /sys refuses everyone.
    QStringList prefixes { QStringLiteral("/sys/mirovanti-install-test/bin") };
    if (::geteuid() != 0) {
        const QString locked = prefixFolder.path() + QStringLiteral("/locked");
        ASSERT_TRUE(QDir().mkpath(locked));
        // Read and enter, but no write: creating "bin" below it fails for an ordinary user.
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        prefixes << locked + QStringLiteral("/bin");
    }
    for (const QString& prefix : prefixes) {
        const auto claude = installer(HarnessProvider::claude, { .prefix = prefix });
        finished(claude->performInstall());
        EXPECT_EQ(claude->state(),
            State(EngineInstaller::Failed { "Cannot write to " + prefix
                    + ". Choose a user-owned install prefix or fix its permissions, then retry. Administrator access "
                      "is not required.",
                true }));
        // The prefix is prepared before the download, so with a bad one not even curl is started.
        EXPECT_TRUE(runner->calls.empty());
    }
}

TEST_F(InstallerAttempts, SignInIsAskedForOnlyWithAProgram)
{
    const auto claude = installer(HarnessProvider::claude);
    // No refresh has run yet, so the installer knows of no program and the request is dropped.
    claude->login();
    EXPECT_FALSE(claude->loginRequested());
    statuses = { installedStatus(HarnessProvider::claude, QStringLiteral("1"), EngineStatus::SignIn::yes) };
    finished(claude->refresh());
    // The refresh updates the status alone. Although it reports a signed-in account, the state
    // moves on only through loginFinished().
    EXPECT_EQ(claude->state(), State { EngineInstaller::Idle {} }) << "a refresh changes no state";
    claude->login();
    EXPECT_TRUE(claude->loginRequested());
    // The single status in the list is handed out again for this refresh, and its signed-in
    // account leads to LoggedIn.
    finished(claude->loginFinished());
    EXPECT_EQ(claude->state(), State { EngineInstaller::LoggedIn {} });
}

TEST_F(InstallerAttempts, AgysFreshSignInCountsForAMinute)
{
    // The clock function reads this variable by reference, so the test moves time by assigning to
    // it.
    QDateTime now = QDateTime::currentDateTimeUtc();
    EngineStatus agy = installedStatus(HarnessProvider::gemini, QStringLiteral("0.4"), EngineStatus::SignIn::unknown);
    // Two accounts with unknown sign-in: the default one, which the fresh login concerns, and
    // another that must not be reported as signed in.
    agy.accounts = { { GeminiProfiles::defaultProfileIdentifier, EngineStatus::SignIn::unknown },
        { QUuid::createUuid(), EngineStatus::SignIn::unknown } };
    statuses = { agy };
    const auto gemini = installer(HarnessProvider::gemini, { .clock = [&] { return now; } });
    gemini->confirmedFreshLogin();
    EXPECT_EQ(gemini->state(), State { EngineInstaller::LoggedIn {} });
    const QDateTime signedInAt = now;
    // At 59 seconds the login still counts. The refreshed status then lists just the default
    // account as signed in, and checkedAt stays at the moment of the login, not of this refresh.
    now = now.addSecs(59);
    finished(gemini->refresh());
    EXPECT_EQ(gemini->status().accounts,
        (std::vector<EngineStatus::Account> {
            { GeminiProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes } }));
    EXPECT_EQ(gemini->status().checkedAt, signedInAt);
    // The limit is exclusive: at exactly 60 seconds the confirmation is over and the refreshed
    // accounts stand as they came.
    now = signedInAt.addSecs(60);
    finished(gemini->refresh());
    EXPECT_EQ(gemini->status().accounts, agy.accounts);
    EXPECT_EQ(gemini->status().signedIn(), EngineStatus::SignIn::unknown);
}

TEST_F(DefaultRunner, ChildrenEndInTheirMessagesAndLeaveNothingBehind)
{
    const QString pid = pidPath();
    // In each row "limit" is the runner's time limit, "message" the expected failure, where no
    // value means success, and "withinMs" the longest time the run may take. "background" marks
    // the scripts that record a child's process id. The flood has 600 seconds to run but must end
    // within 3, so it is the amount of output that stops it.
    const struct {
        const char* name;
        QByteArray body;
        std::chrono::milliseconds limit;
        std::optional<QString> message;
        qint64 withinMs;
        bool background;
    } cases[] = {
        { "success", "echo fine", std::chrono::seconds(600), std::nullopt, 10000, false },
        { "silent failure", "exit 2", std::chrono::seconds(600), QStringLiteral("Installer exited with status 2."),
            10000, false },
        { "what it said", "printf boom; exit 1", std::chrono::seconds(600), QStringLiteral("boom"), 10000, false },
        { "a flood", "yes & echo $! > '" + pid.toUtf8() + "'; wait", std::chrono::seconds(600),
            QStringLiteral("Installer output exceeded its limit. Retry the installation."), 3000, true },
        { "out of time", "sleep 60 & echo $! > '" + pid.toUtf8() + "'; wait", std::chrono::seconds(1),
            QStringLiteral("Installation timed out. Check your network and retry."), 5000, true },
    };
    const QStringList before = runtimeEntries();
    for (const auto& c : cases) {
        // Files of the previous row would otherwise be read as this row's results.
        QFile::remove(pid);
        QFile::remove(modePath());
        EngineInstallerProcess runner;
        runner.timeLimit = c.limit;
        QString output;
        QElapsedTimer clock;
        clock.start();
        const auto done = runner.run(QStringLiteral("/bin/sh"), { script(c.body) }, processEnvironment(),
            [&](const QString& piece) { output += piece; }, [] { return false; });
        // Waits longer than the longest withinMs, so a run that is merely slow is reported by the
        // time check below instead of ending the test here.
        ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }, 20000)) << c.name;
        EXPECT_LT(clock.elapsed(), c.withinMs) << c.name;
        const std::optional<EngineInstallFailure> failure = done.result();
        EXPECT_EQ(failure ? std::optional(failure->message) : std::nullopt, c.message) << c.name;
        EXPECT_FALSE(runner.isRunning());
        QFile mode(modePath());
        ASSERT_TRUE(mode.open(QIODevice::ReadOnly)) << c.name;
        // The script noted this mode itself while the log was in use: only the owner may read or
        // write it.
        EXPECT_EQ(mode.readAll().trimmed(), "600") << c.name;
        if (c.background) {
            QFile recorded(pid);
            ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << c.name;
            // The recorded process is a child of the script's shell. Stopping only the shell would
            // leave it running, so its end shows that the whole group was stopped.
            const qint32 child = recorded.readAll().trimmed().toInt();
            EXPECT_TRUE(test::waitUntil([&] { return test::processGone(child); })) << c.name << ": left running";
        }
        // The list was taken before the first row, so a log left by any row shows here.
        EXPECT_EQ(runtimeEntries(), before) << c.name << ": a log file was left";
    }
}

TEST_F(DefaultRunner, OutputIsDecodedAcrossReadsAndAMissingProgramIsItsStartError)
{
    EngineInstallerProcess runner;
    QString output;
    // "é" split between two writes a moment apart.
    const auto done = runner.run(QStringLiteral("/bin/sh"), { script(R"(printf 'caf\303'; sleep 0.3; printf '\251\n')") },
        processEnvironment(), [&](const QString& piece) { output += piece; }, [] { return false; });
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    EXPECT_FALSE(done.result());
    // The two bytes of the letter arrive in separate reads. The first must be held back until the
    // second is there, or the text would contain a replacement character.
    EXPECT_EQ(output, QStringLiteral("café\n"));

    // Also runs without an output function. The future still finishes, and the failure carries the
    // system's reason why the program could not be started.
    const auto missing = runner.run(QStringLiteral("/no/such/curl"), {}, processEnvironment(), {}, [] { return false; });
    ASSERT_TRUE(test::waitUntil([&] { return missing.isFinished(); }));
    ASSERT_TRUE(missing.result());
    EXPECT_TRUE(missing.result()->message.contains(QLatin1String("No such file or directory")))
        << missing.result()->message.toStdString();
}

TEST_F(DefaultRunner, ACancelledChildIsKilledWithItsGroup)
{
    // Read by the runner through a reference, so it has to outlive the run.
    bool cancelled = false;
    EngineInstallerProcess runner;
    const auto done = runner.run(QStringLiteral("/bin/sh"),
        { script("sleep 60 & echo $! > '" + pidPath().toUtf8() + "'; wait") }, processEnvironment(), {},
        [&] { return cancelled; });
    // The script must have written the id before the kill, or there would be no child to look for
    // afterwards.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(pidPath()).size() > 0; }));
    QFile recorded(pidPath());
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const qint32 sleeper = recorded.readAll().trimmed().toInt();
    // Raised before the kill, so that when the child ends the runner already gets true as its
    // answer and can report a cancellation instead of a failed script.
    cancelled = true;
    runner.kill();
    ASSERT_TRUE(test::waitUntil([&] { return done.isFinished(); }));
    ASSERT_TRUE(done.result());
    EXPECT_TRUE(done.result()->cancelled);
    EXPECT_TRUE(test::waitUntil([&] { return test::processGone(sleeper); }));
}

TEST(EngineInstallStatusTest, CallsDuringOneRefreshEachGetTheirStatus)
{
    const QString fakes = QFileInfo(test::fake("claude")).path();
    // The fakes' folder comes first, so its claude and codex are found ahead of installed ones.
    qputenv("PATH", (fakes + QStringLiteral(":/usr/bin:/bin")).toUtf8());
    qputenv("SHELL", test::fake("login-shell").toUtf8());
    // The login shell's path is kept for the process: an earlier test's must not stand.
    ShellEnvironment::refreshPath();
    EngineAvailability::install(std::make_unique<EngineAvailability>());
    // Both wait on the same refresh of the availability.
    const QFuture<EngineStatus> claude = engineInstallStatus(HarnessProvider::claude);
    // Called without waiting for the first, so it joins a refresh that is already under way.
    const QFuture<EngineStatus> codex = engineInstallStatus(HarnessProvider::codex);
    ASSERT_TRUE(test::waitUntil([&] { return claude.isFinished() && codex.isFinished(); }));
    // A cancelled future also counts as finished, so this has to be ruled out before result() is
    // read.
    ASSERT_FALSE(claude.isCanceled());
    ASSERT_FALSE(codex.isCanceled());
    EXPECT_EQ(claude.result().executable, fakes + QStringLiteral("/claude"));
    EXPECT_EQ(codex.result().executable, fakes + QStringLiteral("/codex"));
    // Replaces the service installed above, so that later tests find the signed-in engines again.
    test::installSignedInEngines();
}
