// The Changes model against real git (a clone of a bare origin) and the fake gh.

#include "tests/app/Changes/ChangesFixture.h"

#include "core/Foundation/Defaults.h"
#include "core/Memory/MemoryStore.h"
#include "core/Tasks/TaskFile.h"

#include <QRegularExpression>

#include <QElapsedTimer>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using ChangesModelGit = ChangesFixture;

// Keeps the order of the model's list, so the tests that compare the result with a literal list
// check the order of the files as well as which files are there.
QStringList changedPaths(const ChangesModel& model)
{
    QStringList paths;
    for (const ChangedFile& file : model.files())
        paths << file.path;
    return paths;
}

// Finds a node by its full path, walking down one folder at a time. For "src/app.c" the node "src"
// is not equal but "src/" is a prefix, so the search goes on in its children and their answer is
// final. The added slash keeps a folder "src" from claiming "src2/a.c". The pointer refers into
// the nodes passed in, so it must not be kept after the tree is replaced; a path that is not there
// gives null.
const FileTreeNode* treeNode(const std::vector<FileTreeNode>& nodes, const QString& path)
{
    for (const FileTreeNode& node : nodes) {
        if (node.path == path)
            return &node;
        if (path.startsWith(node.path + "/"))
            return treeNode(node.children, path);
    }
    return nullptr;
}

TEST_F(ChangesModelGit, ListsCommittedModifiedAndUntrackedAgainstTheRemoteDefault)
{
    makeFeatureClone();
    addProject(work, false);
    ChangesModel& model = makeModel();
    // The kind is already set before the first refresh, because the project was added without
    // GitHub.
    EXPECT_EQ(model.gitHub().kind, GitHubAvailability::Kind::notConnected);
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.error(), std::nullopt);
    EXPECT_EQ(model.branch(), QString("feat"));
    EXPECT_EQ(model.baseRef(), QString("origin/main"));
    EXPECT_EQ(changedPaths(model), (QStringList {"README.md", "src/committed.c", "notes.txt"}));
    EXPECT_EQ(model.files()[0].kind, ChangeKind::modified);
    EXPECT_EQ(model.files()[1].kind, ChangeKind::added);
    EXPECT_EQ(model.files()[1].added, 2);
    EXPECT_EQ(model.files()[2].kind, ChangeKind::untracked);
    // The tree holds the whole project, not just the changes: src/app.c is unchanged and still has
    // a node. The two checks on "src" and "src/app.c" then show that a folder is marked for a
    // change inside it while its unchanged file is not.
    for (const char* path : {"README.md", "src/app.c", "src/committed.c", "notes.txt"})
        EXPECT_NE(treeNode(model.tree(), path), nullptr) << path;
    EXPECT_TRUE(treeNode(model.tree(), "src")->containsChanges);
    EXPECT_FALSE(treeNode(model.tree(), "src/app.c")->containsChanges);
    EXPECT_TRUE(treeNode(model.tree(), "notes.txt")->change.has_value());
    EXPECT_TRUE(ghRuns().empty()) << "no gh tool: gh never runs";
    EXPECT_FALSE(model.isRefreshing());
    EXPECT_TRUE(model.lastRefresh().has_value());
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(relay->gitLimits.isEmpty());
    for (const HostTimeLimit limit : relay->gitLimits)
        EXPECT_EQ(limit, ChangesModel::refreshGitTimeLimit) << "each of a refresh's runs has the default limit";
}

// A `.gitignore` that is a FIFO holds git's listing of untracked files in its open for ever.
TEST_F(ChangesModelGit, AListingHeldByAFifoFailsTheRefreshWithinItsLimitAndLeavesNoChild)
{
    // The clone has to be complete before the FIFO takes the place of .gitignore, since reading
    // that file blocks until some process opens the other end for writing, and here none does.
    makeFeatureClone();
    ASSERT_EQ(::mkfifo(QFile::encodeName(work + "/.gitignore").constData(), 0600), 0);
    addProject(work, false);
    ChangesModel& model = makeModel();
    // A short limit keeps the test quick, and it is also the number in the expected message: 500
    // ms is written as 0.5 seconds.
    model.setRefreshTimeLimit(std::chrono::milliseconds(500));
    QList<QFuture<void>> refreshes;
    // All three calls are made without a turn of the event loop between them. The first starts a
    // run, the other two wait for one shared run after it, so the listing is tried twice and not
    // three times.
    for (int i = 0; i < 3; ++i)
        refreshes << model.refresh();
    for (const QFuture<void>& refresh : refreshes)
        ASSERT_TRUE(finished(refresh));
    EXPECT_EQ(model.error(), QString("git timed out after 0.5 seconds."));
    // The query for tracked changes ended before the held one, so its two files are listed. Just
    // notes.txt, which comes from the held listing, is absent.
    EXPECT_EQ(changedPaths(model), (QStringList {"README.md", "src/committed.c"})) << "what git could list stays";
    EXPECT_FALSE(model.isRefreshing());
    EXPECT_EQ(relay->gitCalls.count("ls-files --others --exclude-standard"), 2) << "three refreshes, two runs";
    // Ending the wait is not enough: the git process blocked in its open has to be gone too, or
    // each refresh would leave one more behind in this folder.
    EXPECT_TRUE(runningChildrenIn(QStringLiteral("git"), work).isEmpty());
}

