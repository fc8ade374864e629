// The Storage section's routes and its drill-down table: a category's
// locations, folders entered and left through the crumbs, the sort, the
// empty note and the context menu; and the root keeping the page under the sheet.

#include "app/Views/Storage/StorageCleanupSheet.h"
#include "app/Views/Storage/StorageDrillDownModel.h"
#include "app/Views/Storage/StorageDrillDownView.h"
#include "app/Views/Storage/StorageOverviewView.h"
#include "app/Views/Storage/StorageRootView.h"
#include "tests/app/StorageViews/StorageViewsFixture.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTableView>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Takes the name from the last part of the path, so "/home/x/Downloads" becomes "Downloads". The
// bytes are taken as given and not added up from the children. fileCount is the number of direct
// children, folders included, which is why the home tree below reads "3 files" with one file and
// two folders in it.
StorageNode folderNode(const QString& path, int64_t bytes, std::vector<StorageNode> children = {})
{
    StorageNode node;
    node.path = path;
    node.name = path.section(u'/', -1);
    node.allocatedBytes = bytes;
    node.isDirectory = true;
    // Has to come before the move on the next line, which leaves the children vector with nothing
    // to count.
    node.fileCount = int64_t(children.size());
    node.children = std::move(children);
    return node;
}

// Built as a folder without children, then turned into a file, so its count is 0. Leaving out the
// date gives an undated file, which the sort by date needs as a case.
StorageNode fileNode(const QString& path, int64_t bytes, std::optional<QDateTime> modified = std::nullopt)
{
    StorageNode node = folderNode(path, bytes);
    node.isDirectory = false;
    node.modified = modified;
    return node;
}

