// Which engine, model and account a thread gets, and why, over statuses the
// test lays out.

#include "app/Engines/EngineAvailability.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "app/Engines/GeminiModels.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/SignedInEngines.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using SignIn = EngineStatus::SignIn;
using Selection = EngineAvailability::Selection;

// Fixed ids let a case name the exact account it expects. In the baseline of usableEngines each
// engine holds accountA, so accountB turns up only where a test puts it in.
const QUuid accountA = QUuid::fromString(u"AAAAAAAA-0000-4000-8000-000000000001");
const QUuid accountB = QUuid::fromString(u"BBBBBBBB-0000-4000-8000-000000000002");

// The shared builder of a status. An engine counts as not installed when its executable is left
// empty, so installed decides between a made-up path and no path, and a test can uninstall an
// engine later with executable.reset().
EngineStatus engineState(HarnessProvider provider, bool installed, bool enabled, std::vector<EngineStatus::Account> accounts)
{
    EngineStatus status;
    status.provider = provider;
    if (installed)
        status.executable = "/opt/bin/" + toString(provider);
    status.enabled = enabled;
    status.accounts = std::move(accounts);
    return status;
}

// Every engine installed and on, each with one signed-in account.
std::vector<EngineStatus> usableEngines()
{
    // The order matters: the tests change and read entries by position, with Claude at 0, Codex at
    // 1 and Gemini at 2.
    return {engineState(HarnessProvider::claude, true, true, {{accountA, SignIn::yes}}),
            engineState(HarnessProvider::codex, true, true, {{accountA, SignIn::yes}}),
            engineState(HarnessProvider::gemini, true, true, {{accountA, SignIn::yes}})};
}

// These texts are compared in full as part of a resolution, so a change of wording in the engine
// code has to be repeated here. Gemini's text names agy as the command to install.
const QString claudeMissing =
    QStringLiteral("Claude is not installed; install claude and sign in in Settings → Engines.");
const QString codexMissing = QStringLiteral("Codex is not installed; install codex and sign in in Settings → Engines.");
const QString geminiMissing = QStringLiteral("Gemini is not installed; install agy and sign in in Settings → Engines.");

// The first model of the agy catalogue while nothing is listed.
QString firstGeminiModel()
{
    // Reading the slug from the catalogue keeps the fallback cases valid when the first model
    // changes. front() needs a catalogue that is not empty even with nothing listed.
    return GeminiModels::catalog(std::nullopt, {}).models.front().slug;
}

} // namespace

