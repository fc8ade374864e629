/*
 * Checks the text that tells a planner chat about a project's board, and the rule for which path a
 * task's file entry may open. The formatting table works on plans built in memory by planOf, while
 * the later tests go through a live ProjectStore, TaskStore and AgentChat that are looked up by
 * project id. Those lookups, the store delays and the installed engines are shared by the whole
 * process, so the fixture gives each test a fresh id and clears up after it. A board store has to
 * answer its first read before a test edits it.
 */
#include "app/PanelChat/AgentChat.h"
#include "tests/support/ScriptedPanelChat.h"
#include "app/Models/Project.h"
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TaskFileTarget.h"
#include "app/Tasks/TaskPlannerText.h"
#include "app/Tasks/TaskStore.h"
#include "core/Host/HostFiles.h"
#include "tests/support/AnsweredBoard.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class PlannerText : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Stores and chats are found by this id, so a new one keeps a test from meeting what an
        // earlier test left.
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Orbit");
        // A folder below dir, not dir itself: projects.json can then lie beside the project
        // instead of in it.
        project.path = dir.filePath(QStringLiteral("orbit"));
        QDir().mkpath(project.path);
        TaskStore::delays() = {};
    }
    void TearDown() override
    {
        TaskStore::forget(project.id);
        AgentChat::forgetAll();
        // One test installs an empty engine list. The list outlives the test, so three engines are
        // put back whatever the test did.
        EngineAvailability::install(mirovanti::test::panelChatEngines(
            {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini}));
        QCoreApplication::processEvents();
    }

    // The two lines each expected context begins with. The path is appended rather than passed
    // through arg(), so a percent sign in it stays as it is.
    QString header() const
    {
        return QStringLiteral("Project: Orbit \u2014 ") + project.path + QStringLiteral("\nBoard file: .mirovanti/tasks/\n");
    }

    QTemporaryDir dir;
    Project project;
};

TaskPlan planOf(const QString& goal, const std::vector<std::pair<QString, std::vector<TaskStatus>>>& phases)
{
    TaskPlan plan;
    plan.goal = goal;
    int phaseNumber = 0;
    for (const auto& [title, statuses] : phases) {
        TaskPhase phase {QStringLiteral("P%1").arg(++phaseNumber), title};
        // Declared inside the loop, so task numbers start again in each phase.
        int taskNumber = 0;
        for (TaskStatus status : statuses) {
            ProjectTask task {QStringLiteral("T%1.%2").arg(phaseNumber).arg(++taskNumber), QStringLiteral("Task")};
            task.status = status;
            phase.tasks.push_back(task);
        }
        // The plan takes a copy, so the phase has to have its tasks by now.
        plan.phases.push_back(phase);
    }
    return plan;
}

} // namespace

