// The board tools of the tasks server, called as the server calls them: on a
// board read from its files, saved when a writing tool changed it.
#include "core/Tasks/TasksMCP.h"

#include "core/Foundation/StdioMCPServer.h"
#include "tests/core/Tasks/TaskBoardTestSupport.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

struct ToolAnswer {
    QString text;
    bool isError = false;
};

// Goal "Ship it"; P1 Setup: T1.1 done, T1.2 blocked and high, waiting for T1.1;
// P2 Polish ("Make it nice"): T2.1 in progress with two steps, waiting for T1.2.
TaskPlan toolsFixturePlan()
{
    TaskPlan plan;
    plan.goal = QStringLiteral("Ship it");
    plan.addPhase(QStringLiteral("Setup"));
    plan.addPhase(QStringLiteral("Polish"), QStringLiteral("Make it nice"));
    ProjectTask repo(QString(), QStringLiteral("Set up the repo"), {}, TaskStatus::done);
    ProjectTask parser(QString(), QStringLiteral("Write the parser"), QStringLiteral("Turn tokens into a tree"),
        TaskStatus::blocked, TaskPriority::high);
    parser.dependsOn = {QStringLiteral("T1.1")};
    ProjectTask docs(QString(), QStringLiteral("Write docs"), {}, TaskStatus::doing);
    docs.dependsOn = {QStringLiteral("T1.2")};
    docs.subtasks = {{QStringLiteral("Saaaaaa"), QStringLiteral("Draft"), true},
        {QStringLiteral("Sbbbbbb"), QStringLiteral("Review"), false}};
    plan.addTask(QStringLiteral("P1"), repo);
    plan.addTask(QStringLiteral("P1"), parser);
    plan.addTask(QStringLiteral("P2"), docs);
    // Made long ago, so an edit's stamp always shows in the files.
    for (TaskPhase& phase : plan.phases)
        for (ProjectTask& task : phase.tasks)
            task.createdAt = task.updatedAt = boardDate("2025-01-31T09:30:00Z");
    return plan;
}

class TasksMCPToolsTest : public TaskBoardFixture {
protected:
    // Through the server's own handling of a tools/call, schema check included.
    ToolAnswer callTool(const char* name, const char* arguments)
    {
        const StdioMCPServer server = TasksMCP::server(board());
        const auto reply = server.answer(Json {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"},
            {"params", {{"name", name}, {"arguments", Json::parse(arguments)}}}});
        const Json& result = reply->at("result");
        return {QString::fromStdString(result["content"][0]["text"].get<std::string>()), result["isError"].get<bool>()};
    }
};

