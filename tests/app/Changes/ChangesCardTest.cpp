/*
 * Shows real Changes cards over temporary git clones and checks what they display and what
 * outlives them. Most tests build a clone, register it as the project, show a card and then wait
 * on the card's model, because the files are read in the background and assertions made earlier
 * would see an unread folder. Cards on the same folder share one model, which keeps its files
 * after a card is destroyed; several tests delete a card and open another to prove it. The fixture
 * owns the cards and the pane's widen flag.
 */
#include "tests/app/Changes/ChangesFixture.h"

#include "app/Views/Changes/ChangesFileList.h"
#include "app/Views/Changes/ChangesPanel.h"
#include "app/Views/Transcript/DiffBlock.h"
#include "app/Views/ChangesCard/HarnessChangesPanel.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Views/TerminalCard/SideCardFrame.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace mirovanti;

namespace {

class ChangesCard : public test::ChangesFixture {
protected:
    void TearDown() override
    {
        // The cards hold callbacks into this fixture and were built over its store, so they go
        // first, while the store and the fake's environment are still in place.
        cards.clear();
        ProjectSettingsWindows::shared().close(project.id);
        ChangesFixture::TearDown();
    }

    // A clone of main with two files edited and nothing committed.
    void makeEditedClone()
    {
        origin = dir.path() + "/origin.git";
        work = dir.path() + "/work";
        const QString seed = dir.path() + "/seed";
        QDir().mkpath(seed);
        git(dir.path(), {"init", "--quiet", "--bare", "-b", "main", origin});
        git(dir.path(), {"init", "--quiet", "-b", "main", seed});
        write(seed + "/README.md", "hello\n");
        write(seed + "/src/app.c", "int main() { return 0; }\n");
        git(seed, {"add", "."});
        git(seed, {"commit", "--quiet", "-m", "base"});
        git(seed, {"push", "--quiet", origin, "main"});
        git(dir.path(), {"clone", "--quiet", origin, work});
        // Both edits stay uncommitted, so the clone differs from origin's main in exactly two
        // tracked files, the 2 that the counting test expects.
        write(work + "/README.md", "hello\nworld\n");
        write(work + "/src/app.c", "int main() { return 1; }\n");
    }

    // Builds a card as the session pane would, with its open state and width supplied from
    // outside. The caller's expanded flag is captured by pointer and must outlive the card, while
    // the wide flag is shared by all cards of a test. The returned reference is valid until the
    // card is removed from the cards vector.
    HarnessChangesPanel& showCard(const QString& path, bool* expanded, QSize size = {380, 480})
    {
        auto card = std::make_unique<HarnessChangesPanel>(
            *store, *store->project(project.id), path,
            PanelBinding {[expanded] { return *expanded; }, [expanded](bool open) { *expanded = open; }},
            PanelBinding {[this] { return wide; }, [this](bool value) { wide = value; }});
        card->resize(size);
        card->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(card.get()));
        cards.push_back(std::move(card));
        return *cards.back();
    }

    // Both halves matter: before the first read nothing is running either, so a model that is
    // merely idle would pass for one that has finished reading.
    static bool refreshed(const ChangesModel& model) { return model.lastRefresh() && !model.isRefreshing(); }

    // Keeps the model's own order, so comparisons with this list also check how the files are
    // sorted.
    static QStringList files(const ChangesModel& model)
    {
        QStringList paths;
        for (const ChangedFile& file : model.files())
            paths << file.path;
        return paths;
    }

    // These two hide the base fixture's fields of the same names. The clone made here fills these,
    // and makeFeatureClone would fill the others.
    QString origin;
    QString work;
    bool wide = false;
    // Held by pointer so that a reference to one card survives when the vector grows or another
    // card is erased.
    std::vector<std::unique_ptr<HarnessChangesPanel>> cards;
};

} // namespace

