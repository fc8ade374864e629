/*
 * Checks the one-line form of a transcript row, or of a run of tool calls, and the texts shown
 * when it is opened. A model is built either from a run or from a single row, together with a tint
 * and the child rows by parent. Its group summary counts calls and failures and picks a headline,
 * and the header turns that into title, step, colour and badges. Diffs and block texts come from
 * static functions that need no model. Equality is tested as well, over rows, tint, children and
 * the live flag.
 */
#include "core/Transcript/FoldedLineModel.h"
#include "tests/core/Transcript/TranscriptRows.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Kind = HarnessItem::Kind;
using Status = HarnessItem::Status;

namespace {

FoldedLineModel runOf(std::vector<HarnessItem> rows, bool isLive = false)
{
    return FoldedLineModel::run(std::move(rows), TintColor::purple, {}, isLive);
}

HarnessItem withInput(const QString& id, const QString& name, const char* input, const QString& result = {},
                      bool isError = false)
{
    // Designated initialisers must follow the order in which the fields are declared, so a new
    // field has to go in at its own place.
    return HarnessItem(HarnessItem::Fields {.id = id, .kind = Kind::tool, .name = name, .input = Json::parse(input),
                                            .status = isError ? Status::error : Status::ok, .result = result,
                                            .isError = isError});
}

// Flattens a diff for comparison. A missing diff becomes "none", which keeps it apart from a diff
// without lines, and marker lines get "@ " in front so that they can't pass for code. Other lines
// already carry their own plus, minus or space.
QStringList diffText(const std::optional<QList<DiffText::Line>>& lines)
{
    QStringList out;
    if (!lines)
        return {"none"};
    for (const DiffText::Line& line : *lines)
        out << (line.kind == DiffText::Line::Kind::marker ? QStringLiteral("@ ") : QString()) + line.text;
    return out;
}

} // namespace

TEST(FoldedLineModel, GroupSummaryCountsAndPicksTheHeadline)
{
    // The pending call wins the headline although t3 comes later. Once nothing is pending, as in
    // the finished run further down, the last call is taken.
    const auto pendingRun = runOf({toolCall("t1", "Bash", "make"), toolCall("t2", "Bash", "make test", Status::pending),
                                   toolCall("t3", "Bash", "git status")});
    EXPECT_EQ(pendingRun.group().actionCount, "3 commands");
    EXPECT_TRUE(pendingRun.group().pending);
    EXPECT_EQ(pendingRun.group().headline.id(), "t2");
    const auto header = pendingRun.header();
    EXPECT_TRUE(header.working);
    EXPECT_EQ(header.step, "make test");
    EXPECT_EQ(header.title, "Bash");
    EXPECT_TRUE(header.monospacedTitle);
    EXPECT_EQ(header.color, TintColor::purple);

    // The noun is "commands" when the counted calls are Bash, and one call of another kind turns
    // it into "actions".
    EXPECT_EQ(runOf({toolCall("t1", "Bash"), toolCall("t2", "Read")}).group().actionCount, "2 actions");
    // A finished call without arguments counts; one still streaming its arguments does not yet.
    EXPECT_EQ(runOf({toolCall("t1", "Read"), toolCall("t2", "design_list", "")}).group().actionCount, "2 actions");
    EXPECT_EQ(runOf({toolCall("t1", "Read"), toolCall("t2", "Read", "", Status::pending)}).group().actionCount,
              "1 action");
    // Neither call counts yet, and with nothing counted the noun is "commands" even though no call
    // here is Bash.
    EXPECT_EQ(runOf({toolCall("t1", "Read", "", Status::pending), toolCall("t2", "Grep", "", Status::pending)})
                  .group()
                  .actionCount,
              "0 commands");

    const auto done = runOf({toolCall("t1", "Bash", "a"), toolCall("t2", "Grep", "b")});
    EXPECT_EQ(done.group().headline.id(), "t2") << "the latest summarised action";
    EXPECT_FALSE(done.header().working);
    EXPECT_EQ(done.header().symbol, "checkmark");
    EXPECT_EQ(done.header().title, "Grep");
}

