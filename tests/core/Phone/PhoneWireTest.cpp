/*
 * Checks the payloads sent to the phone: which rows of a conversation make up a page, how a task
 * plan becomes JSON, and the fixed answer for paths that are not available. Page windows are
 * computed from row ids and raw text parameters, so the table feeds in numbered rows and
 * unreadable limits. The task tests compare an empty plan and a filled one with their complete
 * JSON.
 */
#include "core/Phone/PhoneWire.h"
#include "core/Harness/HarnessItem.h"
#include "core/Tasks/TaskModel.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Kind = HarnessItem::Kind;
using Window = std::optional<std::pair<qsizetype, qsizetype>>;

// Ids run from "0" to count - 1, with even rows from the user and odd ones from the assistant. The
// last row takes the given kind instead, so row 99 of 100 is a user row unless a case says
// otherwise.
std::vector<HarnessItem> rows(int count, Kind last = Kind::user)
{
    std::vector<HarnessItem> items;
    for (int i = 0; i < count; ++i)
        items.emplace_back(QString::number(i), i + 1 == count ? last : (i % 2 ? Kind::assistant : Kind::user));
    return items;
}

// The start is included and the end is not, so 60 to 100 is 40 rows and equal ends are an empty
// page.
Window window(qsizetype start, qsizetype end)
{
    return std::pair { start, end };
}

TEST(PhoneWire, PageWindows)
{
    struct Case {
        const char* name;
        std::vector<HarnessItem> items;
        std::optional<QString> limit, before, after;
        // No window means a refused request, such as an unknown id, and differs from an empty
        // window.
        Window expected;
    };
    // A readable limit below 1 becomes 1, but an unreadable or empty one falls back to 40.
    // "before" takes the rows just ahead of its id: 50 with limit 10 gives 40 to 50. "after"
    // starts behind its id and goes forward: 10 with limit 5 gives 11 to 16. If the id is the last
    // row and that is an assistant or thinking row, the row is sent again; a user row gives an
    // empty page.
    const Case cases[] = {
        { "newest 40 of 100", rows(100), {}, {}, {}, window(60, 100) },
        { "limit 0 is one row", rows(100), "0", {}, {}, window(99, 100) },
        { "limit 1", rows(100), "1", {}, {}, window(99, 100) },
        { "negative limit", rows(100), "-5", {}, {}, window(99, 100) },
        { "unreadable limit", rows(100), "abc", {}, {}, window(60, 100) },
        { "empty limit", rows(100), "", {}, {}, window(60, 100) },
        { "before row 50", rows(100), "10", "50", {}, window(40, 50) },
        { "unknown before", rows(100), {}, "nope", {}, std::nullopt },
        { "unknown after", rows(100), {}, "50", "nope", std::nullopt },
        { "after the last, an assistant row", rows(100, Kind::assistant), {}, {}, "99", window(99, 100) },
        { "after the last, a thinking row", rows(100, Kind::thinking), {}, {}, "99", window(99, 100) },
        { "after the last, a user row", rows(100), {}, {}, "99", window(100, 100) },
        { "after a user row", rows(100), "5", {}, "10", window(11, 16) },
        { "between two rows", rows(100), {}, "14", "10", window(11, 14) },
        { "after placed after before", rows(100), {}, "10", "20", std::nullopt },
        { "no rows", rows(0), {}, {}, {}, window(0, 0) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhoneWire::pageWindow(c.items, c.limit, c.before, c.after), c.expected) << c.name;
}

TEST(PhoneWire, TaskPayloads)
{
    // Even an empty plan has all four keys, so a reader need not handle missing ones.
    EXPECT_EQ(PhoneWire::tasksPayload(TaskPlan()).dump(), R"({"done":0,"goal":"","phases":[],"total":0})");

    ProjectTask task(
        QStringLiteral("T1"), QStringLiteral("Ship"), QStringLiteral("the app"), TaskStatus::done, TaskPriority::high);
    task.estimate = QStringLiteral("2h");
    task.files = { QStringLiteral("a.cpp") };
    task.acceptance = { QStringLiteral("works") };
    task.dependsOn = { QStringLiteral("T0") };
    // The finished subtask must not add to the totals, which count tasks: 1 done of 2.
    task.subtasks = { Subtask { QStringLiteral("S1"), QStringLiteral("build"), true } };
    TaskPlan plan;
    plan.goal = QStringLiteral("Release");
    plan.phases = { TaskPhase(QStringLiteral("P1"), QStringLiteral("One"), QStringLiteral("first"),
        { task, ProjectTask(QStringLiteral("T2"), QStringLiteral("Plain")) }) };
    // Set to show that the folded state stays out of the payload: an extra key would break the
    // equality below.
    plan.phases.front().isCollapsed = true;
    EXPECT_EQ(PhoneWire::tasksPayload(plan), Json::parse(R"({"goal":"Release","total":2,"done":1,"phases":[
        {"id":"P1","title":"One","summary":"first","tasks":[
          {"id":"T1","title":"Ship","detail":"the app","status":"done","priority":"high","estimate":"2h",
           "files":["a.cpp"],"acceptance":["works"],"dependsOn":["T0"],
           "subtasks":[{"id":"S1","title":"build","done":true}]},
          {"id":"T2","title":"Plain","detail":"","status":"todo","priority":"normal","estimate":"",
           "files":[],"acceptance":[],"dependsOn":[],"subtasks":[]}]}]})"));
}

TEST(PhoneWire, FixedBodies)
{
    EXPECT_EQ(PhoneWire::macOnlyBody().dump(), R"({"error":"Not available on the server","macOnly":true})");
    // The exact count means that adding or removing a path must be matched here.
    EXPECT_EQ(PhoneWire::macOnlyPaths().size(), 32);
    EXPECT_TRUE(PhoneWire::macOnlyPaths().contains("pair"));
    EXPECT_FALSE(PhoneWire::macOnlyPaths().contains("projects"));
}

} // namespace