TEST_F(ChangesModelGit, AGitRunThatEndsCancelledIsReadAsFailedAndTheRefreshEnds)
{
    makeFeatureClone();
    addProject(work, false);
    ChangesModel& model = makeModel();
    // Listing the untracked files ends without an answer.
    relay->gitCancelled = [](const QStringList& arguments) { return arguments.contains(QStringLiteral("--others")); };
    // The future has to finish although one of its git runs was cancelled. If the cancellation
    // were passed on instead of being read as a failure, the refresh could stay open and block the
    // ones queued after it.
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_FALSE(model.isRefreshing());
    EXPECT_EQ(changedPaths(model), (QStringList {"README.md", "src/committed.c"})) << "no untracked file was listed";
}

TEST_F(ChangesModelGit, FallsBackToALocalMasterOrToTheWorkingTreeAlone)
{
    // A repository made with init has no remote, so there is no origin/main to compare with and
    // the model has to look for a local branch.
    work = dir.path() + "/plain";
    QDir().mkpath(work);
    git(work, {"init", "--quiet", "-b", "master"});
    write(work + "/a.txt", "a\n");
    git(work, {"add", "."});
    git(work, {"commit", "--quiet", "-m", "a"});
    // The branch starts after a.txt was committed, so topic differs from master by b.txt alone.
    git(work, {"checkout", "--quiet", "-b", "topic"});
    write(work + "/b.txt", "b\n");
    git(work, {"add", "."});
    git(work, {"commit", "--quiet", "-m", "b"});
    addProject(work, false);
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.baseRef(), QString("master"));
    EXPECT_EQ(changedPaths(model), QStringList {"b.txt"});

    // No base at all: only what is not committed.
    git(work, {"branch", "-m", "master", "trunk"});
    write(work + "/a.txt", "changed\n");
    write(work + "/new.txt", "n\n");
    ASSERT_TRUE(finished(model.refresh()));
    // The earlier base must be dropped and not kept from the last refresh. Without a base b.txt
    // leaves the list, since it is committed, and what remains is the edited a.txt followed by the
    // untracked new.txt.
    EXPECT_EQ(model.baseRef(), std::nullopt);
    EXPECT_EQ(changedPaths(model), (QStringList {"a.txt", "new.txt"}));
}

