// `mirovanti --mcp --project P`, spoken to over its pipes.
#include "core/Foundation/StdioMCPServer.h"
#include "tests/support/MCPProcess.h"
#include "tests/core/Tasks/TaskBoardTestSupport.h"
#include "core/Tasks/TasksMCP.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class TasksMCPServerTest : public TaskBoardFixture {
protected:
    MCPProcess start() { return MCPProcess({QStringLiteral("--mcp"), QStringLiteral("--project"), root()}); }
};

TEST_F(TasksMCPServerTest, HandshakeEchoesOnlyATextVersionAndSaysWhereTheBoardIs)
{
    MCPProcess server = start();
    struct Case {
        const char* params;
        const char* protocolVersion;
    };
    int id = 10;
    for (const Case& c : {Case {"{}", "2025-06-18"}, Case {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
             Case {R"({"protocolVersion":7})", "2025-06-18"}, Case {"[1]", "2025-06-18"}}) {
        const std::string request = QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"initialize","params":%2})")
                                        .arg(++id)
                                        .arg(QString::fromLatin1(c.params))
                                        .toStdString();
        server.send(request.c_str());
        const auto reply = server.replyTo(id);
        ASSERT_TRUE(reply) << c.params;
        EXPECT_EQ(reply->at("result").at("protocolVersion"), c.protocolVersion) << c.params;
    }
    server.send(R"({"jsonrpc":"2.0","id":2,"method":"initialize"})");
    const Json result = server.replyTo(2).value_or(Json::object()).value("result", Json::object());
    EXPECT_EQ(result.at("capabilities"), Json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(result.at("serverInfo").at("name"), "tasks");
    EXPECT_EQ(result.at("serverInfo").at("version"), StdioMCPServer::programVersion().toStdString());
    EXPECT_EQ(result.at("instructions"),
        "The project's task board, stored in .mirovanti/tasks/. Read it before planning, and record what you decide as "
        "tasks rather than in prose. Ids (P1, T1.2) are stable handles — the tools assign them.");

    ASSERT_TRUE(server.finish());
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_EQ(server.lines.size(), 5);
    EXPECT_EQ(QString::fromUtf8(server.errors()),
        QStringLiteral("[tasks-mcp] tasks MCP ready — ") + root() + QStringLiteral("/.mirovanti/tasks.json\n"));
}

TEST_F(TasksMCPServerTest, ARelativeProjectIsTakenFromTheServersFolder)
{
    ASSERT_TRUE(QDir().mkpath(root() + QStringLiteral("/app")));
    MCPProcess server({QStringLiteral("--mcp"), QStringLiteral("--project"), QStringLiteral("./app/")},
        mcpModeEnvironment(), root());
    const QString answer
        = MCPProcess::resultText(server.callTool(QStringLiteral("task_add"), Json::parse(R"({"title":"Here"})")));
    const auto added = TaskFile(root() + QStringLiteral("/app")).read().task(QStringLiteral("T1.1"));
    ASSERT_TRUE(added) << answer.toStdString();
    EXPECT_EQ(answer, QStringLiteral("Added T1.1.\n") + QString::fromUtf8(TaskBoardJson::encode(added->toJson())));
    ASSERT_TRUE(server.finish());
    const QString folder = QDir(root()).canonicalPath() + QStringLiteral("/app");
    EXPECT_EQ(QString::fromUtf8(server.errors()),
        QStringLiteral("[tasks-mcp] tasks MCP ready — ") + folder + QStringLiteral("/.mirovanti/tasks.json\n"));
}