TEST_F(TasksMCPToolsTest, AnswersRefusalsAndSavesOnlyWhatChanged)
{
    struct Case {
        const char* tool;
        const char* arguments;
        const char* answer;
        bool isError;
        bool saves;
    };
    const Case cases[] = {
        // Reading tools never write.
        {"task_get", R"({"id":"T9.9"})", "no such task: T9.9", true, false},
        {"task_get", R"({"id":" \t "})", "id is required", true, false},
        {"task_get", R"({"id":5})", "id must be a string — got a number", true, false},
        {"task_get", R"({"id":null})", "id is required", true, false},
        {"task_list", R"({"phase":"p1"})",
            "T1.1 [done] Set up the repo\nT1.2 [blocked] Write the parser (high)", false, false},
        {"task_list", R"({"query":"PARSER"})", "T1.2 [blocked] Write the parser (high)", false, false},
        {"task_list", R"({"query":"TREE","status":"Blocked"})", "T1.2 [blocked] Write the parser (high)", false,
            false},
        {"task_list", R"({"status":"wip"})", "T2.1 [doing] Write docs 1/2 steps waiting on T1.2", false, false},
        {"task_list", R"({"query":"nothing like it"})", "No matching tasks.", false, false},
        {"task_list", R"({"phase":"P7"})", "No matching tasks.", false, false},
        {"task_list", R"({"status":"later"})", "status must be todo, doing, blocked or done — got later", true, false},
        {"task_next", "{}", "Nothing to pick up — every task is done or blocked.", false, false},
        {"subtask_set", R"({"task":"T2.1","subtask":"Saaaaaa","done":0})", "done must be true or false — got a number",
            true, false},
        // Refusals drop the board, even after a change.
        {"task_add", R"({"title":"x","status":"later"})", "status must be todo, doing, blocked or done — got later",
            true, false},
        {"task_add", R"({"title":"x","priority":"Medium"})", "priority must be low, normal or high — got Medium", true,
            false},
        {"task_add", R"({"title":"x","phase":"p1"})", "no such phase: p1", true, false},
        {"task_add", R"({"title":"  "})", "title is required", true, false},
        {"task_status", R"({"id":"T1.2","status":" done"})", "status must be todo, doing, blocked or done — got  done",
            true, false},
        {"task_status", R"({"id":"T9","status":"done"})", "no such task: T9", true, false},
        {"task_status", R"({"id":"T1.2"})", "status is required", true, false},
        {"task_update", R"({"id":"T1.2","detail":"new","priority":"urgent"})",
            "priority must be low, normal or high — got urgent", true, false},
        {"task_move", R"({"id":"T1.2","phase":"P9"})", "couldn't move T1.2 to P9 — check both ids", true, false},
        {"task_delete", R"({"id":"t1.1"})", "no such task: t1.1", true, false},
        {"subtask_set", R"({"task":"T2.1","subtask":"Szzzzzz"})", "no such step: Szzzzzz", true, false},
        {"subtask_set", R"({"task":"T7.1","subtask":"Szzzzzz"})", "no such task: T7.1", true, false},
        {"subtask_delete", R"({"task":"T7.1","subtask":"Saaaaaa"})", "no such task: T7.1", true, false},
        {"phase_update", R"({"id":"p1","title":"x"})", "no such phase: p1", true, false},
        {"phase_delete", R"({"id":"P3"})", "no such phase: P3", true, false},
        {"goal_set", R"({"goal":" \t"})", "goal is required", true, false},
        {"subtask_add", R"({"task":"T1.1"})", "title is required", true, false},
        // Edits that leave the board as it was save nothing.
        {"goal_set", R"({"goal":"Ship it"})", "Goal set.", false, false},
        {"task_move", R"({"id":"T1.2","phase":"P1"})", "T1.2 is in P1.", false, false},
        {"phase_update", R"({"id":"P1","title":"   "})", "Updated P1.", false, false},
        // Every task edit stamps the task, so it saves.
        {"subtask_set", R"({"task":"T2.1","subtask":"Saaaaaa","done":true})", "Saaaaaa is done.", false, true},
        {"task_status", R"({"id":"T1.2","status":"In_Progress"})", "T1.2 is now doing.", false, true},
        {"task_status", R"({"id":"T1.2","status":"blocked"})", "T1.2 is now blocked.", false, true},
        {"subtask_delete", R"({"task":"T2.1","subtask":"Szzzzzz"})", "Removed Szzzzzz.", false, true},
        {"subtask_set", R"({"task":"T2.1","subtask":"Sbbbbbb"})", "Sbbbbbb is done.", false, true},
        {"subtask_set", R"({"task":"T2.1","subtask":"Saaaaaa","done":false})", "Saaaaaa is open.", false, true},
        {"task_move", R"({"id":"T1.2","phase":"P2"})", "T1.2 is in P2.", false, true},
        {"task_delete", R"({"id":"T1.1"})", "Deleted T1.1.", false, true},
        {"phase_add", R"({"title":"Ship","summary":null})", "Added phase P3.", false, true},
        {"phase_update", R"({"id":"P2","summary":""})", "Updated P2.", false, true},
        {"phase_delete", R"({"id":"P1"})", "Deleted P1 and 2 task(s).", false, true},
        {"goal_set", R"({"goal":"\n"})", "Goal set.", false, true},
    };
    for (const Case& c : cases) {
        board().write(toolsFixturePlan());
        const auto before = boardFileStamps(tasks());
        const ToolAnswer answer = callTool(c.tool, c.arguments);
        const std::string label = std::string(c.tool) + ' ' + c.arguments;
        EXPECT_EQ(answer.text, QString::fromUtf8(c.answer)) << label;
        EXPECT_EQ(answer.isError, c.isError) << label;
        EXPECT_EQ(boardFileStamps(tasks()) != before, c.saves) << label;
    }
}