TEST_F(ChangesCard, OpensOnChangesAndCountsTheEditedFilesOfARealRepository)
{
    makeEditedClone();
    addProject(work, false);
    bool expanded = true;
    HarnessChangesPanel& card = showCard(work, &expanded);
    EXPECT_EQ(card.content()->tab(), ChangesTab::changes);
    QStringList tips;
    // Only symbol buttons are collected, so the comparison fixes both which ones the header has
    // and the order they are found in.
    for (QWidget* child : card.frame()->headerWidget()->findChildren<QWidget*>())
        if (dynamic_cast<SymbolButton*>(child))
            tips << child->toolTip();
    EXPECT_EQ(tips, (QStringList {"Give Changes most of the pane", "Fold away"}));

    ChangesModel& model = *card.model();
    ASSERT_TRUE(test::waitUntil([&] { return refreshed(model); }, 20000));
    EXPECT_EQ(files(model), (QStringList {"README.md", "src/app.c"}));
    EXPECT_EQ(HarnessChangesPanel::count(model), 2);
    EXPECT_EQ(card.content()->data().files.size(), 2u);

    git(work, {"checkout", "--quiet", "--", "."});
    model.refresh();
    // The first read already set lastRefresh, so waiting for the empty list as well ties the wait
    // to the result of this second read.
    ASSERT_TRUE(test::waitUntil([&] { return refreshed(model) && model.files().empty(); }, 20000));
    // With no files the count is absent rather than 0.
    EXPECT_EQ(HarnessChangesPanel::count(model), std::nullopt);

    // The widen toggle flips the pane's flag and the fold button folds the card.
    QTest::mouseClick(card.wideButton(), Qt::LeftButton);
    EXPECT_TRUE(wide);
    QTest::mouseClick(card.foldButton(), Qt::LeftButton);
    EXPECT_FALSE(expanded);
}

// A card opened over a model that already holds the folder's files paints them from its first frame, and
// one opened before the folder was ever read says it is reading it: the empty text never shows meanwhile.
TEST_F(ChangesCard, OpeningOverAModelThatHoldsFilesPaintsThemFirst)
{
    makeEditedClone();
    // An untracked file joins the two edited ones, which gives the 3 rows expected below.
    write(work + "/docs/guide.md", "new\n");
    addProject(work, false);
    // Taken before any card exists. The card works on this same model, so the waits below can
    // follow a read that the test never starts itself.
    ChangesModel& model = ChangesModel::model(*store->project(project.id), work);

    // What each paint showed: the rows of the file list, and every empty text.
    struct Paints : QObject {
        // In paint order: front is the first frame since the last clear, back the latest.
        std::vector<int> rows;
        QStringList emptyTexts;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() != QEvent::Paint)
                return false;
            // A scroll area paints its rows in its viewport.
            auto* list = object->parent() ? qobject_cast<ChangesFileList*>(object->parent()) : nullptr;
            // The paint event names the viewport as its object, so the list has to be found
            // through the parent. The object name leaves out other lists of the same class.
            if (list && object == list->viewport() && list->objectName() == "changesFiles")
                rows.push_back(list->rowCount());
            if (auto* label = qobject_cast<QLabel*>(object); label && label->text().startsWith("No changes against"))
                emptyTexts << label->text();
            // Returning false lets the event go on to its widget; the filter only watches.
            return false;
        }
    } paints;
    // Installed on the application and before the card is shown, so that the card's very first
    // paint is caught too.
    qApp->installEventFilter(&paints);
    {
        // Never read before: "Reading the changes…" and no count, then the files.
        bool expanded = true;
        HarnessChangesPanel& card = showCard(work, &expanded);
        // Guards the checks that follow: they mean something only while the first read is still
        // unfinished.
        ASSERT_FALSE(model.lastRefresh());
        EXPECT_EQ(ChangesPanelContent::count(ChangesTab::changes, card.content()->data()), std::nullopt);
        QStringList shown;
        for (const QLabel* message : card.findChildren<QLabel*>("changesEmptyMessage"))
            if (message->isVisibleTo(&card))
                shown << message->text();
        EXPECT_EQ(shown, QStringList {"Reading the changes\u2026"});
        // The model finishes before the list is repainted, so a finished read alone would not
        // prove that a frame was recorded.
        ASSERT_TRUE(test::waitUntil([&] { return refreshed(model) && !paints.rows.empty(); }, 20000));
        EXPECT_EQ(paints.rows.back(), 3);
        EXPECT_EQ(paints.emptyTexts, QStringList {}) << "never the empty text while it loads";
        cards.clear();
    }
    ASSERT_EQ(files(model), (QStringList {"README.md", "src/app.c", "docs/guide.md"}));
    // The model now holds all three files. The records are cleared for each opening, so front is
    // that opening's own first frame and not one left from the card before.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        paints.rows.clear();
        paints.emptyTexts.clear();
        bool expanded = true;
        HarnessChangesPanel& card = showCard(work, &expanded);
        ASSERT_TRUE(test::waitUntil([&] { return !paints.rows.empty(); }));
        EXPECT_EQ(paints.rows.front(), 3) << "the first paint has every file";
        EXPECT_EQ(ChangesPanelContent::count(ChangesTab::changes, card.content()->data()), 3);
        ASSERT_TRUE(test::waitUntil([&] { return refreshed(model); }, 20000));
        // Delivers paints still queued after the reread, so that an empty text shown at its very
        // end would be recorded before the check.
        QApplication::processEvents();
        EXPECT_EQ(paints.emptyTexts, QStringList {}) << "never the empty text while it loads";
        if (opening == 0)
            test::saveWidgetPictures(card, QStringLiteral("changes-card-opened-over-known-files"));
        cards.clear();
    }
    qApp->removeEventFilter(&paints);
}

