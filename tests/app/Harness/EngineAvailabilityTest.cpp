// The availability of the engines on this machine: the probe of the fake
// programs on PATH, the sign-in checks of their accounts, the two publishes
// of a refresh and its freshness.

#include "tests/support/FakeEngines.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/StoreAccounts.h"
#include "app/Engines/EngineAvailability.h"
#include "core/Agent/ShellEnvironment.h"
#include "app/Engines/EngineInstallStatus.h"
#include "app/Models/EngineInstaller.h"
#include "app/Views/Onboarding/EngineSetupCard.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"

#include <QLabel>
#include <QSignalSpy>

using namespace mirovanti;
using namespace mirovanti::test;

// Puts scripted fake programs in place of the engines, lets an availability probe them and
// compares what it publishes with what the fakes were asked. A test sets PATH, accounts and
// scenario first and then calls freshAvailability, because the refresh begins at once; refreshed
// waits for its end. Results are read as the raw snapshot, as statuses, which also list accounts
// not checked yet, or as a resolution that picks an engine. The fakes log their starts, and runsOf
// counts them to prove that a check ran once, was shared or was skipped.
class AvailabilityProbe : public FakeEngines {
protected:
    // The shared stores outlive a test: each starts and leaves them with only their Default accounts,
    // their sign-ins unchecked.
    void SetUp() override
    {
        useFakePrograms();
        // The login shell's path is kept for the process: an earlier test's must not stand.
        ShellEnvironment::refreshPath();
        clearStandardDefaults(); // no engine turned off by an earlier test's settings
        onlyDefaultAccounts();
    }
    void TearDown() override
    {
        onlyDefaultAccounts();
        installSignedInEngines();
    }

    // Profiles that a test added, such as Work, are removed, leaving the default one of each
    // engine. Forgetting its sign-in as well makes the next refresh run the status command again
    // instead of taking an earlier answer.
    static void onlyDefaultAccounts()
    {
        for (const HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}) {
            EngineProfileStore& accounts = EngineProfileStore::of(provider);
            StoreAccounts::keepOnly(accounts, {accounts.defaultProfileID()});
            StoreAccounts::forgetSignIns(accounts);
        }
    }

    // Only these fakes can be found: links to them in a folder that is all of PATH but the system's.
    void onlyOnPath(const QStringList& programs)
    {
        const QString bin = dir.path() + "/bin";
        QDir().mkpath(bin);
        for (const QString& program : programs)
            ASSERT_TRUE(QFile::link(fake(program), bin + "/" + program));
        // PATH is replaced, not extended, so an engine that was not linked is not picked up from
        // another folder of the old one. Changing the variable is not enough: the path kept for
        // the process has to be read again.
        qputenv("PATH", (bin + ":/usr/bin:/bin").toUtf8());
        ShellEnvironment::refreshPath();
    }

    // A new shared availability, which starts its first refresh at once.
    static EngineAvailability& freshAvailability()
    {
        // install takes ownership and replaces the shared object, so a reference from an earlier
        // call must not be used afterwards.
        EngineAvailability::install(std::make_unique<EngineAvailability>());
        return EngineAvailability::shared();
    }

    static void refreshed(const EngineAvailability& availability)
    {
        // Both halves are needed: not refreshing is also true before the first refresh begins, and
        // the time of an earlier refresh may still be set while a later one runs.
        ASSERT_TRUE(waitUntil([&] { return availability.refreshedAt() && !availability.isRefreshing(); }, 30000));
    }

    // How often a program ran with exactly these arguments.
    qsizetype runsOf(const char* program, const QStringList& arguments) const
    {
        qsizetype count = 0;
        for (const Json& start : starts()) {
            QStringList argv;
            for (const Json& word : start.at("argv"))
                argv << QString::fromStdString(word.get<std::string>());
            // The whole list has to match in order, so a version query of the same program does
            // not count as a sign-in check.
            if (start.value("program", "") == program && argv == arguments)
                ++count;
        }
        return count;
    }
};

namespace {

const QStringList claudeStatusArguments {"auth", "status"};
const QStringList codexStatusArguments {"login", "status"};

} // namespace

