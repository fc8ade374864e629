// The leftover-worktree banner over the session pane and its review popover.

#include "tests/app/SessionPane/SessionPaneFixture.h"

#include "app/Harness/Parts/EngineWorkspace.h"
#include "app/Harness/Threads/WorktreeReviewModel.h"
#include "app/Views/WorktreeReview/HarnessWorktreeReview.h"
#include "app/Views/WorktreeReview/WorktreeReviewContents.h"
#include "app/Style/SystemStyle.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QThreadPool>
#include <QToolButton>
#include <atomic>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Candidate = WorktreeCleanup::Candidate;

// Builds a candidate for the tests that run without git, so its path need not exist. An empty
// branch, the default, is what the popover shows as "Detached HEAD". The value must stay equal to
// itself when copied, since fakeReview removes a finished candidate from its list by comparison.
Candidate reviewCandidate(const QString& name, const QString& branch = {},
                          WorktreeCleanup::Reason reason = WorktreeCleanup::Reason::merged)
{
    return {"/home/dev/atlas-worktrees/" + name, branch, QString(40, 'a'), reason};
}

// Hidden labels are left out, so a test cannot match text that a person would not see. The
// question is put relative to `widget`, which makes the answer depend on what is hidden inside it
// and not on whether its window is on screen.
QStringList reviewTexts(QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget))
            texts << label->text();
    return texts;
}

// The tests drive the banner in two ways. With real git, repository() must run before leftover(),
// because a worktree's branch starts from the commit made there, which the origin already holds.
// With fakeReview(), a shared list stands in for the disk and the model's scan and removal work on
// that.
class WorktreeReview : public SessionPaneFixture {
protected:
    QString reviewGit(const QStringList& arguments, const QString& folder = {}) const
    {
        return WorktreeSteps::text(EngineWorkspace::git(arguments, folder.isEmpty() ? projectPath() : folder));
    }

    // The project as a repository whose default branch is on its origin.
    void repository()
    {
        // The branch is named here because a machine's own git settings may give a new repository
        // another one, and the push and set-head below both ask for "main".
        reviewGit({"init", "-q", "-b", "main"});
        QFile file(projectPath() + "/a.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a\n");
        file.close();
        reviewGit({"add", "-A"});
        // The identity is passed for this one command, so the commit works on a machine where git
        // has no user configured.
        reviewGit({"-c", "user.name=T", "-c", "user.email=t@example.invalid", "commit", "-q", "-m", "a"});
        // The bare origin lies beside the project, not in it, so this command is run from the
        // outer folder.
        reviewGit({"init", "-q", "--bare", dir.path() + "/origin.git"}, dir.path());
        reviewGit({"remote", "add", "origin", dir.path() + "/origin.git"});
        reviewGit({"push", "-q", "origin", "main"});
        // Adding a remote and pushing to it does not record which branch is its default. This
        // writes origin/HEAD locally, which gives the repository a default branch to compare
        // leftovers with.
        reviewGit({"remote", "set-head", "origin", "main"});
    }

    // The new branch has the worktree's name and no commit of its own. The path is answered as it
    // was put together, so it can differ from a resolved one where the temporary folder is reached
    // through a link.
    QString leftover(const QString& name)
    {
        const QString path = dir.path() + "/leftovers/" + name;
        reviewGit({"worktree", "add", "-q", path, "-b", name});
        return path;
    }

    // The model's operations answer these lists, removal failing for the paths named.
    static WorktreeReviewModel::Operations fakeReview(std::shared_ptr<QList<Candidate>> listed,
                                                      QStringList failing = {})
    {
        // Both functions hold the same list, so a removal shows in the next scan. A failing path
        // throws before the list is touched and therefore stays: with three listed and two
        // failing, one goes and two are left.
        return {[listed](const QString&, const QSet<QString>&) { return *listed; },
                [listed, failing](const Candidate& candidate, const QString&, const QSet<QString>&) {
                    if (failing.contains(candidate.path))
                        throw EngineWorkspace::Failure("Worktree changed or is in use; kept " + candidate.path);
                    listed->removeAll(candidate);
                }};
    }
};

} // namespace

