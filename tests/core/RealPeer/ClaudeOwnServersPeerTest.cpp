// The real claude with our own MCP servers in its configuration: a scripted
// turn calls their tools, and what they answer reaches the model.

#include "tests/core/RealPeer/RealPeerFixture.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignMCPConfiguration.h"
#include "core/Tasks/TaskFile.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each test scripts two model replies, a tool call and a closing text. claude runs the tool on the
// configured server, then posts its result in a second request, and that request is where
// toolResultSent looks.
class ClaudeOwnServersPeer : public RealPeerFixture {
protected:
    ClaudeOwnServersPeer()
        : RealPeerFixture(QStringLiteral("claude"), HarnessProvider::claude)
    {
    }

    // claude started with one of our servers, `name`, run as `mirovanti <args>`.
    void startClaudeWith(const char* name, const QStringList& args)
    {
        // The key matters: claude names a server's tools `mcp__<key>__<tool>`, so the key "tasks"
        // is what makes the scripted `mcp__tasks__task_add` resolve.
        Json servers = Json::object();
        servers[name] = {{"type", "stdio"}, {"command", mirovantiExecutable()}, {"args", args}, {"env", Json::object()}};
        startClaudeWith(servers);
    }
    void startClaudeWith(const Json& servers)
    {
        // The file lies in the test's home, and its path reaches claude through the launch
        // arguments, so it has to be complete before the conversation starts.
        const QString config = home() + QStringLiteral("/mcp-servers.json");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dumpJson({{"mcpServers", servers}}));
        // Closing flushes the buffered bytes; claude reads the file from another process as it
        // starts.
        file.close();
        SpawnArgs launch = claudeLaunch(cli, project, standIn->url());
        launch.mcpConfig = config;
        conversation->start(launch);
    }

    // What the tool answered, as claude sent it back with the second request.
    QString toolResultSent() const
    {
        // Request 0 carries only the person's message; request 1 repeats the history with the
        // tool's result added. With fewer than two requests the answer is an empty string, so a
        // caller's `contains` check fails instead of indexing past the end. The text is dumped
        // JSON, in which a newline shows as a backslash and an n.
        const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
        return requests.size() < 2 ? QString() : QString::fromStdString(requests[1].at("body").at("messages").dump());
    }
};

