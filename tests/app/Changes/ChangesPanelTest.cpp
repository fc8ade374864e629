// The Changes panel over snapshots, driven by clicks, with recording callbacks.

#include "app/Views/Changes/ChangesPanel.h"
#include "app/Views/Changes/ChangesChecks.h"
#include "app/Views/Changes/ChangesHeader.h"
#include "app/Views/Changes/ChangesParts.h"
#include "app/Views/Changes/ChangesReview.h"
#include "app/Views/Transcript/DiffBlock.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Stands in for the code that owns the panel: each callback counts its calls or notes what it was
// given, so a test can check what a click asked for. The callbacks capture this object, so it must
// outlive the panel that holds them.
struct ChangesRecorder {
    int refresh = 0, clearError = 0, settings = 0, merge = 0, createPR = 0;
    QStringList diffs, logs, sentChecks, sentComments;
    QString diffText = "diff --git a/src/app.c b/src/app.c\n--- a/src/app.c\n+++ b/src/app.c\n@@ -1,2 +1,3 @@\n int main() {\n-  return 1;\n+  puts(\"hi\");\n+  return 0;\n }\n";
    std::optional<MergeMethod> method;

    // The callbacks are matched by position, so their order must follow the fields of Actions.
    // Several have the same shape, and two of them swapped would still compile.
    ChangesPanelContent::Actions actions()
    {
        return {[this] { ++refresh; }, [this] { ++clearError; }, [this] { ++settings; }, [this] { ++merge; },
            [this] { ++createPR; },
            [this](const ChangedFile& file) {
                // The future is already finished, yet the tests still wait with the event loop for
                // the text to reach the panel.
                diffs << file.path;
                return QtFuture::makeReadyFuture(diffText);
            },
            [this](const PRCheck& check) {
                // This future carries no text. The log itself reaches the panel through the logs
                // of a later snapshot.
                logs << check.id();
                return QtFuture::makeReadyFuture();
            },
            [this](const PRCheck& check) { sentChecks << check.id(); },
            [this](const PRReviewComment& comment) { sentComments << QString::number(comment.id); },
            [this](MergeMethod chosen) { method = chosen; }};
    }
};

// Only a renamed file gets an old path. Leaving out a count means that it is unknown, as for
// binary and untracked files, which is not the same as 0.
ChangedFile changedFile(const QString& path, ChangeKind kind, std::optional<qint64> added, std::optional<qint64> removed, bool binary = false)
{
    return {path, kind == ChangeKind::renamed ? std::optional<QString>("src/old.c") : std::nullopt, kind, added, removed, binary};
}

// The state is the bucket in upper case, and the job number in the link is the length of the name:
// 5 for "build", 10 for "unit tests". The four sample checks therefore have different links.
PRCheck check(const QString& name, const QString& bucket, const QString& workflow = "CI")
{
    return {name, bucket.toUpper(), bucket, "https://github.com/o/r/actions/runs/1/job/" + QString::number(name.size()), workflow, {}, std::nullopt, std::nullopt};
}

