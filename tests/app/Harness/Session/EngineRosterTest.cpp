/*
 * Checks which engines a project may use, how the switches for them appear, and which role a kind
 * of thread gets. A project's switch has three states, on, off or no choice, and is combined with
 * an app-wide switch. The tests set both, through the setters or by rewriting the store file, and
 * then ask the rosters with nothing but a project id. Settings, defaults and the installed
 * EngineAvailability are shared by the process, so the fixture restores them after each test. The
 * last tests cover stored roles and their labels.
 */
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Engines/ThreadRoleLabel.h"

#include "core/Foundation/Defaults.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/SignedInEngines.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Gives each test a new store with exactly one project in it. storeWith relies on that when it
// edits the first project of the file.
class EngineRosterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(test::home() + QStringLiteral("/app"));
        // A store file an earlier test of the process saved would give back its project as it left it.
        QFile::remove(test::home() + QStringLiteral("/projects.json"));
        store = std::make_unique<ProjectStore>(test::home() + QStringLiteral("/projects.json"));
        project = store->addProject(test::home() + QStringLiteral("/app")).id;
    }
    void TearDown() override
    {
        test::clearStandardDefaults();
        test::installSignedInEngines();
    }

    // The store read again from a file whose project has these switches.
    void storeWith(const std::optional<bool>& claude, const std::optional<bool>& codex,
                   const std::optional<bool>& gemini)
    {
        // Saving first makes sure the file exists and holds the project before it is read back and
        // edited.
        store->save();
        const QString path = store->filePath();
        QFile file(path);
        // A failed ASSERT returns from this helper and not from the test that called it.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Json document = Json::parse(file.readAll().toStdString());
        file.close();
        Json& stored = document["projects"][0];
        // The values are held as pointers to the caller's optionals, which is why the loop
        // dereferences once to test for a choice and twice to get the bool.
        const std::pair<const char*, const std::optional<bool>*> fields[] = {
            {"claudeAgents", &claude}, {"codexAgents", &codex}, {"geminiAgents", &gemini}};
        // No choice is stored as an absent key, which is different from false: false switches the
        // engine off for the project, while an absent key leaves it to the app-wide switch.
        for (const auto& [key, value] : fields)
            if (*value)
                stored[key] = **value;
            else
                stored.erase(key);
        // The old store goes before the file is written, so two stores are not open on the same
        // path and the new one reads the edited switches.
        store.reset();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(dumpJson(document));
        file.close();
        // The document keeps the project's id, so the project member stays valid for the new
        // store.
        store = std::make_unique<ProjectStore>(path);
    }

    std::unique_ptr<ProjectStore> store;
    QUuid project;
};

// Claude needs both switches, so app-wide off with a project's on gives off. For Codex and Gemini
// a project's choice replaces the app-wide switch, so the same pair gives on.
TEST_F(EngineRosterTest, ProjectChoiceAndAppWideSwitches)
{
    struct Case {
        HarnessProvider engine;
        bool appWide;
        // Empty means the project made no choice and the app-wide value counts.
        std::optional<bool> projectChoice;
        bool enabled;
    };
    const Case cases[] = {
        {HarnessProvider::claude, true, std::nullopt, true},
        {HarnessProvider::claude, false, std::nullopt, false},
        {HarnessProvider::claude, false, true, false}, // a project can only narrow Claude
        {HarnessProvider::claude, true, false, false},
        {HarnessProvider::codex, true, std::nullopt, true},
        {HarnessProvider::codex, false, std::nullopt, false},
        {HarnessProvider::codex, false, true, true}, // the project's choice goes either way
        {HarnessProvider::codex, true, false, false},
        {HarnessProvider::gemini, false, std::nullopt, false},
        {HarnessProvider::gemini, false, true, true},
        {HarnessProvider::gemini, true, false, false},
    };
    const auto enabled = [](HarnessProvider engine, const std::optional<QUuid>& id) {
        switch (engine) {
        case HarnessProvider::claude: return ClaudeRoster::enabled(id);
        case HarnessProvider::codex: return CodexRoster::enabled(id);
        // Leaves the switch for the return below it, so the lambda returns a value on every path.
        case HarnessProvider::gemini: break;
        }
        return GeminiRoster::enabled(id);
    };
    for (const Case& c : cases) {
        AppSettings& settings = AppSettings::shared();
        // Only the engine of the row gets the row's value; the other two are on. For a Claude row
        // with appWide false this gives Claude off, Codex on and Gemini on.
        settings.setClaudeAgentsEnabled(c.engine != HarnessProvider::claude || c.appWide);
        settings.setCodexAgentsEnabled(c.engine != HarnessProvider::codex || c.appWide);
        settings.setGeminiAgentsEnabled(c.engine != HarnessProvider::gemini || c.appWide);
        // The engines not under test are set to no choice, which also clears what an earlier row
        // stored for them.
        ProjectEngineChoice::setAgents(*store, HarnessProvider::claude, c.engine == HarnessProvider::claude ? c.projectChoice : std::nullopt, project);
        ProjectEngineChoice::setAgents(*store, HarnessProvider::codex, c.engine == HarnessProvider::codex ? c.projectChoice : std::nullopt, project);
        ProjectEngineChoice::setAgents(*store, HarnessProvider::gemini, c.engine == HarnessProvider::gemini ? c.projectChoice : std::nullopt, project);
        const std::string name = toString(c.engine).toStdString() + (c.appWide ? " on" : " off") + " choice "
                                 + (c.projectChoice ? (*c.projectChoice ? "on" : "off") : "none");
        EXPECT_EQ(enabled(c.engine, project), c.enabled) << name;
        // Without a project, or one the store lacks, only the app-wide switch counts.
        EXPECT_EQ(enabled(c.engine, std::nullopt), c.appWide) << name;
        EXPECT_EQ(enabled(c.engine, QUuid::createUuid()), c.appWide) << name;
    }
}

