// Hand-off branches with real git: the name, the commit, the push and the
// fetch, and the names refused before git starts.

#include "app/Team/HandoffGit.h"
#include "core/Workspace/WorktreeFailure.h"
#include "tests/app/Team/TeamGitFixture.h"

#include <QRegularExpression>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs the hand-off branch code against real repositories: the naming rule alone, publishing from
// a linked worktree, a push that origin refuses, and fetching into a second clone. runner() hands
// the fixture the steps object HandoffGit works with, so processes started through it are counted,
// while the tests' own git() calls are not. Comparing started() with a fixed number then shows how
// far a publish or fetch got before it ended.
class HandoffGitTest : public TeamGitFixture {
protected:
    WorktreeSteps& runner() override { return HandoffGit::steps(); }

    // A linked worktree of the clone, as an isolated workspace is.
    QString workspace()
    {
        const QString checkout = path("workspace");
        git({"worktree", "add", "-q", "-b", "work", checkout});
        return checkout;
    }
};

// Gives the message of the WorktreeFailure that a step throws, or an empty string when it returns
// normally. Another exception type passes through and fails the test.
QString failureOf(const std::function<void()>& step)
{
    try {
        step();
    } catch (const WorktreeFailure& failure) {
        return failure.message();
    }
    return {};
}

} // namespace

TEST(HandoffBranchName, SlugsAreLowerCaseAsciiWithARandomSuffix)
{
    struct Case {
        QString name;
        QString slug;
    };
    // After lower-casing, characters outside a-z and 0-9 turn into hyphens and those at the ends
    // go: the leading Ü vanishes, the inner ü leaves berpr-fung. An empty result becomes thread.
    // The cut to 40 comes after that trimming, so 39 letters plus " b" keep a hyphen at the end.
    const Case cases[] = {
        {"Add payment form!", "add-payment-form"},
        {QString::fromUtf8("Überprüfung"), "berpr-fung"},
        {"!!!", "thread"},
        {QString::fromUtf8("🚀 ✨"), "thread"},
        {"Fix_BUG 42\r\n", "fix-bug-42"},
        {QString(100, u'a'), QString(40, u'a')},
        {QString(39, u'a') + " b", QString(39, u'a') + "-"},
    };
    // A full slug, a hyphen and the suffix take 40 + 1 + 6 = 47 characters, within the 60 that
    // fetch accepts.
    const QRegularExpression fetchable(QRegularExpression::anchoredPattern("handoff/[a-z0-9-]{1,60}"));
    for (const Case& c : cases) {
        const QString branch = HandoffGit::branchFor(c.name);
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                                           "handoff/" + QRegularExpression::escape(c.slug) + "-[0-9a-f]{6}"))
                        .match(branch)
                        .hasMatch())
            << branch.toStdString();
        EXPECT_TRUE(fetchable.match(branch).hasMatch()) << branch.toStdString();
    }
    // handoff/ takes 8 characters, the cut slug 40, the hyphen 1 and the suffix 6.
    EXPECT_EQ(HandoffGit::branchFor(QString(100, u'a')).size(), 55);
    EXPECT_NE(HandoffGit::branchFor("x"), HandoffGit::branchFor("x"));
}

TEST_F(HandoffGitTest, PublishCommitsEvenWithoutChangesAndPushesTheBranch)
{
    const QString checkout = workspace();
    const QString before = git({"rev-parse", "HEAD"}, checkout);
    // A hook that would fail the commit does not run.
    writeFile(clone() + "/.git/hooks/pre-commit", "#!/bin/sh\nexit 1\n");
    // Git skips a hook that is not executable, so without this bit the commit would succeed and
    // prove nothing about hooks.
    QFile::setPermissions(clone() + "/.git/hooks/pre-commit", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const HandoffGit::Published published = HandoffGit::publish(checkout, "Add payment form!");
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern("handoff/add-payment-form-[0-9a-f]{6}"))
                    .match(published.branch)
                    .hasMatch())
        << published.branch.toStdString();
    EXPECT_EQ(started(), 5);
    EXPECT_NE(published.head, before) << "a commit is made with nothing changed";
    EXPECT_EQ(git({"log", "-1", "--format=%s", published.head}, checkout), "Hand-off: Add payment form!");
    // Read from the bare origin, so it holds only if the push arrived.
    EXPECT_EQ(git({"rev-parse", "refs/heads/" + published.branch}, origin()), published.head);

    writeFile(checkout + "/new.txt", "new\n");
    // An untracked file and a deletion together: the commit has to stage both additions and
    // removals.
    QFile::remove(checkout + "/a.txt");
    const HandoffGit::Published second = HandoffGit::publish(checkout, "Add payment form!");
    EXPECT_NE(second.branch, published.branch);
    EXPECT_EQ(git({"show", "--name-status", "--format=", second.head}, checkout), "D\ta.txt\nA\tnew.txt");
}

TEST_F(HandoffGitTest, ARejectedPushStopsWithGitsMessage)
{
    const QString checkout = workspace();
    // Git relays a server hook's stderr to the pushing side, and a non-zero exit refuses the push.
    writeFile(origin() + "/hooks/pre-receive", "#!/bin/sh\necho 'no hand-offs here' >&2\nexit 1\n");
    QFile::setPermissions(origin() + "/hooks/pre-receive", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString message = failureOf([&] { HandoffGit::publish(checkout, "Fix"); });
    EXPECT_TRUE(message.contains("no hand-offs here")) << message.toStdString();
    EXPECT_TRUE(message.contains("pre-receive hook declined")) << message.toStdString();
    EXPECT_EQ(started(), 5) << "the push was the last step";
    EXPECT_EQ(git({"for-each-ref", "refs/heads/handoff"}, origin()), "");
}

TEST_F(HandoffGitTest, FetchRefusesOtherNamesBeforeGitStarts)
{
    // The entries cover upper case, a wrong prefix, nothing after the slash, 61 characters, a
    // newline, a space and text before the prefix. The newline matters because $ in a regular
    // expression also matches just before a final one.
    const QString refused[] = {"handoff/A", "feature/x", "handoff/", "handoff/" + QString(61, u'a'), "handoff/a\n",
                               "handoff/a b", "xhandoff/a"};
    for (const QString& branch : refused) {
        EXPECT_EQ(failureOf([&] { HandoffGit::fetch(clone(), branch); }), "Invalid hand-off branch.") << branch.toStdString();
    }
    EXPECT_EQ(started(), 0);
    // Accepted names reach git; this one is not on origin.
    EXPECT_NE(failureOf([&] { HandoffGit::fetch(clone(), "handoff/a"); }), "Invalid hand-off branch.");
    EXPECT_NE(failureOf([&] { HandoffGit::fetch(clone(), "handoff/" + QString(60, u'a')); }), "Invalid hand-off branch.");
    // One process for each accepted name: the first step fails, so the second step that a
    // successful fetch takes is not started.
    EXPECT_EQ(started(), 2);
}

TEST_F(HandoffGitTest, FetchAnswersThePublishedCommitWithoutALocalBranch)
{
    const HandoffGit::Published published = HandoffGit::publish(workspace(), "Fix");
    const QString recipient = path("recipient");
    git({"clone", "-q", origin(), recipient}, path(""));
    // The publish has already added to the count, so only the difference belongs to the fetch.
    const int before = started();
    EXPECT_EQ(HandoffGit::fetch(recipient, published.branch), published.head);
    EXPECT_EQ(started() - before, 2);
    EXPECT_EQ(git({"for-each-ref", "--format=%(refname)", "refs/heads"}, recipient), "refs/heads/main");
}