TEST_F(ChangesModelGit, TheAppsRuntimeFilesNeverShowAsThePersonsChanges)
{
    work = dir.path() + "/plain";
    QDir().mkpath(work);
    git(work, {"init", "--quiet", "-b", "main"});
    write(work + "/README.md", "hello\n");
    git(work, {"add", "."});
    git(work, {"commit", "--quiet", "-m", "start"});
    const TaskFile board(work);
    // Three tasks give at least three record files, which is the lower bound checked below.
    for (const char* title : {"Draw the icon", "Write the notes", "Ship it"})
        board.update([title](TaskPlan& plan) { plan.addTaskAnywhere(QString::fromUtf8(title)); });
    MemoryStore::RememberRequest fact;
    fact.kind = MemoryKind::fact;
    fact.title = QStringLiteral("The build uses Ninja");
    fact.decision = QStringLiteral("Configure with -G Ninja.");
    MemoryStore::remember(fact, work, LocalHost::shared());
    // Proves that the lock file is on disk. Otherwise its absence from git's listing could just
    // mean that it had not been written.
    ASSERT_TRUE(QFile::exists(work + "/.mirovanti/tasks/.lock"));
    // What a crash in the middle of a write leaves behind.
    write(work + "/.mirovanti/memory/facts/.build.md.new-1f2e3d", "half\n");
    // The 32 letters stand in for the random ending of a temporary name; the "aaaa" in the filter
    // below looks for this file.
    write(work + "/.mirovanti/tasks/.T1.1.json." + QByteArray(32, 'a'), "half\n");

    QStringList listed;
    for (const QString& line : git(work, {"status", "--porcelain", "--untracked-files=all"}).out().split('\n', Qt::SkipEmptyParts))
        listed << line.mid(3);
    const QString shown = listed.join(", ");
    EXPECT_TRUE(listed.contains(".mirovanti/.gitignore")) << shown.toStdString();
    // Matches files directly in the tasks folder whose names do not start with a dot, so leftovers
    // such as .lock cannot help to reach the count.
    const QStringList records = listed.filter(QRegularExpression("^\\.mirovanti/tasks/[^.][^/]*$"));
    EXPECT_GE(records.size(), 3) << "the task records stay the project's: " << shown.toStdString();
    EXPECT_EQ(listed.filter(QRegularExpression("^\\.mirovanti/memory/facts/[^.][^/]*\\.md$")).size(), 1) << shown.toStdString();
    // The first filter keeps names that start with a dot, the second the three kinds of leftover:
    // lock, new- and the long temporary ending. The listed .mirovanti/.gitignore passes the first
    // but not the second, so it does not fail the check.
    EXPECT_TRUE(listed.filter(QRegularExpression("/\\.[^/]*$")).filter(QRegularExpression("lock|new-|aaaa")).isEmpty())
        << shown.toStdString();

    addProject(work, false);
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    QStringList panel = changedPaths(model);
    // Both lists are sorted because the model's order need not be that of git status; what counts
    // is that the two name the same files.
    panel.sort();
    listed.sort();
    EXPECT_EQ(panel, listed) << panel.join(", ").toStdString();

    // A .gitignore the person wrote there is theirs.
    write(work + "/.mirovanti/.gitignore", "*\n");
    // A further write to the board is what could put the app's own .gitignore back over the
    // person's, so the file is read after it.
    board.update([](TaskPlan& plan) { plan.addTaskAnywhere(QStringLiteral("Another")); });
    QFile mine(work + "/.mirovanti/.gitignore");
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "*\n");
}

TEST_F(ChangesModelGit, QuotedNamesArriveAsTheirRealNames)
{
    makeFeatureClone();
    write(work + "/caf\u00e9.txt", "x\n");
    addProject(work, false);
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    // By default git prints a name like this in quotes with octal escapes, as "caf\303\251.txt".
    // The model has to turn that back into the real name before it goes into the list.
    EXPECT_TRUE(changedPaths(model).contains(QString::fromUtf8("caf\u00e9.txt"))) << changedPaths(model).join(',').toStdString();
    const auto file = std::find_if(model.files().begin(), model.files().end(), [](const ChangedFile& f) { return f.kind == ChangeKind::untracked && f.path.startsWith("caf"); });
    ASSERT_NE(file, model.files().end());
    // Asking for the diff shows that the decoded name also works on the way back to git: with the
    // escaped form git would find no such file and there would be no "+x".
    const auto diff = model.diff(*file);
    ASSERT_TRUE(finished(diff));
    EXPECT_TRUE(diff.result().contains("+x")) << diff.result().toStdString();
}