TEST_F(TasksMCPToolsTest, WronglyTypedArgumentsAreRefusedByNameAndWriteNothing)
{
    struct Case {
        const char* tool;
        const char* arguments;
        const char* refusal;
    };
    const Case cases[] = {
        {"plan_write", R"({"goal":"Big plan","phases":"not-an-array"})",
            "phases must be a list of objects — got a string"},
        {"plan_write", R"({"phases":{"title":"A"}})", "phases must be a list of objects — got an object"},
        {"plan_write", R"({"phases":[{"title":"A","tasks":[]},"B"]})", "phases[1] must be an object — got a string"},
        {"plan_write", R"({"phases":[{"title":5,"tasks":[]}]})", "phases[0].title must be a string — got a number"},
        {"plan_write", R"({"phases":[{"title":"A","tasks":"[]"}]})",
            "phases[0].tasks must be a list of objects — got a string"},
        {"plan_write", R"({"phases":[{"title":"A","tasks":[{"title":"x"},["y"]]}]})",
            "phases[0].tasks[1] must be an object — got a list"},
        {"plan_write", R"({"phases":[{"title":"A","tasks":[{"title":"x","files":"a.cpp"}]}]})",
            "phases[0].tasks[0].files must be a list of strings — got a string"},
        {"plan_write", R"({"goal":7,"phases":[]})", "goal must be a string — got a number"},
        // A board is replaced only by a list of phases, an empty one included.
        {"plan_write", R"({"goal":"Just a new goal"})",
            "phases is required: plan_write replaces the whole board; goal_set changes only the goal"},
        {"plan_write", R"({"goal":"Just a new goal","phases":null})",
            "phases is required: plan_write replaces the whole board; goal_set changes only the goal"},
        {"task_add", R"({"title":"x","files":"src/a.cpp"})", "files must be a list of strings — got a string"},
        {"task_add", R"({"title":"x","acceptance":[{"check":"ok"}]})", "acceptance[0] must be a string — got an object"},
        {"task_add", R"({"title":7})", "title must be a string — got a number"},
        {"task_add", R"({"title":"x","phase":1})", "phase must be a string — got a number"},
        {"task_update", R"({"id":"T1.2","dependsOn":"T1.1"})", "dependsOn must be a list of strings — got a string"},
        {"task_update", R"({"id":"T2.1","subtasks":"one, two"})", "subtasks must be a list of strings — got a string"},
        {"task_update", R"({"id":"T1.2","files":["a",1]})", "files[1] must be a string — got a number"},
        {"task_update", R"({"id":"T1.2","detail":42})", "detail must be a string — got a number"},
        {"task_update", R"({"id":"T1.2","title":["x"]})", "title must be a string — got a list"},
        {"task_status", R"({"id":"T1.2","status":true})", "status must be a string — got true or false"},
        {"task_move", R"({"id":"T1.2","phase":2})", "phase must be a string — got a number"},
        {"task_delete", R"({"id":{"id":"T1.1"}})", "id must be a string — got an object"},
        {"subtask_add", R"({"task":"T1.1","title":["a"]})", "title must be a string — got a list"},
        {"subtask_set", R"({"task":"T2.1","subtask":"Saaaaaa","done":"no"})", "done must be true or false — got a string"},
        {"subtask_delete", R"({"task":"T2.1","subtask":5})", "subtask must be a string — got a number"},
        {"phase_add", R"({"title":"Ship","summary":7})", "summary must be a string — got a number"},
        {"phase_update", R"({"id":"P1","title":3})", "title must be a string — got a number"},
        {"phase_delete", R"({"id":1})", "id must be a string — got a number"},
        {"goal_set", R"({"goal":["x"]})", "goal must be a string — got a list"},
        {"task_list", R"({"status":["done"]})", "status must be a string — got a list"},
        {"plan_read", R"({"format":1})", "format must be a string — got a number"},
    };
    const auto boardBytes = [&] {
        std::map<QString, QByteArray> bytes {{QStringLiteral("tasks.json"), fileBytes(meta() + "/tasks.json")}};
        for (const QString& name : boardFileNames(tasks()))
            bytes[name] = fileBytes(tasks() + u'/' + name);
        return bytes;
    };
    board().write(toolsFixturePlan());
    const auto before = boardBytes();
    for (const Case& c : cases) {
        const ToolAnswer answer = callTool(c.tool, c.arguments);
        const std::string label = std::string(c.tool) + ' ' + c.arguments;
        EXPECT_TRUE(answer.isError) << label;
        EXPECT_EQ(answer.text, QString::fromUtf8(c.refusal)) << label;
        EXPECT_EQ(boardBytes(), before) << label;
    }

    // Null stands for a field left out; an explicit empty list still clears the board.
    ASSERT_FALSE(callTool("task_update", R"({"id":"T1.2","files":null,"detail":null})").isError);
    const ToolAnswer cleared = callTool("plan_write", R"({"phases":[]})");
    EXPECT_EQ(cleared.text, QStringLiteral("Wrote 0 phases and 0 tasks.\nGoal: Ship it\n0/0 tasks done\nThe board is empty."));
    EXPECT_TRUE(board().read().phases.empty());
}

