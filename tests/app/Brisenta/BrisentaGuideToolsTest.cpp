// The guide seeded into a canvas folder names only tools that the canvas
// agent's MCP configuration gives it: an agent told to call a tool it does not
// have stalls or improvises.
#include "app/Brisenta/BrisentaDesignMCPConfig.h"

#include "core/Brisenta/BrisentaDesign.h"
#include "core/Brisenta/BrisentaDesignMCP.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/StoredFile.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>
#include <gtest/gtest.h>

using namespace mirovanti;

TEST(BrisentaGuideTools, EveryToolTheGuideNamesIsOneOfTheConfiguredServersTools)
{
    const QString project = QStringLiteral("/work/shop");
    const std::optional<QString> path = BrisentaDesignMCPConfig::agentConfigURL(QUuid::createUuid(), project);
    ASSERT_TRUE(path);
    const Json servers = parseJson(readUtf8File(*path)->toUtf8())["mcpServers"];
    ASSERT_EQ(servers.size(), 1u);
    ASSERT_TRUE(servers.contains(BrisentaDesignMCP::serverName.toStdString()));
    // That entry starts the app in the canvas design server mode.
    EXPECT_EQ(servers[BrisentaDesignMCP::serverName.toStdString()]["args"][0], "--mcp-design");

    QSet<QString> tools;
    const QString designDir = BrisentaDesignMCP::designDir(project);
    for (const Json& tool : BrisentaDesignMCP::server(designDir).tools)
        tools.insert(QString::fromStdString(tool["name"].get<std::string>()));
    ASSERT_EQ(tools, (QSet<QString> {"design_shot", "design_search", "design_pick"}));

    // Tool names are snake_case words; MCP tools of other servers are "mcp__…".
    const QString guide = BrisentaDesign::guide(designDir);
    QStringList named;
    const QRegularExpression toolName(QStringLiteral(R"(\b[a-z]+(?:_[a-z]+)+\b|mcp__\w+)"));
    for (const QRegularExpressionMatch& match : toolName.globalMatch(guide))
        named << match.captured();
    EXPECT_TRUE(named.contains(QStringLiteral("design_pick")));
    for (const QString& name : named)
        EXPECT_TRUE(tools.contains(name)) << name.toStdString();
    EXPECT_FALSE(guide.contains(QStringLiteral("web search"), Qt::CaseInsensitive));
}