TEST_F(ClaudeOwnServersPeer, TasksServerAddsATask)
{
    ASSERT_TRUE(script(Json::parse(R"([
        {"tool": {"name": "mcp__tasks__task_add", "input": {"title": "Wire the parser", "priority": "high"}}},
        {"text": "Added it."}])")));
    // The server gets the same project folder that the test reads the task back from.
    startClaudeWith("tasks", {QStringLiteral("--mcp"), QStringLiteral("--project"), project});
    ASSERT_TRUE(conversation->send(QStringLiteral("Put the parser on the board")));
    // The tool call does not end the turn: both scripted replies belong to one turn, so one end is
    // awaited. The wait is 60 seconds, twice the default, as it also covers the server's start.
    ASSERT_TRUE(conversation->waitForTurnEnds(1, 60000)) << conversation->printed();

    EXPECT_EQ(conversation->turnEnds(), QStringList {"completed"});
    // The server runs in a process of its own, so the task is read back from the project's files,
    // apart from what the tool claims to have done.
    const auto task = TaskFile(project).read().task(QStringLiteral("T1.1"));
    ASSERT_TRUE(task) << conversation->printed();
    EXPECT_EQ(task->title, QStringLiteral("Wire the parser"));
    EXPECT_EQ(task->priority, TaskPriority::high);
    EXPECT_TRUE(toolResultSent().contains(QStringLiteral("Added T1.1."))) << toolResultSent().toStdString();
}

TEST_F(ClaudeOwnServersPeer, MemoryServerAnswersASearch)
{
    // The entry is written before claude starts, so the search has something to find from its
    // first call.
    const QString decisions = project + QStringLiteral("/.mirovanti/memory/decisions");
    ASSERT_TRUE(QDir().mkpath(decisions));
    QFile entry(decisions + QStringLiteral("/motion-not-gsap.md"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The id, status and title here are the pieces the expected result line is built from, so a
    // change to one needs the same change below.
    entry.write("---\nid: motion-not-gsap\ntitle: Motion, not GSAP\nstatus: active\ndate: 2025-01-01\n"
                "updated: 2025-01-01\ntags: [animation]\n---\nAnimations use motion; GSAP was dropped.\n");
    entry.close();
    ASSERT_TRUE(script(Json::parse(R"([
        {"tool": {"name": "mcp__memory__memory_search", "input": {"query": "GSAP animation"}}},
        {"text": "A decision says otherwise."}])")));
    startClaudeWith("memory", {QStringLiteral("--mcp-memory"), QStringLiteral("--project"), project});
    ASSERT_TRUE(conversation->send(QStringLiteral("Can we switch to GSAP?")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1, 60000)) << conversation->printed();

    EXPECT_EQ(conversation->turnEnds(), QStringList {"completed"});
    // One result line joins the id, the kind, the status and the title, separated by middle dots.
    EXPECT_TRUE(toolResultSent().contains(QStringLiteral("motion-not-gsap · decision · active · Motion, not GSAP")))
        << toolResultSent().toStdString();
}

TEST_F(ClaudeOwnServersPeer, DesignStudioServerListsTheDesign)
{
    const QString design = project + QStringLiteral("/design");
    // Two files make up the design: a theme and one artboard. Only the artboard counts in the
    // listing, hence "Artboards (1)" below.
    DesignFiles(design).write("{}", QStringLiteral("theme.json"));
    DesignFiles(design).write("export default () => null;\n", QStringLiteral("artboards/landing.tsx"));
    ASSERT_TRUE(script(Json::parse(R"([
        {"tool": {"name": "mcp__design-studio__design_list", "input": {}}},
        {"text": "One artboard so far."}])")));
    // The production code builds this configuration, so the test also covers the command line the
    // design server is really started with.
    Json servers = DesignMCPConfiguration::servers(mirovantiExecutable(), design, std::nullopt, std::nullopt, {}, false);
    // Only the design server is needed here; erasing by key does nothing if the entry is absent.
    servers.erase("design-knowledge");
    startClaudeWith(servers);
    ASSERT_TRUE(conversation->send(QStringLiteral("What is in the design?")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1, 60000)) << conversation->printed();

    EXPECT_EQ(conversation->turnEnds(), QStringList {"completed"});
    // The doubled backslash is deliberate: the result is searched as JSON text, where the line
    // break between heading and entry is the two characters `\n`.
    EXPECT_TRUE(toolResultSent().contains(QStringLiteral("Artboards (1):\\n- artboards/landing.tsx")))
        << toolResultSent().toStdString();
}

TEST_F(ClaudeOwnServersPeer, DesignStudioServerLintsTheArtboards)
{
    const QString design = project + QStringLiteral("/design");
    DesignFiles(design).write("{}", QStringLiteral("theme.json"));
    // The whole component stands on the file's first line, so the finding for `bg-blue-500` is
    // expected at `artboards/a.tsx:1`.
    DesignFiles(design).write("export default function A() { return <p className=\"bg-blue-500\">Hi</p>; }\n",
                              QStringLiteral("artboards/a.tsx"));
    ASSERT_TRUE(script(Json::parse(R"([
        {"tool": {"name": "mcp__design-studio__design_lint", "input": {}}},
        {"text": "One colour to fix."}])")));
    Json servers = DesignMCPConfiguration::servers(mirovantiExecutable(), design, std::nullopt, std::nullopt, {}, false);
    // Left out as in the listing test, since linting needs only the design server.
    servers.erase("design-knowledge");
    startClaudeWith(servers);
    ASSERT_TRUE(conversation->send(QStringLiteral("Check the design")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1, 60000)) << conversation->printed();

    EXPECT_EQ(conversation->turnEnds(), QStringList {"completed"});
    EXPECT_TRUE(toolResultSent().contains(QStringLiteral("artboards/a.tsx:1: raw-color: `bg-blue-500`")))
        << toolResultSent().toStdString();
}

} // namespace
