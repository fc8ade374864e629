// The git badge: reading real git output, and which reading wins.
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPromise>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// Answers each call when the test says so.
class ScriptedRunner : public GitRunner {
public:
    // Notes only the first argument and the folder, then returns a future that stays open until
    // answer is called with the same index. calls and pending grow together, so one index fits
    // both.
    QFuture<GitRun> run(const QStringList& arguments, const QString& folder) override
    {
        calls << arguments.first() + QLatin1Char(' ') + folder;
        auto promise = std::make_shared<QPromise<GitRun>>();
        promise->start();
        pending << promise;
        return promise->future();
    }

    // The index counts runs in the order they were asked for. A run that waits for an earlier
    // answer has no entry yet, so answers must be given in order.
    void answer(qsizetype call, const QString& output, bool failed = false)
    {
        pending[call]->addResult(GitRun {output, failed});
        pending[call]->finish();
        // Finishing a run may lead to another through queued events, so the loop is turned twice
        // before the test looks at the outcome.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QStringList calls;
    QList<std::shared_ptr<QPromise<GitRun>>> pending;
};

// Passes a user name and email on the command line, so commits work on a machine with no git
// identity set up. A failed ASSERT leaves only this helper, and the calling test goes on.
void git(const QString& folder, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("git"),
                  QStringList {QStringLiteral("-C"), folder, QStringLiteral("-c"), QStringLiteral("user.name=Test"),
                               QStringLiteral("-c"), QStringLiteral("user.email=test@example.com")}
                      + arguments);
    ASSERT_TRUE(process.waitForFinished());
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
}

// Creates the file or replaces its content. The QFile closes when it goes out of scope, so the
// text is written out before git looks at it.
void touch(const QString& path, const QByteArray& text = "x\n")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

std::optional<GitSnapshot> readNow(const QString& folder)
{
    auto future = GitSnapshot::read(folder, std::make_shared<HostGitRunner>(ProjectStore::host(Project {})));
    // Blocks without running this thread's event loop, so the reading has to be able to finish
    // without it.
    future.waitForFinished();
    return future.result();
}