// A role stored for one project applies to that project alone; asking without a project still
// gives the built-in Claude sonnet.
TEST_F(EngineRosterTest, KindRoleIsTheProjectsOwnElseTheAppWideOne)
{
    EXPECT_EQ(EngineAvailability::role(ThreadKind::research, project), (ThreadRole {HarnessProvider::claude, QStringLiteral("sonnet"), {}}));
    // Roles are stored under a key that ends in the project's id, as a map from the kind's name to
    // provider/model/third part. "codex/gpt-7/high" comes back as Codex, gpt-7 and high.
    Defaults::standard().setValue(QStringLiteral("projectThreadRoles.") + uuidText(project),
                                  QVariantMap {{QStringLiteral("research"), QStringLiteral("codex/gpt-7/high")}});
    EXPECT_EQ(EngineAvailability::role(ThreadKind::research, project), (ThreadRole {HarnessProvider::codex, QStringLiteral("gpt-7"), QStringLiteral("high")}));
    EXPECT_EQ(EngineAvailability::role(ThreadKind::research, std::nullopt), (ThreadRole {HarnessProvider::claude, QStringLiteral("sonnet"), {}}));
}

// The last engine that is on cannot be switched off, and Claude's switch is locked while Claude is
// off app-wide. The help text has to explain whichever of the two locks applies.
TEST_F(EngineRosterTest, SwitchesThatMustStayOnAreGreyedOutAndSaySo)
{
    AppSettings& settings = AppSettings::shared();
    struct Case {
        const char* name;
        bool claudeAppWide;
        std::optional<bool> claude, codex, gemini;
        // toggleDisabled and help of Claude, Codex and agy.
        bool disabled[3];
        const char* help[3];
    };
    const char* stayOn = "At least one engine must stay on";
    const char* choose = "Choose the engines this project uses";
    const char* enableFirst = "Enable Claude in Settings → Engines first";
    // In the row with Claude off app-wide, the project's own choice for Claude is on but does not
    // count. Gemini is therefore the last engine on and is locked, while Codex, being off, can
    // still be turned on. With all three off nothing is locked, or no engine could be turned on
    // again.
    const Case cases[] = {
        {"all on", true, std::nullopt, std::nullopt, std::nullopt, {false, false, false}, {choose, choose, choose}},
        {"only Claude on", true, std::nullopt, false, false, {true, false, false}, {stayOn, choose, choose}},
        {"only Codex on", true, false, true, false, {false, true, false}, {choose, stayOn, choose}},
        {"Claude off app-wide", false, true, false, true, {true, false, true}, {enableFirst, choose, stayOn}},
        {"all three off", true, false, false, false, {false, false, false}, {choose, choose, choose}},
    };
    for (const Case& c : cases) {
        // Written into the stored project, so no setter refuses a combination.
        storeWith(c.claude, c.codex, c.gemini);
        settings.setClaudeAgentsEnabled(c.claudeAppWide);
        const HarnessProvider engines[] = {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ProjectEngineRoster::toggleDisabled(engines[i], project), c.disabled[i]) << c.name << " " << i;
            EXPECT_EQ(ProjectEngineRoster::help(engines[i], project), c.help[i]) << c.name << " " << i;
        }
    }
    // canDisable looks only at the other engines.
    storeWith(std::nullopt, false, std::nullopt);
    settings.setClaudeAgentsEnabled(true);
    // Codex is already off here; the answer is still true because Claude and Gemini are on.
    EXPECT_TRUE(ProjectEngineRoster::canDisable(HarnessProvider::codex, project));
}

