/*
 * Feeds fixed git output to the ChangeSetParser functions and compares the rows that come back,
 * then checks the change summary, the file tree and the detection of a running git operation.
 * Listing text goes through parseNumstat and parseNameStatus into rows, merge joins those rows
 * with the untracked paths, and markUnmerged works on the list that merge returned. The input is
 * written out as strings and lists, so no repository or git process takes part. Sizes are mostly
 * checked with ASSERT before indexing, because a short vector would otherwise be read past its
 * end.
 */
#include "core/Git/ChangeSet.h"
#include "core/Git/FileTreeNode.h"
#include "core/Git/GitOperation.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::ChangeSetParser;

namespace {

// One numstat path field together with the new and the old path that splitRename has to give for
// it.
struct RenameCase {
    const char* field;
    const char* path;
    // No value means the field is no rename at all, while an empty string means a rename whose old
    // side is empty, as in "{ => b}".
    std::optional<const char*> oldPath;
};

TEST(ChangeSetParser, SplitsRenameForms)
{
    // Text outside the braces belongs to both paths, so "src/{old => new}/a.c" gives src/new/a.c
    // and src/old/a.c. If one side is empty, the two slashes around the braces must become one:
    // the old path of "src/{ => lib}/a.c" is src/a.c, not src//a.c. Braces without an arrow inside
    // are part of a name, so "lib/{x}/a => b" is split at the arrow and lib/{x}/a stays whole.
    const RenameCase cases[] = {
        {"src/{old => new}/a.c", "src/new/a.c", "src/old/a.c"},
        {"src/{ => lib}/a.c", "src/lib/a.c", "src/a.c"},
        {"{a => b}/c.txt", "b/c.txt", "a/c.txt"},
        {"{ => b}", "b", ""},
        {"old.txt => new.txt", "new.txt", "old.txt"},
        {"lib/{x}/a.c", "lib/{x}/a.c", std::nullopt},
        {"lib/{x}/a => b", "b", "lib/{x}/a"},
        {"plain/path.c", "plain/path.c", std::nullopt},
    };
    for (const RenameCase& c : cases) {
        const auto [path, oldPath] = splitRename(QString::fromUtf8(c.field));
        EXPECT_EQ(path, QString::fromUtf8(c.path)) << c.field;
        EXPECT_EQ(oldPath, c.oldPath ? std::optional(QString::fromUtf8(*c.oldPath)) : std::nullopt) << c.field;
    }
}

TEST(ChangeSetParser, ReadsNumstatLines)
{
    // Six lines go in and four rows come out: the third has no path field and the fourth an empty
    // one, so both are dropped. The carriage return after src/app.c must not end up in the path.
    const auto rows = parseNumstat(QStringLiteral("12\t3\tsrc/app.c\r\n-\t-\tlogo.png\n1\t2\n4\t5\t\n"
                                                  "7\tx\ta\tb.txt\n1\t1\tsrc/{old => new}/a.c\n"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (NumstatRow {QStringLiteral("src/app.c"), std::nullopt, 12, 3}));
    EXPECT_TRUE(rows[1].binary());
    EXPECT_EQ(rows[2].path, QStringLiteral("a\tb.txt")); // the rest of the line, tabs included
    EXPECT_EQ(rows[2].added, 7);
    // The x is not a number, so that one count stays unset while the row and its added count of 7
    // are kept.
    EXPECT_FALSE(rows[2].removed);
    EXPECT_EQ(rows[3].oldPath, QStringLiteral("src/old/a.c"));
}

TEST(ChangeSetParser, ReadsNameStatusLines)
{
    // Eight lines give six rows. "M" alone has no path and the line starting with a tab has no
    // status, so these two are dropped. The digits after R and C are git's similarity score and do
    // not change the kind.
    const auto rows = parseNameStatus(QStringLiteral(
        "R087\told.c\tnew.c\nC100\ta.c\tb.c\nR100\tx\nX\tf\nM\n\tempty\nD\tgone.txt\r\nA\t\n"));
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (NameStatusRow {QStringLiteral("new.c"), QStringLiteral("old.c"), ChangeKind::renamed}));
    EXPECT_EQ(rows[1], (NameStatusRow {QStringLiteral("b.c"), QStringLiteral("a.c"), ChangeKind::copied}));
    EXPECT_EQ(rows[2], (NameStatusRow {QStringLiteral("x"), std::nullopt, ChangeKind::renamed}));
    // An unknown status letter falls back to modified, so the file still appears in the list.
    EXPECT_EQ(rows[3], (NameStatusRow {QStringLiteral("f"), std::nullopt, ChangeKind::modified}));
    EXPECT_EQ(rows[4], (NameStatusRow {QStringLiteral("gone.txt"), std::nullopt, ChangeKind::deleted}));
    EXPECT_EQ(rows[5].path, QString()); // an empty path field stays a row
}

TEST(ChangeSetParser, UnquotesGitsQuotedNames)
{
    // Git writes non-ASCII bytes as octal escapes. \303\251 are the two UTF-8 bytes of one letter,
    // so they must be decoded together and not as one character each.
    EXPECT_EQ(unquoted(QStringLiteral(R"("caf\303\251.txt")")), QStringLiteral("café.txt"));
    EXPECT_EQ(unquoted(QStringLiteral(R"("a\tb \"q\"\\.txt")")), QStringLiteral("a\tb \"q\"\\.txt"));
    // 9 is no octal digit, so the whole text comes back unchanged, quotes included, instead of
    // half decoded.
    EXPECT_EQ(unquoted(QStringLiteral(R"("broken\9.txt")")), QStringLiteral(R"("broken\9.txt")"));
    EXPECT_EQ(unquoted(QStringLiteral("plain.txt")), QStringLiteral("plain.txt"));

    // Git may quote just one side of a rename, so the old and the new name are unquoted
    // independently. These literals are not raw, hence the doubled backslashes.
    const auto numstat = parseNumstat(QStringLiteral("1\t0\t\"caf\\303\\251.txt\"\n"
                                                     "0\t0\t\"old\\tname.c\" => new.c\n"
                                                     "0\t0\told.c => \"n\\303\\251w.c\"\n"));
    ASSERT_EQ(numstat.size(), 3u);
    EXPECT_EQ(numstat[0].path, QStringLiteral("café.txt"));
    EXPECT_EQ(numstat[1].path, QStringLiteral("new.c"));
    EXPECT_EQ(numstat[1].oldPath, QStringLiteral("old\tname.c"));
    EXPECT_EQ(numstat[2].path, QStringLiteral("néw.c"));
    EXPECT_EQ(numstat[2].oldPath, QStringLiteral("old.c"));

    const auto status = parseNameStatus(QStringLiteral("R100\t\"old\\tname.c\"\tnew.c\nM\t\"caf\\303\\251.txt\"\n"));
    EXPECT_EQ(status[0].oldPath, QStringLiteral("old\tname.c"));
    EXPECT_EQ(status[1].path, QStringLiteral("café.txt"));
    EXPECT_EQ(listedPaths(QStringLiteral("\"caf\\303\\251.txt\"\nb\n")), (QStringList {QStringLiteral("café.txt"), QStringLiteral("b")}));
}

TEST(ChangeSetParser, MergesListingsInOrderWithUntrackedLast)
{
    // a.c is listed twice on both sides: the later counts win, 5 and 6, but the first status wins,
    // modified. only-numstat.c has no status row and so gets no entry.
    const auto numstat = parseNumstat(QStringLiteral("-\t-\tlogo.png\n1\t1\ta.c\n5\t6\ta.c\n9\t9\tonly-numstat.c\n"));
    const auto status = parseNameStatus(QStringLiteral("M\tlogo.png\nM\ta.c\nA\ta.c\nD\tgone.c\n"));
    // Untracked paths are sorted and lose their duplicates, and gone.c is skipped because the
    // status rows already name it. Three listed files plus Z and a make five.
    const auto files = merge(numstat, status, {QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("Z"), QStringLiteral("gone.c")});
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0], (ChangedFile {QStringLiteral("logo.png"), std::nullopt, ChangeKind::modified, std::nullopt, std::nullopt, true}));
    EXPECT_EQ(files[1], (ChangedFile {QStringLiteral("a.c"), std::nullopt, ChangeKind::modified, 5, 6, false}));
    // Without a numstat row the counts stay unset, which is different from zero changed lines.
    EXPECT_EQ(files[2], (ChangedFile {QStringLiteral("gone.c"), std::nullopt, ChangeKind::deleted, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(files[3].path, QStringLiteral("Z"));
    EXPECT_EQ(files[3].kind, ChangeKind::untracked);
    EXPECT_EQ(files[4].path, QStringLiteral("a"));
    EXPECT_TRUE(merge({}, {}, {}).empty());
    EXPECT_TRUE(parseNumstat(QStringLiteral("\n\r\n")).empty());
}

TEST(ChangeSetParser, UnmergedPathsAreMarkedWhateverTheDiffNamedThem)
{
    // git diff <commit> --name-status prints "M" for a conflicted path.
    const auto listed = merge(parseNumstat(QStringLiteral("4\t0\tsrc/clash.c\n1\t0\tok.c\n")),
        parseNameStatus(QStringLiteral("M\tsrc/clash.c\nM\tok.c\n")), {QStringLiteral("new.txt")});
    // src/clash.c is already in the list, so its kind changes in place, and naming it twice has no
    // further effect. The quoted path is new and goes in before new.txt, which makes four files
    // from three.
    const auto files = markUnmerged(listed, listedPaths(QStringLiteral("src/clash.c\n\"both\\tadded.c\"\nsrc/clash.c\n")));
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], (ChangedFile {QStringLiteral("src/clash.c"), std::nullopt, ChangeKind::unmerged, 4, 0, false}))
        << "the counts stay";
    EXPECT_EQ(files[1].kind, ChangeKind::modified);
    EXPECT_EQ(files[2], (ChangedFile {QStringLiteral("both\tadded.c"), std::nullopt, ChangeKind::unmerged, {}, {}, false}))
        << "one the diff did not name joins ahead of the untracked files, once";
    EXPECT_EQ(files[3].kind, ChangeKind::untracked);
    EXPECT_EQ(markUnmerged(listed, {}), listed);
}