// The tests drive a real view or model over small trees made by hand and compare the rows in the
// order they are shown. The helpers read through the view's model, so what they return follows the
// current folder and the current sort.
struct StorageDrillDownTest : StorageViewsFixture {
    // The sizes add up by hand: 60 and 70 MB make the 130 of Downloads, and with 70 for .ssh and 0
    // for the notes the home folder has 200. The children are listed out of order on purpose, and
    // big.iso alone has a date.
    StorageNode homeTree() const
    {
        const QDateTime march(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
        return folderNode(home, 200'000'000,
            { folderNode(home + QStringLiteral("/Downloads"), 130'000'000,
                  { fileNode(home + QStringLiteral("/Downloads/big.iso"), 60'000'000, march),
                      fileNode(home + QStringLiteral("/Downloads/old.dmg"), 70'000'000) }),
                fileNode(home + QStringLiteral("/notes.txt"), 0),
                folderNode(home + QStringLiteral("/.ssh"), 70'000'000) });
    }

    std::unique_ptr<StorageDrillDownView> shown(StorageRoute route)
    {
        // The callback stands in for the section root and only counts. It holds the fixture's
        // address, so the view must not outlive the fixture.
        auto view = std::make_unique<StorageDrillDownView>(*store, std::move(route), [this] { ++backs; });
        // A fixed size keeps the rows on screen, so that clicks aimed at a row's rectangle hit it.
        view->resize(760, 420);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    // Row names in the order shown, read from the nodes themselves and not from the text of a
    // cell, which may be a shortened path.
    static QStringList names(const StorageDrillDownView& view)
    {
        QStringList shown;
        for (int row = 0; row < view.model().rowCount(); ++row)
            shown << view.model().node(row).name;
        return shown;
    }

    static QString cell(const StorageDrillDownView& view, int row, int column)
    {
        return view.model().index(row, column).data().toString();
    }

    // How often the view asked to go back. Clicks on crumbs must leave it alone.
    int backs = 0;
};

} // namespace

TEST_F(StorageDrillDownTest, RoutesAreKeyedByWhatTheyShow)
{
    StorageCategory pip = category(QStringLiteral("pip"), 10);
    StorageCategory larger = pip;
    larger.measuredBytes = 20;
    // The key leaves out the measured size, so a rescan that finds 20 bytes where there were 10
    // still leads to the same page. Equality does compare the size, so the two routes are
    // different values with one key.
    EXPECT_EQ(StorageRoute::of(pip).key(), QStringLiteral("category:pip"));
    EXPECT_EQ(StorageRoute::of(pip).key(), StorageRoute::of(larger).key());
    EXPECT_NE(StorageRoute::of(pip), StorageRoute::of(larger));
    EXPECT_EQ(StorageRoute::tree({}).key(), QStringLiteral("tree:"));
    // A tree route is keyed by the last folder of its trail: home followed by Downloads gives the
    // path of Downloads. An empty trail leaves nothing after the colon.
    EXPECT_EQ(StorageRoute::tree({ homeTree(), homeTree().children[0] }).key(),
        QStringLiteral("tree:") + home + QStringLiteral("/Downloads"));
    EXPECT_EQ(StorageRoute::overview().key(), QStringLiteral("overview"));
}

TEST_F(StorageDrillDownTest, ACategoryMissingFromTheTreeIsOneRowOfItsSize)
{
    // No scan has been finished in this test, so the view has no tree to find the location in and
    // must make a row from the category alone.
    StorageCategory pip = category(QStringLiteral("pip cache"), 70'000'000);
    pip.locations = { home + QStringLiteral("/.cache/pip") };
    auto view = shown(StorageRoute::of(pip));
    ASSERT_EQ(names(*view), QStringList { QStringLiteral("~/.cache/pip") });
    EXPECT_EQ(cell(*view, 0, StorageDrillDownModel::size), QStringLiteral("70 MB"));
    // The only row holds the whole size, 70 of 70 MB.
    EXPECT_DOUBLE_EQ(view->model().index(0, 0).data(StorageDrillDownModel::shareRole).toDouble(), 1.0);
    EXPECT_FALSE(view->crumbs().first()->isEnabled()) << "the base title, with nothing entered";
    EXPECT_EQ(view->crumbs().first()->text(), QStringLiteral("pip cache"));
    // The placeholder is a folder without children: entered, the empty note.
    view->open(home + QStringLiteral("/.cache/pip"));
    EXPECT_TRUE(view->showsEmptyNote());
    // The placeholder keeps the category's size even though there is nothing inside it to list.
    EXPECT_EQ(view->summaryText(), QStringLiteral("70 MB · 0 files"));
    saveWidgetPictures(*view, QStringLiteral("storage-drill-down-empty"));

    // Several locations: those the scan did not keep read "—".
    pip.locations << home + QStringLiteral("/Library/pip");
    auto two = shown(StorageRoute::of(pip));
    // With two locations, the 70 MB belong to both together and can't be split, so neither row
    // claims a figure.
    EXPECT_EQ(cell(*two, 0, StorageDrillDownModel::size), QStringLiteral("—"));
    EXPECT_EQ(cell(*two, 1, StorageDrillDownModel::size), QStringLiteral("—"));
}

TEST_F(StorageDrillDownTest, FoldersAreEnteredAndLeftThroughTheCrumbs)
{
    auto view = shown(StorageRoute::tree({ homeTree() }));
    // Largest first, 0 bytes last; the base is the home folder, in full.
    EXPECT_EQ(names(*view), (QStringList { QStringLiteral("Downloads"), QStringLiteral(".ssh"), QStringLiteral("notes.txt") }));
    // A size of 0 is shown as a dash, the same as an unknown one, and not as "0 bytes".
    EXPECT_EQ(cell(*view, 2, StorageDrillDownModel::size), QStringLiteral("—"));
    EXPECT_EQ(view->crumbs().first()->text(), home);
    EXPECT_EQ(view->summaryText(), QStringLiteral("200 MB · 3 files"));
    // Row 1 is .ssh, because the order by size is 130, 70 and 0 MB.
    const QModelIndex protectedRow = view->model().index(1, StorageDrillDownModel::name);
    EXPECT_TRUE(protectedRow.data(StorageDrillDownModel::protectedRole).toBool());
    EXPECT_EQ(protectedRow.data(Qt::ToolTipRole).toString(), QStringLiteral("Protected — Mirovanti never removes this"));
    saveWidgetPictures(*view, QStringLiteral("storage-drill-down"));

    // Return on a file does nothing; a double-click on a folder goes in and clears the selection.
    view->table()->setFocus();
    // Row 2 is notes.txt, the one file at this level.
    view->table()->selectRow(2);
    QTest::keyClick(view->table(), Qt::Key_Return);
    // The trail holds the folders entered below the base, so it is empty at the base itself.
    EXPECT_TRUE(view->trail().empty());
    // A person's double-click: a click, then the second press that makes it a double one.
    const QPoint downloads = view->table()->visualRect(view->model().index(0, 0)).center();
    // visualRect gives viewport coordinates, so the events go to the viewport and not to the table
    // around it.
    QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, downloads);
    QTest::mouseDClick(view->table()->viewport(), Qt::LeftButton, {}, downloads);
    ASSERT_EQ(view->trail().size(), 1u);
    // A selection kept from the old folder would point at an unrelated row of the new one.
    EXPECT_FALSE(view->table()->selectionModel()->hasSelection());
    // One crumb for the base and one for each folder in the trail.
    ASSERT_EQ(view->crumbs().size(), 2);
    EXPECT_EQ(view->crumbs().last()->text(), QStringLiteral("Downloads"));
    EXPECT_FALSE(view->crumbs().last()->isEnabled()) << "the last crumb";
    EXPECT_TRUE(view->crumbs().first()->isEnabled());
    EXPECT_EQ(names(*view), (QStringList { QStringLiteral("old.dmg"), QStringLiteral("big.iso") }));
    EXPECT_EQ(view->summaryText(), QStringLiteral("130 MB · 2 files"));
    // Modified, newest first: the undated one last.
    view->table()->sortByColumn(StorageDrillDownModel::modified, Qt::DescendingOrder);
    // This is the reverse of the order by size, so it can't pass if the click on the column had no
    // effect.
    EXPECT_EQ(names(*view), (QStringList { QStringLiteral("big.iso"), QStringLiteral("old.dmg") }));
    // The base crumb empties the trail in one step. It stays within the view, so the back callback
    // isn't called for it.
    view->crumbs().first()->click();
    EXPECT_TRUE(view->trail().empty());
    EXPECT_EQ(names(*view).size(), 3);
    // The Overview button goes back.
    view->backButton()->click();
    // Exactly one call after the whole walk, so neither the double-click nor the crumb went back
    // by mistake.
    EXPECT_EQ(backs, 1);
}

