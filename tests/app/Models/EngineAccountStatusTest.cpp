// Sign-in checks and sign-outs of Claude and Codex accounts, run through the
// fake CLIs in each account's environment.

#include "tests/support/FakeEngines.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/JsonConfigFile.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"

#include <QFile>
#include <atomic>
#include <memory>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives ClaudeProfiles and CodexProfiles through sign-in checks and sign-outs against fake
// programs, and compares the resulting state, label and usage with what the fake was told to
// print. A test writes the fake's steps with commands(), starts a check, waits for its future in
// settle() and then reads signInState(). Afterwards runs() shows how the program was started, so
// that both the parsing of output and the launch are covered. The steps must be written before the
// check that is to play them. The accounts live in one Defaults store, which SetUp clears before
// each test.
class EngineAccountStatus : public FakeEngines {
protected:
    void SetUp() override
    {
        // The accounts a test adds stay in this process's home for the next.
        clearDefaults(defaults);
        useFakePrograms();
        // The login shell's path is kept for the process: an earlier test's must not stand.
        ShellEnvironment::refreshPath();
        // The setting carries a flag, yet the tests expect the recorded arguments to be just "auth
        // status": a check takes the program from this command and leaves its flags out.
        AppSettings::shared().setClaudeCommand(fake(QStringLiteral("claude")) + QStringLiteral(" --verbose"));
    }

    // The fake's steps for these commands, in a scenario of one program.
    void commands(const char* program, const char* table) const
    {
        // For "claude" and the table {"auth status": []} this writes {"claude": {"commands":
        // {"auth status": []}}}.
        scenario({{program, {{"commands", Json::parse(table)}}}});
    }

    // Takes the optional that a refresh returns, which is empty when no check was started. A
    // failed assertion here leaves only this helper, so the calling test still runs on to its own
    // expectations.
    static void settle(const std::optional<QFuture<void>>& check)
    {
        ASSERT_TRUE(check);
        // The 30 seconds leave room for the case whose fake sleeps for 10.
        ASSERT_TRUE(waitUntil([&] { return check->isFinished(); }, 30000));
    }

    // The argument lists the fake was started with, and the account home it saw.
    std::vector<std::pair<QStringList, QString>> runs(const char* variable) const
    {
        std::vector<std::pair<QStringList, QString>> out;
        for (const Json& start : starts()) {
            QStringList argv;
            for (const Json& word : start.at("argv"))
                argv << QString::fromStdString(word.get<std::string>());
            // A variable that the fake did not see becomes an empty string, so an unset home and
            // an empty one look alike to the tests.
            out.emplace_back(argv, QString::fromStdString(start.at("env").value(variable, "")));
        }
        return out;
    }

    Defaults defaults {QStringLiteral("test.accounts")};
};

TEST_F(EngineAccountStatus, ClaudeStatusOutputBecomesTheAccountsState)
{
    ClaudeProfiles claude(defaults);
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    const QString home = *work.resolvedDirectory();
    // Without a settings file nothing is marked, so only the status runs.
    ASSERT_TRUE(QFile::remove(home + QStringLiteral("/.claude.json")));
    // Each row pairs the steps the fake plays with the label expected afterwards. Text on stderr
    // does not disturb the JSON on stdout, and a readable "loggedIn": false counts as signed out
    // even with exit code 1. Output that is empty or is not JSON leaves the account unchecked
    // instead of signed out.
    const struct {
        const char* status;
        const char* label;
    } cases[] = {
        {R"([{"stderr": "warn"}, {"stdout": "{\"loggedIn\":true,\"email\":\"a@b.c\",\"subscriptionType\":\"max\"}"}])",
         "a@b.c · Max"},
        {R"([{"stdout": "{\"loggedIn\":true}"}])", "Signed in"},
        {R"([{"stdout": "{\"loggedIn\":false}"}, {"exit": 1}])", "Not signed in"},
        {R"([])", "Not checked"},
        {R"([{"stdout": "Error: something"}])", "Not checked"},
        // Past the time limit the check gives up.
        {R"([{"sleep": 10}, {"stdout": "{\"loggedIn\":true}"}])", "Not checked"},
    };
    for (const auto& c : cases) {
        // Wraps the row's steps into a whole table: [] becomes {"auth status": []}.
        commands("claude", (QByteArray(R"({"auth status": )") + c.status + "}").constData());
        const auto check = claude.refreshSignInState(work.id);
        // The state changes inside the call itself, before the test waits for anything, so a view
        // can show the running check at once.
        EXPECT_EQ(claude.signInState().value(work.id).label(), QStringLiteral("Checking…"));
        settle(check);
        EXPECT_EQ(claude.signInState().value(work.id).label(), QString::fromUtf8(c.label)) << c.status;
    }
    // Looks at the starts of all the cases together: each status run must have had exactly these
    // two arguments and the account's own folder as its home.
    for (const auto& [argv, configDirectory] : runs("CLAUDE_CONFIG_DIR")) {
        if (argv.contains(QStringLiteral("/usage")))
            continue; // the usage refresh that a sign-in starts
        EXPECT_EQ(argv, (QStringList {QStringLiteral("auth"), QStringLiteral("status")}));
        EXPECT_EQ(configDirectory, home);
    }
}