TEST_F(WorktreeReview, TheBannerCountsFromThreeAndLeavesOutWorktreesInUse)
{
    repository();
    leftover("one");
    leftover("two");
    HarnessWorktreeReview review(project);
    ASSERT_TRUE(waitUntil([&] { return review.model().candidates().size() == 2; }));
    EXPECT_TRUE(review.isHidden()) << "two are no reason for a banner";

    leftover("three");
    // A conversation still works in this one: never offered.
    HarnessSession::add(std::make_unique<HarnessSession>(projectID, leftover("busy")));
    // Adding "/." gives the project a path with different text that still names the same folder.
    // The banner is handed a changed project, while git finds the same repository, now with the
    // new worktrees in it.
    Project moved = project;
    moved.path = projectPath() + "/.";
    review.setProject(moved);
    // Four worktrees exist by now, yet the count settles at three, because the session added above
    // works in "busy".
    ASSERT_TRUE(waitUntil([&] { return review.model().candidates().size() == 3; }));
    EXPECT_FALSE(review.isHidden());
    EXPECT_EQ(review.button()->text(), "3 leftover worktrees — Review");
    for (const Candidate& candidate : review.model().candidates())
        EXPECT_FALSE(candidate.path.endsWith("/busy"));

    // A project on a server is not scanned and shows nothing.
    Project remote = project;
    remote.hostID = "host";
    HarnessWorktreeReview onServer(remote);
    QApplication::processEvents();
    EXPECT_TRUE(onServer.isHidden());
    // An empty list right after the start would prove little, as a scan could still be running.
    // Draining the pool and then handling the queued events gives any late result the chance to
    // arrive before the list is checked.
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    EXPECT_TRUE(onServer.model().candidates().isEmpty());
}