TEST_F(StorageDrillDownTest, TheSortIsStableAndKeyedInTurn)
{
    // The model is used without a view here, so the order comes from its own sorting alone.
    StorageDrillDownModel model(home);
    std::vector<StorageNode> rows;
    // Three names share 10 bytes and "c" has 5, so a sort by size always has ties to settle. "A"
    // and "a" are both there to show how case is ordered.
    for (const char* name : { "b", "A", "a", "c" })
        rows.push_back(fileNode(home + u'/' + QLatin1String(name), name[0] == 'c' ? 5 : 10));
    // The 0 is the total the shares are measured against. It is raised to 1 before dividing, so
    // the 10-byte row at the end gives 10 / 1 = 10.0 instead of a division by zero.
    model.setRows(rows, 0);
    const auto order = [&] {
        QStringList names;
        for (int row = 0; row < model.rowCount(); ++row)
            names << model.node(row).name;
        return names;
    };
    EXPECT_EQ(order(), (QStringList { "b", "A", "a", "c" })) << "size descending, ties in listed order";
    // This sort leaves its mark on the next one: when the sizes are sorted afterwards, the three
    // rows of 10 bytes come as A, a, b and no longer in the listed order b, A, a.
    model.sort(StorageDrillDownModel::name, Qt::AscendingOrder);
    EXPECT_EQ(order(), (QStringList { "A", "a", "b", "c" })) << "upper case before lower";
    model.sort(StorageDrillDownModel::size, Qt::AscendingOrder);
    EXPECT_EQ(order(), (QStringList { "c", "A", "a", "b" })) << "names break the ties of sizes";
    // The share's denominator is at least 1.
    EXPECT_DOUBLE_EQ(model.index(1, 0).data(StorageDrillDownModel::shareRole).toDouble(), 10.0);
}

