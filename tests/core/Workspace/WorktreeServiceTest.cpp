/*
 * Runs the worktree service against a real Git repository that is built anew for each test in a
 * temporary folder. Preparing copies the project, uncommitted edits included, into a checkout with
 * a record beside it; changes are then measured from a baseline, integrated into the project, or
 * saved as a patch when the checkout is removed. The service answers through futures, which the
 * tests wait for while running the event loop. Some tests swap the service's shared steps to force
 * a failure and must put them back for the tests that follow.
 */
#include "core/Workspace/WorktreeFailure.h"
#include "core/Workspace/WorktreeService.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class WorktreeServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(project());
        git({"init", "-q", "-b", "main"});
        write(project() + "/a.txt", "one\n");
        // Ignoring .env lets a test tell an ignored file from an ordinary change.
        write(project() + "/.gitignore", ".env\n");
        git({"add", "-A"});
        // The identity is passed on the command line, so the commit works on a machine where Git
        // has no user set up.
        git({"-c", "user.name=Test", "-c", "user.email=test@example.invalid", "commit", "-q", "-m", "first"});
    }

    QString project() const { return dir.path() + "/project"; }

    // Runs Git directly and waits for it, in the project unless another folder is given.
    QString git(const QStringList& arguments, const QString& folder = {}) const
    {
        return WorktreeSteps::text(WorktreeService::steps().git(arguments, folder.isEmpty() ? project() : folder));
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened reads as empty, so a comparison with expected content still
    // fails.
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Awaits the future through the event loop, counting the loop's turns
    // meanwhile: a timer that keeps firing shows the waiting thread was free.
    template <typename T>
    T await(QFuture<T> future, int* turns = nullptr)
    {
        QFutureWatcher<T> watcher;
        bool done = false;
        // Connected before the future is set, so the signal of a future that has already finished
        // is not missed.
        QObject::connect(&watcher, &QFutureWatcher<T>::finished, [&] { done = true; });
        watcher.setFuture(future);
        QTimer ticker;
        int ticks = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // An interval of zero fires whenever the loop has nothing else to do, so ticks stay at
        // zero if the thread is blocked.
        ticker.start(0);
        EXPECT_TRUE(waitUntil([&] { return done; }, 60000));
        if (turns)
            *turns = ticks;
        // Throws the work's own exception if it failed, and blocks if the wait above ran out
        // first.
        return future.result();
    }

    QTemporaryDir dir;
};

// Returns the message of what the step throws, or an empty string if it throws nothing.
QString failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

} // namespace

TEST_F(WorktreeServiceTest, PreparesListsAndIntegratesWithoutBlockingTheAwaitingThread)
{
    // This edit is not committed, so the checkout can only contain it if the working state was
    // copied and not just the last commit.
    write(project() + "/a.txt", "one\nuncommitted\n");
    const QString folder = dir.path() + "/engine/T/workspace";
    int turns = 0;
    const Worktree worktree = await(WorktreeService::prepare(project(), folder), &turns);
    EXPECT_GT(turns, 0) << "the awaiting thread kept running its loop";
    EXPECT_EQ(worktree.path, folder + "/checkout");
    // The repository is recorded with symbolic links resolved, which makes a difference where the
    // temporary folder lies behind one.
    EXPECT_EQ(worktree.repository, QFileInfo(project()).canonicalFilePath());
    EXPECT_EQ(worktree.workingPath(), worktree.path);
    EXPECT_EQ(read(worktree.path + "/a.txt"), "one\nuncommitted\n");
    EXPECT_EQ(git({"log", "-1", "--format=%s", worktree.baseline}), "Mirovanti isolated workspace snapshot");
    // The record on disk has to decode to the same value, since preparing the folder again answers
    // from it.
    EXPECT_EQ(JsonDecoder(parseJson(read(folder + "/workspace.json"))).decode<Worktree>(), worktree);

    write(worktree.path + "/a.txt", "one\nuncommitted\nworker\n");
    write(worktree.path + "/b c.txt", "new\n");
    // Git ignores this file, so it is missing from the changes and has to be reported separately
    // as an ignored secret.
    write(worktree.path + "/.env", "SECRET=1\n");
    const WorktreeChanges changes = await(WorktreeService::changes(worktree));
    EXPECT_EQ(changes.files, QStringList({"a.txt", "b c.txt"}));
    EXPECT_TRUE(changes.patch.startsWith("diff --git a/a.txt b/a.txt"));
    EXPECT_EQ(await(WorktreeService::ignoredSecrets(worktree.path)), QStringList({".env"}));

    const Worktree integrated = await(WorktreeService::integrate(worktree));
    // The baseline moves to the tree just integrated, so the next integration counts only later
    // edits and finds none.
    EXPECT_EQ(integrated.baseline, changes.tree);
    EXPECT_EQ(read(project() + "/a.txt"), "one\nuncommitted\nworker\n");
    EXPECT_EQ(read(project() + "/b c.txt"), "new\n");
    EXPECT_EQ(read(folder + "/changes.patch"), changes.patch);
    EXPECT_EQ(await(WorktreeService::prepare(project(), folder)), integrated) << "the record was rewritten";
    EXPECT_EQ(await(WorktreeService::integrate(integrated)), integrated) << "nothing new, nothing written";
}