// One snapshot with something for each tab, which the tests then cut down or change. Many expected
// numbers and row texts below come from these values, so a change here means going through those
// tests as well.
ChangesPanelData sampleData()
{
    ChangesPanelData data;
    data.files = {changedFile("src/app.c", ChangeKind::modified, 3, 2), changedFile("src/new.c", ChangeKind::renamed, 4, 0),
        changedFile("assets/logo.png", ChangeKind::added, std::nullopt, std::nullopt, true),
        changedFile("README.md", ChangeKind::modified, 1, 0), changedFile("notes.txt", ChangeKind::untracked, std::nullopt, std::nullopt)};
    // Some paths have no change (src/util.c, LICENSE, the docs guide), so the tree has plain rows
    // too. The changed notes.txt is not among the paths, but the tree still shows it, taken from
    // the changed files.
    data.tree = FileTreeNode::build({"src/app.c", "src/util.c", "src/new.c", "assets/logo.png", "README.md", "LICENSE", "docs/guide/intro.md"}, data.files);
    data.baseRef = "origin/main";
    data.branch = "feature/changes-panel";
    data.pr = PullRequest::decode(R"({"number":12,"title":"Changes panel","url":"https://github.com/o/r/pull/12","state":"OPEN","mergeable":"MERGEABLE"})");
    // One check passes, two fail and one is pending, so a count of failures (2) cannot be mistaken
    // for a count of checks that did not pass (3).
    data.checks = {check("build", "pass"), check("unit tests", "fail"), check("lint", "fail", "Style"), check("deploy preview", "pending", "")};
    // Derived from the request and its checks, so the sample agrees with itself; tests that need
    // another state set it by hand.
    data.state = PRStates::derive(data.pr, data.checks);
    // Two comments on one file and one on another, out of path order, so that grouping and sorting
    // show. The third has no line number and eight lines, which is more than the review tab shows
    // at first.
    data.comments = {{1, "src/app.c", 12, "Please keep the return code: callers read it.", "ann", "https://github.com/o/r/pull/12#discussion_r1", std::nullopt, std::nullopt},
        {2, "src/app.c", 3, "Nit: a blank line before the return.", "bo", "https://github.com/o/r/pull/12#discussion_r2", std::nullopt, std::nullopt},
        {3, "README.md", std::nullopt, "One\nTwo\nThree\nFour\nFive\nSix\nSeven\nEight", "cy", "https://github.com/o/r/pull/12#discussion_r3", std::nullopt, std::nullopt}};
    data.reviews = {{"1", "ann", "APPROVED", "", std::nullopt}, {"2", "bo", "CHANGES_REQUESTED", "", std::nullopt}, {"3", "cy", "COMMENTED", "", std::nullopt}};
    data.gitHub = GitHubAvailability::ready("octo");
    // A set time says that the folder has been read at least once; without it the panel treats the
    // files as unknown.
    data.lastRefresh = QDateTime::currentDateTimeUtc().addSecs(-120);
    return data;
}

class ChangesPanel : public ::testing::Test {
protected:
    // Can be called more than once in a test: the new panel replaces the old one, and pointers to
    // widgets of the old one are then dangling. The data is set before the panel is shown, and one
    // turn of the event loop lets the layout settle.
    ChangesPanelContent& make(const ChangesPanelData& data, ChangesTab tab = ChangesTab::changes, QSize size = {440, 640})
    {
        panel = std::make_unique<ChangesPanelContent>(recorder.actions(), tab, MergeMethod::squash);
        panel->resize(size);
        panel->setData(data);
        panel->show();
        QApplication::processEvents();
        return *panel;
    }
    // A new snapshot; the widgets it brings show on the event loop.
    void update(const ChangesPanelData& data)
    {
        panel->setData(data);
        QApplication::processEvents();
    }
    // Looks for a visible button by accessible name, text or object name, and gives the first
    // match. When several share a text, such as "Send to agent", that is the first in the widget
    // tree. Null means that no such button is on screen, which tests use to show that one is gone.
    QAbstractButton* button(const QString& name) const
    {
        for (QAbstractButton* found : panel->findChildren<QAbstractButton*>())
            if (found->isVisible() && (found->accessibleName() == name || found->text() == name || found->objectName() == name))
                return found;
        return nullptr;
    }
    // Texts of the labels that are not hidden inside the panel, each one listed as often as it
    // appears, so that a test can also check that something is said just once.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QLabel* label : panel->findChildren<QLabel*>())
            if (label->isVisibleTo(panel.get()))
                texts << label->text();
        return texts;
    }
    void click(QAbstractButton* target)
    {
        // The assertion leaves this helper but not the test that called it: a missing button is
        // reported as a failure and the test goes on.
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton);
        QApplication::processEvents();
    }
    void chooseTab(const QString& title)
    {
        click(button(title));
        QApplication::processEvents();
    }

    // Declared before the panel so that it is destroyed after it, since the panel's callbacks
    // point into it.
    ChangesRecorder recorder;
    std::unique_ptr<ChangesPanelContent> panel;
};

