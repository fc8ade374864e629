// Repository ids: the canonical origin address and its hash as pure rules,
// and with real git the folder walk, worktrees and the cache that keeps git
// from running again until the config file changes.

#include "app/Team/RepoIdentity.h"
#include "tests/app/Team/TeamGitFixture.h"
#include "tests/support/TestEnvironment.h"

#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks repository ids in two halves: canonical() and hash() as plain functions, then resolve()
// and cached() on real clones. An id is the hash of the canonical origin address, so subfolders
// and linked worktrees share the id of their repository. resolve() gives a future, which
// resolved() waits for, and cached() answers at once from what an earlier resolve() remembered.
// The count of processes started through RepoIdentity::steps() shows when an answer came from
// memory.
class RepoIdentityTest : public TeamGitFixture {
protected:
    WorktreeSteps& runner() override { return RepoIdentity::steps(); }

    static std::optional<QString> resolved(const QString& folder, const std::optional<QString>& hostID = {})
    {
        auto future = RepoIdentity::resolve(folder, hostID);
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.result();
    }
};

} // namespace

TEST(RepoIdentityRules, CanonicalRemotes)
{
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"git@gitserver:Team/App.git", "gitserver/team/app"},
        {"ssh://u:p@gitserver:2222/team/app/", "gitserver/team/app"},
        {"git://gitserver/TEAM/App.GIT", "gitserver/team/app"},
        {"https://gitserver/team/app", "gitserver/team/app"},
        {"  git@gitserver:Team/App.git\n", "gitserver/team/app"},
        {"/srv/git/App.git", "/srv/git/app"},
        {"file:///srv/git/App.git", "/srv/git/app"},
        {"ssh://gitserver/team/app.git.git", "gitserver/team/app.git"},
        {"ssh://gitserver", std::nullopt},
        {"ssh://gitserver/", std::nullopt},
        {"ssh://gitserver/.git", std::nullopt},
        {"team/app", std::nullopt},
        {"team/app:1", std::nullopt},
        {"git@gitserver:team/app\nwarning: x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [remote, expected] : cases)
        EXPECT_EQ(RepoIdentity::canonical(QString::fromUtf8(remote)), expected) << remote;
    // The id is the first 24 hexadecimal digits of the SHA-256 digest.
    EXPECT_EQ(RepoIdentity::hash("abc"), "ba7816bf8f01cfea414140de");
}

TEST_F(RepoIdentityTest, SubfoldersAndWorktreesShareTheRootsId)
{
    // set-url only edits the config, so a known address can be tested without a server behind it.
    git({"remote", "set-url", "origin", "git@gitserver:Team/App.git"});
    const QString expected = RepoIdentity::hash("gitserver/team/app");
    QDir().mkpath(clone() + "/src/deep/er");
    EXPECT_EQ(resolved(clone()), expected);
    EXPECT_EQ(resolved(clone() + "/src/deep/er"), expected);
    // In a linked worktree .git is a file that points to the main repository, whose config holds
    // the origin.
    git({"worktree", "add", "-q", "-b", "work", path("linked")});
    EXPECT_EQ(resolved(path("linked")), expected);
    EXPECT_EQ(RepoIdentity::cached(path("linked")), expected);
    EXPECT_EQ(RepoIdentity::cached(clone() + "/src/deep/../deep/er/"), expected) << "one key per cleaned folder";
}

TEST_F(RepoIdentityTest, GitRunsAgainOnlyWhenTheConfigChanges)
{
    EXPECT_FALSE(RepoIdentity::cached(clone()));
    const auto first = resolved(clone());
    ASSERT_TRUE(first);
    EXPECT_EQ(started(), 1);
    EXPECT_EQ(resolved(clone()), first);
    EXPECT_EQ(RepoIdentity::cached(clone()), first);
    EXPECT_EQ(started(), 1) << "a fresh answer starts no process";

    git({"remote", "set-url", "origin", "git@gitserver:team/other.git"});
    // The remembered answer is checked against the config as it is now, so the edit empties it
    // until the next resolve().
    EXPECT_FALSE(RepoIdentity::cached(clone()));
    EXPECT_EQ(resolved(clone()), RepoIdentity::hash("gitserver/team/other"));
    EXPECT_EQ(started(), 2);

    // A remembered failure is not tried again either.
    git({"remote", "remove", "origin"});
    EXPECT_FALSE(resolved(clone()));
    EXPECT_FALSE(resolved(clone()));
    // One run for the first address, one for the changed address and one after the removal; the
    // second empty answer added none.
    EXPECT_EQ(started(), 3);
}

TEST_F(RepoIdentityTest, AProjectOnAHostHasNoIdHere)
{
    // Without a host this same folder gives an id, so the empty answer comes from the host
    // argument alone.
    EXPECT_FALSE(resolved(clone(), QStringLiteral("host-1")));
    EXPECT_FALSE(RepoIdentity::cached(clone(), QStringLiteral("host-1")));
    EXPECT_EQ(started(), 0);
    EXPECT_FALSE(resolved(path("nowhere")));
    EXPECT_FALSE(RepoIdentity::cached(path("nowhere")));
}

// A cloned project is untrusted: a FIFO at ".git" must not hold the window's thread.
TEST_F(RepoIdentityTest, AFifoAtDotGitGivesNoIdWithoutWaiting)
{
    const QString folder = path("fifo-project");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_FALSE(resolved(folder)) << "no repository yet: remembered without an id";
    // Opening a FIFO for reading blocks until something opens it for writing, which never happens
    // here, so a lookup that opened .git would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/.git").constData(), 0600), 0);
    EXPECT_FALSE(RepoIdentity::cached(folder)) << "the remembered answer is checked against the .git in its place";
}
