/*
 * Checks how arguments, environment variables and a working directory become an EntryPlan. Rows of
 * plain literals are turned into Qt types by words() and environment(), passed to
 * MirovantiEntry::plan, and compared with the result field by field. The first table covers the
 * choice of mode, the gate and the project path; the second covers the design studio, which also
 * has a work path and a work project.
 */
#include "app/MirovantiEntry.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using Mode = EntryPlan::Mode;

namespace {

// Skipping empty parts makes "" an empty list instead of one empty argument, which the "no flag"
// row depends on. No argument can itself contain a space.
QStringList words(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// An empty pair list sets no variables, while a pair with an empty value still inserts its key.
// The row "empty session project is no value" needs that difference.
Environment environment(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    Environment env;
    for (const auto& [k, v] : pairs)
        env.insert(QString::fromLatin1(k), QString::fromLatin1(v));
    return env;
}

TEST(MirovantiEntry, ArgumentTakesTheElementAfterTheFirstFlag)
{
    EXPECT_EQ(MirovantiEntry::argument(QStringLiteral("--project"), words("--mcp --project /p")), QStringLiteral("/p"));
    // A flag in last position has no element after it, so it gives the same nullopt as a flag that
    // is absent.
    EXPECT_EQ(MirovantiEntry::argument(QStringLiteral("--project"), words("--mcp --project")), std::nullopt);
    EXPECT_EQ(MirovantiEntry::argument(QStringLiteral("--project"), words("--mcp")), std::nullopt);
    // The element after the flag is taken even when it looks like a flag itself: the first
    // --project yields the second one, not "/p".
    EXPECT_EQ(MirovantiEntry::argument(QStringLiteral("--project"), words("--project --project /p")),
              QStringLiteral("--project"));
}

// Every row runs with "/cwd" as working directory, so an expected project of "/cwd" means that
// neither a flag nor a variable supplied one, while "" means the plan carries no project.
struct PlanCase {
    const char* name;
    const char* args;
    std::initializer_list<std::pair<const char*, const char*>> env;
    Mode mode;
    // A plan that is not served still names its mode and gate, so rows with false here expect
    // those fields filled in too.
    bool served;
    const char* gate;
    const char* project;
};

TEST(MirovantiEntry, DispatchesModesInOrderWithTheirGates)
{
    // The project comes from --project, then from MIROVANTI_MCP_PROJECT if --session-env is given,
    // then from the working directory: "/p", "/s" and "/cwd" in the rows. An empty
    // MIROVANTI_MCP_PROJECT still hides the BRISENTA_ one, so that row gives "/cwd" and not "/b".
    // Tasks and browser heed the server list only with --session-env, where a missing list refuses
    // them; design knowledge also heeds a list that is set without the flag.
    const PlanCase cases[] = {
        {"no flag", "", {}, Mode::Application, true, "", ""},
        {"unknown flags ignored", "--verbose -psn_0", {}, Mode::Application, true, "", ""},
        {"hook wins over servers", "--mcp --mcp-memory --agy-hook", {}, Mode::AgyHook, true, "", ""},
        {"memory is tested before tasks", "--mcp --mcp-memory", {}, Mode::Memory, true, "memory", "/cwd"},
        {"whole-argument match", "--mcp-memoryx --mcpx", {}, Mode::Application, true, "", ""},
        {"tasks without session env serves", "--mcp", {}, Mode::Tasks, true, "tasks", "/cwd"},
        {"tasks with session env and no list", "--mcp --session-env", {}, Mode::Tasks, false, "tasks", "/cwd"},
        {"tasks listed by the former prefix", "--mcp --session-env", {{"BRISENTA_MCP_SERVERS", "tasks"}}, Mode::Tasks,
         true, "tasks", "/cwd"},
        {"tasks ignore the list without session env", "--mcp", {{"MIROVANTI_MCP_SERVERS", "memory"}}, Mode::Tasks,
         true, "tasks", "/cwd"},
        {"browser gated by session", "--mcp-browser --session-env", {{"MIROVANTI_MCP_SERVERS", "browser"}},
         Mode::Browser, false, "mirovanti-browser", ""},
        {"browser served when listed", "--mcp-browser --session-env", {{"MIROVANTI_MCP_SERVERS", "mirovanti-browser"}},
         Mode::Browser, true, "mirovanti-browser", ""},
        {"browser without session env", "--mcp-browser", {}, Mode::Browser, true, "mirovanti-browser", ""},
        {"knowledge consults the list always", "--mcp-design-knowledge", {{"MIROVANTI_MCP_SERVERS", "tasks"}},
         Mode::DesignKnowledge, false, "design-knowledge", ""},
        {"knowledge serves without list", "--mcp-design-knowledge", {}, Mode::DesignKnowledge, true,
         "design-knowledge", ""},
        {"knowledge with session env and no list", "--mcp-design-knowledge --session-env", {}, Mode::DesignKnowledge,
         false, "design-knowledge", ""},
        {"canvas design never gated", "--mcp-design --session-env", {}, Mode::CanvasDesign, true, "", "/cwd"},
        {"canvas design project", "--mcp-design --project /d", {}, Mode::CanvasDesign, true, "", "/d"},
        {"session project", "--mcp --session-env", {{"MIROVANTI_MCP_SERVERS", "tasks"}, {"MIROVANTI_MCP_PROJECT", "/s"}},
         Mode::Tasks, true, "tasks", "/s"},
        {"session project needs session env", "--mcp", {{"MIROVANTI_MCP_PROJECT", "/s"}}, Mode::Tasks, true, "tasks",
         "/cwd"},
        {"empty session project is no value", "--mcp-memory --session-env",
         {{"MIROVANTI_MCP_SERVERS", "memory"}, {"MIROVANTI_MCP_PROJECT", ""}, {"BRISENTA_MCP_PROJECT", "/b"}},
         Mode::Memory, true, "memory", "/cwd"},
        {"project flag wins", "--mcp --session-env --project /p",
         {{"MIROVANTI_MCP_SERVERS", "tasks"}, {"MIROVANTI_MCP_PROJECT", "/s"}}, Mode::Tasks, true, "tasks", "/p"},
        {"project flag last counts as absent", "--mcp --session-env --project",
         {{"MIROVANTI_MCP_SERVERS", "tasks"}, {"MIROVANTI_MCP_PROJECT", "/s"}}, Mode::Tasks, true, "tasks", "/s"},
    };
    for (const auto& c : cases) {
        // Puts the row's name into any failure message, as all rows share the same expectations
        // below.
        SCOPED_TRACE(c.name);
        const EntryPlan plan = MirovantiEntry::plan(words(c.args), environment(c.env), QStringLiteral("/cwd"));
        EXPECT_EQ(plan.mode, c.mode);
        EXPECT_EQ(plan.served, c.served);
        // QString compares null and empty as equal, so a gate name that was never set matches "".
        EXPECT_EQ(plan.gateName, QString::fromLatin1(c.gate));
        EXPECT_EQ(plan.projectPath, QString::fromLatin1(c.project));
    }
}

TEST(MirovantiEntry, DesignStudioCases)
{
    struct Case {
        const char* name;
        const char* args;
        std::initializer_list<std::pair<const char*, const char*>> env;
        Mode mode;
        bool served;
        const char* project;
        // Here nullopt means that the plan has no work path at all, which is different from an
        // empty path.
        std::optional<const char*> work;
        const char* workProject;
    };
    // Read-only mode comes from --read-only or from a work project in the environment, and leaves
    // the project empty. The work path is taken from --work, then MIROVANTI_MCP_DESIGN_WORK;
    // failing both, it is "/cwd" in read-only mode and absent otherwise. A list holding just
    // "tasks" refuses the plain studio, yet the same list does not stop a read-only one or one
    // given --project.
    const Case cases[] = {
        {"read-only ungated", "--mcp-design-studio --read-only --work-project W --work /w",
         {{"MIROVANTI_MCP_SERVERS", "tasks"}}, Mode::DesignStudioReadOnly, true, "", "/w", "W"},
        {"read-only defaults to cwd", "--mcp-design-studio --read-only", {}, Mode::DesignStudioReadOnly, true, "",
         "/cwd", ""},
        {"project ungated, work from env", "--mcp-design-studio --project /d",
         {{"MIROVANTI_MCP_SERVERS", "tasks"}, {"MIROVANTI_MCP_DESIGN_WORK", "/ew"}}, Mode::DesignStudio, true, "/d",
         "/ew", ""},
        {"project with work flag", "--mcp-design-studio --project /d --work /w", {}, Mode::DesignStudio, true, "/d",
         "/w", ""},
        {"gated by the list", "--mcp-design-studio", {{"MIROVANTI_MCP_SERVERS", "tasks"}}, Mode::DesignStudio, false,
         "/cwd", std::nullopt, ""},
        {"env work project runs read-only", "--mcp-design-studio",
         {{"MIROVANTI_MCP_DESIGN_WORK_PROJECT", "WP"}, {"MIROVANTI_MCP_DESIGN_WORK", "/ew"}},
         Mode::DesignStudioReadOnly, true, "", "/ew", "WP"},
        {"env design project", "--mcp-design-studio", {{"BRISENTA_DESIGN_PROJECT", "/dp"}}, Mode::DesignStudio, true,
         "/dp", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EntryPlan plan = MirovantiEntry::plan(words(c.args), environment(c.env), QStringLiteral("/cwd"));
        EXPECT_EQ(plan.mode, c.mode);
        EXPECT_EQ(plan.served, c.served);
        EXPECT_EQ(plan.projectPath, QString::fromLatin1(c.project));
        // The pointer is read only when the row has one. Comparing whole optionals makes a plan
        // with an empty work path fail against nullopt.
        EXPECT_EQ(plan.workPath, c.work ? std::optional(QString::fromLatin1(*c.work)) : std::nullopt);
        EXPECT_EQ(plan.workProject, QString::fromLatin1(c.workProject));
    }
}

} // namespace