TEST_F(ChangesPanel, TabsCountFilesFailedChecksAndComments)
{
    ChangesPanelData data = sampleData();
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::allFiles, data), std::nullopt);
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::changes, data), 5);
    // Only the two failed checks count; the pending one does not.
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::checks, data), 2);
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::review, data), 3);
    // The bucket is compared as it stands, so "FAIL" is not a failed check. With no failure this
    // tab has no count at all, while the changes and review tabs show 0 when they are empty.
    data.checks = {check("build", "pass"), check("x", "FAIL")};
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::checks, data), std::nullopt);
    data.files.clear();
    data.comments.clear();
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::changes, data), 0);
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::review, data), 0);

    make(sampleData());
    int tabChanges = 0;
    // Connected before the click, to check that choosing a tab is announced once and not twice.
    QObject::connect(panel.get(), &ChangesPanelContent::tabChanged, [&](ChangesTab) { ++tabChanges; });
    chooseTab("Checks");
    EXPECT_EQ(panel->tab(), ChangesTab::checks);
    EXPECT_EQ(tabChanges, 1);
}

TEST_F(ChangesPanel, EmptyTabsSayWhy)
{
    ChangesPanelData data = sampleData();
    // Everything is emptied except the base, the branch and the time of the last refresh, so the
    // panel knows the folder was read and may say that there are no changes.
    data.files.clear();
    data.tree.clear();
    data.pr.reset();
    data.checks.clear();
    data.comments.clear();
    data.reviews.clear();
    make(data, ChangesTab::allFiles);
    EXPECT_TRUE(shownTexts().contains("No files to show."));
    EXPECT_TRUE(shownTexts().contains("feature/changes-panel"));
    chooseTab("Changes");
    EXPECT_TRUE(shownTexts().contains("No changes against origin/main."));
    // Without a base the sentence uses the word "base" in place of the name, and the branch label
    // goes away with the branch.
    data.baseRef.reset();
    data.branch.reset();
    update(data);
    EXPECT_TRUE(shownTexts().contains("No changes against base."));
    EXPECT_FALSE(shownTexts().contains("feature/changes-panel"));
    // Before the folder's first reading ends its files are unknown: neither "none" nor a count.
    data.lastRefresh.reset();
    update(data);
    EXPECT_TRUE(shownTexts().contains("Reading the changes\u2026"));
    EXPECT_FALSE(shownTexts().contains("No changes against base."));
    EXPECT_EQ(ChangesPanelContent::count(ChangesTab::changes, data), std::nullopt);
    test::saveWidgetPictures(*panel, QStringLiteral("changes-panel-reading-the-changes"));
    data.lastRefresh = QDateTime::currentDateTimeUtc();
    update(data);
    chooseTab("Checks");
    EXPECT_TRUE(shownTexts().contains("Open a pull request to see its checks."));
    // A pull request without checks gives another text than no pull request, so the two cases must
    // be told apart.
    data.pr = sampleData().pr;
    update(data);
    EXPECT_TRUE(shownTexts().contains("No checks reported yet."));
    chooseTab("Review");
    EXPECT_TRUE(shownTexts().contains("No review comments yet."));
}

// While the folder is read the model changes several times (refreshing, then its branch, then GitHub): the
// text that stays the same stays on screen, with no turn of the loop between one snapshot and the next.
TEST_F(ChangesPanel, AnUpdateThatKeepsTheEmptyTextKeepsItShown)
{
    ChangesPanelData data = sampleData();
    data.files.clear();
    data.lastRefresh.reset();
    data.branch.reset();
    make(data);
    ASSERT_TRUE(shownTexts().contains("Reading the changes\u2026"));
    data.isRefreshing = true;
    // Set directly and not through update(), which would run the event loop and so hide a moment
    // in which the text was gone.
    panel->setData(data);
    EXPECT_TRUE(shownTexts().contains("Reading the changes\u2026"));
    data.branch = "main";
    panel->setData(data);
    EXPECT_TRUE(shownTexts().contains("Reading the changes\u2026"));
}