TEST_F(ChangesCard, TwoCardsOnOneFolderShareOneRefreshAndOneMergeMethod)
{
    makeEditedClone();
    addProject(work, false);
    bool firstOpen = true, secondOpen = true;
    HarnessChangesPanel& first = showCard(work, &firstOpen);
    // The trailing slash spells the same folder differently; both cards must still arrive at one
    // model.
    HarnessChangesPanel& second = showCard(work + "/", &secondOpen);
    ASSERT_EQ(first.model(), second.model());
    ChangesModel& model = *first.model();
    EXPECT_EQ(model.visibleCount(), 2);
    EXPECT_TRUE(model.isAutoRefreshing());

    // Set on the model and read back through both cards, which shows that the choice is not kept
    // per card.
    model.setMergeMethod(MergeMethod::rebase);
    EXPECT_EQ(first.content()->mergeMethod(), MergeMethod::rebase);
    EXPECT_EQ(second.content()->mergeMethod(), MergeMethod::rebase);

    // Folded, the session pane takes a card away.
    cards.erase(cards.begin());
    // The model came from the card just erased and is still used here, so its life does not hang
    // on that card. One visible card is enough to keep the automatic refresh going; hiding the
    // last one stops it.
    EXPECT_EQ(model.visibleCount(), 1);
    EXPECT_TRUE(model.isAutoRefreshing());
    second.hide();
    EXPECT_EQ(model.visibleCount(), 0);
    EXPECT_FALSE(model.isAutoRefreshing());
    // Hiding the card stops the timed refreshes, but a read already begun still has to end before
    // the temporary folder goes away.
    ASSERT_TRUE(test::waitUntil([&] { return refreshed(model); }, 20000));
}

TEST_F(ChangesCard, AWorktreeShowsItsOwnChangesNotThoseOfTheCheckout)
{
    makeEditedClone();
    addProject(work, false);
    const QString tree = dir.path() + "/isolated";
    // The worktree is checked out from the commit, so the uncommitted edits to README.md and
    // src/app.c stay behind in the clone and only worker.txt counts as a change here.
    git(work, {"worktree", "add", "--quiet", "--detach", tree});
    write(tree + "/worker.txt", "from the worker\n");
    bool expanded = true;
    HarnessChangesPanel& card = showCard(tree, &expanded);
    ChangesModel& model = *card.model();
    ASSERT_TRUE(test::waitUntil([&] { return refreshed(model); }, 20000));
    EXPECT_EQ(files(model), QStringList {"worker.txt"});
}