// Text long enough to hang a view that lays it out is refused with the limit;
// the limit counts characters, so text at it in two-byte letters is taken.
TEST_F(TasksMCPToolsTest, TitlesAndDetailsPastTheirCapsAreRefusedWithTheLimit)
{
    const auto text = [](int length, const char* letter = "a") {
        std::string repeated;
        for (int i = 0; i < length; ++i)
            repeated += letter;
        return repeated;
    };
    const auto planWithTitle = [](const std::string& title) {
        Json plan = Json::parse(R"({"phases":[{"title":"A","tasks":[{"title":""}]}]})");
        plan["phases"][0]["tasks"][0]["title"] = title;
        return plan;
    };
    const int titleCap = ProjectTask::titleLimit;
    const int detailCap = ProjectTask::detailLimit;
    struct Case {
        const char* tool;
        Json arguments;
        QString refusal; // empty: taken
    };
    const QString overTitle = QStringLiteral("title must be at most %1 characters — got 1048576").arg(titleCap);
    const Case cases[] = {
        {"task_add", {{"title", text(1 << 20)}}, overTitle},
        {"task_add", {{"title", "x"}, {"detail", text(detailCap + 1)}},
            QStringLiteral("detail must be at most %1 characters — got %2").arg(detailCap).arg(detailCap + 1)},
        {"task_update", {{"id", "T1.2"}, {"title", text(1 << 20)}}, overTitle},
        {"subtask_add", {{"task", "T1.2"}, {"title", text(1 << 20)}}, overTitle},
        {"plan_write", planWithTitle(text(1 << 20)),
            QStringLiteral("phases[0].tasks[0].title must be at most %1 characters — got 1048576").arg(titleCap)},
        {"task_add", {{"title", text(titleCap, "é")}, {"detail", text(detailCap, "é")}}, {}},
        {"task_update", {{"id", "T1.2"}, {"title", text(titleCap)}}, {}},
    };
    for (const Case& c : cases) {
        board().write(toolsFixturePlan());
        const auto before = boardFileStamps(tasks());
        const std::string arguments = c.arguments.dump();
        const ToolAnswer answer = callTool(c.tool, arguments.c_str());
        const std::string label = std::string(c.tool) + ' ' + arguments.substr(0, 80);
        EXPECT_EQ(answer.isError, !c.refusal.isEmpty()) << label;
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(answer.text, c.refusal) << label;
            EXPECT_EQ(boardFileStamps(tasks()), before) << label;
        }
    }
}