TEST_F(ChangesPanel, MergeIsConfirmedOnceAndOnlyWhenReady)
{
    ChangesPanelData data = sampleData();
    data.checks = {check("build", "pass")};
    // Set by hand, because the merge button can be used only in a ready state and the sample has
    // failed checks.
    data.state = PRState::ready;
    make(data);
    // The first click only opens the confirmation; the merge callback runs on the second button,
    // which names the request.
    click(button("changesMergeButton"));
    QApplication::processEvents();
    EXPECT_TRUE(panel->isConfirmingMerge());
    QAbstractButton* confirm = button("Merge pull request #12");
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->isEnabled());

    auto* picker = panel->findChild<QComboBox*>("changesMergeMethod");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), QString("Squash and merge"));
    EXPECT_EQ(picker->count(), 3);
    picker->setCurrentIndex(2);
    // Setting the index in code does not send activated, which Qt keeps for a choice made by the
    // person, so the test sends it itself. Index 2 is the rebase entry.
    Q_EMIT picker->activated(2);
    EXPECT_EQ(recorder.method, MergeMethod::rebase);

    // The confirmation stays open while snapshots come in, so its button has to follow them: it is
    // disabled when the state is no longer ready, and also while a merge is running, so that a
    // second one cannot be started.
    data.state = PRState::checksPending;
    update(data);
    EXPECT_FALSE(button("Merge pull request #12")->isEnabled());
    data.state = PRState::ready;
    data.isMerging = true;
    update(data);
    EXPECT_FALSE(button("Merge pull request #12")->isEnabled());
    data.isMerging = false;
    update(data);
    click(button("Merge pull request #12"));
    QApplication::processEvents();
    EXPECT_EQ(recorder.merge, 1);
    EXPECT_FALSE(panel->isConfirmingMerge());
    EXPECT_EQ(button("Merge pull request #12"), nullptr);
    // The chosen method is kept after the confirmation closes.
    EXPECT_EQ(panel->mergeMethod(), MergeMethod::rebase);
}

TEST_F(ChangesPanel, CreateConfirmationNamesBranchAndBase)
{
    ChangesPanelData data = sampleData();
    data.pr.reset();
    // No request and the state none, on a branch that differs from its base, is the case in which
    // the panel offers to create one.
    data.state = PRState::none;
    make(data);
    click(button("Create PR"));
    QApplication::processEvents();
    auto* sentence = panel->findChild<QLabel*>("changesCreateSentence");
    ASSERT_NE(sentence, nullptr);
    // The sentence names both sides in full, the base with its remote, because confirming it
    // pushes the branch.
    EXPECT_EQ(sentence->text(), QString("Push feature/changes-panel and open a pull request against origin/main?"));
    click(button("changesConfirmCreateButton"));
    QApplication::processEvents();
    EXPECT_EQ(recorder.createPR, 1);
    EXPECT_FALSE(panel->isConfirmingCreate());
}

TEST_F(ChangesPanel, GitHubNoticesReplaceThePullRequestParts)
{
    ChangesPanelData data = sampleData();
    data.gitHub = {GitHubAvailability::Kind::loading, {}};
    make(data, ChangesTab::checks);
    EXPECT_TRUE(shownTexts().contains("Checking GitHub…"));
    // While the state of GitHub is unknown the header is not built at all, so no request from the
    // data can show through.
    EXPECT_EQ(panel->findChild<QWidget*>("changesHeader"), nullptr);
    data.gitHub = {GitHubAvailability::Kind::remoteProject, {}};
    update(data);
    EXPECT_TRUE(shownTexts().contains("GitHub is available for local projects in this version."));
    // For a remote project the settings cannot help, so the notice comes without the button.
    EXPECT_EQ(button("Open Project Settings"), nullptr);
    data.gitHub = {GitHubAvailability::Kind::notConnected, {}};
    update(data);
    EXPECT_EQ(shownTexts().count("Connect GitHub in Project Settings → CLIs"), 1) << "said once, above the tabs";
    EXPECT_TRUE(shownTexts().contains("Checks come from the branch's pull request on GitHub."));
    // Counts every such button, as button() would stop at the first and miss a second one inside
    // the tab.
    int settingsButtons = 0;
    for (QAbstractButton* found : panel->findChildren<QAbstractButton*>())
        settingsButtons += found->isVisibleTo(panel.get()) && found->text() == "Open Project Settings";
    EXPECT_EQ(settingsButtons, 1);
    // Clicks the first button of the panel if it is the settings button, and otherwise looks it up
    // by its text; either way one click must give one call.
    click(panel->findChildren<QAbstractButton*>().first()->text() == "Open Project Settings" ? panel->findChildren<QAbstractButton*>().first() : button("Open Project Settings"));
    EXPECT_EQ(recorder.settings, 1);
    chooseTab("Changes");
    EXPECT_EQ(panel->fileList()->rowCount(), 5) << "the file tabs work without GitHub";
}