TEST_F(AvailabilityProbe, TheOnlySignedInEngineStandsInForAMissingOne)
{
    // With a single link in the folder, Claude and agy are missing and Codex is the one engine
    // left.
    onlyOnPath({"codex"});
    scenario(Json::parse(R"({"codex": {"commands": {"login status": [{"stdout": "Logged in using ChatGPT"}]}}})"));
    EngineAvailability& availability = freshAvailability();
    refreshed(availability);

    // The order is fixed: Claude, Codex, Gemini, which the indices below rely on.
    const std::vector<EngineStatus>& snapshot = availability.snapshot();
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_FALSE(snapshot[0].executable);
    EXPECT_EQ(snapshot[1].executable, dir.path() + "/bin/codex");
    EXPECT_EQ(snapshot[1].accounts,
              (std::vector<EngineStatus::Account> {{CodexProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes}}));
    // Claude with opus is asked for. The answer changes both engine and model and names the
    // account to use, since a Claude model means nothing to Codex.
    const auto resolution = availability.resolve(ThreadRole {HarnessProvider::claude, "opus", {}}, ThreadKind::research,
                                                 std::nullopt, {}, true, true, false);
    EXPECT_EQ(resolution.selection, (EngineAvailability::Selection {{HarnessProvider::codex, "gpt-6-astra", {}},
                                                                   CodexProfiles::defaultProfileIdentifier}));
    EXPECT_EQ(resolution.message(), "Using Codex instead of Claude: Claude is not installed; install claude and sign "
                                    "in in Settings → Engines.");
    EXPECT_FALSE(resolution.note) << "the account is known to be signed in";
    EXPECT_EQ(runsOf("codex", codexStatusArguments), 1);
    EXPECT_EQ(runsOf("claude", claudeStatusArguments), 0) << "an engine that is not installed is not asked";
}

TEST_F(AvailabilityProbe, ARefreshPublishesTheProgramsThenTheAccounts)
{
    AppSettings::shared().setCodexAgentsEnabled(false);
    // Codex sleeps for a second before it answers, which holds the gap between the two publishes
    // open long enough to look at an account that is still being checked.
    scenario(Json::parse(R"({"claude": {"commands": {"auth status": [{"stdout": "{\"loggedIn\":true}"}]}},
                             "codex": {"commands": {"login status": [{"sleep": 1}, {"stdout": "Not logged in"},
                                                                      {"exit": 1}]}}})"));
    EngineAvailability& availability = freshAvailability();
    std::vector<std::vector<EngineStatus>> published;
    QObject::connect(&availability, &EngineAvailability::changed, [&] { published.push_back(availability.snapshot()); });
    ASSERT_TRUE(waitUntil([&] { return !published.empty(); }));
    // The first publish knows just the programs. Codex counts as enabled here although its switch
    // is already off, and becomes disabled in the second.
    for (const EngineStatus& status : published.front()) {
        EXPECT_TRUE(status.executable) << toString(status.provider).toStdString();
        EXPECT_TRUE(status.accounts.empty());
        EXPECT_TRUE(status.enabled) << "every engine is on until the accounts are in";
    }
    // While Codex's check runs its account is not known either way.
    ASSERT_TRUE(waitUntil([&] { return runsOf("codex", codexStatusArguments) == 1; }));
    // The snapshot published so far has no accounts; statuses fills them in from the store as
    // unknown.
    EXPECT_EQ(availability.statuses(std::nullopt, true)[1].accounts.front().signedIn, EngineStatus::SignIn::unknown);
    refreshed(availability);
    ASSERT_EQ(published.size(), 2u);
    const std::vector<EngineStatus>& full = published.back();
    EXPECT_EQ(full[0].accounts,
              (std::vector<EngineStatus::Account> {{ClaudeProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes}}));
    EXPECT_EQ(full[1].accounts.front().signedIn, EngineStatus::SignIn::no);
    EXPECT_FALSE(full[1].enabled) << "switched off app-wide";
    EXPECT_EQ(full[2].accounts,
              (std::vector<EngineStatus::Account> {{GeminiProfiles::defaultProfileIdentifier, EngineStatus::SignIn::no}}))
        << "agy's home holds no sign-in";
    EXPECT_TRUE(availability.statuses(std::nullopt, false)[1].enabled) << "the engine installer ignores the switches";

    // Fresh for a minute: an unforced refresh does nothing.
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The clock reads now by reference, so adding to now moves time on without waiting.
    availability.clock = [&] { return now; };
    availability.refresh(false);
    EXPECT_FALSE(availability.isRefreshing());
    // 61 seconds is past the minute, so the unforced call starts a refresh. The forced one arrives
    // while that is running and shares it: Claude's status runs go from 1 to 2, not 3, and the
    // publishes from 2 to 4.
    now = now.addSecs(61);
    QFuture<void> stale = availability.refresh(false);
    QFuture<void> forced = availability.refresh(true);
    EXPECT_TRUE(availability.isRefreshing());
    ASSERT_TRUE(waitUntil([&] { return stale.isFinished() && forced.isFinished(); }, 30000));
    EXPECT_EQ(runsOf("claude", claudeStatusArguments), 2) << "the forced refresh joined the running one";
    EXPECT_EQ(published.size(), 4u);
}