TEST_F(WorktreeServiceTest, AnUnwritableRecordLeavesNoWorktreeAndASecondTrySucceeds)
{
    WorktreeSteps& steps = WorktreeService::steps();
    const WorktreeSteps::FileWriter saved = steps.writeFile;
    steps.writeFile = [](const QString&, const QByteArray&) { throw WorktreeFailure(QStringLiteral("disk full")); };
    const QString folder = dir.path() + "/engine/F/workspace";
    QFuture<Worktree> failed = WorktreeService::prepare(project(), folder);
    // Put back as soon as the work is started, so the failure below relies on the started work
    // keeping the writer it began with.
    steps.writeFile = saved;
    // The await helper would throw the failure out of the test, so the future is only waited for
    // here and its message read afterwards.
    EXPECT_TRUE(waitUntil([&] { return failed.isFinished(); }));
    EXPECT_EQ(failureOf([&] { failed.waitForFinished(); }), "disk full");
    // Neither Git's list nor the disk may keep a trace of the failed try, or the second one would
    // run into it.
    EXPECT_FALSE(git({"worktree", "list"}).contains(folder));
    EXPECT_FALSE(QFileInfo::exists(folder + "/checkout"));
    EXPECT_EQ(await(WorktreeService::prepare(project(), folder)).path, folder + "/checkout");
}

TEST_F(WorktreeServiceTest, GitIsFoundOnTheSearchPathAndReadApart)
{
    // A step that fails silently is named with its first argument and code.
    QFuture<QByteArray> silent = WorktreeService::git({"rev-parse", "--verify", "-q", "nothing"}, project());
    EXPECT_TRUE(waitUntil([&] { return silent.isFinished(); }));
    EXPECT_EQ(failureOf([&] { silent.waitForFinished(); }), "git rev-parse failed (1).");
    // Warnings on standard error never reach a result.
    write(project() + "/crlf.txt", "x\r\n");
    // The file ends its line with CRLF, and these settings make Git warn about the conversion on
    // standard error while standard output stays empty.
    const QByteArray added = await(WorktreeService::git({"-c", "core.autocrlf=input", "-c", "core.safecrlf=warn", "add",
                                                         "crlf.txt"},
                                                        project()));
    EXPECT_EQ(added, "");

    // Without git on the search path a project has no repository to isolate.
    WorktreeSteps& steps = WorktreeService::steps();
    const QStringList saved = steps.leading;
    // No program has this name, so starting Git fails as it would on a machine without it.
    steps.leading = {"no-such-git-program"};
    QFuture<Worktree> missing = WorktreeService::prepare(project(), dir.path() + "/engine/M/workspace");
    steps.leading = saved;
    EXPECT_TRUE(waitUntil([&] { return missing.isFinished(); }));
    EXPECT_EQ(failureOf([&] { missing.waitForFinished(); }),
              "Helper agents need a Git repository with a commit so their edits can be isolated. This project was "
              "not changed.");
    // This also holds when the folder was never created, as QDir finds no entries in a missing
    // folder.
    EXPECT_TRUE(QDir(dir.path() + "/engine/M/workspace").isEmpty());
}