TEST(FoldedLineModel, LiveRunEndingInThinkingShowsTheThought)
{
    // No call is pending here. The live flag together with the closing thought makes the run count
    // as working, and the thought replaces the last call in title and step. The same shape without
    // the flag, at the end of this test, is not pending.
    const auto line = runOf({toolCall("t1", "Bash"), toolCall("t2", "Bash"), row("k", Kind::thinking, "Now the tests")},
                            true);
    EXPECT_TRUE(line.group().pending);
    const auto header = line.header();
    EXPECT_EQ(header.title, "Think");
    EXPECT_FALSE(header.monospacedTitle);
    EXPECT_EQ(header.step, "Now the tests");
    EXPECT_TRUE(header.working);
    EXPECT_FALSE(runOf({toolCall("t1", "Bash"), toolCall("t2", "Bash"), row("k", Kind::thinking, "x")}).group().pending);
}

TEST(FoldedLineModel, FailuresAreCountedOncePerCall)
{
    // This call fails by flag and by status, the next one by status alone. Adding up both signs
    // would give 3, so the expected 2 shows that a call counts once.
    HarnessItem flagged = toolCall("t1", "Bash");
    flagged.setIsError(true);
    flagged.setStatus(Status::error);
    const auto line = runOf({flagged, toolCall("t2", "Bash", "x", Status::error), toolCall("t3", "Bash")});
    EXPECT_EQ(line.group().failedCount, 2);
    EXPECT_EQ(line.header().failedBadge, "2 failed");
    EXPECT_FALSE(runOf({toolCall("t1", "Bash"), toolCall("t2", "Bash")}).header().failedBadge);
}

TEST(FoldedLineModel, SingleRowsTakeTheirLookFromTheirKind)
{
    // The blue passed in is not used: a context row is teal whatever the tint. The markup is taken
    // out of its step.
    const auto context = FoldedLineModel::single(row("c", Kind::context, "Notes <b>here</b>"), TintColor::blue, {});
    EXPECT_EQ(context.header().symbol, "tray.and.arrow.down");
    EXPECT_EQ(context.header().title, "Context");
    EXPECT_EQ(context.header().color, TintColor::teal);
    EXPECT_EQ(context.header().step, "Notes here");

    const auto thought = FoldedLineModel::single(row("k", Kind::thinking, "   "), TintColor::blue, {});
    EXPECT_EQ(thought.header().symbol, "brain");
    EXPECT_EQ(thought.header().title, "Think");
    EXPECT_FALSE(thought.header().step) << "a step of white space is not shown";
    EXPECT_FALSE(thought.header().color);

    const auto pending = FoldedLineModel::single(toolCall("t", "Bash", "ls", Status::pending), TintColor::blue, {});
    EXPECT_TRUE(pending.header().pendingMark);
    EXPECT_EQ(pending.header().symbol, "terminal");
    EXPECT_EQ(pending.header().color, TintColor::green);
    EXPECT_TRUE(pending.header().monospacedStep);
    EXPECT_FALSE(pending.header().countBadge);

    // Only the error flag is set, and that is enough for red to replace the colour of the kind.
    HarnessItem failed = toolCall("t", "Task", "go");
    failed.setIsError(true);
    const auto task = FoldedLineModel::single(failed, TintColor::pink, {});
    EXPECT_EQ(task.header().color, TintColor::red);
    EXPECT_FALSE(task.header().monospacedStep);
}

TEST(FoldedLineModel, SingleRowWithChildrenStepsToItsLastChild)
{
    // The last child's step takes the place of the call's own "Review", so the line shows what the
    // task is doing now. The second child names no parent and still counts, because the list is
    // used as it is passed.
    const auto line = FoldedLineModel::single(toolCall("task", "Task", "Review"), TintColor::blue,
                                              {row("c1", Kind::assistant, "Reading", QStringLiteral("task")),
                                               withInput("c2", "Read", R"({"file_path":"/p/notes.txt"})")});
    EXPECT_EQ(line.header().countBadge, "2");
    EXPECT_EQ(line.header().step, "Read \u00b7 /p/notes.txt");
    EXPECT_EQ(line.latestStep(), "Read \u00b7 /p/notes.txt");
}