TEST_F(StorageDrillDownTest, TheContextMenuRevealsOrTrashesButNeverAProtectedRow)
{
    auto view = shown(StorageRoute::tree({ homeTree() }));
    // An unknown path gives a menu without entries and not a null pointer, so callers can ask it
    // straight away.
    EXPECT_TRUE(view->menuFor(QStringLiteral("/nowhere"))->isEmpty());
    std::unique_ptr<QMenu> locked = view->menuFor(home + QStringLiteral("/.ssh"));
    ASSERT_EQ(locked->actions().size(), 2);
    EXPECT_EQ(locked->actions()[0]->text(), QStringLiteral("Show in File Manager"));
    EXPECT_EQ(locked->actions()[1]->text(), QStringLiteral("Move to Trash…"));
    // The entry stays in the menu but can't be chosen, so a protected folder has the same two
    // lines as any other row.
    EXPECT_FALSE(locked->actions()[1]->isEnabled());
    std::unique_ptr<QMenu> open = view->menuFor(home + QStringLiteral("/Downloads"));
    // Checked first because triggering a disabled action does nothing, and the failure would then
    // show up only as a missing pending cleanup.
    ASSERT_TRUE(open->actions()[1]->isEnabled());
    // This sets the pending cleanup in the store and goes no further. Removing anything still
    // takes a confirmation on the sheet.
    open->actions()[1]->trigger();
    ASSERT_TRUE(store->pending());
    EXPECT_EQ(store->pending()->title, QStringLiteral("Downloads"));
}

TEST_F(StorageDrillDownTest, TheRootOpensPagesAndKeepsThemUnderTheSheet)
{
    // A scan has to be under way before finishScan can end it.
    store->scan();
    StorageScanSummary scanned = summary();
    // The page that the browse button opens shows this tree, so the sizes and rows below are those
    // of homeTree().
    scanned.tree = homeTree();
    ASSERT_NO_FATAL_FAILURE(finishScan(scanned));
    StorageRootView root(*store);
    root.resize(1000, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    ASSERT_NE(root.overview(), nullptr);
    root.overview()->button(QStringLiteral("Browse home folder"))->click();
    ASSERT_NE(root.drillDown(), nullptr);
    // Kept to compare with later: the same pointer after the sheet has gone means the page was not
    // built again.
    StorageDrillDownView* page = root.drillDown();
    page->open(home + QStringLiteral("/Downloads"));
    // Row 1 is big.iso, since old.dmg with its 70 MB comes before it.
    page->table()->selectRow(1);
    // A cleanup set meanwhile: the sheet over the page, which stays as it was.
    store->reviewTrash(page->model().node(1));
    ASSERT_NE(root.sheet(), nullptr);
    // Cancel clears the pending cleanup in the store, and with it the sheet goes.
    root.sheet()->cancelButton()->click();
    EXPECT_FALSE(store->pending());
    EXPECT_EQ(root.drillDown(), page);
    // The folder entered and the row selected live in the page alone, so they would be lost if the
    // root replaced it while the sheet was up.
    EXPECT_EQ(page->trail().size(), 1u);
    EXPECT_EQ(page->table()->selectionModel()->selectedRows().value(0).row(), 1);
    // Back to the overview, and into a category from its card.
    page->backButton()->click();
    // Fetched again, because the overview was replaced while the drill-down was shown.
    ASSERT_NE(root.overview(), nullptr);
    QWidget* card = root.overview()->categoryCard(QStringLiteral("pip cache"));
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 60));
    ASSERT_NE(root.drillDown(), nullptr);
    EXPECT_EQ(root.route().key(), QStringLiteral("category:pip cache"));
}