TEST_F(WorktreeReview, CleaningUpRemovesWhatIsSafeAndSaysWhatWasKept)
{
    repository();
    leftover("one");
    leftover("two");
    const QString moved = leftover("three");
    leftover("four");
    HarnessWorktreeReview review(project);
    review.resize(700, 40);
    review.show();
    ASSERT_TRUE(waitUntil([&] { return review.model().candidates().size() == 4; }));
    // One of them gets new work after the scan.
    QFile file(moved + "/b.txt");
    // An untracked file makes the worktree dirty while the model still lists it as a candidate.
    // Just the check made again at removal can keep it, and that is the path this test takes.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("new\n");
    file.close();

    // Every git run of the clean-up happens off the main thread.
    auto onMain = std::make_shared<std::atomic<int>>(0);
    QThread* main = QThread::currentThread();
    // The real scan and removal are wrapped after the first scan is in. Each wrapper adds one when
    // it runs on the test's own thread, so a total of zero means that none of the clean-up's git
    // work ran there. The counter is atomic because the wrappers run on other threads.
    review.model().setOperations(
        {[onMain, main](const QString& repository, const QSet<QString>& kept) {
             *onMain += QThread::currentThread() == main;
             return WorktreeCleanup::scan(repository, kept);
         },
         [onMain, main](const Candidate& candidate, const QString& repository, const QSet<QString>& kept) {
             *onMain += QThread::currentThread() == main;
             WorktreeCleanup::remove(candidate, repository, kept);
         }});

    QTest::mouseClick(review.button(), Qt::LeftButton);
    ASSERT_TRUE(review.contents());
    QTest::mouseClick(review.contents()->cleanButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !review.model().isCleaning(); }, 60000));
    EXPECT_EQ(*onMain, 0);
    EXPECT_EQ(review.model().candidates(), QList<Candidate>()) << "the one that changed no longer qualifies";
    ASSERT_TRUE(review.contents()) << "the popover stays open";
    EXPECT_TRUE(review.contents()->errorLabel()->isVisibleTo(review.contents()));
    // The message carries the resolved path, so the expected text resolves `moved` as well. The
    // two spellings differ where the temporary folder is a link.
    EXPECT_EQ(review.contents()->errorLabel()->text(),
              "Worktree changed or is in use; kept " + WorktreeSteps::resolvedPath(moved));
    EXPECT_TRUE(QFileInfo::exists(moved + "/b.txt"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/leftovers/one"));
    EXPECT_FALSE(review.isHidden()) << "the banner stays while the popover is open";
    EXPECT_EQ(review.contents()->footerLabel()->text(), "Nothing safe to clean up.");
    EXPECT_FALSE(review.contents()->cleanButton()->isEnabled());

    // With no candidates left, the open popover is the one thing that holds the banner. Closing
    // its window lets the banner hide, which is waited for and not expected at once.
    review.contents()->window()->close();
    ASSERT_TRUE(waitUntil([&] { return review.isHidden(); }));
}

TEST_F(WorktreeReview, ThePopoverShowsWhatTheModelSays)
{
    // The second branch holds "refs/heads/" twice and is expected as "feature/x": the prefix goes
    // wherever it occurs, not just at the front. The three rows also cover an empty branch and
    // both reasons.
    auto listed = std::make_shared<QList<Candidate>>(
        QList<Candidate> {reviewCandidate("detached"), reviewCandidate("feature", "refs/heads/feature/refs/heads/x"),
                          reviewCandidate("third", "refs/heads/third", WorktreeCleanup::Reason::remoteDeleted)});
    HarnessWorktreeReview review(project);
    // The first and third fail and the one between them succeeds. This shows that a failure does
    // not end the run, and that the messages keep the order of the list.
    review.model().setOperations(fakeReview(listed, {listed->at(0).path, listed->at(2).path}));
    review.resize(700, 40);
    review.show();
    ASSERT_TRUE(waitUntil([&] { return review.model().candidates().size() == 3; }));
    QTest::mouseClick(review.button(), Qt::LeftButton);
    WorktreeReviewContents* contents = review.contents();
    ASSERT_TRUE(contents);
    const QStringList texts = reviewTexts(*contents);
    EXPECT_TRUE(texts.contains("Detached HEAD"));
    EXPECT_TRUE(texts.contains("feature/x")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("third"));
    EXPECT_TRUE(texts.contains("Clean; upstream deleted and commits exist on a remote"));
    EXPECT_TRUE(texts.contains("Safety is checked again before removal."));
    QStringList paths;
    for (const QLineEdit* field : contents->findChildren<QLineEdit*>())
        paths << field->text();
    EXPECT_EQ(paths.size(), 3);
    EXPECT_TRUE(contents->findChildren<QLineEdit*>().first()->isReadOnly());

    QTest::mouseClick(contents->cleanButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !review.model().isCleaning(); }));
    ASSERT_TRUE(review.contents());
    EXPECT_EQ(review.contents()->errorLabel()->text(),
              "Worktree changed or is in use; kept /home/dev/atlas-worktrees/detached\n"
              "Worktree changed or is in use; kept /home/dev/atlas-worktrees/third")
        << "two failures, two lines, in order";
    EXPECT_EQ(review.contents()->errorLabel()->palette().color(QPalette::WindowText),
              systemColor(TintColor::red, review.contents()->palette()));
    EXPECT_EQ(review.model().candidates().size(), 2);
    saveWidgetPictures(*review.contents()->window(), "worktree-review-after-failures");
}

TEST_F(WorktreeReview, CleaningShowsItselfAndStartsOnce)
{
    auto listed = std::make_shared<QList<Candidate>>(
        QList<Candidate> {reviewCandidate("a"), reviewCandidate("b"), reviewCandidate("c")});
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto removals = std::make_shared<std::atomic<int>>(0);
    HarnessWorktreeReview review(project);
    WorktreeReviewModel::Operations operations = fakeReview(listed);
    // The count goes up before the wait, so the test can tell that a removal has begun while the
    // gate still holds it. That keeps the model in its cleaning state for as long as the button is
    // looked at. Gate and count are atomic, as two threads use them.
    operations.remove = [listed, gate, removals](const Candidate& candidate, const QString&, const QSet<QString>&) {
        ++*removals;
        while (!*gate)
            QThread::yieldCurrentThread();
        listed->removeAll(candidate);
    };
    review.model().setOperations(operations);
    review.show();
    ASSERT_TRUE(waitUntil([&] { return review.model().candidates().size() == 3; }));
    QTest::mouseClick(review.button(), Qt::LeftButton);
    QAbstractButton* button = review.contents()->cleanButton();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return *removals == 1; }));
    EXPECT_EQ(button->text(), "Cleaning…");
    EXPECT_FALSE(button->isEnabled());
    review.model().clean(project.path); // a second press starts nothing
    *gate = true;
    ASSERT_TRUE(waitUntil([&] { return !review.model().isCleaning(); }));
    // Three candidates give three removals. Had the second call to clean() started a run of its
    // own while the first was held, the count would have gone past three.
    EXPECT_EQ(*removals, 3);
    EXPECT_EQ(button->text(), "Clean up safe ones");
    EXPECT_FALSE(button->isEnabled()) << "nothing left";
    EXPECT_EQ(review.contents()->footerLabel()->text(), "Nothing safe to clean up.");
}