// A check that finds the account signed in also sets the onboarding fields in the home's
// .claude.json. The test covers what is added, what must survive the rewrite, and that a second
// check writes nothing.
TEST_F(EngineAccountStatus, ASignedInClaudeHomeIsMarkedOnboarded)
{
    ClaudeProfiles claude(defaults);
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    const QString config = *work.resolvedDirectory() + QStringLiteral("/.claude.json");
    {
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"numStartups": 3, "hasCompletedOnboarding": false})");
    }
    // A mode unlike the usual default for new files, so that a rewrite which loses the file's
    // permissions shows up below.
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0640), 0);
    // The raw string needs the ~ delimiter because "(Claude Code)" is followed by a quote, and
    // that pair of characters would end a plain raw string.
    commands("claude", R"~({"auth status": [{"stdout": "{\"loggedIn\":true,\"email\":\"a@b.c\"}"}],
                            "--version": [{"stdout": "9.8.7 (Claude Code)"}]})~");

    settle(claude.refreshSignInState(work.id));
    const auto marked = JsonConfigFile::read(config);
    ASSERT_TRUE(marked);
    // The unrelated numStartups stays, and of "9.8.7 (Claude Code)" only the number "9.8.7" is
    // stored.
    EXPECT_EQ(marked->root, Json::parse(R"({"numStartups": 3, "hasCompletedOnboarding": true,
                                            "lastOnboardingVersion": "9.8.7"})"));
    struct stat item {};
    ASSERT_EQ(::stat(QFile::encodeName(config).constData(), &item), 0);
    // The mask drops the file type bits that st_mode holds beside the permissions.
    EXPECT_EQ(item.st_mode & 0777, 0640u);

    // Once marked, the file is left as it is.
    const QByteArray before = [&] {
        QFile file(config);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The fake now reports another version, so a second marking would change lastOnboardingVersion
    // and be noticed.
    commands("claude", R"({"auth status": [{"stdout": "{\"loggedIn\":true}"}], "--version": [{"stdout": "10.0.0"}]})");
    settle(claude.refreshSignInState(work.id));
    QFile after(config);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // Compares bytes and not parsed JSON, so that even a rewrite with the same content but another
    // layout would fail.
    EXPECT_EQ(after.readAll(), before);
}

// Marking changes a file that exists but never creates one. The signedIn state shows that the
// check did reach its result, so the absent file is not just the outcome of a check that failed
// early.
TEST_F(EngineAccountStatus, AClaudeHomeWithoutItsFileGetsNone)
{
    ClaudeProfiles claude(defaults);
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    ASSERT_TRUE(QFile::remove(*work.resolvedDirectory() + QStringLiteral("/.claude.json")));
    commands("claude", R"({"auth status": [{"stdout": "{\"loggedIn\":true}"}]})");
    settle(claude.refreshSignInState(work.id));
    EXPECT_EQ(claude.signInState().value(work.id).kind, ClaudeSignInState::Kind::signedIn);
    EXPECT_FALSE(QFile::exists(*work.resolvedDirectory() + QStringLiteral("/.claude.json")));
}