TEST_F(AvailabilityProbe, BeforeTheFirstRefreshTheProgramsAreLookedUpOnTheSpot)
{
    // The file exists but is created without the execute bit, so a command naming it finds no
    // program.
    QFile plain(dir.path() + "/not-a-program");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The program is the first word of the command after leading blanks, and its options are
    // dropped. A blank command falls back to the ordinary look-up, but one that names an unusable
    // file gives nothing rather than falling back.
    const struct {
        QString command;
        std::optional<QString> found;
    } cases[] = {
        {"   " + fake("claude") + "  --verbose --debug", fake("claude")},
        {plain.fileName() + " --verbose", std::nullopt},
        {"   ", fake("claude")},
        {"", fake("claude")},
    };
    ClaudeProfiles::shared().addProfile(QStringLiteral("Work"));
    for (const auto& c : cases) {
        AppSettings::shared().setClaudeCommand(c.command);
        // Each case makes its own instance and asks it at once, before anything is published, so
        // statuses has to look for the programs itself.
        EngineAvailability availability;
        const std::vector<EngineStatus> statuses = availability.statuses(std::nullopt, true);
        ASSERT_EQ(statuses.size(), 3u) << "not an empty list while nothing was published";
        EXPECT_EQ(statuses[0].executable, c.found) << c.command.toStdString();
        EXPECT_EQ(statuses[1].executable, fake("codex"));
        EXPECT_EQ(statuses[0].accounts.size(), 2u) << "the accounts come from the store";
    }
    EXPECT_TRUE(starts().empty()) << "nothing runs before the refresh";
}

TEST_F(AvailabilityProbe, AMissingEnginesAccountsAreListedButNeverChecked)
{
    onlyOnPath({"codex", "agy"});
    // agy tells its sign-in in its log.
    const QString logs = QDir::homePath() + "/.gemini/antigravity-cli/log";
    QDir().mkpath(logs);
    // The line has to be in the log before the refresh starts, since no scripted status command
    // answers for agy here.
    QFile log(logs + "/cli-1-1.log");
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("OAuth: authenticated successfully as a@b.c\n");
    log.close();
    const QUuid work = ClaudeProfiles::shared().addProfile(QStringLiteral("Work"))->id;
    EngineAvailability& availability = freshAvailability();
    refreshed(availability);
    // Claude's two accounts come with the default first and stay unknown rather than signed out:
    // without the program there is nothing to ask. Such an engine is not available, while agy,
    // found and signed in, is.
    const EngineStatus claude = availability.statuses(std::nullopt, true).front();
    EXPECT_FALSE(claude.executable);
    EXPECT_EQ(claude.accounts, (std::vector<EngineStatus::Account> {
                                   {ClaudeProfiles::defaultProfileIdentifier, EngineStatus::SignIn::unknown},
                                   {work, EngineStatus::SignIn::unknown}}));
    EXPECT_EQ(runsOf("claude", claudeStatusArguments), 0);
    EXPECT_FALSE(availability.available(HarnessProvider::claude, std::nullopt));
    EXPECT_TRUE(availability.available(HarnessProvider::gemini, std::nullopt));
    EXPECT_EQ(availability.snapshot()[2].accounts.front().signedIn, EngineStatus::SignIn::yes);
}

TEST_F(AvailabilityProbe, AStaleSnapshotIsRefreshedBehindAResolution)
{
    onlyOnPath({"codex"});
    scenario(Json::parse(R"({"codex": {"commands": {"login status": [{"stdout": "Logged in using ChatGPT"}]}}})"));
    EngineAvailability& availability = freshAvailability();
    refreshed(availability);
    QDateTime now = QDateTime::currentDateTimeUtc();
    availability.clock = [&] { return now; };
    const auto resolve = [&] {
        return availability.resolve(std::nullopt, ThreadKind::build, std::nullopt, {}, true, true, false);
    };
    resolve();
    // A refresh behind an answer starts from the event loop, so events are processed before
    // checking that none was started.
    QCoreApplication::processEvents();
    EXPECT_FALSE(availability.isRefreshing()) << "within a minute of the last refresh";
    now = now.addSecs(61);
    // The old statuses have expired, yet the answer comes from them without delay; the refresh is
    // queued and begins once events run, which the wait below provides.
    const auto answer = resolve();
    ASSERT_TRUE(answer.selection) << answer.message().value_or("").toStdString();
    EXPECT_EQ(answer.selection->role, (ThreadRole {HarnessProvider::codex, "gpt-6-astra", {}}))
        << "answered from the statuses at hand";
    EXPECT_FALSE(availability.isRefreshing()) << "the refresh starts after the answer";
    ASSERT_TRUE(waitUntil([&] { return availability.isRefreshing(); }));
    refreshed(availability);
}