// Takes one repository through three states in order: no commit, a clean commit, then changes. The
// branch is named at init, so the machine's default branch name doesn't matter.
TEST(GitSnapshot, RealRepositoriesAndOtherFolders)
{
    QTemporaryDir repo;
    git(repo.path(), {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("trunk")});
    EXPECT_FALSE(readNow(repo.path())) << "no commit yet: HEAD names nothing";

    touch(repo.filePath(QStringLiteral("tracked.txt")));
    git(repo.path(), {QStringLiteral("add"), QStringLiteral("tracked.txt")});
    git(repo.path(), {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")});
    EXPECT_EQ(readNow(repo.path()), (GitSnapshot {QStringLiteral("trunk"), 0}));

    touch(repo.filePath(QStringLiteral("tracked.txt")), "changed\n");
    touch(repo.filePath(QStringLiteral("new one.txt")));
    QDir(repo.path()).mkdir(QStringLiteral("dir"));
    touch(repo.filePath(QStringLiteral("dir/inner.txt")));
    touch(repo.filePath(QStringLiteral("dir/second.txt")));
    // The 4 is the changed tracked.txt, "new one.txt" and the two files in dir. Git's default
    // listing would fold dir into a single line and give 3.
    EXPECT_EQ(readNow(repo.path()), (GitSnapshot {QStringLiteral("trunk"), 4})) << "untracked files one by one";

    QTemporaryDir plain;
    // Git searches parent folders for a repository, so this holds only while the temporary folder
    // lies outside any work tree.
    EXPECT_FALSE(readNow(plain.path()));
    EXPECT_FALSE(readNow(plain.filePath(QStringLiteral("missing"))));
}

// Nothing here connects the named host, and the reading must still finish, with no snapshot,
// instead of waiting for it.
TEST(GitSnapshot, RemoteProjectWithoutConnectionReadsNothing)
{
    Project remote;
    remote.hostID = QStringLiteral("far-away");
    auto future = GitSnapshot::read(QStringLiteral("/srv/app"), std::make_shared<HostGitRunner>(ProjectStore::host(remote)));
    future.waitForFinished();
    EXPECT_FALSE(future.result());
}

TEST(GitSnapshot, OutputIsTakenAsPrinted)
{
    struct Case {
        GitRun head;
        GitRun status;
        std::optional<GitSnapshot> snapshot;
    };
    // In the second case the blank line between the two entries isn't counted, which gives 2, and
    // the lines count although that status is marked failed. An empty or failed head gives no
    // snapshot, whatever the status says.
    const Case cases[] = {
        {{QStringLiteral("main"), false}, {QString(), false}, GitSnapshot {QStringLiteral("main"), 0}},
        {{QStringLiteral("HEAD"), false}, {QStringLiteral("?? a\n\n M b"), true}, GitSnapshot {QStringLiteral("HEAD"), 2}},
        {{QString(), false}, {QStringLiteral("?? a"), false}, std::nullopt},
        {{QStringLiteral("fatal: not a git repository"), true}, {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GitSnapshot::fromGit(c.head, c.status), c.snapshot) << qPrintable(c.head.output);
}

TEST(GitStatusModel, TrackingTheSameFolderTwiceReadsOnce)
{
    auto local = std::make_shared<ScriptedRunner>();
    GitStatusModel model(local);
    model.track(QStringLiteral("/work/app"), local);
    model.track(QStringLiteral("/work/app"), local);
    // Only rev-parse has been asked for so far: the status run follows once the head is answered,
    // so a reading takes two calls.
    ASSERT_EQ(local->calls, QStringList {QStringLiteral("rev-parse /work/app")});
    local->answer(0, QStringLiteral("main"));
    local->answer(1, QStringLiteral("?? x"));
    EXPECT_EQ(model.snapshot(), (GitSnapshot {QStringLiteral("main"), 1}));

    model.track(QStringLiteral("/work/app"), local);
    // Still the two calls of the first reading: tracking the same folder with the same runner
    // again neither reads nor clears the badge.
    EXPECT_EQ(local->calls.size(), 2);
    EXPECT_TRUE(model.snapshot());
}

// The path stays the same and only the runner object differs, which is enough to count as another
// place.
TEST(GitStatusModel, AnotherMachineClearsTheBadgeAndReadsAgain)
{
    auto local = std::make_shared<ScriptedRunner>();
    auto reconnected = std::make_shared<ScriptedRunner>();
    GitStatusModel model(local);
    model.track(QStringLiteral("/srv/app"), local);
    local->answer(0, QStringLiteral("main"));
    local->answer(1, QString());
    ASSERT_TRUE(model.snapshot());

    QSignalSpy changed(&model, &GitStatusModel::snapshotChanged);
    model.track(QStringLiteral("/srv/app"), reconnected);
    // The new runner hasn't answered yet, so the old badge goes at once instead of staying until
    // the new reading is done.
    EXPECT_FALSE(model.snapshot());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(reconnected->calls.size(), 1);

    model.track(std::nullopt, reconnected);
    EXPECT_FALSE(model.currentPath());
    EXPECT_EQ(reconnected->calls.size(), 1) << "no folder, no reading";
}

// Calls 0 and 1 are the head and status of the first reading, calls 2 and 3 those of the one that
// replaces it.
TEST(GitStatusModel, ARefreshDuringAReadingReadsOnceMoreAfterItAndWins)
{
    auto local = std::make_shared<ScriptedRunner>();
    GitStatusModel model(local);
    model.track(QStringLiteral("/work/app"), local); // call 0
    model.refresh();
    model.refresh();
    EXPECT_EQ(local->calls.size(), 1) << "one reading of a folder at a time";
    local->answer(0, QStringLiteral("first"));        // call 1: its status
    local->answer(1, QStringLiteral("?? late"));
    EXPECT_FALSE(model.snapshot()) << "the older reading's answer is dropped";
    ASSERT_EQ(local->calls.size(), 3) << "both refreshes share the reading after it";
    local->answer(2, QStringLiteral("second"));
    local->answer(3, QString());
    EXPECT_EQ(model.snapshot(), (GitSnapshot {QStringLiteral("second"), 0}));
    // Two readings of two calls each; a reading of its own for the second refresh would have
    // started a fifth call.
    EXPECT_EQ(local->calls.size(), 4);

    model.refresh();
    // The text isn't empty, so it is the failed flag that takes the badge away.
    local->answer(4, QStringLiteral("fatal"), true);
    EXPECT_FALSE(model.snapshot()) << "a folder that stopped being a work tree loses its badge";
}

TEST(GitStatusModel, AReadingOutlivingItsModelIsDropped)
{
    auto local = std::make_shared<ScriptedRunner>();
    auto model = std::make_unique<GitStatusModel>(local);
    model->track(QStringLiteral("/work/app"), local);
    // The model goes while call 0 is open. The test's own pointer keeps the runner alive, and call
    // 1 below exists only because the reading carries on without its model. The test passes if
    // neither answer touches the destroyed model.
    model.reset();
    local->answer(0, QStringLiteral("main"));
    local->answer(1, QString());
    SUCCEED();
}

// A `.gitignore` that is a FIFO holds git's status in its open for ever.
TEST(GitSnapshot, AStatusHeldByAFifoAnswersWithinItsLimitAndLeavesNoChild)
{
    QTemporaryDir repo;
    git(repo.path(), {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("trunk")});
    touch(repo.filePath(QStringLiteral("tracked.txt")));
    git(repo.path(), {QStringLiteral("add"), QStringLiteral("tracked.txt")});
    git(repo.path(), {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("first")});
    // Made only after the commit, because git add reads .gitignore too and would hang in the
    // setup. Opening a FIFO for reading blocks until something opens it for writing, and nothing
    // here does.
    ASSERT_EQ(::mkfifo(QFile::encodeName(repo.filePath(QStringLiteral(".gitignore"))).constData(), 0600), 0);

    const auto runner = std::make_shared<HostGitRunner>(ProjectStore::host(Project {}), std::chrono::milliseconds(500));
    auto status = runner->run({QStringLiteral("status"), QStringLiteral("--porcelain")}, repo.path());
    // The minute is only an outer bound for slow machines; the runner's own limit of 500 ms should
    // end the run, and shows up as 0.5 seconds in the error.
    ASSERT_TRUE(test::waitUntil([&] { return status.isFinished(); }, 60000));
    EXPECT_TRUE(status.result().failed);
    EXPECT_EQ(status.result().error, QStringLiteral("git status did not finish within 0.5 seconds and was stopped."));

    // Three refreshes while the first is held: one git status at a time.
    QList<QFuture<std::optional<GitSnapshot>>> reads;
    // Each reading gets a runner of its own, so keeping to one git at a time can't depend on
    // sharing a runner object.
    for (int i = 0; i < 3; ++i)
        reads << GitSnapshot::read(repo.path(), std::make_shared<HostGitRunner>(ProjectStore::host(Project {}), std::chrono::milliseconds(500)));
    int most = 0;
    ASSERT_TRUE(test::waitUntil([&] {
        // Samples the running git children of this folder at each poll and keeps the highest
        // count. The expected 1 therefore needs at least one poll to catch a child, and no poll to
        // see two.
        most = std::max(most, int(test::runningChildrenIn(QStringLiteral("git"), repo.path()).size()));
        return std::all_of(reads.begin(), reads.end(), [](const auto& read) { return read.isFinished(); });
    }, 60000));
    EXPECT_EQ(most, 1);
    for (const auto& read : reads)
        EXPECT_FALSE(read.result()) << "a status that did not finish gives no badge";
    // Looked at after all the futures have finished, so a stopped git must be gone by the time its
    // reading answers.
    EXPECT_TRUE(test::runningChildrenIn(QStringLiteral("git"), repo.path()).isEmpty());
}

} // namespace
