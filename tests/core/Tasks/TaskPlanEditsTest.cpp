/*
 * Checks how edits to an in-memory TaskPlan choose identifiers, change phases and tasks, and
 * answer lookups. The tests build a small board from short strings with editsBoard, edit it, then
 * read it back through editsIDs or compare whole plans. Boards are local to their test, so the
 * tests do not depend on one another. Within a test the steps build on each other, and an added
 * edit can shift the identifiers expected further down.
 */
#include "core/Tasks/TaskModel.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A board of phases given as "P1:T1.1,T1.2" (an empty task list after ":").
TaskPlan editsBoard(std::initializer_list<const char*> phases)
{
    TaskPlan plan;
    for (const char* spec : phases) {
        const QStringList parts = QString::fromUtf8(spec).split(u':');
        TaskPhase phase(parts[0], QStringLiteral("Phase ") + parts[0]);
        // "P2" and "P2:" both give a phase without tasks. Empty parts are skipped, so a task with
        // an empty identifier has to be added by hand.
        if (parts.size() > 1)
            for (const QString& id : parts[1].split(u',', Qt::SkipEmptyParts))
                phase.tasks.emplace_back(id, QStringLiteral("Task ") + id);
        plan.phases.push_back(phase);
    }
    return plan;
}

QStringList editsIDs(const TaskPlan& plan)
{
    QStringList ids;
    for (const TaskPhase& phase : plan.phases) {
        QStringList tasks;
        for (const ProjectTask& task : phase.tasks)
            tasks.append(task.id);
        // The colon is written even without tasks, so a phase given as "P2" reads back as "P2:".
        ids.append(phase.id + u':' + tasks.join(u','));
    }
    return ids;
}

} // namespace

TEST(TaskPlanEdits, FreshIdentifiersStartAtTheCountPlusOneAndSkipTakenOnes)
{
    EXPECT_EQ(TaskPlan().freshPhaseID(), "P1");
    EXPECT_EQ(editsBoard({"P1", "P2"}).freshPhaseID(), "P3");
    // Two phases make P3 the first candidate; it is taken, so P4 follows. The gap at P2 is not
    // filled.
    EXPECT_EQ(editsBoard({"P1", "P3"}).freshPhaseID(), "P4");
    EXPECT_EQ(editsBoard({"setup", "build"}).freshPhaseID(), "P3");

    // P2 holds two tasks, so the search starts at T2.3. Identifiers are compared across the whole
    // plan, which is why P1's T2.3 pushes it on to T2.4.
    TaskPlan plan = editsBoard({"P1:T2.3", "P2:T2.1,T2.2"});
    EXPECT_EQ(plan.freshTaskID(plan.phases[1]), "T2.4") << "T2.3 sits in another phase";
    plan.phases[0].tasks.clear();
    EXPECT_EQ(plan.freshTaskID(plan.phases[1]), "T2.3");

    const TaskPlan four = editsBoard({"Backlog", "P1", "P2", "P3"});
    EXPECT_EQ(four.freshTaskID(four.phases[0]), "T4.1") << "no digits: the phase count stands in";
    // The number comes from the first run of numeric characters and is copied as written: the x
    // ends the run, so the final 1 is not part of it.
    const TaskPlan numeric = editsBoard({"Phase\u2167x1"}); // Roman numeral eight counts as numeric
    EXPECT_EQ(numeric.freshTaskID(numeric.phases[0]), QString::fromUtf8("T\u21671.1"));
}

TEST(TaskPlanEdits, AddingTasksKeepsFreeIdentifiersAndReplacesTakenOnes)
{
    TaskPlan empty;
    EXPECT_EQ(empty.addTaskAnywhere(QStringLiteral("first")), "T1.1");
    EXPECT_EQ(editsIDs(empty), (QStringList {"P1:T1.1"}));
    EXPECT_EQ(empty.phases[0].title, "Backlog");
    EXPECT_EQ(empty.phases[0].tasks[0].createdAt, empty.phases[0].tasks[0].updatedAt);

    TaskPlan plan = editsBoard({"P1:T1.1", "P2"});
    EXPECT_EQ(plan.addTaskAnywhere(QStringLiteral("x")), "T2.1") << "the last phase, even when empty";

    EXPECT_EQ(plan.addTask(QStringLiteral("P2"), ProjectTask(QStringLiteral("T9.9"), QStringLiteral("kept"))), "T9.9");
    // T1.1 is taken in P1. P2 holds T2.1 and T9.9 by now, so the replacement is numbered from two
    // tasks plus one: T2.3.
    EXPECT_EQ(plan.addTask(QStringLiteral("P2"), ProjectTask(QStringLiteral("T1.1"), QStringLiteral("taken"))), "T2.3");
    EXPECT_EQ(plan.addTask(QStringLiteral("P2"), ProjectTask(QString(), QStringLiteral("empty"))), "T2.4");
    EXPECT_FALSE(plan.addTask(QStringLiteral("P7"), QStringLiteral("nowhere")));
    EXPECT_EQ(editsIDs(plan), (QStringList {"P1:T1.1", "P2:T2.1,T9.9,T2.3,T2.4"}));
    EXPECT_EQ(plan.addPhase(QStringLiteral("  Later "), QStringLiteral("s")), "P3");
    EXPECT_EQ(plan.phases.back().title, "  Later ") << "added titles are taken as given";
}