// git stops in the middle of an operation on a conflict; the test's git call
// then fails, as it does for a person.
TEST_F(ChangesModelGit, AConflictedPathIsUnmergedAndTheOperationInProgressIsNamed)
{
    makeFeatureClone();
    addProject(work, false);
    // Commits the edit of README.md on feat. The branch side then changes the same file from main
    // in another way, so bringing the two together must conflict.
    git(work, {"commit", "--quiet", "-am", "feature readme"});
    git(work, {"checkout", "--quiet", "-b", "side", "main"});
    write(work + "/README.md", "hello\nfrom side\n");
    git(work, {"commit", "--quiet", "-am", "side readme"});
    git(work, {"checkout", "--quiet", "feat"});
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.operation(), std::nullopt);
    // A copy, since each refresh below replaces the model's list. The end of the test compares
    // against it to show that the aborted operations left nothing behind.
    const std::vector<ChangedFile> atRest = model.files();

    // Each row holds the command that stops on the conflict, the command that undoes it, and what
    // the model must report in between. The last row needs a reset, because a squash merge records
    // no merge in progress that --abort could end.
    const struct {
        QStringList start;
        QStringList abort;
        GitOperation operation;
        QString note; // as the Changes card says it
    } cases[] = {
        {{"merge", "--quiet", "side"}, {"merge", "--abort"}, GitOperation::merge, "A merge is in progress in this folder."},
        {{"rebase", "--quiet", "side"}, {"rebase", "--abort"}, GitOperation::rebase,
         "A rebase is in progress in this folder."},
        {{"cherry-pick", "side"}, {"cherry-pick", "--abort"}, GitOperation::cherryPick,
         "A cherry-pick is in progress in this folder."},
        // No operation recorded, only the conflicts in the index.
        {{"merge", "--squash", "side"}, {"reset", "--quiet", "--hard"}, GitOperation::conflicts,
         "This folder has unresolved conflicts."},
    };
    // The rows run one after another in the same clone, so each abort must bring feat back to its
    // clean state before the next operation can start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.join(' ').toStdString());
        EXPECT_NE(git(work, c.start, false).exitCode, 0) << "a conflict stops it";
        ASSERT_TRUE(finished(model.refresh()));
        EXPECT_EQ(model.operation(), c.operation);
        EXPECT_EQ(model.operation() ? gitOperationNote(*model.operation()) : QString(), c.note);
        const auto readme = std::find_if(model.files().begin(), model.files().end(),
            [](const ChangedFile& file) { return file.path == "README.md"; });
        ASSERT_NE(readme, model.files().end());
        EXPECT_EQ(readme->kind, ChangeKind::unmerged);
        EXPECT_EQ(treeNode(model.tree(), "README.md")->change->kind, ChangeKind::unmerged);
        git(work, c.abort);
    }
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.operation(), std::nullopt);
    EXPECT_EQ(model.files(), atRest);
}

TEST_F(ChangesModelGit, AFailingBranchQueryKeepsTheListAndSaysWhy)
{
    makeFeatureClone();
    addProject(work, false);
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    // A copy again, so that the comparison is with the list as it was before the failing refresh.
    const auto before = model.files();
    // Every git run now exits with 128 and prints nothing, so the sentence expected below has to
    // come from the model and not from git's own error text.
    relay->gitAnswer = [](const QStringList&) { return std::optional(HostGitResult {128, {}, {}}); };
    ASSERT_TRUE(finished(model.refresh()));
    EXPECT_EQ(model.error(), QString("This folder is not a git repository."));
    EXPECT_EQ(model.files(), before);
    EXPECT_EQ(model.branch(), QString("feat"));
}

// Callers during a refresh share the one run that follows it.
TEST_F(ChangesModelGit, RefreshesAskedForDuringARunShareOneRunAfterIt)
{
    makeFeatureClone();
    addProject(work, false);
    ChangesModel& model = makeModel();
    const QFuture<void> first = model.refresh();
    const QFuture<void> second = model.refresh();
    const QFuture<void> third = model.refresh();
    ASSERT_TRUE(finished(second));
    ASSERT_TRUE(finished(third));
    // The second refresh runs after the first, so once it is finished the first must be as well.
    EXPECT_TRUE(first.isFinished());
    // The branch query runs once in each refresh and so counts the runs: one for the first call,
    // one shared by the second and third.
    EXPECT_EQ(relay->gitCalls.count("rev-parse --abbrev-ref HEAD"), 2);
}

TEST_F(ChangesModelGit, AutoRefreshCountsItsViewers)
{
    makeFeatureClone();
    addProject(work, false);
    ChangesModel& model = makeModel();
    model.startAutoRefresh();
    model.startAutoRefresh();
    // Two starts and one stop leave one viewer, so refreshing goes on; the next stop brings the
    // count to 0 and ends it. The third stop has no start to match and must leave the count at 0,
    // not -1, or the next viewer would not start it again.
    model.stopAutoRefresh();
    EXPECT_TRUE(model.isAutoRefreshing());
    model.stopAutoRefresh();
    EXPECT_FALSE(model.isAutoRefreshing());
    model.stopAutoRefresh();
    EXPECT_EQ(model.visibleCount(), 0);
    // Stopping does not end a refresh that is already under way, so the test waits for it before
    // the fixture is taken down.
    EXPECT_TRUE(waitUntil([&] { return !model.isRefreshing(); }));
}

