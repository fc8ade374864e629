/*
 * Checks how WorktreeCleanup picks the linked worktrees that can go without losing work, and how
 * it removes one. Its parse reads git's NUL-separated worktree listing, scan turns a project's
 * worktrees into candidates with a reason each, and remove looks at one candidate again before
 * acting. Candidates are a snapshot, so a change between scan and removal has to stop the removal.
 * The fixture adds a bare origin whose default branch is main, and the scan and removal cases
 * build real worktrees with git.
 */
#include "tests/app/Worktrees/WorktreeFixture.h"

#include "app/Harness/Parts/WorktreeCleanup.h"

#include <QtConcurrent>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// git as a script that notes the folder and arguments of every run.
struct LoggedCleanupGit {
    explicit LoggedCleanupGit(const QString& folder)
        : log(folder + "/git.log")
        , saved(EngineWorkspace::steps().program)
    {
        const QString script = folder + "/git-logged";
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // Each run adds one line, the working folder and the arguments split by a bar, and exec
        // then hands over to git, so output and exit code are unchanged.
        file.write("#!/bin/sh\nprintf '%s|%s\\n' \"$PWD\" \"$*\" >> '" + log.toUtf8() + "'\nexec /usr/bin/git \"$@\"\n");
        file.close();
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EngineWorkspace::steps().program = script;
    }
    ~LoggedCleanupGit() { EngineWorkspace::steps().program = saved; }
    QStringList runs() const
    {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }
    QString log;
    QString saved;
};

class WorktreeCleanupTest : public WorktreeFixture {
protected:
    void SetUp() override
    {
        WorktreeFixture::SetUp();
        // The order matters: the push creates refs/remotes/origin/main, and set-head can only
        // point origin/HEAD at a ref that exists.
        git({"init", "-q", "--bare", origin()}, dir.path());
        git({"remote", "add", "origin", origin()});
        git({"push", "-q", "origin", "main"});
        git({"remote", "set-head", "origin", "main"});
    }

    QString origin() const { return dir.path() + "/origin.git"; }
    QString tree(const QString& name) const { return dir.path() + "/wt/" + name; }

