// Briefing blocks whose inputs the conversation gives: its defined agent, its
// workspace, the Expo app, the worktree's origin and the live MCP servers.
#include "app/Agent/HarnessPrompts.h"
#include "core/Memory/MemoryMCP.h"
#include "app/Models/AgentLibrary.h"
#include "app/Phone/DevCommand.h"
#include "core/Tasks/TasksMCP.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

AgentDefinition agent(const QString& description, const QString& instructions)
{
    AgentDefinition definition;
    definition.slug = QStringLiteral("reviewer");
    definition.name = QStringLiteral("Code Reviewer");
    definition.description = description;
    definition.instructions = instructions;
    return definition;
}

TEST(ConversationBlocks, AgentBriefingNeedsInstructions)
{
    EXPECT_EQ(HarnessPrompts::agentBriefing(std::nullopt), QString());
    EXPECT_EQ(HarnessPrompts::agentBriefing(agent(QStringLiteral("Reviews diffs"), QString())), QString());
}

TEST(ConversationBlocks, AgentBriefingNamesTheAgentAndSaysWhatItWasOpenedFor)
{
    const QString purpose = QStringLiteral("\n\nYou were opened for this: Reviews diffs");
    const QString closing = QStringLiteral("\n\nThat is who you are here, not what you were asked for.");
    for (const bool described : {true, false}) {
        const QString block = HarnessPrompts::agentBriefing(
            agent(described ? QStringLiteral("Reviews diffs") : QString(), QStringLiteral("Read every hunk.")));
        EXPECT_TRUE(
            block.startsWith(QStringLiteral("\n\n## You are Code Reviewer\n\nThe person wrote this agent down")));
        EXPECT_EQ(block.contains(purpose + QStringLiteral("\n\nRead every hunk.") + closing), described);
        EXPECT_EQ(
            block.contains(QStringLiteral("rather than yours to change.\n\nRead every hunk.") + closing), !described);
        EXPECT_TRUE(block.endsWith(QStringLiteral("it is worth saying so in your report.")));
    }
}

TEST(ConversationBlocks, IsolationBriefingFollowsTheWorkspace)
{
    struct Case {
        const char* name;
        bool worker;
        bool shared;
        std::optional<QString> worktree;
        const char* starts; // nullptr: empty
        const char* ends;
    };
    const Case cases[] = {
        {"main conversation", false, true, QStringLiteral("/tmp/wt"), nullptr, nullptr},
        {"shared checkout", true, true, QStringLiteral("/tmp/wt"),
            "\nShared checkout: /work/app. You work in the project's main checkout, shared with the person and other "
            "agents.\n",
            "yourself (swift build --target <target>, swift test --filter <your tests>,\nor this project's own check). "
            "Wait for its result before ending the turn.\nList every file you changed, including shell edits, and the "
            "check's result."},
        {"worktree", true, false, QStringLiteral("/tmp/wt"),
            "\nWork only in the isolated worktree at /tmp/wt, using relative paths. Do not edit the original checkout. "
            "No dependency installs, builds or tests in this worktree.",
            "broad regression once at the end. Preserve unrelated and unsaved edits."},
        {"worktree not made yet", true, false, std::nullopt, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString block
            = HarnessPrompts::isolationBriefing(c.worker, c.shared, QStringLiteral("/work/app"), c.worktree);
        if (!c.starts) {
            EXPECT_EQ(block, QString());
            continue;
        }
        EXPECT_TRUE(block.startsWith(QString::fromUtf8(c.starts))) << block.toStdString();
        EXPECT_TRUE(block.endsWith(QString::fromUtf8(c.ends))) << block.toStdString();
    }
}

TEST(ConversationBlocks, PhoneStageNamesTheDevCommandAndItsFolder)
{
    const DevCommand command {.line = QStringLiteral("npx expo start --web"),
        .label = QStringLiteral("expo start --web"),
        .expectedURL = QStringLiteral("http://localhost:8081"),
        .directory = QStringLiteral("/work/app/apps/mobile"),
        .isExpo = true};
    const QString block = HarnessPrompts::phoneStage(command);
    EXPECT_TRUE(
        block.startsWith(QStringLiteral("\n\n## The app, on a phone\n\n`phone` puts this project's web build")));
    EXPECT_TRUE(
        block.contains(QStringLiteral("the conversation — a real Expo server laid out at the device's own width")));
    EXPECT_TRUE(block.contains(QStringLiteral("\n\nIt runs `npx expo start --web` in `/work/app/apps/mobile`, and it "
                                              "takes over a server")));
    EXPECT_TRUE(block.endsWith(QStringLiteral("say in your report that you did.")));
}

TEST(ConversationBlocks, ContextSourcesOnlyForAnotherWorkingFolder)
{
    EXPECT_EQ(HarnessPrompts::contextSources(QStringLiteral("/work/app"), QStringLiteral("/work/app")), QString());
    const QString block = HarnessPrompts::contextSources(QStringLiteral("/tmp/wt"), QStringLiteral("/work/app"));
    EXPECT_TRUE(block.startsWith(QStringLiteral("\n\n## Where this comes from\n\nCode is this worktree, /tmp/wt: `ctx` "
                                                "and your edits work there.")));
    EXPECT_TRUE(block.contains(QStringLiteral(" are the main project's, /work/app, as they stood when this thread "
                                              "started — a snapshot.")));
    EXPECT_TRUE(block.endsWith(QStringLiteral("is an older copy, not the record.")));
}

TEST(ConversationBlocks, MCPInstructionsFollowTheLiveServersInTableOrder)
{
    const QString heading = QStringLiteral("\n\n## What Mirovanti's MCP servers ask of you\n\n");
    const QString tasks = QStringLiteral("`tasks`: ") + TasksMCP::instructions;
    const QString memory = QStringLiteral("`memory`: ") + MemoryMCP::instructions;
    struct Case {
        QSet<QString> servers;
        QString expected;
    };
    const Case cases[] = {
        {{}, QString()},
        {{QStringLiteral("browser"), QStringLiteral("design-studio")}, QString()},
        {{QStringLiteral("tasks")}, heading + tasks},
        {{QStringLiteral("memory"), QStringLiteral("browser")}, heading + memory},
        {{QStringLiteral("memory"), QStringLiteral("tasks")}, heading + tasks + QStringLiteral("\n\n") + memory},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HarnessPrompts::mcpInstructions(c.servers), c.expected);
    EXPECT_EQ(MemoryMCP::instructions.toUtf8().size(), 1081);
    EXPECT_TRUE(
        MemoryMCP::instructions.endsWith(QStringLiteral("ნახე.\nProject memory lives in .mirovanti/memory/ — search it "
                                                        "before changing direction, remember after deciding.")));
}

TEST(ConversationBlocks, BrowserAgentBriefingStandsAlone)
{
    const QString& text = HarnessPrompts::browserAgentBriefing();
    EXPECT_TRUE(text.startsWith(QStringLiteral("You are Mirovanti's browser agent. Your conversation is on the left")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\n\nThe person\u2019s permission mode is enforced by the app; a \"blocked:\"")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("task board or team of project agents in this conversation.")));
}

} // namespace