TEST_F(TasksMCPToolsTest, AddedTaskIsTheAnswerAndTheStoredTask)
{
    board().write(toolsFixturePlan());
    const ToolAnswer added = callTool("task_add",
        R"({"title":"Write it ","phase":"P2","status":"In_Progress","priority":"HIGH","estimate":"2h",
            "files":["src/a.cpp"],"acceptance":["it builds"],"dependsOn":["T1.2"],"subtasks":["one","two"]})");
    ASSERT_FALSE(added.isError) << added.text.toStdString();
    ASSERT_TRUE(added.text.startsWith(QStringLiteral("Added T2.2.\n{\n")));
    const TaskPlan stored = board().read();
    const auto task = stored.task(QStringLiteral("T2.2"));
    ASSERT_TRUE(task);
    EXPECT_EQ(added.text.mid(12), QString::fromUtf8(TaskBoardJson::encode(task->toJson())));
    EXPECT_EQ(task->title, QStringLiteral("Write it "));
    EXPECT_EQ(task->status, TaskStatus::doing);
    EXPECT_EQ(task->priority, TaskPriority::high);
    EXPECT_EQ(task->estimate, QStringLiteral("2h"));
    EXPECT_EQ(task->files, QStringList {"src/a.cpp"});
    EXPECT_EQ(task->acceptance, QStringList {"it builds"});
    EXPECT_EQ(task->dependsOn, QStringList {"T1.2"});
    ASSERT_EQ(task->subtasks.size(), 2u);
    EXPECT_EQ(task->subtasks[1].title, QStringLiteral("two"));
    EXPECT_FALSE(task->subtasks[1].done);
    EXPECT_NE(task->subtasks[0].id, task->subtasks[1].id);
    EXPECT_EQ(stored.phases[1].tasks.back().id, QStringLiteral("T2.2"));
}

TEST_F(TasksMCPToolsTest, UpdateTouchesOnlyGivenFields)
{
    board().write(toolsFixturePlan());
    const ToolAnswer ignored
        = callTool("task_update", R"({"id":"T2.1","title":"","detail":"","subtasks":["fresh"]})");
    ASSERT_FALSE(ignored.isError) << ignored.text.toStdString();
    TaskPlan stored = board().read();
    ProjectTask task = *stored.task(QStringLiteral("T2.1"));
    EXPECT_EQ(ignored.text, QStringLiteral("Updated T2.1.\n") + QString::fromUtf8(TaskBoardJson::encode(task.toJson())));
    EXPECT_EQ(task.title, QStringLiteral("Write docs"));
    EXPECT_TRUE(task.detail.isEmpty());
    ASSERT_EQ(task.subtasks.size(), 1u);
    EXPECT_EQ(task.subtasks[0].title, QStringLiteral("fresh"));
    EXPECT_FALSE(task.subtasks[0].done);

    ASSERT_FALSE(callTool("task_update", R"({"id":"T2.1","files":[],"dependsOn":["T9"]})").isError);
    task = *board().read().task(QStringLiteral("T2.1"));
    EXPECT_TRUE(task.files.isEmpty());
    EXPECT_EQ(task.dependsOn, QStringList {"T9"});
    EXPECT_EQ(task.id, QStringLiteral("T2.1"));
}

TEST_F(TasksMCPToolsTest, DeletedDependencyStaysListedButHoldsNothingBack)
{
    board().write(toolsFixturePlan());
    ASSERT_FALSE(callTool("task_delete", R"({"id":"T1.2"})").isError);
    const TaskPlan stored = board().read();
    EXPECT_EQ(stored.task(QStringLiteral("T2.1"))->dependsOn, QStringList {"T1.2"});
    EXPECT_EQ(callTool("task_list", R"({"phase":"P2"})").text, QStringLiteral("T2.1 [doing] Write docs 1/2 steps"));
    EXPECT_TRUE(callTool("task_next", "{}").text.contains(QStringLiteral("\"id\": \"T2.1\"")));
}