TEST_F(ChangesPanel, OneLineErrorsWithTheWholeTextAsTooltip)
{
    ChangesPanelData data = sampleData();
    // Two lines, so the line shown (the first) and the tooltip (the whole text) differ.
    data.error = "fatal: could not read from remote\nPlease make sure you have access.";
    data.isRefreshing = true;
    make(data);
    EXPECT_NE(panel->findChild<QWidget*>("changesRefreshing"), nullptr);
    auto* text = panel->findChild<ChangesLine*>("changesErrorText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->fullText(), QString("fatal: could not read from remote"));
    EXPECT_EQ(text->toolTip(), *data.error);
    // Dismissing only calls the callback: the error belongs to the data and would go with a later
    // snapshot.
    click(button("Dismiss error"));
    EXPECT_EQ(recorder.clearError, 1);
    data.isRefreshing = false;
    // Without a last refresh there is no time to tell, so the tooltip is just the plain name of
    // the action.
    data.lastRefresh.reset();
    update(data);
    ASSERT_NE(button("changesRefresh"), nullptr);
    EXPECT_EQ(button("changesRefresh")->toolTip(), QString("Refresh changes"));
    click(button("changesRefresh"));
    EXPECT_EQ(recorder.refresh, 1);
}

TEST_F(ChangesPanel, AMergeInProgressIsSaidOnceBelowTheTabsAndItsConflictsAreMarked)
{
    ChangesPanelData data = sampleData();
    // Put first, so the conflict is the top row of the list. The error is set as well, to check
    // the order of the two notes under the tabs.
    data.files.insert(data.files.begin(), changedFile("src/clash.c", ChangeKind::unmerged, 4, 0));
    data.operation = GitOperation::merge;
    data.error = "fatal: could not read from remote";
    make(data);
    const auto notes = panel->findChildren<ChangesLine*>("changesOperationText");
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0]->fullText(), "A merge is in progress in this folder.");
    auto* const note = panel->findChild<QWidget*>("changesOperation");
    auto* const tabs = panel->findChild<QWidget*>("changesTabs");
    auto* const error = panel->findChild<QWidget*>("changesError");
    EXPECT_GE(note->y(), error->geometry().bottom()) << "below the tab row and the error";
    EXPECT_GE(error->y(), tabs->geometry().bottom());
    // The snapshot is applied again without a change.
    update(data); // the same snapshot again adds nothing
    EXPECT_EQ(panel->findChildren<QWidget*>("changesOperation").size(), 1);
    data.operation = GitOperation::rebase;
    update(data);
    ASSERT_EQ(panel->findChildren<ChangesLine*>("changesOperationText").size(), 1);
    EXPECT_EQ(panel->findChild<ChangesLine*>("changesOperationText")->fullText(), "A rebase is in progress in this folder.");
    data.operation.reset();
    update(data);
    // The search also finds hidden widgets, so 0 means that the note was removed and not merely
    // hidden.
    EXPECT_EQ(panel->findChildren<QWidget*>("changesOperation").size(), 0);
}