TEST(FoldedLineModel, EditDiffOfOneEditOrSeveral)
{
    EXPECT_EQ(diffText(FoldedLineModel::editDiff(
                  Json::parse(R"({"file_path":"/src/a.cpp","old_string":"one\ntwo","new_string":"one\nthree"})"))),
              (QStringList {"@ a.cpp", " one", "-two", "+three"}));
    EXPECT_EQ(diffText(FoldedLineModel::editDiff(Json::parse(R"({"old_string":"a","new_string":"b"})"))),
              (QStringList {"-a", "+b"}))
        << "no file: no marker";
    // The second edit has a number for its old text and no new text, so it gives no lines.
    // Numbering goes by position in the array, hence "edit 3" for the next one. The first edit has
    // just the file marker above it.
    EXPECT_EQ(diffText(FoldedLineModel::editDiff(Json::parse(
                  R"({"file_path":"/x/b.txt","edits":[{"old_string":"a","new_string":"b"},{"old_string":1},)"
                  R"({"old_string":"c","new_string":"d"}]})"))),
              (QStringList {"@ b.txt", "-a", "+b", "@ @@ edit 3 @@", "-c", "+d"}))
        << "an edit without both texts keeps its number";
    // Equal texts leave one unchanged line, and without a file there is no marker to go with it.
    EXPECT_EQ(diffText(FoldedLineModel::editDiff(Json::parse(R"({"edits":[{"old_string":"same","new_string":"same"}]})"))),
              QStringList {"none"})
        << "a single line without a file is not a diff";
    EXPECT_EQ(diffText(FoldedLineModel::editDiff(Json::parse(R"({"command":"ls"})"))), QStringList {"none"});
    // A written file shows its code, not its JSON string with escapes.
    EXPECT_EQ(diffText(FoldedLineModel::editDiff(Json::parse(
                  R"({"file_path":"/d/artboards/home.tsx","content":"export default function Home() {\n  return <p class=\"x\">Hi</p>;\n}\n"})"))),
              (QStringList {"@ home.tsx", "+export default function Home() {", "+  return <p class=\"x\">Hi</p>;", "+}"}));
    EXPECT_EQ(diffText(FoldedLineModel::editDiff(Json::parse(R"({"content":"no file"})"))), QStringList {"none"})
        << "content without a file is not a write";
}

TEST(FoldedLineModel, EqualityIgnoresCopiesButNotChanges)
{
    // Equality has to notice whatever could alter the drawn line, or a view relying on it would
    // keep stale content. Each comparison below changes one thing: the live flag, the tint, the
    // children, the key they hang on, and at last a row.
    const std::vector<HarnessItem> rows = {toolCall("t1", "Bash"), toolCall("t2", "Bash")};
    FoldedLineModel::ChildRows children;
    children.insert("t1", {row("c", Kind::assistant, "x", QStringLiteral("t1"))});
    const auto line = FoldedLineModel::run(rows, TintColor::blue, children, false);
    EXPECT_EQ(line, FoldedLineModel::run(rows, TintColor::blue, children, false));
    EXPECT_NE(line, FoldedLineModel::run(rows, TintColor::blue, children, true));
    EXPECT_NE(line, FoldedLineModel::run(rows, TintColor::green, children, false));
    EXPECT_NE(line, FoldedLineModel::run(rows, TintColor::blue, {}, false));
    FoldedLineModel::ChildRows otherKey;
    otherKey.insert("t2", children.value("t1"));
    EXPECT_NE(line, FoldedLineModel::run(rows, TintColor::blue, otherKey, false)) << "same count, other key";
    std::vector<HarnessItem> changed = rows;
    changed[1].setStatus(Status::ok);
    EXPECT_NE(line, FoldedLineModel::run(changed, TintColor::blue, children, false));
}

TEST(FoldedLineModel, BlockTextIsCutAt6000Characters)
{
    EXPECT_EQ(FoldedLineModel::blockText(QString(7000, QLatin1Char('x'))).size(), 6000);
    EXPECT_EQ(FoldedLineModel::blockText(QStringLiteral("short")), "short");
}

// A step of a megabyte on one line, as an agent's call may carry: the header
// elides it to the row's width, which measures all of it, so it comes cut.
TEST(FoldedLineModel, AHugeStepComesCutForTheHeader)
{
    const QString huge(1 << 20, u'x');
    const auto call = FoldedLineModel::single(toolCall("t", "Bash", huge), TintColor::blue, {});
    // Stops here if there is no step, since the next lines dereference the optional.
    ASSERT_TRUE(call.header().step);
    // The extra character is the ellipsis put after the cut text. A short step, as in the last
    // check, comes back unchanged.
    EXPECT_EQ(call.header().step->size(), FoldedLineModel::headerStepLimit + 1);
    EXPECT_TRUE(call.header().step->endsWith(u'\u2026'));
    EXPECT_EQ(FoldedLineModel::single(toolCall("t", "Bash", "ls -la"), TintColor::blue, {}).header().step, "ls -la");
}
