#include "core/Design/DesignMCPConfiguration.h"
#include "core/Design/DesignPrompts.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const QString bin = QStringLiteral("/opt/m/mirovanti");
const QUuid work = QUuid::fromString(u"0A1B2C3D-0000-4000-8000-00000000000F");

Json args(const Json& servers, const char* name)
{
    return servers.contains(name) ? servers[name]["args"] : Json();
}

TEST(DesignMCPConfiguration, StudioModeFollowsWhatThereIsToServe)
{
    struct Case {
        const char* name;
        std::optional<QString> root, workRoot;
        std::optional<QUuid> workProject;
        bool includeUnchosen;
        Json studioArgs; // null: no design-studio entry
    };
    const Case cases[] = {
        {"design root", QStringLiteral("/d"), std::nullopt, std::nullopt, false,
         {"--mcp-design-studio", "--project", "/d"}},
        {"design root with work", QStringLiteral("/d"), QStringLiteral("/w"), work, false,
         {"--mcp-design-studio", "--project", "/d", "--work", "/w"}},
        {"empty root, work project", QString(), QStringLiteral("/w"), work, false,
         {"--mcp-design-studio", "--read-only", "--work-project", "0A1B2C3D-0000-4000-8000-00000000000F", "--work", "/w"}},
        {"work root without project", std::nullopt, QStringLiteral("/w"), std::nullopt, false, Json()},
        {"nothing, unchosen wanted", std::nullopt, std::nullopt, std::nullopt, true, {"--mcp-design-studio"}},
    };
    for (const Case& c : cases) {
        const Json servers = DesignMCPConfiguration::servers(bin, c.root, c.workRoot, c.workProject,
                                                             {{QStringLiteral("K"), QStringLiteral("v")}}, c.includeUnchosen);
        EXPECT_EQ(args(servers, "design-studio"), c.studioArgs) << c.name;
        EXPECT_EQ(servers["design-knowledge"],
                  Json({{"type", "stdio"}, {"command", bin.toStdString()}, {"args", {"--mcp-design-knowledge"}}, {"env", Json::object()}}))
            << c.name;
        if (servers.contains("design-studio")) {
            EXPECT_EQ(servers["design-studio"]["env"], Json({{"K", "v"}})) << c.name;
        }
    }
}

TEST(DesignPrompts, BriefingBlocksFollowTheFlags)
{
    const QString root = QStringLiteral("/p/design");
    const QString none = DesignPrompts::briefing(root, {}, false, true);
    EXPECT_TRUE(none.contains(QStringLiteral("There is no connected design team in this session.")));
    EXPECT_FALSE(none.contains(QStringLiteral("KNOWLEDGE")));
    EXPECT_FALSE(none.contains(QStringLiteral("TOOLS")));
    EXPECT_TRUE(none.endsWith(QStringLiteral("Export is the person’s action in the studio toolbar.")));
    EXPECT_TRUE(none.contains(QStringLiteral("/p/design is saved, so write the file")));

    const QString team = DesignPrompts::briefing(root, {}, true, true);
    EXPECT_TRUE(team.contains(QStringLiteral("The only other agents are the design team below.")));
    EXPECT_TRUE(team.contains(QStringLiteral("missing.\n\nKNOWLEDGE\n")));
    EXPECT_TRUE(team.contains(QStringLiteral("`useReducedMotion()`.\n\nTOOLS\n")));
    EXPECT_TRUE(team.endsWith(QStringLiteral("never retry blindly.")));

    const QString solo = DesignPrompts::briefing(root, {}, true, false);
    EXPECT_TRUE(solo.contains(QStringLiteral("There is no connected design team in this session.")));
    EXPECT_TRUE(solo.endsWith(QStringLiteral("design is ready to export, never write outside this root.\n")));
    EXPECT_TRUE(solo.contains(QStringLiteral("`design_tokens`")));
    for (const char* gone : {"TEAM", "`design_delegate`", "`design_job", "`design_assets`"})
        EXPECT_FALSE(solo.contains(QLatin1String(gone))) << gone;
}

TEST(DesignPrompts, LinkedFoldersAreListedInOrder)
{
    const QString text = DesignPrompts::briefing(QStringLiteral("/p/design"),
                                                 {QStringLiteral("/src/app"), QStringLiteral("/src/docs")}, true, true);
    EXPECT_TRUE(text.contains(QStringLiteral("missing.\n\nLINKED FOLDERS\n- /src/app\n- /src/docs\nThese are read-only")));
    EXPECT_TRUE(text.contains(QStringLiteral("Writes go only inside /p/design.\n\nKNOWLEDGE")));
}

} // namespace