TEST_F(EngineAccountStatus, CodexStatusOutputBecomesTheAccountsState)
{
    CodexProfiles codex(defaults);
    const EngineProfile work = *codex.addProfile(QStringLiteral("Work"));
    // The answer is read from stdout in one row and from stderr in another. An API key's masked
    // text is carried into the label. Unknown text without an exit step counts as signed out,
    // while an error text with exit code 1 leaves the state unchecked.
    const struct {
        const char* status;
        const char* label;
    } cases[] = {
        {R"([{"stdout": "Logged in using an API key - sk-***abc"}])", "API key · sk-***abc"},
        {R"([{"stderr": "Logged in using ChatGPT"}])", "ChatGPT"},
        {R"([{"stdout": "Not logged in"}, {"exit": 1}])", "Not signed in"},
        {R"([{"stdout": "Error loading configuration"}, {"exit": 1}])", "Not checked"},
        {R"([{"stdout": "Something new"}])", "Not signed in"},
        {R"([])", "Not checked"},
    };
    for (const auto& c : cases) {
        commands("codex", (QByteArray(R"({"login status": )") + c.status + "}").constData());
        settle(codex.refreshSignInState(work.id));
        EXPECT_EQ(codex.signInState().value(work.id).label(), QString::fromUtf8(c.label)) << c.status;
    }
    // Unlike the Claude test, no other run is skipped here: a start of codex with other arguments
    // fails the test.
    for (const auto& [argv, codexHome] : runs("CODEX_HOME")) {
        EXPECT_EQ(argv, (QStringList {QStringLiteral("login"), QStringLiteral("status")}));
        EXPECT_EQ(codexHome, *work.resolvedDirectory());
    }
    // The Default account runs codex on the shared home.
    qputenv("CODEX_HOME", "/inherited");
    // The test's own process now has CODEX_HOME set, and the check of the Default account must not
    // hand that value on to codex.
    settle(codex.refreshSignInState(CodexProfiles::defaultProfileIdentifier));
    // The last recorded start belongs to the check just made; the earlier ones had the Work
    // account's folder.
    EXPECT_EQ(runs("CODEX_HOME").back().second, QString());
}

TEST_F(EngineAccountStatus, SignOutLogsOutThenChecksAndForgetsTheLimits)
{
    ClaudeProfiles claude(defaults);
    const EngineProfile work = *claude.addProfile(QStringLiteral("Work"));
    CLIEvent::RateLimitInfo notice;
    // One window at 0.5 gives the account usage to lose; without it the comparison with an empty
    // state below would prove nothing.
    notice.unifiedWindows = std::map<QString, CLIEvent::RateLimitInfo::Window> {{QStringLiteral("five_hour"), {0.5, {}}}};
    claude.noteRateLimit(notice, work.id, QDateTime::currentDateTimeUtc());
    ASSERT_EQ(claude.usage().value(work.id).kind, EngineUsageState::Kind::loaded);
    commands("claude", R"({"auth logout": [{"stdout": "Logged out"}],
                           "auth status": [{"stdout": "{\"loggedIn\":false}"}]})");

    // signOut() hands back no future here, so the test follows it through the state: checking at
    // once, then the result of the status run.
    claude.signOut(work.id);
    EXPECT_EQ(claude.signInState().value(work.id).kind, ClaudeSignInState::Kind::checking);
    ASSERT_TRUE(waitUntil([&] { return claude.signInState().value(work.id).kind != ClaudeSignInState::Kind::checking; }));
    EXPECT_EQ(claude.signInState().value(work.id).label(), QStringLiteral("Not signed in"));
    EXPECT_EQ(claude.usage().value(work.id), EngineUsageState {});
    const auto seen = runs("CLAUDE_CONFIG_DIR");
    // Exactly one logout and one status run: a check that finds the account signed out starts no
    // usage run. The assertion also guards the indexing below.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, (QStringList {QStringLiteral("auth"), QStringLiteral("logout")}));
    EXPECT_EQ(seen[1].first, (QStringList {QStringLiteral("auth"), QStringLiteral("status")}));
    EXPECT_EQ(seen[0].second, *work.resolvedDirectory());
}

TEST_F(EngineAccountStatus, WithoutTheProgramAccountsAreNotChecked)
{
    // Narrows the search to the system's folders, and the refresh below makes the lookup use them
    // in place of the path kept from SetUp.
    qputenv("PATH", "/usr/bin:/bin");
    ShellEnvironment::refreshPath();
    // The extra spaces belong to the case: the command has to be split into program and flag
    // before the program can be found missing.
    AppSettings::shared().setClaudeCommand(QStringLiteral("  /nowhere/claude  --flag"));
    ClaudeProfiles claude(defaults);
    CodexProfiles codex(defaults);
    const QUuid claudeDefault = ClaudeProfiles::defaultProfileIdentifier;
    // With no program to start there is no future, and the state stays at its initial value.
    EXPECT_FALSE(claude.refreshSignInState(claudeDefault));
    EXPECT_EQ(claude.signInState().value(claudeDefault).label(), QStringLiteral("Not checked"));
    EXPECT_FALSE(codex.refreshSignInState(CodexProfiles::defaultProfileIdentifier));
    // A sign-out without the program changes nothing, not even to "checking".
    codex.signOut(CodexProfiles::defaultProfileIdentifier);
    claude.signOut(claudeDefault);
    EXPECT_EQ(claude.signInState().value(claudeDefault).kind, ClaudeSignInState::Kind::unknown);
    EXPECT_EQ(codex.signInState().value(CodexProfiles::defaultProfileIdentifier).kind,
              CodexSignInState::Kind::unknown);
    EXPECT_TRUE(starts().empty());
}