TEST_F(ChangesPanel, HeaderRules)
{
    ChangesPanelData data = sampleData();
    data.pr.reset();
    data.branch = "main";
    data.baseRef = "origin/main";
    // The base is compared without its remote: on main, "origin/main" and "main" both mean the
    // branch itself, and there is nothing to open a request for.
    EXPECT_FALSE(ChangesHeader::offersCreate(data));
    data.baseRef = "main";
    EXPECT_FALSE(ChangesHeader::offersCreate(data));
    // HEAD is what git gives as the branch name when no branch is checked out, so there is nothing
    // to push.
    data.branch = "HEAD";
    EXPECT_FALSE(ChangesHeader::offersCreate(data));
    data.branch.reset();
    EXPECT_FALSE(ChangesHeader::offersCreate(data));
    data.branch = "feat";
    EXPECT_TRUE(ChangesHeader::offersCreate(data));

    data = sampleData();
    data.pr.reset();
    // With the branch as its own base the header still says that there is no pull request, but
    // offers neither button.
    data.baseRef = data.branch;
    make(data);
    EXPECT_NE(panel->findChild<QWidget*>("changesNoPullRequest"), nullptr);
    EXPECT_EQ(button("Create PR"), nullptr);
    EXPECT_EQ(button("Merge"), nullptr);

    data = sampleData();
    data.state = PRState::reviewRequired;
    update(data);
    // The cast is needed for isFaded(), and a null result stays null through it, so the assertion
    // below still catches a missing button.
    auto* merge = static_cast<ChangesActionButton*>(button("changesMergeButton"));
    ASSERT_NE(merge, nullptr);
    // A request that waits for a review keeps its merge button, disabled and faded, with the
    // reason as tooltip, whereas a merged one has no button at all.
    EXPECT_FALSE(merge->isEnabled());
    EXPECT_TRUE(merge->isFaded());
    EXPECT_EQ(merge->toolTip(), QString("Waiting for required reviews or branch protection requirements"));

    data.state = PRState::merged;
    update(data);
    EXPECT_EQ(button("changesMergeButton"), nullptr);
    EXPECT_EQ(button("Create PR"), nullptr);
    EXPECT_EQ(panel->findChild<ChangesCapsule*>("changesState")->text(), QString("Merged"));
    EXPECT_TRUE(button("Open pull request #12")->isVisible());

    // A link that is not a web address is not offered for opening; the number is then shown as a
    // plain capsule. The two direct checks below add that a script address is refused and that the
    // case of the scheme does not matter.
    data.pr->url = "ftp://x";
    update(data);
    EXPECT_EQ(button("Open pull request #12"), nullptr);
    EXPECT_NE(panel->findChild<ChangesCapsule*>("changesNumber"), nullptr);
    EXPECT_FALSE(ChangesExternalLink::webAddress("javascript:alert(1)"));
    EXPECT_TRUE(ChangesExternalLink::webAddress("HTTPS://github.com"));
}

TEST_F(ChangesPanel, FileRowsOpenOneDiffAtATime)
{
    ChangesPanelData data = sampleData();
    make(data);
    ChangesFileList* list = panel->fileList();
    ASSERT_EQ(list->rowCount(), 5);
    // A row's text is the arrow, the path, the counts and the kind. The minus is the typographic
    // sign U+2212, not a hyphen. A binary file says "bin" in place of counts, and an untracked one
    // has none.
    EXPECT_EQ(list->rowText(0), QString("▸ src/app.c +3 \u22122 modified"));
    EXPECT_EQ(list->rowText(2), QString("▸ assets/logo.png bin added"));
    EXPECT_EQ(list->rowText(4), QString("▸ notes.txt untracked"));

    // The rows are not widgets of their own, so the click goes to the viewport at the place the
    // list gives for the row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
    EXPECT_EQ(panel->expandedFile(), QString("src/app.c"));
    ASSERT_NE(list->inlineDiff(), nullptr);
    // An optional text tells a diff that is still loading (no value) from one that has arrived,
    // even if that is empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->inlineDiff()->text().has_value(); }, test::eventTimeoutMs));
    EXPECT_NE(list->inlineDiff()->findChild<DiffBlock*>(), nullptr);
    EXPECT_EQ(recorder.diffs, QStringList {"src/app.c"});

    // The same diff stays through a refresh that brings the same file; new counts reload it.
    update(data);
    EXPECT_EQ(recorder.diffs.size(), 1);
    // The row goes from +3 to +4, which means that the file has changed again, so the diff on
    // screen is out of date and is asked for a second time.
    data.files[0].added = 4;
    update(data);
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.diffs.size() == 2; }, test::eventTimeoutMs));

    // Another file closes the first; an empty diff says so.
    recorder.diffText.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(3).center());
    EXPECT_EQ(panel->expandedFile(), QString("README.md"));
    // Waits for a text that is present and empty. Without the check for a value, a diff still
    // loading could pass as an empty one.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return list->inlineDiff() && list->inlineDiff()->text() == QString(); }, test::eventTimeoutMs));
    EXPECT_NE(list->inlineDiff()->findChild<QWidget*>("changesNoDiff"), nullptr);
    // A second click on the open row closes it, and no other row opens in its place.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(3).center());
    EXPECT_EQ(panel->expandedFile(), std::nullopt);
    EXPECT_EQ(list->inlineDiff(), nullptr);
}

