/*
 * Checks the three-way merge of a task board: from one common base, the edit made here and the
 * board as changed elsewhere are built as separate copies, merged, and compared as a single line
 * of text. The table rows each pair two changes with the layout and the notices they must give. A
 * longer test then follows one edit through storing and a later rebase, where the result of the
 * first merge is an input to the second, so its steps must run in order.
 */
#include "core/Tasks/TaskBoardMerge.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mirovanti;

namespace {

// "P1 Work: T1.1 Alpha todo, T1.2 Beta done | P2 …": phases and tasks in board order.
QString mergeLayout(const TaskPlan& plan)
{
    // A phase without tasks still prints its colon and space, so an empty P2 ends as "P2 Later: "
    // and, with another phase after it, shows two spaces before the bar. The expected strings
    // depend on this.
    QStringList phases;
    for (const TaskPhase& phase : plan.phases) {
        QStringList tasks;
        for (const ProjectTask& task : phase.tasks)
            tasks << task.id + u' ' + task.title + u' ' + toString(task.status);
        phases << phase.id + u' ' + phase.title + QStringLiteral(": ") + tasks.join(QStringLiteral(", "));
    }
    // An empty goal leaves out the slash as well, so the text then starts with the first phase.
    return (plan.goal.isEmpty() ? QString() : plan.goal + QStringLiteral(" / ")) + phases.join(QStringLiteral(" | "));
}

// P1 "Work" holding T1.1 Alpha and T1.2 Beta, and an empty P2 "Later".
TaskPlan mergeBase()
{
    // The phases are put in with fixed identifiers, while the tasks get theirs from addTask in
    // call order: Alpha becomes T1.1 and Beta T1.2. Swapping the two calls would break the rows,
    // which name tasks by identifier.
    TaskPlan plan;
    plan.goal = QStringLiteral("Ship");
    plan.phases.emplace_back(QStringLiteral("P1"), QStringLiteral("Work"));
    plan.phases.emplace_back(QStringLiteral("P2"), QStringLiteral("Later"));
    plan.addTask(QStringLiteral("P1"), QStringLiteral("Alpha"));
    plan.addTask(QStringLiteral("P1"), QStringLiteral("Beta"));
    return plan;
}

void retitle(TaskPlan& plan, const char* id, const char* title)
{
    plan.updateTask(QString::fromLatin1(id), [&](ProjectTask& task) { task.title = QString::fromUtf8(title); });
}

// One case of the merge table. Both functions receive their own copy of the same base, so neither
// sees what the other did.
struct MergeRow {
    const char* name;
    std::function<void(TaskPlan&)> here;
    std::function<void(TaskPlan&)> elsewhere;
    QString expected;
    // A row that leaves this out gets an empty list, which is a check too: the merge must then
    // report nothing.
    QStringList notices;
};

// GoogleTest finds this by argument lookup and prints the row's name in a failure instead of the
// raw bytes of the struct.
void PrintTo(const MergeRow& row, std::ostream* out)
{
    *out << row.name;
}

// Identifiers taken on both sides go to the board changed elsewhere: when each side adds a phase
// as P3, Theirs stays P3 and Mine becomes P4, while its task keeps T3.1 because no other task
// holds that identifier. A phase deleted here comes back if a task was added to it elsewhere, but
// only with that task: T1.1 and T1.2 stay deleted and T1.3 remains.
const MergeRow mergeRows[] = {
    { "differentFieldsOfOneTask", [](TaskPlan& plan) { retitle(plan, "T1.1", "Alpha here"); },
        [](TaskPlan& plan) {
            plan.updateTask(QStringLiteral("T1.1"), [](ProjectTask& task) { task.status = TaskStatus::done; });
        },
        QStringLiteral("Ship / P1 Work: T1.1 Alpha here done, T1.2 Beta todo | P2 Later: ") },
    { "deletedHereButChangedElsewhere", [](TaskPlan& plan) { plan.removeTask(QStringLiteral("T1.2")); },
        [](TaskPlan& plan) { retitle(plan, "T1.2", "Beta elsewhere"); },
        QStringLiteral("Ship / P1 Work: T1.1 Alpha todo, T1.2 Beta elsewhere todo | P2 Later: "),
        { QStringLiteral("T1.2 \u201CBeta elsewhere\u201D was changed elsewhere and deleted here; kept it with the other change.") } },
    { "deletedElsewhereButChangedHere", [](TaskPlan& plan) { retitle(plan, "T1.2", "Beta here"); },
        [](TaskPlan& plan) { plan.removeTask(QStringLiteral("T1.2")); },
        QStringLiteral("Ship / P1 Work: T1.1 Alpha todo, T1.2 Beta here todo | P2 Later: "),
        { QStringLiteral("T1.2 \u201CBeta here\u201D was deleted elsewhere and changed here; kept it with the change made here.") } },
    { "deletedElsewhereAndUntouchedHere", [](TaskPlan& plan) { retitle(plan, "T1.1", "Alpha here"); },
        [](TaskPlan& plan) { plan.removeTask(QStringLiteral("T1.2")); },
        QStringLiteral("Ship / P1 Work: T1.1 Alpha here todo | P2 Later: ") },
    { "movedHereAndRenamedElsewhere", [](TaskPlan& plan) { plan.moveTask(QStringLiteral("T1.1"), QStringLiteral("P2")); },
        [](TaskPlan& plan) { retitle(plan, "T1.1", "Alpha elsewhere"); },
        QStringLiteral("Ship / P1 Work: T1.2 Beta todo | P2 Later: T1.1 Alpha elsewhere todo") },
    { "aPhaseMadeOnBothSidesWithOneIdentifier",
        [](TaskPlan& plan) { plan.addTask(plan.addPhase(QStringLiteral("Mine")), QStringLiteral("In mine")); },
        [](TaskPlan& plan) { plan.addPhase(QStringLiteral("Theirs")); },
        QStringLiteral("Ship / P1 Work: T1.1 Alpha todo, T1.2 Beta todo | P2 Later:  | P3 Theirs:  | P4 Mine: T3.1 In mine todo") },
    { "theGoalAndAPhaseTitleOnBothSides",
        [](TaskPlan& plan) {
            // Both sides change the same two fields to different values, so neither change can be
            // carried without dropping the other. The one made here wins, with a notice for each
            // field, the goal's before the phase's.
            plan.setGoal(QStringLiteral("Ship here"));
            plan.renamePhase(QStringLiteral("P1"), QStringLiteral("Work here"));
        },
        [](TaskPlan& plan) {
            plan.setGoal(QStringLiteral("Ship elsewhere"));
            plan.renamePhase(QStringLiteral("P1"), QStringLiteral("Work elsewhere"));
        },
        QStringLiteral("Ship here / P1 Work here: T1.1 Alpha todo, T1.2 Beta todo | P2 Later: "),
        { QStringLiteral("The goal changed here and elsewhere; kept the change made here."),
            QStringLiteral("Phase \u201CWork here\u201D: the title changed here and elsewhere; kept the change made here.") } },
    { "aPhaseDeletedHereKeepsATaskAddedToItElsewhere", [](TaskPlan& plan) { plan.removePhase(QStringLiteral("P1")); },
        [](TaskPlan& plan) { plan.addTask(QStringLiteral("P1"), QStringLiteral("Added elsewhere")); },
        QStringLiteral("Ship / P1 Work: T1.3 Added elsewhere todo | P2 Later: ") },
};

class BoardEditMergeRows : public ::testing::TestWithParam<MergeRow> {};

TEST_P(BoardEditMergeRows, OnlyWhatEachSideChangedIsCarriedAndABothSidesChangeIsSaid)
{
    const MergeRow& row = GetParam();
    const TaskPlan base = mergeBase();
    TaskPlan edited = base;
    row.here(edited);
    TaskPlan current = base;
    row.elsewhere(current);

    // The argument order carries the meaning: the common base, then the edit made here, then the
    // board as it now stands elsewhere.
    const TaskBoardMerge merged = mergeBoardEdit(base, edited, current);
    EXPECT_EQ(mergeLayout(merged.board), row.expected);
    EXPECT_EQ(merged.notices, row.notices);
    // With the base passed as the edit too, nothing was changed here, so each row's other side
    // must come through whole, including its deletions and moves.
    EXPECT_EQ(mergeLayout(mergeBoardEdit(base, base, current).board), mergeLayout(current))
        << "an edit of nothing leaves the board as it is";
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Rows, BoardEditMergeRows, ::testing::ValuesIn(mergeRows),
    [](const ::testing::TestParamInfo<MergeRow>& info) { return std::string(info.param.name); });

TEST(BoardEditMerge, ATaskMadeHereWhoseIdentifierWasTakenGetsAFreeOneAndALaterEditFollowsIt)
{
    const TaskPlan base = mergeBase();
    TaskPlan current = base;
    current.addTask(QStringLiteral("P1"), QStringLiteral("Elsewhere")); // T1.3
    TaskPlan sent = base;
    // Both copies start with T1.1 and T1.2, so each hands out T1.3 to a different task. This is
    // the clash the merge has to settle.
    const QString made = *sent.addTask(QStringLiteral("P1"), QStringLiteral("New task")); // T1.3 too
    ASSERT_EQ(made, QStringLiteral("T1.3"));

    const TaskBoardMerge stored = mergeBoardEdit(base, sent, current);
    EXPECT_EQ(mergeLayout(stored.board),
        QStringLiteral("Ship / P1 Work: T1.1 Alpha todo, T1.2 Beta todo, T1.3 Elsewhere todo, T1.4 New task todo | P2 Later: "));
    // The map leads from the identifier the edit used to the one the task has on the merged board,
    // so whoever still holds the old one can find the task.
    EXPECT_EQ(stored.renumberedTasks, (TaskIDChanges { { QStringLiteral("T1.3"), QStringLiteral("T1.4") } }));

    // Typed while it was stored, and one more task made then, as T1.4 of the board it had.
    TaskPlan later = sent;
    // The later copy does not know of the renumbering: its T1.3 is still New task, which the
    // stored board calls T1.4.
    retitle(later, "T1.3", "Typed");
    ASSERT_EQ(*later.addTask(QStringLiteral("P1"), QStringLiteral("Second")), QStringLiteral("T1.4"));
    // The board that was sent is the base of the later edit, and the stored merge supplies both
    // the new board and the renumbering to apply.
    const TaskBoardMerge shown = rebaseBoardEdit(sent, later, stored);
    EXPECT_EQ(mergeLayout(shown.board),
        QStringLiteral(
            "Ship / P1 Work: T1.1 Alpha todo, T1.2 Beta todo, T1.3 Elsewhere todo, T1.4 Typed todo, T1.5 Second todo | P2 Later: "));
    // Both entries start from identifiers of the later copy and must be looked up once each.
    // Applied one after the other, T1.3 would become T1.4 and then T1.5, landing on Second instead
    // of Typed.
    EXPECT_EQ(shown.renumberedTasks,
        (TaskIDChanges { { QStringLiteral("T1.3"), QStringLiteral("T1.4") }, { QStringLiteral("T1.4"), QStringLiteral("T1.5") } }));
    EXPECT_TRUE(shown.notices.isEmpty());
}

} // namespace