TEST(TaskPlanEdits, PhaseEditsTrimTitlesAndIgnoreUnknownPhases)
{
    TaskPlan plan = editsBoard({"P1:T1.1", "P2", "P1:T1.2"});
    // A title that is blank after trimming leaves the old one in place.
    plan.renamePhase(QStringLiteral("P1"), QStringLiteral(" \n\t "));
    EXPECT_EQ(plan.phases[0].title, "Phase P1");
    plan.renamePhase(QStringLiteral("P1"), QStringLiteral("  Build\n"));
    EXPECT_EQ(plan.phases[0].title, "Build");
    EXPECT_EQ(plan.phases[2].title, "Phase P1") << "only the first phase with the identifier";
    // The summary comes first and the phase identifier second, the reverse of renamePhase. Both
    // are strings, so swapped arguments would still compile.
    plan.setPhaseSummary(QStringLiteral(" s "), QStringLiteral("P2"));
    EXPECT_EQ(plan.phases[1].summary, " s ");
    plan.toggleCollapsed(QStringLiteral("P2"));
    EXPECT_TRUE(plan.phases[1].isCollapsed);
    const TaskPlan before = plan;
    plan.renamePhase(QStringLiteral("P9"), QStringLiteral("x"));
    plan.toggleCollapsed(QStringLiteral("P9"));
    plan.removePhase(QStringLiteral("P9"));
    EXPECT_EQ(plan, before);
    plan.removePhase(QStringLiteral("P1"));
    EXPECT_EQ(editsIDs(plan), (QStringList {"P2:"})) << "every phase with the identifier, with its tasks";
}