TEST_F(ChangesPanel, TheTreeStartsOpenAndFoldsByFolder)
{
    make(sampleData(), ChangesTab::allFiles);
    ChangesFileList* tree = panel->treeList();
    QStringList rows;
    for (int i = 0; i < tree->rowCount(); ++i)
        rows << tree->rowText(i);
    // Folders come before files on each level, and names are sorted without regard to case:
    // LICENSE, notes.txt, README.md. Each level is indented by two spaces. The dot marks a folder
    // with changes inside, so docs has none, and files without a change have no arrow.
    EXPECT_EQ(rows, (QStringList {"▾ assets/ •", "  ▸ logo.png bin added", "▾ docs/", "  ▾ guide/", "    intro.md", "▾ src/ •",
                        "  ▸ app.c +3 \u22122 modified", "  ▸ new.c +4 renamed", "  util.c", "LICENSE", "▸ notes.txt untracked",
                        "▸ README.md +1 modified"}))
        << rows.join('\n').toStdString();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->rowRect(2).center());
    EXPECT_EQ(tree->rowText(2), QString("▸ docs/"));
    // Folding docs hides guide and intro.md: 12 rows become 10.
    EXPECT_EQ(tree->rowCount(), 10);
    // The row is looked up by its path because the fold has moved it from index 8 to 6.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->rowRect(tree->rowOf("src/util.c")).center());
    EXPECT_EQ(panel->expandedFile(), std::nullopt) << "a file without a change does not open";
}

TEST_F(ChangesPanel, AFailedCheckOpensToItsLog)
{
    ChangesPanelData data = sampleData();
    make(data, ChangesTab::checks);
    ChangesChecks* checks = panel->checksView();
    const QString failedID = data.checks[1].id();
    ASSERT_NE(checks->row(failedID), nullptr);
    click(checks->row(data.checks[0].id())->header());
    EXPECT_TRUE(recorder.logs.isEmpty()) << "a passed check does not open";
    click(checks->row(failedID)->header());
    QApplication::processEvents();
    EXPECT_EQ(recorder.logs, QStringList {failedID});
    ASSERT_TRUE(checks->row(failedID)->isExpanded());
    // The callback's future is already finished, but the text stays at loading until a snapshot
    // holds a log under this check's id.
    EXPECT_EQ(checks->row(failedID)->shownLog(), QString("Loading log…"));
    data.logs.insert(failedID, "error: expected 2, got 3\nFAILED tests/app_test.cpp:42");
    update(data);
    EXPECT_EQ(checks->row(failedID)->shownLog(), data.logs.value(failedID));
    EXPECT_EQ(recorder.logs.size(), 1) << "a new snapshot loads nothing";
    click(button("Send to agent"));
    EXPECT_EQ(recorder.sentChecks, QStringList {failedID});
    // An upper-case bucket is not read as a failure here either, just as in the count on the tab.
    EXPECT_EQ(ChangesChecks::symbol("FAIL"), QString("minus.circle"));
}