// Each row starts from three usable engines, applies its change and compares the complete
// resolution: the selection, the reason for it and the note. The rows go from a granted wish,
// through missing and disabled engines, to the choice of an account.
TEST(EngineResolution, ChoicesFallbacksAndTheirTexts)
{
    const ThreadRole claudeOpus {HarnessProvider::claude, "opus", {}};
    const ThreadRole codexRole {HarnessProvider::codex, "gpt-7", "high"};
    struct Case {
        const char* name;
        // Edits the statuses in place before they are resolved; it works on the row's own set, so
        // no change reaches the next row.
        std::function<void(std::vector<EngineStatus>&)> change;
        // Empty means nobody asked for a role. The kind then decides, so build gives Codex with
        // gpt-6-astra, and with no kind either the result is Claude with opus.
        std::optional<ThreadRole> preferred;
        std::optional<ThreadKind> kind;
        // An account asked for by engine. It is binding: accountB is used even when the status
        // does not list it, and a signed-out accountB rules the engine out although accountA is
        // signed in.
        QMap<HarnessProvider, QUuid> profiles;
        // False does not forbid every substitute. A Claude that is off in the roster is still
        // replaced, while a Codex that is off gives Unavailable.
        bool allowFallback;
        // In the initializers below the order is selection, reason, note. An Unavailable reason
        // goes with an empty selection.
        EngineAvailability::Resolution expected;
    };
    const auto none = [](std::vector<EngineStatus>&) {};
    // The list's own array lives only as long as the case's line: the change keeps a copy.
    const auto missing = [](std::initializer_list<int> engines) {
        // The numbers are positions in usableEngines, so missing({0}) uninstalls Claude and
        // missing({0, 1, 2}) leaves nothing to run.
        return [engines = std::vector<int>(engines)](std::vector<EngineStatus>& s) {
            for (int i : engines)
                s[i].executable.reset();
        };
    };
    // With fallback on and nothing usable, the text starts with the wanted engine and goes on with
    // the others in list order: wanting Codex gives Codex, Claude, Gemini. With fallback off, the
    // text of the wanted engine stands alone, followed by the hint about --engine.
    const Case cases[] = {
        {"a kind's built-in role", none, std::nullopt, ThreadKind::build, {}, true,
         {Selection {{HarnessProvider::codex, "gpt-6-astra", {}}, accountA}, EngineAvailability::Preferred {}, std::nullopt}},
        {"no kind: Claude Opus", none, std::nullopt, std::nullopt, {}, true,
         {Selection {claudeOpus, accountA}, EngineAvailability::Preferred {}, std::nullopt}},
        {"the wanted role exactly as asked", none, codexRole, ThreadKind::research, {}, false,
         {Selection {codexRole, accountA}, EngineAvailability::Preferred {}, std::nullopt}},
        {"Claude missing, Codex stands in with its role for the kind", missing({0}), claudeOpus, ThreadKind::research, {},
         true,
         {Selection {{HarnessProvider::codex, "gpt-6-astra", {}}, accountA},
          EngineAvailability::Fallback {HarnessProvider::claude, HarnessProvider::codex, claudeMissing}, std::nullopt}},
        {"Claude off in the roster: others stand in even without fallback",
         [](std::vector<EngineStatus>& s) { s[0].enabled = false; }, claudeOpus, ThreadKind::orchestrate, {}, false,
         {Selection {{HarnessProvider::codex, "gpt-6-astra", {}}, accountA},
          EngineAvailability::Fallback {HarnessProvider::claude, HarnessProvider::codex,
                                        "Claude is disabled in the project's Brain roster."},
          std::nullopt}},
        {"Claude off and nothing else usable",
         [](std::vector<EngineStatus>& s) {
             // Claude being off opens the search for a substitute, but both others are
             // uninstalled. The expected text still gives just Claude's reason, not those of the
             // engines tried after it.
             s[0].enabled = false;
             s[1].executable.reset();
             s[2].executable.reset();
         },
         claudeOpus, std::nullopt, {}, false,
         {std::nullopt,
          EngineAvailability::Unavailable {
              "Claude is disabled in the project's Brain roster. Choose --engine or make this engine available."},
          std::nullopt}},
        {"Codex off in the roster: no substitute without fallback",
         [](std::vector<EngineStatus>& s) { s[1].enabled = false; }, codexRole, std::nullopt, {}, false,
         {std::nullopt,
          EngineAvailability::Unavailable {
              "Codex is disabled in the project's Brain roster. Choose --engine or make this engine available."},
          std::nullopt}},
        {"nothing usable: every engine's text in snapshot order", missing({0, 1, 2}), codexRole, std::nullopt, {}, true,
         {std::nullopt, EngineAvailability::Unavailable {codexMissing + " " + claudeMissing + " " + geminiMissing},
          std::nullopt}},
        {"no account to choose",
         [](std::vector<EngineStatus>& s) { s[1].accounts.clear(); }, codexRole, std::nullopt, {}, false,
         {std::nullopt,
          EngineAvailability::Unavailable {"Engine unavailable. Choose --engine or make this engine available."},
          std::nullopt}},
        {"accounts [no, unknown]: the unknown one, noted",
         [](std::vector<EngineStatus>& s) { s[1].accounts = {{accountA, SignIn::no}, {accountB, SignIn::unknown}}; },
         codexRole, std::nullopt, {}, false,
         {Selection {codexRole, accountB}, EngineAvailability::Preferred {}, "Codex sign-in status not verified yet."}},
        {"accounts [no, no]",
         [](std::vector<EngineStatus>& s) { s[1].accounts = {{accountA, SignIn::no}, {accountB, SignIn::no}}; },
         codexRole, std::nullopt, {}, false,
         {std::nullopt,
          EngineAvailability::Unavailable {"Codex is not signed in; sign in in Settings → Engines. Choose --engine or "
                                           "make this engine available."},
          std::nullopt}},
        {"an explicit account the status does not list", none, codexRole, std::nullopt,
         {{HarnessProvider::codex, accountB}}, false,
         {Selection {codexRole, accountB}, EngineAvailability::Preferred {}, "Codex sign-in status not verified yet."}},
        {"an explicit account known to be signed out, fallback to Gemini's role",
         [](std::vector<EngineStatus>& s) {
             // Claude would come before Gemini as a substitute for Codex, so it has to be
             // uninstalled for the case to reach Gemini.
             s[0].executable.reset();
             s[1].accounts = {{accountA, SignIn::yes}, {accountB, SignIn::no}};
         },
         codexRole, ThreadKind::build, {{HarnessProvider::codex, accountB}}, true,
         {Selection {{HarnessProvider::gemini, firstGeminiModel(), {}}, accountA},
          EngineAvailability::Fallback {HarnessProvider::codex, HarnessProvider::gemini,
                                        "Codex is not signed in; sign in in Settings → Engines."},
          std::nullopt}},
    };
    for (const Case& c : cases) {
        // A fresh set for each row, because the change below modifies it.
        std::vector<EngineStatus> statuses = usableEngines();
        c.change(statuses);
        // This overload gets its statuses as an argument and takes no project, so the rows need
        // neither a store nor the fixture further down.
        const auto resolution = EngineAvailability::resolve(statuses, c.preferred, c.kind, EngineStatus::Capability::text,
                                                            c.profiles, c.allowFallback);
        // The comparison covers the note as well, so a missing or surplus sign-in note fails the
        // row. message() is empty when the wanted role was granted, hence the substitute text in
        // the failure output.
        EXPECT_EQ(resolution, c.expected) << c.name << ": " << resolution.message().value_or("(none)").toStdString();
    }
}