// A check that ends after a newer one, or after its account was re-pointed
// or removed, is dropped.
TEST_F(EngineAccountStatus, AStaleCheckIsDropped)
{
    CodexProfiles codex(defaults);
    const EngineProfile work = *codex.addProfile(QStringLiteral("Work"));
    commands("codex", R"({"login status": [{"sleep": 1.5}, {"stdout": "Logged in using ChatGPT"}]})");
    const auto slow = codex.refreshSignInState(work.id);
    // The first run has to be under way before commands() replaces its steps, or it could play the
    // new ones and no longer be the slow check.
    ASSERT_TRUE(waitUntil([&] { return starts().size() == 1; }));
    commands("codex", R"({"login status": [{"stdout": "Not logged in"}, {"exit": 1}]})");
    settle(codex.refreshSignInState(work.id));
    EXPECT_EQ(codex.signInState().value(work.id).kind, CodexSignInState::Kind::signedOut);
    // The slow run ends about 1.5 seconds after its start with a signed-in answer, which must not
    // replace the newer signed-out one.
    settle(slow);
    EXPECT_EQ(codex.signInState().value(work.id).kind, CodexSignInState::Kind::signedOut);

    commands("codex", R"({"login status": [{"sleep": 1}, {"stdout": "Logged in using ChatGPT"}]})");
    const auto repointed = codex.refreshSignInState(work.id);
    // The answer under way belongs to the old folder, so the account ends as unknown and not as
    // signed in.
    codex.setDirectory(QStringLiteral("~/elsewhere"), work.id);
    settle(repointed);
    EXPECT_EQ(codex.signInState().value(work.id).kind, CodexSignInState::Kind::unknown);

    const auto removed = codex.refreshSignInState(work.id);
    codex.remove(work.id);
    settle(removed);
    // The late result must not bring back an entry for an account that is gone.
    EXPECT_FALSE(codex.signInState().contains(work.id));
}

// A check that finds the account signed in reads its limits: at once when
// they said it was signed out, else when their interval allows.
TEST_F(EngineAccountStatus, ASignedInClaudeCheckRefreshesTheLimits)
{
    ClaudeProfiles claude(defaults);
    const QUuid id = ClaudeProfiles::defaultProfileIdentifier;
    // Shared by pointer, so the probe stored in claude keeps it alive, and atomic, so the count
    // holds even if a probe runs on another thread.
    auto probes = std::make_shared<std::atomic<int>>(0);
    claude.usageExecutable = [] { return std::optional(QStringLiteral("/usr/bin/true")); };
    claude.usageProbe = [probes](const QString&, const Environment&) {
        // The first probe says signed out and later ones return a loaded report, so the count
        // tells which answer the usage shows.
        if (++*probes == 1)
            return EngineUsageReport::signedOut();
        return EngineUsageReport::ok({{{QStringLiteral("session"), QStringLiteral("session"), 12, {}, {}}},
                                      QDateTime::currentDateTimeUtc(), {}, {}});
    };
    // Waits until no usage refresh is in flight; it is true at once when none was started.
    const auto probed = [&] { return waitUntil([&] { return claude.usageSchedule().inFlight.isEmpty(); }); };
    claude.refreshUsage(id, false);
    ASSERT_TRUE(probed());
    ASSERT_EQ(claude.usage().value(id).kind, EngineUsageState::Kind::signedOut);
    commands("claude", R"({"auth status": [{"stdout": "{\"loggedIn\":true}"}]})");

    settle(claude.refreshSignInState(id));
    ASSERT_TRUE(probed());
    // The second probe comes right after the first: a signed-out usage does not wait for its
    // interval once the check says signed in.
    EXPECT_EQ(*probes, 2);
    EXPECT_EQ(claude.usage().value(id).kind, EngineUsageState::Kind::loaded);

    settle(claude.refreshSignInState(id));
    ASSERT_TRUE(probed());
    // The usage is loaded by now and its interval has not passed, so the same check leaves the
    // count at 2.
    EXPECT_EQ(*probes, 2);
}

} // namespace