TEST_F(ChangesPanel, ReviewCommentsByFileClampedToSixLines)
{
    make(sampleData(), ChangesTab::review);
    QStringList paths;
    for (ChangesLine* line : panel->findChildren<ChangesLine*>("changesCommentPath"))
        paths << line->fullText();
    // One heading for each file, sorted by path: src/app.c comes first in the data and has two
    // comments, but it is shown once and after README.md.
    EXPECT_EQ(paths, (QStringList {"README.md", "src/app.c"}));
    QStringList chips;
    for (ChangesCapsule* chip : panel->findChildren<ChangesCapsule*>("changesReviewChip"))
        chips << chip->text();
    EXPECT_EQ(chips, (QStringList {"ann · approved", "bo · changes requested", "cy · commented"}));
    QLabel* first = panel->findChildren<QLabel*>("changesCommentBody").first();
    // The eight lines are cut after the sixth and end in an ellipsis.
    EXPECT_EQ(first->text(), QString("One\nTwo\nThree\nFour\nFive\nSix…"));
    click(panel->findChildren<QAbstractButton*>("changesShowFull").first());
    QApplication::processEvents();
    // Looked up again and not reused, since opening the full text may rebuild the labels.
    first = panel->findChildren<QLabel*>("changesCommentBody").first();
    EXPECT_EQ(first->text(), QString("One\nTwo\nThree\nFour\nFive\nSix\nSeven\nEight"));
    EXPECT_EQ(panel->findChildren<QAbstractButton*>("changesShowFull").first()->text(), QString("Show less"));
    click(button("Send to agent"));
    // The first such button belongs to the README.md group at the top, so the id sent is 3 and not
    // 1.
    EXPECT_EQ(recorder.sentComments, QStringList {"3"});
}

TEST_F(ChangesPanel, Pictures)
{
    // The log is in the data from the start, so opening the failed check shows its text at once
    // and not the loading line.
    ChangesPanelData data = sampleData();
    data.logs.insert(data.checks[1].id(), "Run ctest --output-on-failure\n1/3 Test #1: core ............   Passed\n"
                                          "2/3 Test #2: app .............***Failed\n"
                                          "app_test.cpp:42: Failure\nExpected: 2\n  Actual: 3\nerror: process exited with 8");
    // Each size gets a new panel, so an opened diff or check from the narrow pictures does not
    // carry over to the wide ones.
    for (const auto& [size, suffix] : {std::pair {QSize(360, 560), "narrow"}, {QSize(560, 720), "wide"}}) {
        make(data, ChangesTab::changes, size);
        QTest::mouseClick(panel->fileList()->viewport(), Qt::LeftButton, {}, panel->fileList()->rowRect(0).center());
        // The picture must not be taken while the diff is still loading. If it does not arrive,
        // the test stops and names the size.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return panel->fileList()->inlineDiff() && panel->fileList()->inlineDiff()->text().has_value(); },
            test::eventTimeoutMs))
            << suffix;
        test::saveWidgetPictures(*panel, QString("changes-panel-changes-") + suffix);
        chooseTab("All files");
        test::saveWidgetPictures(*panel, QString("changes-panel-all-files-") + suffix);
        chooseTab("Checks");
        click(panel->checksView()->row(data.checks[1].id())->header());
        QApplication::processEvents();
        test::saveWidgetPictures(*panel, QString("changes-panel-checks-") + suffix);
        chooseTab("Review");
        test::saveWidgetPictures(*panel, QString("changes-panel-review-") + suffix);
    }
    // A ready state together with an error, so that the open confirmation and the error line are
    // in the same picture.
    data.state = PRState::ready;
    data.checks = {check("build", "pass")};
    data.error = "The merge did not go through.";
    make(data, ChangesTab::checks, {440, 520});
    click(button("changesMergeButton"));
    QApplication::processEvents();
    test::saveWidgetPictures(*panel, "changes-panel-merge");
    // From here GitHub is not connected. The first picture adds a merge in progress with a
    // conflicted file at the top, and the second clears the operation and shows the review tab
    // with the notice alone.
    data.gitHub = {GitHubAvailability::Kind::notConnected, {}};
    data.error.reset();
    data.operation = GitOperation::merge;
    data.files.insert(data.files.begin(), changedFile("pylib/uuid.py", ChangeKind::unmerged, 4, 0));
    make(data, ChangesTab::changes, {440, 360});
    test::saveWidgetPictures(*panel, "changes-panel-merge-in-progress");
    data.operation.reset();
    make(data, ChangesTab::review, {440, 360});
    test::saveWidgetPictures(*panel, "changes-panel-not-connected");
}

} // namespace