// A message exists for a reason worth telling, not for a note. A default resolution stands for the
// wanted role and has none; a Fallback names the substitute first, then the engine it replaces,
// then the cause.
TEST(EngineResolution, Messages)
{
    EngineAvailability::Resolution resolution;
    EXPECT_FALSE(resolution.message()) << "the wanted role";
    resolution.note = "Claude sign-in status not verified yet.";
    EXPECT_FALSE(resolution.message()) << "the sign-in note is not the message";
    // The fields are the wanted engine, the substitute and the cause, so Gemini to Claude reads
    // "Using Claude instead of Gemini".
    resolution.reason = EngineAvailability::Fallback {HarnessProvider::gemini, HarnessProvider::claude, "why."};
    EXPECT_EQ(resolution.message(), "Using Claude instead of Gemini: why.");
}

// Claude's model depends on the kind of thread: fable, sonnet or opus, with opus also when there
// is no kind. The Gemini slug is written out here, unlike in the cases above, so a new default
// model has to be entered by hand.
TEST(EngineResolution, DefaultRolesOfTheEngines)
{
    const struct {
        HarnessProvider provider;
        std::optional<ThreadKind> kind;
        QString model;
    } cases[] = {
        {HarnessProvider::claude, ThreadKind::orchestrate, "fable"}, {HarnessProvider::claude, ThreadKind::long_, "fable"},
        {HarnessProvider::claude, ThreadKind::research, "sonnet"},   {HarnessProvider::claude, ThreadKind::execute, "sonnet"},
        {HarnessProvider::claude, ThreadKind::build, "opus"},        {HarnessProvider::claude, ThreadKind::design, "opus"},
        {HarnessProvider::claude, std::nullopt, "opus"},             {HarnessProvider::codex, ThreadKind::research, "gpt-6-astra"},
        {HarnessProvider::gemini, std::nullopt, "gemini-4-argon-medium"},
    };
    // The third part of the role must be empty too, since whole roles are compared.
    for (const auto& c : cases)
        EXPECT_EQ(EngineAvailability::defaultRole(c.provider, c.kind), (ThreadRole {c.provider, c.model, {}}))
            << toString(c.provider).toStdString() << " " << (c.kind ? toString(*c.kind).toStdString() : "none");
}

// The instance's part: the engines the person turned on, the rosters of a
// project and threads that run on another machine.
class EngineResolutionOfAProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(home() + "/app");
        // A store file an earlier test of the process saved would give back its project as it left it.
        QFile::remove(home() + "/projects.json");
        store = std::make_unique<ProjectStore>(home() + "/projects.json");
        // Only the id is kept, because the calls under test name a project by its id.
        project = store->addProject(home() + "/app").id;
    }
    // The settings and the availability are the process's: the next test starts from its own.
    void TearDown() override
    {
        clearStandardDefaults();
        installSignedInEngines();
    }

    std::unique_ptr<ProjectStore> store;
    QUuid project;
};