TEST_F(AvailabilityProbe, ALaunchRunsEachAccountsStatusCommandOnce)
{
    // Claude's half-second sleep keeps the first checks running while the availability starts its
    // refresh, so the two can overlap.
    scenario(Json::parse(R"({"claude": {"commands": {"auth status": [{"sleep": 0.5}, {"stdout": "{\"loggedIn\":true}"}]}},
                             "codex": {"commands": {"login status": [{"stdout": "Logged in using ChatGPT"}]}}})"));
    const QUuid work = ClaudeProfiles::shared().addProfile(QStringLiteral("Work"))->id;
    // The account pills of the first window ask before the engine status does.
    ClaudeProfiles::shared().checkAllSignInStates();
    CodexProfiles::shared().checkAllSignInStates();
    EngineAvailability& availability = freshAvailability();
    refreshed(availability);
    // Pills shown later take the answers.
    ClaudeProfiles::shared().checkAllSignInStates();
    CodexProfiles::shared().checkAllSignInStates();
    // Gives a needless extra check the chance to start, so that the counts below would show it.
    QCoreApplication::processEvents();
    EXPECT_EQ(runsOf("claude", claudeStatusArguments), 2) << "one run for each of the two accounts";
    EXPECT_EQ(runsOf("codex", codexStatusArguments), 1);
    EXPECT_EQ(availability.snapshot()[0].accounts,
              (std::vector<EngineStatus::Account> {{ClaudeProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes},
                                                   {work, EngineStatus::SignIn::yes}}));

    // A refresh asked for later asks again, once, and a pill asking meanwhile joins it.
    QFuture<void> forced = availability.refresh(true);
    // Two earlier runs and one more for each of the two accounts make 4. The sleep in the scenario
    // keeps the new checks going, so the pills ask in the middle of them and must join: the count
    // stays at 4.
    ASSERT_TRUE(waitUntil([&] { return runsOf("claude", claudeStatusArguments) == 4; }));
    ClaudeProfiles::shared().checkAllSignInStates();
    ASSERT_TRUE(waitUntil([&] { return forced.isFinished(); }, 30000));
    EXPECT_EQ(runsOf("claude", claudeStatusArguments), 4);
    EXPECT_EQ(runsOf("codex", codexStatusArguments), 2);
}

namespace {

// What codex prints first whenever its home lies under the system's temporary folder.
const char* const codexPathWarning =
    "WARNING: proceeding, even though we could not create PATH aliases: Permission denied (os error 13)";

// The engine's status as its set-up card reads it, after a scenario for the fake programs.
EngineStatus installStatus(HarnessProvider provider)
{
    QFuture<EngineStatus> status = engineInstallStatus(provider);
    EXPECT_TRUE(waitUntil([&] { return status.isFinished(); }, 30000));
    return status.result();
}

} // namespace