    void commitIn(const QString& folder, const QString& file, const QByteArray& bytes) const
    {
        writeFile(folder + "/" + file, bytes);
        git({"add", "-A"}, folder);
        git({"-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "-q", "-m", file}, folder);
    }

    // name → reason text, or "" for a worktree the scan left out.
    QMap<QString, QString> reasons(const QList<WorktreeCleanup::Candidate>& candidates, const QStringList& names) const
    {
        // Every asked name starts as empty and candidates overwrite it. A candidate nobody asked
        // for adds its own key, so comparing whole maps catches it as well.
        QMap<QString, QString> shown;
        for (const QString& name : names)
            shown[name] = "";
        for (const WorktreeCleanup::Candidate& candidate : candidates)
            shown[QFileInfo(candidate.path).fileName()] = WorktreeCleanup::toString(candidate.reason);
        return shown;
    }
};

} // namespace

TEST(WorktreeListing, ParsesEveryKindOfBlock)
{
    // Each field ends with a NUL and an empty field closes a block. The first HEAD belongs to no
    // worktree and must be dropped. When editing, note that a digit straight after \0 would be
    // read as part of the octal escape.
    static const char raw[] = "HEAD ignored\0worktree /r\0HEAD aaa\0branch refs/heads/main\0\0"
                             "worktree /w one\0HEAD bbb\0detached\0locked\0\0"
                             "worktree /w2\0HEAD ccc\0branch refs/heads/x\0locked for a reason\0prunable gitdir gone\0\0"
                             "worktree /bare.git\0bare\0\0"
                             "worktree /last\0HEAD ddd\0prunable";
    // The length is given because a plain char pointer would stop at the first NUL, after HEAD
    // ignored; minus 1 drops the literal's own terminator.
    const QByteArray listing(raw, sizeof raw - 1);
    const QList<WorktreeCleanup::Facts> facts = WorktreeCleanup::parse(listing);
    ASSERT_EQ(facts.size(), 5);
    EXPECT_EQ(facts[0].path, "/r");
    EXPECT_EQ(facts[0].head, "aaa");
    EXPECT_EQ(facts[0].branch, "refs/heads/main");
    EXPECT_EQ(facts[1].path, "/w one");
    EXPECT_TRUE(facts[1].branch.isEmpty());
    EXPECT_TRUE(facts[1].locked);
    EXPECT_FALSE(facts[1].prunable);
    EXPECT_TRUE(facts[2].locked && facts[2].prunable);
    EXPECT_TRUE(facts[3].bare);
    EXPECT_EQ(facts[4].path, "/last") << "a last block without its empty piece";
    EXPECT_TRUE(facts[4].prunable);
    EXPECT_EQ(WorktreeSteps::registeredPaths(listing), QStringList({"/r", "/w one", "/w2", "/bare.git", "/last"}));
    EXPECT_TRUE(WorktreeCleanup::parse({}).isEmpty());
}

TEST(WorktreeListing, ReasonsReadBackFromTheirText)
{
    for (const auto reason : {WorktreeCleanup::Reason::prunable, WorktreeCleanup::Reason::merged,
                              WorktreeCleanup::Reason::remoteDeleted})
        EXPECT_EQ(WorktreeCleanup::reasonFrom(WorktreeCleanup::toString(reason)), reason);
    // Two of the texts begin with Clean, so a reason is read from the whole text and not from its
    // start.
    EXPECT_EQ(WorktreeCleanup::reasonFrom("Clean"), std::nullopt);
}

TEST_F(WorktreeCleanupTest, EachWorktreeIsOfferedOnlyWhenNothingIsLost)
{
    const QString base = git({"rev-parse", "HEAD"});
    git({"worktree", "add", "-q", tree("merged"), "-b", "merged"});
    git({"worktree", "add", "-q", tree("dirty"), "-b", "dirty"});
    writeFile(tree("dirty") + "/a.txt", "changed\n");
    git({"worktree", "add", "-q", "--detach", tree("untracked")});
    writeFile(tree("untracked") + "/new/folder/x.txt", "x\n");
    git({"worktree", "add", "-q", "--detach", tree("locked")});
    git({"worktree", "lock", "--reason", "on a drive", tree("locked")});
    git({"worktree", "add", "-q", "--detach", tree("env")});
    // The fixture's .gitignore covers .env, so a plain git status calls this worktree clean; the
    // ignored file still has to keep it off the list.
    writeFile(tree("env") + "/.env", "TOKEN=1\n");
    git({"worktree", "add", "-q", "--detach", tree("missing")});
    QDir(tree("missing")).removeRecursively();
    git({"worktree", "add", "-q", "-b", "gone", tree("gone")});
    commitIn(tree("gone"), "gone.txt", "pushed\n");
    git({"push", "-q", "-u", "origin", "gone"}, tree("gone"));
    // A second remote branch holds the same commit. Deleting only the tracking ref of the first,
    // next, leaves what a pruning fetch would: the upstream gone, the commit still on origin/kept.
    git({"push", "-q", "origin", "gone:kept"}, tree("gone"));
    git({"update-ref", "-d", "refs/remotes/origin/gone"});
    // Same commit as gone, but with no branch there is no upstream to have been deleted, and main
    // does not contain the commit.
    git({"worktree", "add", "-q", "--detach", tree("detached"), "gone"});
    git({"worktree", "add", "-q", "-b", "lost", tree("lost")});
    commitIn(tree("lost"), "lost.txt", "only here\n");
    git({"push", "-q", "-u", "origin", "lost"}, tree("lost"));
    // Deletes the branch on the remote and its tracking ref, so unlike gone, no remote branch
    // holds the commit any more.
    git({"push", "-q", "origin", ":lost"}, tree("lost"));
    // At main's own commit, so it would pass as merged; only the path given to the scan keeps it
    // out.
    git({"worktree", "add", "-q", tree("protected"), "-b", "protected", base});
    git({"worktree", "add", "-q", tree("local-upstream"), "-b", "local-upstream", "gone"});
    git({"branch", "-q", "--set-upstream-to=main", "local-upstream"});

    const QStringList names = {"project", "merged", "dirty", "untracked", "locked", "env", "missing",
                               "gone", "detached", "lost", "protected", "local-upstream"};
    // The path in use is a folder below the worktree's root, one that was never created, and it
    // still protects the whole worktree.
    const QList<WorktreeCleanup::Candidate> candidates =
        WorktreeCleanup::scan(projectPath(), {tree("protected") + "/sub/working"});
    const QMap<QString, QString> expected = {
        {"project", ""},
        {"merged", "Clean; already merged into the default branch"},
        {"dirty", ""},
        {"untracked", ""},
        {"locked", ""},
        {"env", ""},
        {"missing", "Checkout is missing; Git registration is prunable"},
        {"gone", "Clean; upstream deleted and commits exist on a remote"},
        {"detached", ""},
        {"lost", ""},
        {"protected", ""},
        {"local-upstream", ""},
    };
    EXPECT_EQ(reasons(candidates, names), expected);
    for (const WorktreeCleanup::Candidate& candidate : candidates) {
        EXPECT_TRUE(candidate.path.startsWith("/")) << "the path as git lists it";
        EXPECT_EQ(candidate.head.size(), 40);
        if (QFileInfo(candidate.path).fileName() == "gone")
            EXPECT_EQ(candidate.branch, "refs/heads/gone");
    }

    // Without origin/HEAD nothing is merged, but a deleted upstream still counts.
    git({"symbolic-ref", "-d", "refs/remotes/origin/HEAD"});
    QMap<QString, QString> withoutDefault = expected;
    withoutDefault["merged"] = "";
    EXPECT_EQ(reasons(WorktreeCleanup::scan(projectPath(), {tree("protected") + "/sub/working"}), names),
              withoutDefault);
}

TEST_F(WorktreeCleanupTest, AMissingCheckoutRunsNoGitAndTheRepositoryFolderCounts)
{
    git({"worktree", "add", "-q", "--detach", tree("missing")});
    const QString listed = WorktreeSteps::resolvedPath(tree("missing"));
    QDir(tree("missing")).removeRecursively();
    {
        const LoggedCleanupGit logged(dir.path());
        const QList<WorktreeCleanup::Candidate> found = WorktreeCleanup::scan(projectPath(), {}, listed);
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.first().reason, WorktreeCleanup::Reason::prunable);
        // One run lists the worktrees and one reads origin/HEAD. A status or any other run for the
        // missing checkout would make it three.
        EXPECT_EQ(logged.runs().size(), 2) << logged.runs().join('\n').toStdString();
        for (const QString& run : logged.runs())
            EXPECT_TRUE(run.contains("worktree list") || run.contains("symbolic-ref")) << run.toStdString();
    }
    // A prunable entry whose folder came back is not a candidate.
    QDir().mkpath(tree("missing"));
    // The new folder is empty, so git still lists the entry as prunable; the scan has to look at
    // the disk itself.
    EXPECT_TRUE(WorktreeCleanup::scan(projectPath(), {}, listed).isEmpty());
    QDir(tree("missing")).removeRecursively();