TEST(TaskPlanEdits, UpdatingKeepsTheIdentifierAndStampsTheTask)
{
    TaskPlan plan = editsBoard({"P1:T1.1,T1.2"});
    // An update time at the epoch lets the later check pass without waiting for the clock to
    // advance.
    plan.phases[0].tasks[1].updatedAt = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    bool ran = false;
    EXPECT_TRUE(plan.updateTask(QStringLiteral("T1.2"), [&](ProjectTask& task) {
        ran = true;
        // The callback gets a mutable task and may overwrite its identifier; updateTask must put
        // the old one back, or references to the task would break.
        task.id = QStringLiteral("renamed");
        task.status = TaskStatus::doing;
    }));
    EXPECT_TRUE(ran);
    EXPECT_EQ(plan.phases[0].tasks[1].id, "T1.2");
    EXPECT_EQ(plan.phases[0].tasks[1].status, TaskStatus::doing);
    EXPECT_GT(plan.phases[0].tasks[1].updatedAt, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));

    ran = false;
    EXPECT_FALSE(plan.updateTask(QStringLiteral("T4.4"), [&](ProjectTask&) { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(TaskPlanEdits, RemovingAndMovingTasks)
{
    TaskPlan plan = editsBoard({"P1:T1.1,T1.2", "P2:T1.1", "P3:T3.1"});
    plan.phases[2].tasks[0].dependsOn = {QStringLiteral("T1.1")};
    // T1.1 sits in both P1 and P2, and one call removes both, so the second call finds nothing.
    EXPECT_TRUE(plan.removeTask(QStringLiteral("T1.1")));
    EXPECT_FALSE(plan.removeTask(QStringLiteral("T1.1")));
    EXPECT_EQ(plan.phases[2].tasks[0].dependsOn, QStringList {"T1.1"}) << "dependencies are left as they are";

    // With T1.1 gone, index 0 of P1 is T1.2, the task moved next.
    const QDateTime created = plan.phases[0].tasks[0].createdAt;
    EXPECT_TRUE(plan.moveTask(QStringLiteral("T1.2"), QStringLiteral("P3")));
    EXPECT_EQ(editsIDs(plan), (QStringList {"P1:", "P2:", "P3:T3.1,T1.2"}));
    EXPECT_EQ(plan.phases[2].tasks[1].createdAt, created);
    const TaskPlan moved = plan;
    EXPECT_TRUE(plan.moveTask(QStringLiteral("T1.2"), QStringLiteral("P3")));
    EXPECT_EQ(plan, moved);
    // The target phase has to be checked before the task is taken out, otherwise a failed move
    // would lose it.
    EXPECT_FALSE(plan.moveTask(QStringLiteral("T1.2"), QStringLiteral("P8")));
    EXPECT_FALSE(plan.moveTask(QStringLiteral("T8.8"), QStringLiteral("P1")));
    EXPECT_EQ(plan, moved);
}

TEST(TaskPlanEdits, DependenciesAndTheNextTask)
{
    TaskPlan plan = editsBoard({"P1:T1.1,T1.2,T1.3,T1.4"});
    auto& tasks = plan.phases[0].tasks;
    tasks[1].status = TaskStatus::doing;
    tasks[2].status = TaskStatus::done;
    // T1.3 is done and T7.7 matches no task, so neither counts as unmet. T1.2 is listed twice and
    // is reported twice.
    tasks[3].dependsOn = {QStringLiteral("T1.2"), QStringLiteral("T1.3"), QStringLiteral("T7.7"), QStringLiteral("T1.2")};
    EXPECT_EQ(plan.unmetDependencies(tasks[3]), (QStringList {"T1.2", "T1.2"}));

    // Work under way first, then the earliest ready task.
    EXPECT_EQ(plan.nextTask()->id, "T1.2");
    // T1.2 is still under way but now waits on T1.4, so it is passed over for T1.1.
    tasks[1].dependsOn = {QStringLiteral("T1.4")};
    EXPECT_EQ(plan.nextTask()->id, "T1.1");
    tasks[0].status = TaskStatus::blocked;
    EXPECT_FALSE(plan.nextTask()) << "T1.2 waits on T1.4, which waits on T1.2";
    EXPECT_EQ(plan.tasks(TaskStatus::done).size(), 1u);
    EXPECT_EQ(plan.phaseID(QStringLiteral("T1.3")), "P1");
    EXPECT_FALSE(plan.task(QStringLiteral("T1.9")));
}

TEST(TaskPlanEdits, LookupsTreatEquivalentSpellingsAsOneIdentifier)
{
    TaskPlan plan = editsBoard({"P1"});
    // Stored with the single character U+00E9, then looked up as e plus a combining accent. A
    // plain QString comparison would treat the two as different.
    plan.phases[0].tasks.emplace_back(QString::fromUtf8("T-\u00e9"), QStringLiteral("accented"));
    EXPECT_TRUE(plan.task(QString::fromUtf8("T-e\u0301")));
    EXPECT_EQ(plan.addTask(QStringLiteral("P1"), ProjectTask(QString::fromUtf8("T-e\u0301"), QStringLiteral("x"))),
              "T1.2");
}

TEST(TaskPlanEdits, NormalizingReplacesPlaceholderAndRepeatedIdentifiers)
{
    // Numbering starts at the phase count plus one: the placeholder becomes P4, the first P1
    // stays, and the repeated P1 finds P4 taken and becomes P5.
    TaskPlan phases = editsBoard({"P?", "P1", "P1"});
    phases.normalizeIDs();
    EXPECT_EQ(editsIDs(phases), (QStringList {"P4:", "P1:", "P5:"}));

    // Repeats are judged within a phase here, so P2 keeps its T1.1 although P1 has one too. P2 has
    // two tasks once the blank one is added, hence T2.3.
    TaskPlan tasks = editsBoard({"P1:T?,T1.1,T1.1", "P2:T1.1,"});
    tasks.phases[1].tasks.emplace_back(QString(), QStringLiteral("blank"));
    tasks.phases[0].tasks[2].dependsOn = {QStringLiteral("T?")};
    tasks.normalizeIDs();
    EXPECT_EQ(editsIDs(tasks), (QStringList {"P1:T1.4,T1.1,T1.5", "P2:T1.1,T2.3"}));
    EXPECT_EQ(tasks.phases[0].tasks[2].dependsOn, QStringList {"T?"});
}