TEST(GitOperation, TheGitFolderTellsWhichOperationIsInProgress)
{
    // Names that can lie in a git folder while nothing is running. They are added to each case, so
    // taking one of them for a marker would break the cases that expect no value.
    const QStringList atRest {"HEAD", "ORIG_HEAD", "config", "index", "refs", "FETCH_HEAD", "AUTO_MERGE"};
    const struct {
        QStringList markers;
        std::optional<GitOperation> operation;
    } cases[] = {
        {{}, std::nullopt},
        {{"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE"}, GitOperation::merge},
        {{"rebase-merge"}, GitOperation::rebase},
        {{"rebase-apply"}, GitOperation::rebase},
        // A rebase stopped on a pick is a rebase, not a cherry-pick.
        {{"rebase-merge", "CHERRY_PICK_HEAD", "REBASE_HEAD"}, GitOperation::rebase},
        {{"CHERRY_PICK_HEAD", "sequencer"}, GitOperation::cherryPick},
        {{"REVERT_HEAD"}, GitOperation::revert},
        {{"merge_head", "SQUASH_MSG", "rebase-merged"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gitOperationInProgress(atRest + c.markers), c.operation) << c.markers.join(' ').toStdString();
    EXPECT_EQ(gitOperationNote(GitOperation::cherryPick), "A cherry-pick is in progress in this folder.");
}

TEST(ChangeSetParser, SummaryAndNameParts)
{
    // A missing count adds nothing to the totals: added is 3 + 1 = 4 and removed is 0 + 2 = 2.
    const ChangeSummary summary({{QStringLiteral("a/b/c.txt"), std::nullopt, ChangeKind::added, 3, std::nullopt, false},
        {QStringLiteral("README"), std::nullopt, ChangeKind::modified, 1, 2, false}});
    EXPECT_EQ(summary.count(), 2);
    EXPECT_EQ(summary.added, 4);
    EXPECT_EQ(summary.removed, 2);
    EXPECT_EQ(summary.files[0].fileName(), QStringLiteral("c.txt"));
    EXPECT_EQ(summary.files[0].directory(), QStringLiteral("a/b"));
    EXPECT_EQ(summary.files[1].directory(), QString());
    const ChangedFile dir {QStringLiteral("dir/"), std::nullopt, ChangeKind::added, {}, {}, false};
    EXPECT_EQ(dir.fileName(), QString());
    EXPECT_EQ(dir.directory(), QStringLiteral("dir"));
    EXPECT_EQ(ChangedFile::fromJson(JsonDecoder(summary.files[0].toJson())), summary.files[0]);
}

// Returns the names of one level in order and does not go down into the children.
QStringList treeNames(const std::vector<FileTreeNode>& nodes)
{
    QStringList names;
    for (const FileTreeNode& node : nodes)
        names << node.name;
    return names;
}

TEST(FileTree, FoldersFirstInNaturalOrder)
{
    EXPECT_TRUE(FileTreeNode::build({}, {}).empty());
    const auto top = FileTreeNode::build({QStringLiteral("b.txt"), QStringLiteral("a/x.txt")}, {});
    ASSERT_EQ(treeNames(top), (QStringList {QStringLiteral("a"), QStringLiteral("b.txt")}));
    EXPECT_TRUE(top[0].isDirectory);
    EXPECT_EQ(top[0].children[0].path, QStringLiteral("a/x.txt"));
    EXPECT_FALSE(top[0].containsChanges);

    // Runs of digits compare as numbers, so file2 precedes file10; plain text order would put
    // file10 first.
    EXPECT_EQ(treeNames(FileTreeNode::build({QStringLiteral("file10"), QStringLiteral("file2"), QStringLiteral("File1")}, {})),
        (QStringList {QStringLiteral("File1"), QStringLiteral("file2"), QStringLiteral("file10")}));
}

TEST(FileTree, OddPathsAndMarks)
{
    // Empty segments are ignored, so "x//y/" becomes x/y, while "///" and the empty path have no
    // segment left and add no node.
    const auto slashes = FileTreeNode::build({QStringLiteral("x//y/"), QStringLiteral("///"), QString()}, {});
    ASSERT_EQ(slashes.size(), 1u);
    EXPECT_EQ(slashes[0].children[0].path, QStringLiteral("x/y"));

    // a is named as a file and, through a/b, also as a folder. One node stands for both and must
    // be a folder, since it has b below it.
    const auto shadowed = FileTreeNode::build({QStringLiteral("a"), QStringLiteral("a/b")}, {});
    ASSERT_EQ(shadowed.size(), 1u);
    EXPECT_TRUE(shadowed[0].isDirectory);

    const ChangedFile deep {QStringLiteral("a/b/c/d.txt"), std::nullopt, ChangeKind::modified, 1, 0, false};
    // The mark climbs from d.txt through c and b to a, but does not spread to e.txt or z.txt.
    // Below a/b, e.txt has index 1 because the folder c comes first.
    const auto tree = FileTreeNode::build({QStringLiteral("a/b/c/d.txt"), QStringLiteral("a/b/e.txt"), QStringLiteral("z.txt")}, {deep});
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_TRUE(tree[0].containsChanges);
    EXPECT_TRUE(tree[0].children[0].containsChanges); // a/b
    EXPECT_TRUE(tree[0].children[0].children[0].containsChanges); // a/b/c
    EXPECT_EQ(tree[0].children[0].children[0].children[0].change, deep);
    EXPECT_FALSE(tree[0].children[0].children[1].containsChanges); // a/b/e.txt
    EXPECT_FALSE(tree[1].containsChanges);

    // The path listing does not contain the deleted file, so its node has to come from the list of
    // changes.
    const ChangedFile removed {QStringLiteral("gone.txt"), std::nullopt, ChangeKind::deleted, {}, {}, false};
    const auto withDeleted = FileTreeNode::build({QStringLiteral("kept.txt")}, {removed});
    EXPECT_EQ(treeNames(withDeleted), (QStringList {QStringLiteral("gone.txt"), QStringLiteral("kept.txt")}));
}

} // namespace