TEST_F(TasksMCPToolsTest, PlanWriteRenumbersRepeatsAndKeepsTheGoal)
{
    board().write(toolsFixturePlan());
    const ToolAnswer written = callTool("plan_write", R"({"phases":[
        {"id":"P?","title":"First","tasks":[{"id":"T1.1","title":"a","status":"done"},{"id":"T1.1","title":"b"},
                                              {"subtasks":["s"]}]},
        {"id":"P?","summary":"later","tasks":[]},
        {"id":"P5","title":"Fifth","tasks":[]}]})");
    ASSERT_FALSE(written.isError) << written.text.toStdString();
    EXPECT_EQ(written.text, QStringLiteral("Wrote 3 phases and 3 tasks.\n"
                                           "Goal: Ship it\n"
                                           "1/3 tasks done\n"
                                           "\n"
                                           "P4 First (1/3)\n"
                                           "  T1.1 [done] a\n"
                                           "  T1.2 [todo] b\n"
                                           "  T1.3 [todo] Untitled 0/1 steps\n"
                                           "\n"
                                           "P2 Phase (0/0) — later\n"
                                           "\n"
                                           "P5 Fifth (0/0)"));
    const TaskPlan stored = board().read();
    ASSERT_EQ(stored.phases.size(), 3u);
    EXPECT_EQ(stored.phases[0].id, QStringLiteral("P4"));

    const ToolAnswer emptied = callTool("plan_write", R"({"goal":"New","phases":[]})");
    EXPECT_EQ(emptied.text, QStringLiteral("Wrote 0 phases and 0 tasks.\nGoal: New\n0/0 tasks done\nThe board is empty."));
    EXPECT_TRUE(board().read().phases.empty());

    board().write(toolsFixturePlan());
    const auto before = boardFileStamps(tasks());
    const ToolAnswer refused
        = callTool("plan_write", R"({"phases":[{"title":"A","tasks":[{"title":"x","status":"someday"}]}]})");
    EXPECT_TRUE(refused.isError);
    EXPECT_EQ(refused.text, QStringLiteral("status must be todo, doing, blocked or done — got someday"));
    EXPECT_EQ(boardFileStamps(tasks()), before);
}

TEST_F(TasksMCPToolsTest, LineAndOutlineForms)
{
    TaskPlan plan = toolsFixturePlan();
    plan.phases[1].tasks[0].priority = TaskPriority::low;
    EXPECT_EQ(TasksMCP::line(plan.phases[1].tasks[0], plan),
        QStringLiteral("T2.1 [doing] Write docs (low) 1/2 steps waiting on T1.2"));
    plan.phases[1].tasks[0].dependsOn = {QStringLiteral("T1.2"), QStringLiteral("gone"), QStringLiteral("T1.1"),
        QStringLiteral("T2.1")};
    EXPECT_EQ(TasksMCP::line(plan.phases[1].tasks[0], plan),
        QStringLiteral("T2.1 [doing] Write docs (low) 1/2 steps waiting on T1.2, T2.1"));

    EXPECT_EQ(TasksMCP::outline(TaskPlan()), QStringLiteral("0/0 tasks done\nThe board is empty."));
    TaskPlan phasesOnly;
    phasesOnly.addPhase(QStringLiteral("Empty"), QStringLiteral("Nothing yet"));
    EXPECT_EQ(TasksMCP::outline(phasesOnly), QStringLiteral("0/0 tasks done\n\nP1 Empty (0/0) — Nothing yet"));
}

TEST_F(TasksMCPToolsTest, TableHasSeventeenToolsInOrder)
{
    QStringList names;
    QStringList writing;
    for (const TasksMCP::Tool& tool : TasksMCP::tools()) {
        names << tool.name;
        if (tool.writes)
            writing << tool.name;
    }
    EXPECT_EQ(names.join(u' '),
        QStringLiteral("plan_read task_list task_get task_next task_add task_update task_status task_move task_delete "
                       "subtask_add subtask_set subtask_delete phase_add phase_update phase_delete goal_set plan_write"));
    EXPECT_EQ(writing.size(), 13);
    EXPECT_FALSE(writing.contains(QStringLiteral("task_next")));
}

} // namespace