TEST_F(ChangesModelGit, DiffsOfUntrackedRenamedAndFailingFiles)
{
    makeFeatureClone();
    // The rename is staged but not committed, and the content is unchanged, so git's rename
    // detection pairs the two names.
    git(work, {"mv", "src/app.c", "src/main.c"});
    addProject(work, false);
    ChangesModel& model = makeModel();
    ASSERT_TRUE(finished(model.refresh()));
    const auto untracked = std::find_if(model.files().begin(), model.files().end(), [](const ChangedFile& f) { return f.path == "notes.txt"; });
    ASSERT_NE(untracked, model.files().end());
    const QFuture<QString> text = model.diff(*untracked);
    // Asked for before the first answer is in, so the second call has to join the running diff
    // instead of starting its own.
    const QFuture<QString> again = model.diff(*untracked);
    ASSERT_TRUE(finished(text));
    ASSERT_TRUE(finished(again));
    EXPECT_TRUE(text.result().contains("+untracked"));
    // An untracked file is not in the index and a plain diff would show nothing, hence the
    // comparison with /dev/null. In this mode git exits with 1 when the files differ, which must
    // not be read as a failure.
    EXPECT_EQ(relay->gitCalls.count("diff --no-index -- /dev/null notes.txt"), 1) << "the same key runs once";

    const auto renamed = std::find_if(model.files().begin(), model.files().end(), [](const ChangedFile& f) { return f.kind == ChangeKind::renamed; });
    ASSERT_NE(renamed, model.files().end());
    EXPECT_EQ(renamed->oldPath, QString("src/app.c"));
    ASSERT_TRUE(finished(model.diff(*renamed)));
    // Both paths are passed because git can pair a rename only when it sees both sides; with the
    // new path alone the file would look wholly added. The base is given as a full commit hash,
    // not as a branch name.
    EXPECT_EQ(relay->gitCalls.filter(QRegularExpression("^diff -M [0-9a-f]{40} -- src/app.c src/main.c$")).size(), 1)
        << relay->gitCalls.join('\n').toStdString();

    // A failing diff gives "" and is not tried again before the next refresh.
    relay->gitAnswer = [](const QStringList& args) {
        return args.first() == "diff" ? std::optional(HostGitResult {128, {}, "fatal"}) : std::nullopt;
    };
    // README.md has not been diffed yet in this test, so the failure is the first result kept for
    // it.
    const ChangedFile readme = model.files()[0];
    const QFuture<QString> failed = model.diff(readme);
    ASSERT_TRUE(finished(failed));
    EXPECT_EQ(failed.result(), QString());
    // The forced failure is lifted, so the empty text that follows can only come from the kept
    // result.
    relay->gitAnswer = nullptr;
    const QFuture<QString> cached = model.diff(readme);
    ASSERT_TRUE(finished(cached));
    EXPECT_EQ(cached.result(), QString());
    ASSERT_TRUE(finished(model.refresh()));
    const QFuture<QString> fresh = model.diff(model.files()[0]);
    ASSERT_TRUE(finished(fresh));
    EXPECT_FALSE(fresh.result().isEmpty());
}

TEST_F(ChangesModelGit, TheMergeMethodIsRememberedPerProject)
{
    addProject(dir.path(), false);
    EXPECT_EQ(makeModel().mergeMethod(), MergeMethod::squash);
    // The stored text must match exactly: "Rebase" with a capital is not recognised and falls back
    // to squash, the same as when nothing is stored. A new model is made for each value, as the
    // setting is read when a model is made.
    for (const auto& [stored, method] : {std::pair {"rebase", MergeMethod::rebase}, {"Rebase", MergeMethod::squash}, {"merge", MergeMethod::merge}}) {
        Defaults::standard().setValue(ChangesModel::mergeMethodKey(project.id), QString(stored));
        EXPECT_EQ(makeModel().mergeMethod(), method) << stored;
    }
    EXPECT_TRUE(ChangesModel::mergeMethodKey(project.id).endsWith(uuidText(project.id)));
    // The text of the id is part of the key, so its upper case matters: a change of case would
    // lose every stored choice.
    EXPECT_EQ(uuidText(project.id), uuidText(project.id).toUpper());
    makeModel().setMergeMethod(MergeMethod::rebase);
    EXPECT_EQ(Defaults::standard().storedString(ChangesModel::mergeMethodKey(project.id)), QString("rebase"));
}

TEST_F(ChangesModelGit, OneModelPerFolder)
{
    addProject(dir.path(), false);
    // The folder x is not created here, so "/x/.." has to be resolved from the text of the path.
    // Both spellings must lead to the same object.
    ChangesModel& first = ChangesModel::model(project, dir.path() + "/x/..");
    EXPECT_EQ(&ChangesModel::model(project, dir.path()), &first);
    Project other = project;
    other.id = QUuid::createUuid();
    // The same folder with another project id must not give back the first project's model. The
    // reference first is not used after this call.
    ChangesModel& replaced = ChangesModel::model(other, dir.path());
    EXPECT_EQ(replaced.project().id, other.id);
}

} // namespace
