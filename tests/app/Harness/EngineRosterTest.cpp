/*
 * Checks two decisions that mix an app-wide setting with a project's own choice: whether an engine
 * is enabled, and which engine, model and effort serve a kind of thread. The fixture adds one
 * project to a store under the test home. The functions asked are static and get little more than
 * a project ID, so what a test sets up reaches them through shared state: the settings, the
 * standard defaults and the project's record.
 */
#include "Harness/ProjectEngineRoster.h"
#include "Harness/EngineAvailability.h"

#include "Foundation/Defaults.h"
#include "Models/AppSettings.h"
#include "Store/ProjectStore.h"
#include "TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class EngineRosterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder exists before it is added as a project, and the ID that comes back is the key
        // for each choice made below.
        QDir().mkpath(test::home() + QStringLiteral("/app"));
        store = std::make_unique<ProjectStore>(test::home() + QStringLiteral("/projects.json"));
        project = store->addProject(test::home() + QStringLiteral("/app")).id;
    }
    // The standard defaults are shared by the process, so a role written by one test would
    // otherwise answer in the next.
    void TearDown() override { test::clearStandardDefaults(); }

    std::unique_ptr<ProjectStore> store;
    QUuid project;
};

TEST_F(EngineRosterTest, ProjectChoiceAndAppWideSwitches)
{
    struct Case {
        HarnessProvider engine;
        bool appWide;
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
    // The rosters are separate classes, so the switch picks one by engine. Gemini breaks out to
    // the final return, which leaves no path without a value.
    const auto enabled = [](HarnessProvider engine, const std::optional<QUuid>& id) {
        switch (engine) {
        case HarnessProvider::claude: return ClaudeRoster::enabled(id);
        case HarnessProvider::codex: return CodexRoster::enabled(id);
        case HarnessProvider::gemini: break;
        }
        return GeminiRoster::enabled(id);
    };
    for (const Case& c : cases) {
        AppSettings& settings = AppSettings::shared();
        // The engines not under test stay switched on. In the row with Claude off, Codex and
        // Gemini are on, so a roster that read another engine's switch would answer true and fail.
        settings.setClaudeAgentsEnabled(c.engine != HarnessProvider::claude || c.appWide);
        settings.setCodexAgentsEnabled(c.engine != HarnessProvider::codex || c.appWide);
        settings.setGeminiAgentsEnabled(c.engine != HarnessProvider::gemini || c.appWide);
        // Settings and store live on from row to row, so the other engines' choices are cleared on
        // each pass.
        store->setClaudeAgents(c.engine == HarnessProvider::claude ? c.projectChoice : std::nullopt, project);
        store->setCodexAgents(c.engine == HarnessProvider::codex ? c.projectChoice : std::nullopt, project);
        store->setGeminiAgents(c.engine == HarnessProvider::gemini ? c.projectChoice : std::nullopt, project);
        const std::string name = toString(c.engine).toStdString() + (c.appWide ? " on" : " off") + " choice "
                                 + (c.projectChoice ? (*c.projectChoice ? "on" : "off") : "none");
        EXPECT_EQ(enabled(c.engine, project), c.enabled) << name;
        // Without a project, or one the store lacks, only the app-wide switch counts.
        EXPECT_EQ(enabled(c.engine, std::nullopt), c.appWide) << name;
        EXPECT_EQ(enabled(c.engine, QUuid::createUuid()), c.appWide) << name;
    }
}

TEST_F(EngineRosterTest, KindRoleIsTheProjectsOwnElseTheAppWideOne)
{
    EXPECT_EQ(EngineAvailability::role(ThreadKind::research, project), (ThreadRole {HarnessProvider::claude, QStringLiteral("sonnet"), {}}));
    // The stored text is engine, model and effort parted by slashes. The key ends in the project's
    // ID, so the lookup without a project still gives the app-wide role.
    Defaults::standard().setValue(QStringLiteral("projectThreadRoles.") + uuidText(project),
                                  QVariantMap {{QStringLiteral("research"), QStringLiteral("codex/gpt-7/high")}});
    EXPECT_EQ(EngineAvailability::role(ThreadKind::research, project), (ThreadRole {HarnessProvider::codex, QStringLiteral("gpt-7"), QStringLiteral("high")}));
    EXPECT_EQ(EngineAvailability::role(ThreadKind::research, std::nullopt), (ThreadRole {HarnessProvider::claude, QStringLiteral("sonnet"), {}}));
}

} // namespace