    // A project opened from a linked worktree never offers that worktree.
    git({"worktree", "add", "-q", tree("opened"), "-b", "opened"});
    EXPECT_EQ(reasons(WorktreeCleanup::scan(projectPath(), {}), {"opened"})["opened"],
              "Clean; already merged into the default branch");
    const QMap<QString, QString> fromOpened = reasons(WorktreeCleanup::scan(tree("opened"), {}), {"opened", "project"});
    EXPECT_EQ(fromOpened["opened"], "");
    EXPECT_EQ(fromOpened["project"], "") << "the main worktree is never offered";

    EXPECT_THROW(WorktreeCleanup::scan(dir.path(), {}), EngineWorkspace::Failure) << "no repository: the listing fails";
}

// A `.gitignore` that is a FIFO holds git's status in its open for ever.
TEST_F(WorktreeCleanupTest, AStatusHeldByAFifoLeavesItsWorktreeOutWithinTheLimitAndNoChild)
{
    git({"worktree", "add", "-q", tree("held"), "-b", "held"});
    git({"worktree", "add", "-q", tree("merged"), "-b", "merged"});
    ASSERT_TRUE(QDir().mkpath(tree("held") + "/sub"));
    // Nothing opens the other end, so a git that walks into sub stays blocked until it is killed.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree("held") + "/sub/.gitignore").constData(), 0600), 0);

    // Run on another thread with a 500 ms limit, so a scan that hangs fails the 60 s wait below
    // instead of blocking here.
    const QFuture<QList<WorktreeCleanup::Candidate>> scanned = QtConcurrent::run(
        [this] { return WorktreeCleanup::scan(projectPath(), {}, std::nullopt, std::chrono::milliseconds(500)); });
    ASSERT_TRUE(waitUntil([&] { return scanned.isFinished(); }, 60000));
    const QMap<QString, QString> shown = reasons(scanned.result(), {"held", "merged"});
    EXPECT_EQ(shown["held"], "") << "a status that did not finish offers nothing";
    EXPECT_EQ(shown["merged"], "Clean; already merged into the default branch");
    // Giving up on the status is not enough: its process has to be ended too, or it would sit on
    // the FIFO.
    EXPECT_TRUE(runningChildrenIn(QStringLiteral("git"), tree("held")).isEmpty());
}