// The project's choice overrides the app-wide switch for that project only: without a project, or
// with an unknown id, Codex stays off.
TEST_F(EngineRosterTest, AProjectCanRunAnEngineThatIsOffAppWide)
{
    AppSettings::shared().setCodexAgentsEnabled(false);
    ProjectEngineChoice::setAgents(*store, HarnessProvider::codex, true, project);
    EngineAvailability availability;
    EXPECT_TRUE(availability.statuses(project, true)[1].enabled);
    EXPECT_FALSE(availability.statuses(std::nullopt, true)[1].enabled);
    EXPECT_FALSE(availability.statuses(QUuid::createUuid(), true)[1].enabled);
    // With the roster left out, the app-wide switch has no effect and the engine shows as enabled.
    EXPECT_TRUE(availability.statuses(std::nullopt, false)[1].enabled);
}

// A built-in role may be replaced when its engine cannot run, but a role that was chosen and
// stored is returned as it is, so the person's choice is not silently changed.
TEST_F(EngineRosterTest, AKindsRoleIsCheckedAgainstTheUsableEngines)
{
    // Claude is not installed here; Codex and agy are.
    std::vector<EngineStatus> statuses;
    for (const HarnessProvider provider : allCases<HarnessProvider>()) {
        EngineStatus status;
        status.provider = provider;
        if (provider != HarnessProvider::claude)
            status.executable = "/opt/bin/" + toString(provider);
        // Every engine gets a signed-in account, so the missing executable is all that keeps
        // Claude from being usable.
        status.accounts = {{QUuid::createUuid(), EngineStatus::SignIn::yes}};
        statuses.push_back(status);
    }
    // The static role() takes no statuses, so the test replaces the instance of the process;
    // ownership passes to it, and TearDown installs the usual one again.
    EngineAvailability::install(std::make_unique<EngineAvailability>(statuses));
    EXPECT_EQ(EngineAvailability::role(ThreadKind::research, project), (ThreadRole {HarnessProvider::codex, "gpt-6-astra", {}}))
        << "a role nobody chose gives way to a usable engine";
    const QString key = QStringLiteral("projectThreadRoles.") + uuidText(project);
    Defaults::standard().setValue(key, QVariantMap {{QStringLiteral("research"), QStringLiteral("claude/sonnet/high")}});
    EXPECT_EQ(EngineAvailability::role(ThreadKind::research, project), (ThreadRole {HarnessProvider::claude, "sonnet", "high"}))
        << "a chosen role comes back unchanged when its engine cannot run";
    // Nothing follows the last slash, so the third part of the role comes back empty.
    Defaults::standard().setValue(key, QVariantMap {{QStringLiteral("research"), QStringLiteral("gemini/gemini-4-argon-low/")}});
    EXPECT_EQ(EngineAvailability::role(ThreadKind::research, project),
              (ThreadRole {HarnessProvider::gemini, "gemini-4-argon-low", {}}));
}

// Claude models that are unknown or empty are shown as "Opus". Codex and Gemini show an unknown
// model's slug unchanged and use "default" for an empty one. The third part of a role does not
// appear in its label.
TEST_F(EngineRosterTest, RoleLabels)
{
    // agy's names come from the default home's catalogue, listed once per run: an earlier test of the
    // process may have listed other models there.
    if (!test::inARunOfItsOwn())
        return;
    const struct {
        ThreadRole role;
        const char* label;
    } cases[] = {
        {{HarnessProvider::claude, "sonnet", "high"}, "Sonnet"},
        {{HarnessProvider::claude, "mystery", {}}, "Opus"},
        {{HarnessProvider::claude, {}, {}}, "Opus"},
        {{HarnessProvider::codex, {}, {}}, "Codex default"},
        {{HarnessProvider::codex, "gpt-6-astra", {}}, "gpt-6-astra"}, // no model list in this home
        {{HarnessProvider::gemini, {}, {}}, "Gemini default"},
        {{HarnessProvider::gemini, "gemini-3.8-flash-low", "x"}, "Gemini 3.8 Flash (Low)"},
        {{HarnessProvider::gemini, "gemini-99", {}}, "gemini-99"},
    };
    // The stored form of the role identifies the row when a label differs.
    for (const auto& c : cases)
        EXPECT_EQ(roleLabel(c.role), c.label) << c.role.stored().toStdString();
}

} // namespace