TEST_F(AvailabilityProbe, WarningLinesAreSkippedAndOnlyWarningsLeaveAStatusUnknown)
{
    const QString warning = QString::fromUtf8(codexPathWarning);
    // Has a brace of its own, so reading JSON from the first brace of the output would fail before
    // the real answer. Its quotes are escaped when it goes into a scenario, which is JSON too.
    const QString nodeWarning = QStringLiteral("(node:4242) Warning: settings {\"theme\"} are ignored");
    // The label joins program, version and sign-in. In the first case the warning and Not logged
    // in arrive together, the warning is passed over and warnings stays empty; where nothing but
    // the warning arrives, version and sign-in are unknown and the warning is kept to explain it.
    // The raw strings need the json delimiter, as the closing bracket and quote after Claude Code
    // would end a plain one.
    const struct {
        const char* name;
        HarnessProvider provider;
        QString scenario;
        QString label;
        QStringList warnings;
    } cases[] = {
        {"codex warns before each answer", HarnessProvider::codex,
         QStringLiteral(R"json({"codex": {"commands": {
             "--version": [{"stderr": "%1"}, {"stdout": "codex-cli 0.177.3"}],
             "login status": [{"stderr": "%1"}, {"stdout": "Not logged in"}, {"exit": 1}]}}})json").arg(warning),
         "Installed · codex-cli 0.177.3 · Not signed in", {}},
        {"codex signed in after a warning", HarnessProvider::codex,
         QStringLiteral(R"json({"codex": {"commands": {
             "--version": [{"stdout": "%1"}, {"stdout": "codex-cli 0.177.3"}],
             "login status": [{"stdout": "%1"}, {"stdout": "Logged in using ChatGPT"}]}}})json").arg(warning),
         "Installed · codex-cli 0.177.3 · Signed in", {}},
        {"codex only warns", HarnessProvider::codex,
         QStringLiteral(R"json({"codex": {"commands": {
             "--version": [{"stderr": "%1"}], "login status": [{"stderr": "%1"}]}}})json").arg(warning),
         "Installed · version unknown · Sign-in unknown", {warning}},
        {"claude's warning holds a brace before its answer", HarnessProvider::claude,
         QStringLiteral(R"json({"claude": {"commands": {
             "--version": [{"stderr": "%1"}, {"stdout": "2.1.0 (Claude Code)"}],
             "auth status": [{"stderr": "%1"}, {"stdout": "{\"loggedIn\": false}"}, {"exit": 1}]}}})json")
             .arg(QString(nodeWarning).replace("\"", "\\\"")),
         "Installed · 2.1.0 (Claude Code) · Not signed in", {}},
        {"claude only warns", HarnessProvider::claude,
         QStringLiteral(R"json({"claude": {"commands": {
             "--version": [{"stderr": "%1"}], "auth status": [{"stderr": "%1"}]}}})json")
             .arg(QString(nodeWarning).replace("\"", "\\\"")),
         "Installed · version unknown · Sign-in unknown", {nodeWarning}},
        {"agy gives its version after a warning", HarnessProvider::gemini,
         QStringLiteral(R"json({"agy": {"commands": {"--version": [{"stderr": "warning: no terminal"}, {"stdout": "1.4.2"}]}}})json"),
         "Installed · 1.4.2 · Sign-in unknown", {}},
        {"agy only warns", HarnessProvider::gemini,
         QStringLiteral(R"json({"agy": {"commands": {"--version": [{"stderr": "warning: no terminal"}]}}})json"),
         "Installed · version unknown · Sign-in unknown", {"warning: no terminal"}},
    };
    for (const auto& c : cases) {
        scenario(Json::parse(c.scenario.toStdString()));
        refreshed(freshAvailability());
        const EngineStatus status = installStatus(c.provider);
        EXPECT_EQ(status.label(), c.label) << c.name;
        EXPECT_EQ(status.warnings, c.warnings) << c.name;
    }
}

TEST_F(AvailabilityProbe, EngineSetUpReadsCodexsAnswerPastItsWarning)
{
    scenario(Json::parse(QStringLiteral(R"json({"codex": {"commands": {
        "--version": [{"stderr": "%1"}, {"stdout": "codex-cli 0.177.3"}],
        "login status": [{"stderr": "%1"}, {"stdout": "Not logged in"}, {"exit": 1}]}}})json")
                             .arg(codexPathWarning)
                             .toStdString()));
    refreshed(freshAvailability());
    EngineInstaller codex(HarnessProvider::codex, [] { return engineInstallStatus(HarnessProvider::codex); });
    // Declared before the card that has it as parent: locals are destroyed in reverse, so the card
    // goes first and detaches itself. The other way round the window would delete an object on the
    // stack.
    QWidget window;
    EngineSetupCard card(codex, [] { return true; }, [](bool) {}, false, &window);
    codex.refresh();
    // Being idle is not enough, as that also holds before the refresh begins; the check time shows
    // that a result has arrived.
    ASSERT_TRUE(waitUntil([&] { return !codex.isBusy() && codex.status().checkedAt; }, 30000));
    EXPECT_EQ(card.statusLine()->text(), "Installed · codex-cli 0.177.3 · Not signed in");
    EXPECT_EQ(card.statusLine()->toolTip(), QString());
    EXPECT_EQ(card.action(), "Login");

    // Warnings alone: unknown, and the tooltip says why.
    scenario(Json::parse(QStringLiteral(R"json({"codex": {"commands": {
        "--version": [{"stderr": "%1"}], "login status": [{"stderr": "%1"}]}}})json")
                             .arg(codexPathWarning)
                             .toStdString()));
    // The first result already has a check time, so the second one is recognised by a different
    // time.
    const QDateTime before = *codex.status().checkedAt;
    codex.refresh();
    ASSERT_TRUE(waitUntil([&] { return !codex.isBusy() && codex.status().checkedAt != before; }, 30000));
    EXPECT_EQ(card.statusLine()->text(), "Installed · version unknown · Sign-in unknown");
    EXPECT_EQ(card.statusLine()->toolTip(), QString::fromUtf8(codexPathWarning));
}