TEST_F(TasksMCPServerTest, OnePipeOfMixedLinesGetsOneReplyPerRequestInOrder)
{
    MCPProcess server = start();
    server.sendBytes(R"({"jsonrpc":"2.0","id":"a","method":"ping"})"
                "\n"
                R"({"jsonrpc":"2.0","id":3,"method":"ping"})"
                "\r\n"
                "\n"
                " \t \n"
                R"({"jsonrpc":"2.0","id":null,"method":"ping"})"
                "\n"
                R"({"jsonrpc":"2.0","id":4,"method":"foo"})"
                "\n"
                R"({"jsonrpc":"2.0","method":"foo"})"
                "\n"
                R"({"jsonrpc":"2.0","id":5,"method":"notifications/initialized"})"
                "\n"
                R"({"jsonrpc":"2.0","id":6,"method":"notifications/cancelled","params":{"requestId":1}})"
                "\n"
                R"({"jsonrpc":"2.0","id":7,"method":"tools/call"})"
                "\n"
                R"({"jsonrpc":"2.0","id":8,"method":"tools/call","params":{"name":"task_sing"}})"
                "\n"
                R"([{"jsonrpc":"2.0","id":9,"method":"ping"}])"
                "\n"
                R"({"jsonrpc":"2.0","id":10,"method":"ping"} trailing)"
                "\n"
                "not json\n"
                R"({"id":11})"
                "\n"
                R"({"jsonrpc":"2.0","id":12,"method":"Ping"})"
                "\n"
                R"({"jsonrpc":"2.0","id":13,"method":"tools/call","params":{"name":"plan_read"}})"
                "\n"
                R"({"jsonrpc":"2.0","id":14,"method":"ping"})");
    ASSERT_TRUE(server.finish());
    EXPECT_EQ(server.exitCode(), 0);
    const QList<QByteArray>& lines = server.lines;
    const QStringList expected {
        R"({"id":"a","jsonrpc":"2.0","result":{}})",
        R"({"id":3,"jsonrpc":"2.0","result":{}})",
        R"({"id":null,"jsonrpc":"2.0","result":{}})",
        R"({"error":{"code":-32601,"message":"unknown method: foo"},"id":4,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32602,"message":"unknown tool: "},"id":7,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32602,"message":"unknown tool: task_sing"},"id":8,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32601,"message":"unknown method: "},"id":11,"jsonrpc":"2.0"})",
        R"({"error":{"code":-32601,"message":"unknown method: Ping"},"id":12,"jsonrpc":"2.0"})",
        R"({"id":13,"jsonrpc":"2.0","result":{"content":[{"text":"0\/0 tasks done\nThe board is empty.","type":"text"}],"isError":false}})",
        R"({"id":14,"jsonrpc":"2.0","result":{}})",
    };
    ASSERT_EQ(lines.size(), expected.size()) << lines.join('\n').constData();
    for (qsizetype i = 0; i < lines.size(); ++i)
        EXPECT_EQ(QString::fromUtf8(lines[i]), expected[i]);
    // Reading an absent board made nothing.
    EXPECT_FALSE(QFileInfo::exists(meta()));
}

TEST_F(TasksMCPServerTest, AddingToAnEmptyBoardMakesTheBacklogAndRefusalsTouchNothing)
{
    MCPProcess server = start();
    const Json refused = server.callTool(QStringLiteral("task_add"), Json::parse(R"({"title":"Write it","phase":"p1"})"));
    EXPECT_EQ(refused.at("isError"), true);
    EXPECT_EQ(MCPProcess::resultText(refused), QStringLiteral("no such phase: p1"));
    EXPECT_FALSE(QFileInfo::exists(meta()));

    const Json first = server.callTool(QStringLiteral("task_add"), Json::parse(R"({"title":"Write it"})"));
    EXPECT_EQ(first.at("isError"), false);
    TaskPlan stored = board().read();
    ASSERT_EQ(stored.phases.size(), 1u);
    EXPECT_EQ(stored.phases[0].id, QStringLiteral("P1"));
    EXPECT_EQ(stored.phases[0].title, QStringLiteral("Backlog"));
    EXPECT_EQ(MCPProcess::resultText(first),
        QStringLiteral("Added T1.1.\n") + QString::fromUtf8(TaskBoardJson::encode(stored.phases[0].tasks[0].toJson())));

    const Json second = server.callTool(QStringLiteral("task_add"), Json::parse(R"({"title":"Test it","status":"In_Progress"})"));
    EXPECT_TRUE(MCPProcess::resultText(second).startsWith(QStringLiteral("Added T1.2.\n")));
    stored = board().read();
    ASSERT_EQ(stored.phases.size(), 1u);
    ASSERT_EQ(stored.phases[0].tasks.size(), 2u);
    EXPECT_EQ(stored.phases[0].tasks[1].status, TaskStatus::doing);

    const auto before = boardFileStamps(tasks());
    for (const char* arguments : {R"({"title":"x","phase":"p1"})", R"({"title":"x","status":"later"})",
             R"({"title":"x","priority":"Medium"})"}) {
        const Json result = server.callTool(QStringLiteral("task_add"), Json::parse(arguments));
        EXPECT_EQ(result.at("isError"), true) << arguments;
        EXPECT_EQ(result.at("content").size(), 1u);
    }
    EXPECT_EQ(boardFileStamps(tasks()), before);

    // A call without an id is still carried out; only its answer is dropped.
    const qsizetype answered = server.lines.size();
    server.send(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"goal_set","arguments":{"goal":"Ship"}}})");
    ASSERT_TRUE(server.finish());
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_EQ(server.lines.size(), answered);
    EXPECT_EQ(board().read().goal, QStringLiteral("Ship"));
}