TEST_F(WorktreeCleanupTest, RemovalLooksAgainFirst)
{
    git({"worktree", "add", "-q", tree("merged"), "-b", "merged"});
    git({"worktree", "add", "-q", tree("later"), "-b", "later"});
    git({"worktree", "add", "-q", "--detach", tree("missing")});
    QDir(tree("missing")).removeRecursively();
    const QList<WorktreeCleanup::Candidate> candidates = WorktreeCleanup::scan(projectPath(), {});
    ASSERT_EQ(candidates.size(), 3);
    const auto named = [&](const QString& name) {
        return *std::find_if(candidates.begin(), candidates.end(),
                             [&](const auto& candidate) { return QFileInfo(candidate.path).fileName() == name; });
    };

    // Committed after the scan, so the tree is clean but its head is no longer the candidate's.
    commitIn(tree("later"), "b.txt", "new work\n");
    try {
        WorktreeCleanup::remove(named("later"), projectPath(), {});
        FAIL() << "a worktree that moved on stays";
    } catch (const EngineWorkspace::Failure& failure) {
        EXPECT_EQ(failure.message(), "Worktree changed or is in use; kept " + named("later").path);
    }
    EXPECT_EQ(readFile(tree("later") + "/b.txt"), "new work\n");

    try {
        // The worktree itself has not changed; only the list of paths in use differs from the
        // scan's.
        WorktreeCleanup::remove(named("merged"), projectPath(), {tree("merged")});
        FAIL() << "a worktree a conversation took up meanwhile stays";
    } catch (const EngineWorkspace::Failure& failure) {
        EXPECT_TRUE(failure.message().startsWith("Worktree changed or is in use; kept "));
    }

    // The same candidate goes once no path is in use, so the refusal above came from that path
    // alone.
    WorktreeCleanup::remove(named("merged"), projectPath(), {});
    // There is no folder to delete here, only git's registration, which the count of two below
    // shows is gone.
    WorktreeCleanup::remove(named("missing"), projectPath(), {});
    EXPECT_FALSE(QFileInfo::exists(tree("merged")));
    EXPECT_EQ(worktrees().size(), 2) << "the project and the worktree that moved on";
    EXPECT_EQ(git({"rev-parse", "--verify", "-q", "refs/heads/merged"}).size(), 40) << "the branch stays";
}
