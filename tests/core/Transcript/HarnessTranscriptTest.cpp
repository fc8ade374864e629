/*
 * Checks how flat lists of transcript rows become the blocks on screen. A snapshot joins earlier
 * and live rows, sets aside those that name a parent, and takes the last root rows as its window.
 * Within the window, rows that show nothing are dropped and runs of tool calls are folded into one
 * block. Children are then offered for the visible roots, and on request the rows get the number
 * of their user turn. Blocks and children refer to the caller's rows, so the row vectors must
 * outlive them.
 */
#include "tests/core/Transcript/TranscriptRows.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Kind = HarnessItem::Kind;
using Status = HarnessItem::Status;

namespace {

// Groups rows without a window. The result is turned into strings before it returns, so no pointer
// into the rows leaves the function.
QStringList groupedAs(const std::vector<HarnessItem>& rows, bool verbose = false)
{
    const HarnessTranscript::Rows roots = pointers(rows);
    return describeBlocks(HarnessTranscript::blocks(roots, verbose));
}

} // namespace

TEST(HarnessTranscript, GroupingFoldsRunsOfTwoOrMoreToolCalls)
{
    struct Case {
        const char* name;
        std::vector<HarnessItem> rows;
        QStringList blocks;
    };
    // Folding needs two tool calls with nothing visible between them. Thinking is invisible only
    // when its text is empty: it then joins a run that goes on after it and is dropped otherwise,
    // while two blanks already split the run. Blank assistant text is hidden, but an empty user
    // row stays.
    const std::vector<Case> cases = {
        {"a lone tool call is not folded",
         {row("a1", Kind::assistant, "one"), toolCall("t1", "Bash"), row("a2", Kind::assistant, "two")},
         {"item:a1", "item:t1", "item:a2"}},
        {"a lone call still without a summary is not shown",
         {row("a1", Kind::assistant, "one"), toolCall("t1", "Bash", "", Status::pending),
          row("a2", Kind::assistant, "two")},
         {"item:a1", "item:a2"}},
        {"a finished call without arguments is shown",
         {row("a1", Kind::assistant, "one"), toolCall("t1", "design_list", ""), row("a2", Kind::assistant, "two")},
         {"item:a1", "item:t1", "item:a2"}},
        {"empty thinking inside a run joins it",
         {toolCall("t1", "Bash"), row("k", Kind::thinking), toolCall("t2", "Read")},
         {"tools:t1,k,t2"}},
        {"thinking with text splits the run",
         {toolCall("t1", "Bash"), row("k", Kind::thinking, "hmm"), toolCall("t2", "Read")},
         {"item:t1", "item:k", "item:t2"}},
        {"thinking of blanks is text",
         {toolCall("t1", "Bash"), row("k", Kind::thinking, "  "), toolCall("t2", "Read")},
         {"item:t1", "item:k", "item:t2"}},
        {"a note splits two runs",
         {toolCall("t1", "Bash"), toolCall("t2", "Bash"), row("n", Kind::note, "x"), toolCall("t3", "Bash"),
          toolCall("t4", "Bash")},
         {"tools:t1,t2", "item:n", "tools:t3,t4"}},
        {"a run keeps calls without summaries",
         {toolCall("t1", "Bash", ""), toolCall("t2", "Bash", "")},
         {"tools:t1,t2"}},
        {"empty thinking after a lone call goes",
         {toolCall("t1", "Bash"), row("k", Kind::thinking), row("a", Kind::assistant, "done")},
         {"item:t1", "item:a"}},
        {"empty thinking outside a run goes",
         {row("k", Kind::thinking), row("a", Kind::assistant, "x")},
         {"item:a"}},
        {"rows that show nothing",
         {row("c", Kind::context, "<x-block></x-block>"), row("a", Kind::assistant, " \n "), row("u", Kind::user, "")},
         {"item:u"}},
        {"a context row from another thread shows",
         {row("c", Kind::context, "<thread-message from=\"Worker\">Done</thread-message>")},
         {"item:c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupedAs(c.rows), c.blocks) << c.name;
}

TEST(HarnessTranscript, VerboseShowsEveryShownRowOnItsOwn)
{
    // Verbose turns off folding, not hiding: t2, pending without a summary, and the empty thinking
    // are still left out.
    const std::vector<HarnessItem> rows = {toolCall("t1", "Bash"), toolCall("t2", "Bash", "", Status::pending),
                                           toolCall("t3", "Bash"),
                                           row("k", Kind::thinking), toolCall("t4", "Read"), toolCall("t5", "Read")};
    EXPECT_EQ(groupedAs(rows, true), (QStringList {"item:t1", "item:t3", "item:t4", "item:t5"}));
}

TEST(HarnessTranscript, ToolsBlockKeepsItsFirstCallsIdAsTheRunGrows)
{
    std::vector<HarnessItem> rows = {row("a", Kind::assistant, "x"), toolCall("t1", "Bash")};
    auto roots = pointers(rows);
    // A lone call's block has the same id as the run it grows into, so whatever is keyed by that
    // id survives the change from item to tools.
    EXPECT_EQ(HarnessTranscript::blocks(roots, false).back().id(), "t1");
    for (const QString& id : {QStringLiteral("t2"), QStringLiteral("t3")}) {
        rows.push_back(toolCall(id, "Bash"));
        // Adding a row may move the vector's storage, so pointers taken before it can't be used
        // again.
        roots = pointers(rows);
        const auto blocks = HarnessTranscript::blocks(roots, false);
        EXPECT_EQ(blocks.back().kind, HarnessTranscript::Block::Kind::tools);
        EXPECT_EQ(blocks.back().id(), "t1");
    }
}

TEST(HarnessTranscript, WindowCountsRootRowsFromTheEnd)
{
    std::vector<HarnessItem> earlier;
    std::vector<HarnessItem> live;
    for (int n = 0; n < 5; ++n)
        earlier.push_back(row(QStringLiteral("e%1").arg(n), Kind::note, "x"));
    // Every live root is followed by a child, so the ten live rows hold five roots. Notes don't
    // fold, which makes the number of blocks equal to the roots in the window.
    for (int n = 0; n < 5; ++n) {
        live.push_back(row(QStringLiteral("l%1").arg(n), Kind::note, "x"));
        live.push_back(row(QStringLiteral("c%1").arg(n), Kind::note, "child", QStringLiteral("l%1").arg(n)));
    }
    struct Case {
        int count;
        int hidden;
        QString first;
        int blocks;
    };
    // There are ten roots, five earlier and five live. A count of 7 hides 3 and starts at e3,
    // taking two earlier rows and the five live ones. Counts below 0 act as 0, and counts above 10
    // show everything.
    for (const Case& c : std::vector<Case> {{0, 10, {}, 0}, {-3, 10, {}, 0}, {3, 7, "l2", 3}, {7, 3, "e3", 7},
                                            {10, 0, "e0", 10}, {40, 0, "e0", 10}}) {
        const HarnessTranscript::Snapshot snapshot(live, earlier, c.count, false, false);
        EXPECT_EQ(snapshot.hiddenCount, c.hidden) << c.count;
        EXPECT_EQ(int(snapshot.blocks.size()), c.blocks) << c.count;
        // Live roots are counted apart from the window, so this stays 5 even when nothing is
        // shown.
        EXPECT_EQ(snapshot.liveRootCount, 5);
        // Calling front() on an empty vector is undefined, hence the check first.
        if (!snapshot.blocks.empty())
            EXPECT_EQ(snapshot.blocks.front().id(), c.first) << c.count;
        else
            EXPECT_TRUE(snapshot.childrenByParent.isEmpty());
    }
}

TEST(HarnessTranscript, WindowCountsRowsThatShowNothing)
{
    const std::vector<HarnessItem> live = {row("a", Kind::assistant, "x"), row("k", Kind::thinking),
                                           row("b", Kind::assistant, " "), row("c", Kind::assistant, "y")};
    // The window is cut before hidden rows are dropped: it holds k, b and c, of which only c
    // shows. A window can therefore have fewer blocks than its count.
    const HarnessTranscript::Snapshot snapshot(live, {}, 3, false, false);
    EXPECT_EQ(snapshot.hiddenCount, 1);
    EXPECT_EQ(describeBlocks(snapshot.blocks), QStringList {"item:c"});
}

TEST(HarnessTranscript, WindowStartInsideARunCountsOnlyVisibleCalls)
{
    const std::vector<HarnessItem> live = {toolCall("t1", "Bash"), toolCall("t2", "Bash"), toolCall("t3", "Bash")};
    // Calls before the window don't count towards a run, so t3 alone stays a plain item. Widening
    // the window by one makes it a run that starts at t2, and the block's id changes with it.
    EXPECT_EQ(describeBlocks(HarnessTranscript::Snapshot(live, {}, 1, false, false).blocks), QStringList {"item:t3"});
    EXPECT_EQ(describeBlocks(HarnessTranscript::Snapshot(live, {}, 2, false, false).blocks),
              QStringList {"tools:t2,t3"});
}

TEST(HarnessTranscript, ChildrenBelongOnlyToVisibleRootRows)
{
    const std::vector<HarnessItem> earlier = {
        row("old", Kind::note, "x"),
        toolCall("task", "Task"),
        row("c1", Kind::assistant, "early child", QStringLiteral("task")),
        row("c0", Kind::assistant, "child of the hidden row", QStringLiteral("old")),
    };
    const std::vector<HarnessItem> live = {
        row("c2", Kind::assistant, "late child", QStringLiteral("task")),
        row("cc", Kind::assistant, "child of a child", QStringLiteral("c1")),
        row("stray", Kind::assistant, "no parent", QStringLiteral("gone")),
        toolCall("read", "Read"),
    };
    // The window holds task and read. A row that names a parent is no root even if that parent
    // doesn't exist, or stray would take the place of task. The children of task come from both
    // lists, earlier ones first. Left out are c0, whose parent is hidden, and cc, whose parent is
    // itself a child.
    const HarnessTranscript::Snapshot snapshot(live, earlier, 2, false, false);
    ASSERT_EQ(snapshot.childrenByParent.size(), 1);
    QStringList ids;
    for (const HarnessItem* child : snapshot.childrenByParent.value("task"))
        ids << child->id();
    EXPECT_EQ(ids, (QStringList {"c1", "c2"}));
    // The two calls fold into one run; its children are the task's.
    ASSERT_EQ(describeBlocks(snapshot.blocks), QStringList {"tools:task,read"});
    const auto runChildren = snapshot.children(snapshot.blocks.front().items);
    EXPECT_EQ(runChildren.keys(), QStringList {"task"});
    EXPECT_TRUE(snapshot.children({}).isEmpty());
}

TEST(HarnessTranscript, BrowserTurnsNumberUserTurnsAcrossTheWholeTranscript)
{
    std::vector<HarnessItem> live = {row("n0", Kind::note, "before any request")};
    for (int turn = 1; turn <= 4; ++turn) {
        live.push_back(row(QStringLiteral("u%1").arg(turn), Kind::user, "go"));
        live.push_back(row(QStringLiteral("a%1").arg(turn), Kind::assistant, "done"));
    }
    const HarnessTranscript::Snapshot whole(live, {}, 100, false, true);
    // The fallback of -1 tells a row numbered 0, before any user turn, from a row that is absent.
    EXPECT_EQ(whole.browserTurns.value("n0", -1), 0);
    EXPECT_EQ(whole.browserTurns.value("a2"), 2);

    // The window starts after the third request: the rows carry 3, then 4.
    const HarnessTranscript::Snapshot window(live, {}, 3, false, true);
    // The three rows are a3, u4 and a4. Counting starts at the first row of the transcript and not
    // at the window, or a3 would get 0. A user row already carries the number of the turn it
    // opens.
    EXPECT_EQ(window.browserTurns.size(), 3);
    EXPECT_EQ(window.browserTurns.value("a3"), 3);
    EXPECT_EQ(window.browserTurns.value("u4"), 4);
    EXPECT_EQ(window.browserTurns.value("a4"), 4);
    EXPECT_TRUE(HarnessTranscript::Snapshot(live, {}, 3, false, false).browserTurns.isEmpty());
}

TEST(HarnessTranscript, SameItemsComparesDisplayIdentityNotText)
{
    const std::vector<HarnessItem> rows = {row("a", Kind::assistant, "x"), row("b", Kind::note, "y")};
    // Copied rows share their display identity, which is what gets compared. Rows built anew from
    // equal texts differ, and so does a copy after setText, even though it sets the same "y"
    // again. A false result therefore doesn't prove that the texts differ.
    const std::vector<HarnessItem> copies = rows;
    EXPECT_TRUE(HarnessTranscript::sameItems(rows, copies));
    EXPECT_TRUE(HarnessTranscript::sameItems(std::vector<HarnessItem> {}, std::vector<HarnessItem> {}));
    EXPECT_FALSE(HarnessTranscript::sameItems(rows, std::vector<HarnessItem> {rows.front()}));

    std::vector<HarnessItem> rebuilt = {row("a", Kind::assistant, "x"), row("b", Kind::note, "y")};
    EXPECT_FALSE(HarnessTranscript::sameItems(rows, rebuilt)) << "equal texts, new display caches";
    std::vector<HarnessItem> changed = rows;
    changed[1].setText("y");
    EXPECT_FALSE(HarnessTranscript::sameItems(rows, changed));
}