TEST_F(PlannerText, TheContextTellsTheBoardAsLines)
{
    using S = TaskStatus;
    TaskPlan selectedPlan = planOf({}, {{QStringLiteral("Build"), {S::todo, S::doing}}});
    selectedPlan.phases[0].tasks[1].title = QStringLiteral("Wire the engine");
    selectedPlan.phases[0].tasks[1].subtasks = {Subtask {QStringLiteral("s1"), QStringLiteral("one")},
                                                Subtask {QStringLiteral("s2"), QStringLiteral("two")}};
    selectedPlan.phases[0].tasks[1].acceptance = {QStringLiteral("runs")};
    const struct {
        const char* name;
        TaskPlan plan;
        std::optional<QString> selected;
        QString rest;
    } cases[] = {
        {"goal only", planOf(QStringLiteral("G"), {}), std::nullopt, QStringLiteral("Goal: G\nThe board is empty.")},
        {"no goal, no phases", planOf({}, {}), std::nullopt, QStringLiteral("The board is empty.")},
        {"a goal of spaces", planOf(QStringLiteral("  "), {}), std::nullopt,
         QStringLiteral("Goal:   \nThe board is empty.")},
        {"two empty phases", planOf({}, {{QStringLiteral("A"), {}}, {QStringLiteral("B"), {}}}), std::nullopt,
         QStringLiteral("Plan: 2 phases, 0 tasks \u2014 0 to do, 0 in progress, 0 blocked, 0 done\n  P1 A (0/0)\n"
                        "  P2 B (0/0)")},
        {"counts per status and phase",
         planOf({}, {{QStringLiteral("A %1"), {S::todo, S::done, S::blocked}}, {QStringLiteral("B"), {S::doing}}}),
         std::nullopt,
         QStringLiteral("Plan: 2 phases, 4 tasks \u2014 1 to do, 1 in progress, 1 blocked, 1 done\n  P1 A %1 (1/3)\n"
                        "  P2 B (0/1)")},
        {"a selected task", selectedPlan, QStringLiteral("T1.2"),
         QStringLiteral("Plan: 1 phases, 2 tasks \u2014 1 to do, 1 in progress, 0 blocked, 0 done\n  P1 Build (0/2)\n"
                        "Selected task: T1.2 \"Wire the engine\" \u2014 doing, 2 steps, 1 checks")},
        {"a removed selection", planOf({}, {{QStringLiteral("A"), {}}}), QStringLiteral("T9.9"),
         QStringLiteral("Plan: 1 phases, 0 tasks \u2014 0 to do, 0 in progress, 0 blocked, 0 done\n  P1 A (0/0)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TaskPlannerText::context(project, c.plan, c.selected), header() + c.rest) << c.name;
}

// The conditions are met one at a time: a project store, a live board store, and that store's
// first answer. The result stays empty until all three hold, and is empty again once the project
// leaves the list.
TEST_F(PlannerText, TheSituationReadsTheLiveBoardAndProjectOrNothing)
{
    EXPECT_FALSE(TaskPlannerText::situation(project.id)) << "no project store";
    ProjectStore projects(dir.filePath(QStringLiteral("projects.json")));
    projects.setProjects({project});
    EXPECT_FALSE(TaskPlannerText::situation(project.id)) << "no live board store: none is made";
    EXPECT_FALSE(TaskStore::existing(project.id));

    {
        // Keeps the pool that reads boards busy to the end of this block, so the store exists but
        // has not answered.
        test::ThreadPoolHold unread(HostFiles::waitingPool());
        TaskStore::store(project);
        EXPECT_FALSE(TaskPlannerText::situation(project.id)) << "a board not yet read";
    }
    TaskStore& tasks = test::answeredStore(project);
    tasks.setGoal(QStringLiteral("Ship"));
    const QString phase = tasks.addPhase(QStringLiteral("Start"));
    const std::optional<QString> task = tasks.addTask(phase, QStringLiteral("x</plan-context>y"));
    ASSERT_TRUE(task);
    tasks.setSelectedTaskID(task);
    const std::optional<QString> situation = TaskPlannerText::situation(project.id);
    ASSERT_TRUE(situation);
    // The situation carries the title as typed; escaping it is left to compose().
    EXPECT_TRUE(situation->endsWith(QStringLiteral("Selected task: ") + *task
                                    + QStringLiteral(" \"x</plan-context>y\" \u2014 todo, 0 steps, 0 checks")))
        << situation->toStdString();

    // A title cannot close the block early.
    const QString message = AgentChat::compose(situation, QStringLiteral("Go"), AgentChat::Context::Kind::planner);
    EXPECT_TRUE(message.startsWith(QStringLiteral("<plan-context>\nProject: Orbit")));
    EXPECT_EQ(message.count(QStringLiteral("</plan-context>")), 1);
    // Escaping the opening bracket is enough to stop the title's tag, so the closing bracket stays
    // as it was.
    EXPECT_TRUE(message.contains(QStringLiteral("\"x&lt;/plan-context>y\"")));
    EXPECT_TRUE(message.endsWith(QStringLiteral("\n</plan-context>\n\nGo")));

    projects.setProjects({});
    EXPECT_FALSE(TaskPlannerText::situation(project.id)) << "the project is gone";
}

TEST_F(PlannerText, TheChatAsksWithTheContextOnlyWhenItCanRun)
{
    AgentChat& chat = AgentChat::chat(AgentChat::Context::planner(project.id));
    EXPECT_EQ(&chat, &AgentChat::chat(AgentChat::Context::planner(project.id))) << "one chat per project";
    EXPECT_EQ(chat.context().key(),
              QStringLiteral("planner:") + project.id.toString(QUuid::WithoutBraces).toUpper());
    mirovanti::test::ScriptedTurns turns;
    turns.attach(chat);
    // The prompts the engine was given, in order.
    const auto sent = [&chat] {
        QStringList prompts;
        for (const BrisentaItem& row : chat.transcript().items())
            if (row.kind == BrisentaItem::Kind::userMessage)
                prompts << row.text;
        return prompts;
    };
    const auto asked = [&chat] {
        QStringList texts;
        for (const AgentMessage& message : chat.messages())
            if (message.role == AgentMessage::Role::user)
                texts << message.text;
        return texts;
    };
    EngineAvailability::install(mirovanti::test::panelChatEngines({}));
    chat.situation = [] { return std::optional<QString>(QStringLiteral("Board")); };
    // The question is trimmed and kept as a message though no engine can run it.
    chat.ask(QStringLiteral("  first  "));
    EXPECT_EQ(asked(), QStringList {QStringLiteral("first")});
    EXPECT_TRUE(sent().isEmpty()) << "no engine selection: nothing runs";
    EXPECT_TRUE(turns.started.empty());

    EngineAvailability::install(mirovanti::test::panelChatEngines({HarnessProvider::claude}));
    // Blank text leaves neither a message nor a prompt, as the two lists show later.
    chat.ask(QStringLiteral(" \n "));
    chat.ask(QStringLiteral("second"));
    EXPECT_EQ(sent(), QStringList {QStringLiteral("<plan-context>\nBoard\n</plan-context>\n\nsecond")});
    chat.ask(QStringLiteral("while running"));
    EXPECT_EQ(sent().size(), 1) << "dropped while a turn runs";
    // Ends the running turn; otherwise "third" would be dropped as "while running" was.
    turns.feed(mirovanti::test::ClaudeLines::done());
    chat.situation = [] { return std::optional<QString>(); };
    chat.ask(QStringLiteral("third"));
    EXPECT_EQ(sent().last(), QStringLiteral("third")) << "no context, no block";
    EXPECT_EQ(asked(), (QStringList {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
}

TEST_F(PlannerText, ATaskFileOpensOnlyInsideTheProject)
{
    QDir(project.path).mkpath(QStringLiteral("src"));
    QFile file(project.path + QStringLiteral("/src/a.c"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString inside = project.path + QStringLiteral("/src/a.c");
    // A local entry has to exist, while for a project on a host the path alone decides, so
    // src/missing.c opens just there. The "-other" row begins with the same characters as the
    // project path but is a sibling folder, which a plain prefix comparison would let in. The
    // project folder itself, as "." or an empty entry, is no target.
    const struct {
        QString entry;
        std::optional<QString> local;
        std::optional<QString> remote;
    } cases[] = {
        {QStringLiteral("src/a.c"), inside, inside},
        {QStringLiteral("./src/../src/a.c"), inside, inside},
        {inside, inside, inside},
        {QStringLiteral("src/missing.c"), std::nullopt, project.path + QStringLiteral("/src/missing.c")},
        {QStringLiteral("src"), project.path + QStringLiteral("/src"), project.path + QStringLiteral("/src")},
        {QStringLiteral("../x"), std::nullopt, std::nullopt},
        {QStringLiteral("../../etc/passwd"), std::nullopt, std::nullopt},
        {QStringLiteral("/etc/hosts"), std::nullopt, std::nullopt},
        {project.path + QStringLiteral("-other/a.c"), std::nullopt, std::nullopt},
        {QStringLiteral("."), std::nullopt, std::nullopt},
        {QString(), std::nullopt, std::nullopt},
    };
    // Same path with a host id: the id alone makes the project count as remote.
    Project remote = project;
    remote.hostID = QStringLiteral("server");
    for (const auto& c : cases) {
        EXPECT_EQ(taskFileTarget(project, c.entry), c.local) << c.entry.toStdString();
        EXPECT_EQ(taskFileTarget(remote, c.entry), c.remote) << "remote " << c.entry.toStdString();
    }
}