TEST_F(TasksMCPServerTest, OutlineOfTheBoard)
{
    TaskPlan plan;
    plan.goal = QStringLiteral("Ship it");
    plan.addPhase(QStringLiteral("Setup"));
    plan.addTask(QStringLiteral("P1"), ProjectTask(QString(), QStringLiteral("Set up the repo"), {}, TaskStatus::done));
    ProjectTask parser(QString(), QStringLiteral("Write the parser"), {}, TaskStatus::blocked, TaskPriority::high);
    parser.dependsOn = {QStringLiteral("T1.1")};
    plan.addTask(QStringLiteral("P1"), parser);
    board().write(plan);
    const auto before = boardFileStamps(tasks());

    MCPProcess server = start();
    EXPECT_EQ(MCPProcess::resultText(server.callTool(QStringLiteral("plan_read"), Json::object())),
        QStringLiteral("Goal: Ship it\n"
                       "1/2 tasks done\n"
                       "\n"
                       "P1 Setup (1/2)\n"
                       "  T1.1 [done] Set up the repo\n"
                       "  T1.2 [blocked] Write the parser (high)"));
    const QString json
        = MCPProcess::resultText(server.callTool(QStringLiteral("plan_read"), Json::parse(R"({"format":"json"})")));
    EXPECT_EQ(json, QString::fromUtf8(TaskBoardJson::encode(board().read().toJson())));
    ASSERT_TRUE(server.finish());
    EXPECT_EQ(server.exitCode(), 0);
    EXPECT_EQ(boardFileStamps(tasks()), before);
}

TEST_F(TasksMCPServerTest, DamagedBoardFileIsNamedAndNothingIsWritten)
{
    TaskPlan plan;
    plan.addTaskAnywhere(QStringLiteral("a"));
    board().write(plan);
    const QString damaged = taskPath(boardFileNames(tasks()).first());
    ASSERT_TRUE(damaged.endsWith(QStringLiteral(".json")) && !damaged.endsWith(QStringLiteral("plan.json")));
    putFile(damaged, "{");
    const auto before = boardFileStamps(tasks());

    MCPProcess server = start();
    for (const char* tool : {"task_add", "plan_read"}) {
        const Json result = server.callTool(QString::fromLatin1(tool), Json::parse(R"({"title":"b"})"));
        EXPECT_EQ(result.at("isError"), true) << tool;
        EXPECT_TRUE(MCPProcess::resultText(result).startsWith(QStringLiteral("tasks/") + QFileInfo(damaged).fileName()))
            << MCPProcess::resultText(result).toStdString();
    }
    EXPECT_EQ(boardFileStamps(tasks()), before);
    EXPECT_EQ(fileBytes(damaged), "{");

    // The single-file board of older versions is named too.
    QDir(tasks()).removeRecursively();
    putFile(meta() + QStringLiteral("/tasks.json"), "{");
    const Json legacy = server.callTool(QStringLiteral("plan_read"), Json::object());
    EXPECT_EQ(legacy.at("isError"), true);
    EXPECT_TRUE(MCPProcess::resultText(legacy).startsWith(QStringLiteral("tasks.json: ")))
        << MCPProcess::resultText(legacy).toStdString();
}

TEST_F(TasksMCPServerTest, OfficialClientListsTheToolsAndAddsATask)
{
    const MCPSDKClientRun run = runMCPSDKClient({QStringLiteral("--mcp"), QStringLiteral("--project"), root()},
        QStringLiteral(R"([{"name":"task_add","arguments":{"title":"From the SDK"}},
                           {"name":"task_get","arguments":{"id":"T9"}}])"));
    if (!run.skipped.empty())
        SKIP_MISSING(run.skipped);
    ASSERT_TRUE(run.report) << run.failure;
    const Json& report = *run.report;

    EXPECT_EQ(report.at("server").at("name"), "tasks");
    EXPECT_EQ(report.at("instructions"), TasksMCP::instructions.toStdString());
    QStringList names;
    for (const Json& tool : report.at("tools"))
        names << QString::fromStdString(tool.at("name"));
    EXPECT_EQ(names.size(), 17);
    EXPECT_EQ(names.first(), QStringLiteral("plan_read"));
    EXPECT_EQ(names.last(), QStringLiteral("plan_write"));

    const Json& added = report.at("calls").at(0);
    EXPECT_EQ(added.value("isError", true), false);
    EXPECT_TRUE(MCPProcess::resultText(added).startsWith(QStringLiteral("Added T1.1.\n")));
    const Json& refused = report.at("calls").at(1);
    EXPECT_EQ(refused.value("isError", false), true);
    EXPECT_EQ(MCPProcess::resultText(refused), QStringLiteral("no such task: T9"));
    EXPECT_EQ(board().read().task(QStringLiteral("T1.1"))->title, QStringLiteral("From the SDK"));
}

} // namespace