TEST_F(WorktreeReview, ALateScanOfTheFormerFolderIsDropped)
{
    auto former = std::make_shared<std::atomic<bool>>(false);
    const QList<Candidate> old = {reviewCandidate("old1"), reviewCandidate("old2"), reviewCandidate("old3"),
                                  reviewCandidate("old4")};
    const QList<Candidate> fresh = {reviewCandidate("new1"), reviewCandidate("new2"), reviewCandidate("new3")};
    HarnessWorktreeReview review(project);
    // A scan of the first folder waits for `former`, and one of any other folder answers at once,
    // so the later request finishes first. The scan refers to locals of this test, which is why
    // the pool is drained before the test ends. Nothing is cleaned here, so the removal stays
    // empty.
    review.model().setOperations(
        {[&, former](const QString& repository, const QSet<QString>&) {
             if (repository != project.path)
                 return fresh;
             while (!*former)
                 QThread::yieldCurrentThread();
             return old;
         },
         {}});
    // The project may change only once the pool is at work, or there would be no earlier scan to
    // overtake.
    ASSERT_TRUE(waitUntil([&] { return QThreadPool::globalInstance()->activeThreadCount() > 0; }));
    Project moved = project;
    moved.path = dir.path() + "/elsewhere";
    review.setProject(moved);
    ASSERT_TRUE(waitUntil([&] { return review.model().candidates() == fresh; }));
    *former = true;
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents(); // the former scan's result arrives, and is dropped
    EXPECT_EQ(review.model().candidates(), fresh);
    // The dropped list has four entries and the current one three, so the number on the button
    // also tells which of them won.
    EXPECT_EQ(review.button()->text(), "3 leftover worktrees — Review");
}

TEST_F(WorktreeReview, PicturesOfTheBannerAndTheReview)
{
    repository();
    for (const QString& name : {"fix-login", "agent-cache", "docs-typo"})
        leftover(name);
    HarnessPaneView& view = pane({1100, 640});
    HarnessWorktreeReview* review = view.worktreeReview();
    ASSERT_TRUE(waitUntil([&] { return !review->isHidden(); }));
    settle(view);
    saveWidgetPictures(view, "worktree-review-banner");

    // The fake list starts from what the real scan found, so the popover opens on the same rows.
    // Its second path is set to fail, which gives the picture a message to show.
    auto listed = std::make_shared<QList<Candidate>>(review->model().candidates());
    review->model().setOperations(fakeReview(listed, {listed->at(1).path}));
    QTest::mouseClick(review->button(), Qt::LeftButton);
    ASSERT_TRUE(review->contents());
    QTest::mouseClick(review->contents()->cleanButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !review->model().isCleaning(); }));
    *listed = {reviewCandidate("fix-login", "refs/heads/fix-login"), reviewCandidate("agent-cache"),
               reviewCandidate("docs-typo", "refs/heads/docs-typo", WorktreeCleanup::Reason::remoteDeleted)};
    // The clean-up has left one entry in the list. The assignment above puts in three rows with
    // fixed paths, so the picture does not show a temporary folder, and the refresh brings them to
    // the model.
    review->model().refresh(project.path);
    ASSERT_TRUE(waitUntil([&] { return review->model().candidates().size() == 3; }));
    saveWidgetPictures(*review->contents()->window(), "worktree-review-popover");
}