TEST_F(ChangesCard, OpenProjectSettingsShowsTheCommandLineToolsSection)
{
    makeEditedClone();
    addProject(work, false);
    bool expanded = true;
    HarnessChangesPanel& card = showCard(work, &expanded);
    ASSERT_TRUE(test::waitUntil([&] { return refreshed(*card.model()); }, 20000));
    QAbstractButton* open = nullptr;
    // The buttons are searched afresh on every try, since the wanted one may be created or shown
    // only after the read.
    ASSERT_TRUE(test::waitUntil([&] {
        for (QAbstractButton* button : card.findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Open Project Settings") && button->isVisible())
                open = button;
        return open != nullptr;
    }));
    QTest::mouseClick(open, Qt::LeftButton);
    // The settings window is shared by the whole process, which is why TearDown closes it for this
    // project.
    EXPECT_EQ(ProjectSettingsWindows::shared().projectID(), project.id);
    EXPECT_EQ(ProjectSettingsWindows::shared().section(), ProjectSettingsSection::clis);
}

// The pane makes the card anew when it docks it from its sheet into its column: the new card shows the
// diff the person opened, its lines and the list scrolled where they left them.
TEST_F(ChangesCard, ACardMadeAnewKeepsTheOpenDiffAndItsScroll)
{
    makeEditedClone();
    QByteArray longText;
    // Three hundred lines make the diff far taller than its block, so that its scroll bar can pass
    // 1000.
    for (int line = 0; line < 300; ++line)
        longText += "line " + QByteArray::number(line) + "\n";
    write(work + "/README.md", longText);
    addProject(work, false);
    bool expanded = true;
    HarnessChangesPanel* card = &showCard(work, &expanded, {380, 320});
    ASSERT_TRUE(test::waitUntil([&] { return refreshed(*card->model()); }, 20000));
    // The content has a tree and a flat list; whichever is on screen is the one to click and
    // scroll.
    const auto shownList = [](HarnessChangesPanel& shown) {
        ChangesFileList* tree = shown.content()->treeList();
        return tree->isVisible() ? tree : shown.content()->fileList();
    };
    // Returns null until the diff and its scroll area have been built, so callers check the result
    // before using it.
    const auto diffBar = [](ChangesFileList* list) -> QScrollBar* {
        auto* block = list->inlineDiff() ? list->inlineDiff()->findChild<DiffBlock*>() : nullptr;
        auto* area = block ? block->findChild<QScrollArea*>(QStringLiteral("diffScroll")) : nullptr;
        return area ? area->verticalScrollBar() : nullptr;
    };
    ChangesFileList* list = shownList(*card);
    ASSERT_TRUE(test::waitUntil([&] { return list->rowOf("README.md") >= 0; }, 20000));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(list->rowOf("README.md")).center());
    ASSERT_EQ(card->content()->expandedFile(), QString("README.md"));
    // Once the diff is in, its lines scroll within it and the list past the rows above it.
    ASSERT_TRUE(test::waitUntil([&] { return diffBar(list) && diffBar(list)->maximum() > 1000; }, 20000));
    // A scroll bar clamps its value to its maximum. Setting 1000 or 40 before the range has grown
    // would store a smaller number, hence the wait before each.
    diffBar(list)->setValue(1000);
    ASSERT_TRUE(test::waitUntil([&] { return list->verticalScrollBar()->maximum() >= 40; }, 20000));
    list->verticalScrollBar()->setValue(40);

    // The old card is destroyed before the new one is made, so the open file and both offsets must
    // be kept outside the card.
    cards.clear();
    card = &showCard(work, &expanded, {600, 480});
    list = shownList(*card);
    EXPECT_EQ(card->content()->expandedFile(), QString("README.md"));
    EXPECT_EQ(list->expandedFile(), QString("README.md"));
    // The diff has to be built again in the new card, so its offset returns with a delay; -1 in
    // the failure text means that no scroll bar existed.
    EXPECT_TRUE(test::waitUntil([&] { return diffBar(list) && diffBar(list)->value() == 1000; }, 20000))
        << (diffBar(list) ? diffBar(list)->value() : -1);
    EXPECT_TRUE(test::waitUntil([&] { return list->scrollOffset() == 40; }, 20000)) << list->scrollOffset();
    test::saveWidgetPictures(*card, QStringLiteral("changes-card-made-anew-keeps-its-diff"));
}