// With no role asked for, the kind's own engine wins if it is among those turned on; otherwise the
// list is tried in its order, passing over engines that cannot run.
TEST_F(EngineResolutionOfAProject, TheEnginesThePersonTurnedOnComeFirst)
{
    std::vector<EngineStatus> statuses = usableEngines();
    // Gemini is installed but signed out, which makes it the engine to be passed over in the
    // second step.
    statuses[2].accounts = {{accountB, SignIn::no}};
    EngineAvailability availability(statuses);
    AppSettings& settings = AppSettings::shared();
    const auto roleFor = [&](ThreadKind kind) {
        // The selection is read without a check, so every call through this helper needs at least
        // one usable engine among those turned on. The last argument is false here and true in the
        // test of threads on another machine.
        return availability.resolve(std::nullopt, kind, project, {}, true, true, false).selection->role;
    };
    // Claude stands second in this list and still wins, because research belongs to Claude by
    // default.
    settings.setSelectedEngines({HarnessProvider::codex, HarnessProvider::claude});
    EXPECT_EQ(roleFor(ThreadKind::research), (ThreadRole {HarnessProvider::claude, "sonnet", {}}))
        << "the kind's own engine is on";
    // Claude is usable but not turned on. Gemini comes first and is signed out, so Codex gets the
    // thread with its own role for the kind.
    settings.setSelectedEngines({HarnessProvider::gemini, HarnessProvider::codex});
    EXPECT_EQ(roleFor(ThreadKind::research), (ThreadRole {HarnessProvider::codex, "gpt-6-astra", {}}))
        << "agy is signed out, so the next engine turned on";
    settings.setSelectedEngines({HarnessProvider::gemini});
    statuses[2].accounts = {{accountB, SignIn::yes}};
    // The changed statuses go into a second object, as the first was built with Gemini signed out.
    EngineAvailability agyUsable(statuses);
    const auto agy = agyUsable.resolve(std::nullopt, ThreadKind::build, project, {}, true, true, false);
    EXPECT_EQ(agy.selection->role, (ThreadRole {HarnessProvider::gemini, firstGeminiModel(), {}}));
    // The built-in engine for build is Codex, yet taking Gemini counts as Preferred and not as
    // Fallback: the person's list defines the wish, so no message about a substitute appears.
    EXPECT_EQ(agy.reason, EngineAvailability::Reason {EngineAvailability::Preferred {}});
}

// The second argument of statuses() decides whether the roster is applied. The switches are thrown
// after the object is built and still show, so the roster is read at the call and not at
// construction.
TEST_F(EngineResolutionOfAProject, FixedStatusesAreNarrowedByTheRoster)
{
    EngineAvailability availability(usableEngines());
    ProjectEngineChoice::setAgents(*store, HarnessProvider::codex, false, project);
    EXPECT_FALSE(availability.statuses(project, true)[1].enabled);
    EXPECT_TRUE(availability.statuses(project, false)[1].enabled);
    // For an unknown id the app-wide switch counts, which is still on for Codex; the first
    // project's choice must not leak into it.
    EXPECT_TRUE(availability.statuses(QUuid::createUuid(), true)[1].enabled) << "a project the store lacks";
    AppSettings::shared().setClaudeAgentsEnabled(false);
    EXPECT_FALSE(availability.statuses(std::nullopt, true)[0].enabled);
    EXPECT_FALSE(availability.isRefreshing());
    // Gives a refresh that might have been queued the chance to run, so the check below means more
    // than that none has finished yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(availability.refreshedAt()) << "fixed statuses are never refreshed";
}

// For a thread that runs elsewhere, what is installed or signed in on this machine must not rule
// an engine out, nor add a sign-in note.
TEST_F(EngineResolutionOfAProject, ThreadsOnAnotherMachineTakeEveryEngineAsUsable)
{
    std::vector<EngineStatus> statuses = usableEngines();
    // Not installed and without accounts, Codex would be refused for a local thread; here it has
    // to be selected with an account id made up for the call.
    statuses[1] = engineState(HarnessProvider::codex, false, true, {});
    statuses[2].accounts = {{accountB, SignIn::no}};
    EngineAvailability availability(statuses);
    const ThreadRole codexRole {HarnessProvider::codex, "gpt-7", {}};
    const auto first = availability.resolve(codexRole, std::nullopt, project, {}, false, true, true);
    const auto second = availability.resolve(codexRole, std::nullopt, project, {}, false, true, true);
    // Stops the test before the selections are dereferenced below.
    ASSERT_TRUE(first.selection && second.selection);
    EXPECT_FALSE(first.note);
    EXPECT_NE(first.selection->profileID, second.selection->profileID) << "a new account id on every call";
    // An account that was asked for is used as it is, in place of a made-up id.
    const auto named = availability.resolve(codexRole, std::nullopt, project, {{HarnessProvider::codex, accountB}},
                                            false, true, true);
    EXPECT_EQ(named.selection->profileID, accountB);
    const auto agy = availability.resolve(ThreadRole {HarnessProvider::gemini, "x", {}}, std::nullopt, project, {},
                                          false, true, true);
    EXPECT_EQ(agy.selection->profileID, accountB) << "the first account, taken as signed in";
    EXPECT_FALSE(agy.note);
}