TEST_F(WorktreeServiceTest, RemovalKeepsTheWorkAndLeavesOtherStaleWorktreesListed)
{
    // Removing a workspace that never existed is no failure; it returns no patch path.
    EXPECT_EQ(await(WorktreeService::remove(dir.path() + "/engine/none/workspace")), std::nullopt);

    // The first workspace's checkout is deleted by hand (a drive not mounted, say).
    const Worktree away = await(WorktreeService::prepare(project(), dir.path() + "/engine/A/workspace"));
    // Git is not told of this, so it goes on listing the checkout until something prunes it.
    QDir(away.path).removeRecursively();
    const QString folder = dir.path() + "/engine/B/workspace";
    const Worktree worktree = await(WorktreeService::prepare(project(), folder));
    write(worktree.path + "/a.txt", "one\nworker\n");
    // The answer is the path of a patch holding the worker's edits, which must outlast the
    // checkout.
    const std::optional<QString> kept = await(WorktreeService::remove(worktree));
    ASSERT_TRUE(kept);
    EXPECT_TRUE(read(*kept).contains("+worker"));
    EXPECT_FALSE(QFileInfo::exists(worktree.path));
    EXPECT_FALSE(QFileInfo::exists(worktree.record));
    const QStringList listed = WorktreeService::registeredPaths(
        await(WorktreeService::git({"worktree", "list", "--porcelain", "-z"}, project())));
    // The missing checkout has no canonical path any more, so the temporary folder, which still
    // exists, is resolved and the rest appended.
    EXPECT_EQ(listed, QStringList({QFileInfo(project()).canonicalFilePath(), WorktreeSteps::resolvedPath(dir.path())
                                                                                   + "/engine/A/workspace/checkout"}))
        << "no prune: the missing checkout stays listed";
}

TEST_F(WorktreeServiceTest, ACheckoutWhoseGitFileIsAFifoIsRemovedWithoutWaitingOnIt)
{
    const Worktree worktree = await(WorktreeService::prepare(project(), dir.path() + "/engine/F/workspace"));
    // In a linked worktree .git is a small file that points to the repository. Git reads it, and
    // would block on a FIFO in its place.
    const QString pointer = worktree.path + "/.git";
    ASSERT_TRUE(QFile::remove(pointer));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pointer).constData(), 0600), 0);
    // It may end either way; it must end.
    const QFuture<std::optional<QString>> removal = WorktreeService::remove(worktree);
    EXPECT_TRUE(waitUntil([&] { return removal.isFinished(); }, 60000));
}

TEST(WorktreeRegisteredPaths, ListsEveryWorktreeInGitsOrder)
{
    // Fields end in a null character and an empty field closes each worktree. Only the worktree
    // field gives a path; the detached, locked and prunable ones must not hide or add an entry.
    static const char listing[] = "worktree /main\0HEAD aaa\0branch refs/heads/main\0\0"
                                  "worktree /one\0HEAD bbb\0detached\0locked\0\0"
                                  "worktree /two\0HEAD ccc\0prunable gitdir file points to non-existent location\0\0";
    // The length is given because the text would otherwise end at its first null character; one is
    // taken off for the terminator the compiler adds.
    EXPECT_EQ(WorktreeService::registeredPaths(QByteArray(listing, sizeof listing - 1)),
              QStringList({"/main", "/one", "/two"}));
    EXPECT_TRUE(WorktreeService::registeredPaths({}).isEmpty());
}
