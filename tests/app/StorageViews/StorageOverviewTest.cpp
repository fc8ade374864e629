// The Storage overview over a store whose scans the test finishes: the scan
// bar, the volume, the banners, the agent's proposals, the categories and
// the largest files, and the section root's sheet over it.

#include "app/Diagnostics/Diagnostics.h"
#include "app/Views/Storage/StorageCleanupSheet.h"
#include "app/Views/Storage/StorageOverviewView.h"
#include "app/Views/Storage/StorageRootView.h"
#include "app/Views/Storage/StorageSafetyChip.h"
#include "app/Style/AppPalette.h"
#include "app/Widgets/SettingsModal.h"
#include "core/Storage/StorageCatalogTable.h"
#include "tests/app/StorageViews/StorageViewsFixture.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include "tests/support/PrivateBus.h"
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The tests show the section root over the fixture's store, start a scan and end it with a summary
// they choose, then read the page through its texts and buttons. The root is a member here, so it
// is destroyed before the store in the base class that it refers to.
struct StorageOverviewTest : StorageViewsFixture {
    std::unique_ptr<StorageRootView> root;

    // Makes a new root on each call. The returned overview belongs to that root, so the reference
    // is good only while the root lives and keeps this page.
    StorageOverviewView& shown()
    {
        root = std::make_unique<StorageRootView>(*store);
        root->resize(1000, 800);
        root->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        return *root->overview();
    }

    // Compares with whole texts and not parts of them: a page with "Rescan" on it doesn't count as
    // showing "Scan".
    static bool shows(const StorageOverviewView& view, const QString& text) { return view.texts().contains(text); }
};

} // namespace

TEST_F(StorageOverviewTest, BeforeTheFirstScanDuringItAndAfter)
{
    StorageOverviewView& view = shown();
    QWidget* badge = root->findChild<QWidget*>(QStringLiteral("storage.badge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(badge->isVisible());
    QStringList badgeTexts;
    for (const QLabel* label : badge->findChildren<QLabel*>())
        badgeTexts << label->text();
    // The list is compared as a whole, so a second label in the badge would fail here as well.
    EXPECT_EQ(badgeTexts, QStringList { QStringLiteral("Storage") });
    EXPECT_TRUE(shows(view, QStringLiteral("Scan")));
    EXPECT_TRUE(shows(view, QStringLiteral("Scan your disk to see where the space goes.")));
    EXPECT_TRUE(shows(view, QStringLiteral("Nothing is removed without your confirmation.")));
    saveWidgetPictures(*root, QStringLiteral("storage-overview-empty"));

    // Measured before the click, because afterwards the row holds Cancel in place of Scan and the
    // old height can no longer be asked for.
    const int idleRow = view.button(QStringLiteral("Scan"))->parentWidget()->sizeHint().height();
    view.button(QStringLiteral("Scan"))->click();
    ASSERT_TRUE(store->isScanning());
    // The scan reports 1'200'000'000 bytes and a path under home. The page shows them as "1.2 GB"
    // and with "~" for the home folder.
    scans.back()->progress(1'200'000'000, home + QStringLiteral("/.cache/pip"));
    // Waited for, since a report from the scan need not reach the page within this call.
    ASSERT_TRUE(waitUntil([&] { return shows(view, QStringLiteral("Scanning… 1.2 GB")); }));
    EXPECT_TRUE(shows(view, QStringLiteral("~/.cache/pip")));
    EXPECT_TRUE(shows(view, QStringLiteral("Cancel")));
    EXPECT_EQ(view.button(QStringLiteral("Cancel"))->parentWidget()->sizeHint().height(), idleRow)
        << "the page would jump as the scan starts";
    EXPECT_FALSE(shows(view, QStringLiteral("Scan your disk to see where the space goes.")));

    // An ASSERT inside finishScan only leaves that function. This wrapper ends the test as well,
    // so the checks below don't run against a scan that never finished.
    ASSERT_NO_FATAL_FAILURE(finishScan(summary()));
    EXPECT_TRUE(shows(view, QStringLiteral("Rescan")));
    EXPECT_TRUE(shows(view, QStringLiteral("Last scanned 5 minutes ago")));
    EXPECT_TRUE(shows(view, QStringLiteral("130 GB available of 500 GB")));
    EXPECT_TRUE(shows(view, QStringLiteral("Used")));
    // The same figure as the 500 GB in all less the 130 GB available.
    EXPECT_TRUE(shows(view, QStringLiteral("370 GB"))) << "used less purgeable";
    EXPECT_FALSE(shows(view, QStringLiteral("Open Settings"))) << "access was granted";
    // Largest first; equal sizes keep the summary's order; empty ones counted, not shown.
    EXPECT_EQ(view.categoryTitles(),
        (QStringList { QStringLiteral("Docker"), QStringLiteral("pip cache"), QStringLiteral("npm cache") }));
    EXPECT_TRUE(shows(view, QStringLiteral("Show empty (1)")));
    // Three categories have cards but one button is offered, so not every category can be cleaned
    // up from here.
    EXPECT_EQ(view.buttons(QStringLiteral("Clean up…")).size(), 1);
    EXPECT_EQ(view.fileRowCount(), 1);
    saveWidgetPictures(*root, QStringLiteral("storage-overview"));
}

TEST_F(StorageOverviewTest, TheLastScansAgeIsSaidAnewWhenTheSectionShowsAgain)
{
    StorageOverviewView& view = shown();
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(summary()));
    ASSERT_TRUE(shows(view, QStringLiteral("Last scanned 5 minutes ago")));

    // Another section shows meanwhile; the page is kept.
    struct Step {
        // Added to a clock that keeps running from one step to the next. The first step makes 5 +
        // 12 = 17 minutes. The second makes 2 hours and 17 minutes, which is said as "2 hours ago"
        // with the rest dropped.
        int laterSeconds;
        const char* said;
    };
    for (const Step& step :
        { Step { 12 * 60, "Last scanned 17 minutes ago" }, Step { 2 * 3600, "Last scanned 2 hours ago" } }) {
        // Hidden before the clock moves and shown after it, so it is the showing that must renew
        // the text; no scan and no change in the store happens in between.
        root->hide();
        wallNow = wallNow.addSecs(step.laterSeconds);
        root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        EXPECT_EQ(root->overview(), &view) << "the same page, shown again";
        EXPECT_TRUE(shows(view, QString::fromLatin1(step.said))) << view.texts().join(u'|').toStdString();
    }
    saveWidgetPictures(*root, QStringLiteral("storage-overview-aged-scan"));
}

TEST_F(StorageOverviewTest, EdgesOfTheSummary)
{
    StorageOverviewView& view = shown();
    store->scan();
    StorageScanSummary edges = summary();
    edges.fullDiskAccess = false;
    // A volume without a size, as when it could not be read. Anything that takes a share of it has
    // to cope with dividing by zero.
    edges.volume.total = 0;
    // One byte more purgeable than used would make the used part -1. The page has to show "0
    // bytes" for it.
    edges.volume.purgeable = edges.volume.used + 1;
    edges.categories.clear();
    for (int i = 0; i < 30; ++i)
        edges.categories.push_back(category(QStringLiteral("c%1").arg(i), 0));
    edges.largestFiles.clear();
    // Sizes run from 1000 down to 976, already in order. With the protected file put in front of
    // them there are 26 in all, more than the list shows.
    for (int i = 0; i < 25; ++i) {
        StorageNode file;
        file.path = home + QStringLiteral("/f%1").arg(i);
        file.name = QStringLiteral("f%1").arg(i);
        file.allocatedBytes = 1000 - i;
        edges.largestFiles.push_back(file);
    }
    StorageNode keychain;
    keychain.path = home + QStringLiteral("/.ssh/id_ed25519");
    keychain.name = QStringLiteral("id_ed25519");
    // Put first so that it falls within the rows shown. At the end it would be cut off and the
    // protected button never checked.
    edges.largestFiles.insert(edges.largestFiles.begin(), keychain);
    ASSERT_NO_FATAL_FAILURE(finishScan(edges));
    // Paints at once, so the volume of size 0 goes through the drawing code here and not only
    // through the texts.
    root->repaint();

    EXPECT_TRUE(shows(view, QStringLiteral("Open Settings")));
    EXPECT_TRUE(view.categoryTitles().isEmpty());
    // The cast matters: the entry has to be a check box, since it keeps its state and isn't
    // pressed just once.
    auto* toggle = qobject_cast<QCheckBox*>(view.button(QStringLiteral("Show empty (30)")));
    ASSERT_NE(toggle, nullptr);
    toggle->click();
    EXPECT_EQ(view.categoryTitles().size(), 30);
    EXPECT_EQ(view.categoryTitles().first(), QStringLiteral("c0")) << "in the catalogue's order";
    EXPECT_EQ(view.fileRowCount(), 20);
    // Dividers stand between rows only, so 20 rows have 19.
    EXPECT_EQ(root->findChildren<QWidget*>(QStringLiteral("storage.fileDivider")).size(), 19);
    EXPECT_TRUE(shows(view, QStringLiteral("0 bytes"))) << "the used segment of a volume with more purgeable";
    // value(0) gives a null pointer for an empty list, where an index would be out of range; the
    // check below then reports it.
    QAbstractButton* guarded = view.buttons(QStringLiteral("Protected — Mirovanti never removes this")).value(0);
    ASSERT_NE(guarded, nullptr);
    EXPECT_FALSE(guarded->isEnabled());
    // 20 rows less the protected one, whose button carries the other text.
    EXPECT_EQ(view.buttons(QStringLiteral("Move to Trash…")).size(), 19);
    EXPECT_EQ(StorageOverviewView::abbreviated(home + QStringLiteral("/Downloads/a"), home),
        QStringLiteral("~/Downloads/a"));
    // The home folder itself stays written out in full; only what lies below it gets the "~".
    EXPECT_EQ(StorageOverviewView::abbreviated(home, home), home);
}

TEST_F(StorageOverviewTest, TheAgentsProposalsAreDismissedOrReviewedOnTheSheet)
{
    StorageOverviewView& view = shown();
    // Both proposals name the same path, so the id and the title are what tells them apart.
    const QUuid dropped = propose(QStringLiteral("Old wheels"), home + QStringLiteral("/.cache/pip"));
    propose(QStringLiteral("Clear the pip cache"), home + QStringLiteral("/.cache/pip"));
    ASSERT_TRUE(waitUntil([&] { return view.buttons(QStringLiteral("Dismiss")).size() == 2; }));
    EXPECT_TRUE(shows(view, QStringLiteral("Proposed by the agent"))) << "even before a scan";
    saveWidgetPictures(*root, QStringLiteral("storage-overview-proposals"));
    // Each proposal is a file named after its id without the braces. Looking at the file shows
    // that a dismissal reaches the disk and not just the page.
    const QString file = QDir(proposalsFolder()).filePath(dropped.toString(QUuid::WithoutBraces) + ".json");
    // Newest first: both were made at the same time, so the dropped one is found by its title.
    const std::vector<StorageProposal>& listed = store->proposals();
    const auto at = std::find_if(listed.begin(), listed.end(), [&](const StorageProposal& p) { return p.id == dropped; });
    ASSERT_NE(at, listed.end());
    // The cards stand in the order of the store's list, so a proposal's place there is also the
    // place of its button. The place is worked out before the click, since the dismissal changes
    // the list and the iterators are no use after it.
    view.buttons(QStringLiteral("Dismiss"))[int(at - listed.begin())]->click();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(view.buttons(QStringLiteral("Dismiss")).size(), 1);

    // One proposal is left, so there is a single button with this text to find.
    view.button(QStringLiteral("Review…"))->click();
    ASSERT_TRUE(store->pending());
    ASSERT_NE(root->sheet(), nullptr);
    EXPECT_TRUE(root->sheet()->texts().contains(QStringLiteral("The agent's reasoning")));
    // Closing the sheet clears the pending cleanup.
    root->sheet()->cancelButton()->click();
    // The sheet and the pending cleanup go together. One left behind without the other would
    // either block the page or lose the sheet for the next review.
    EXPECT_FALSE(store->pending());
    EXPECT_EQ(root->sheet(), nullptr);
}

TEST_F(StorageOverviewTest, AFileRowsTrashButtonBringsTheSheetForThatFile)
{
    StorageOverviewView& view = shown();
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(summary()));
    // A click in the list only sets the pending cleanup. The file isn't touched, and the sheet is
    // what asks for the confirmation.
    view.button(QStringLiteral("Move to Trash…"))->click();
    ASSERT_TRUE(store->pending());
    ASSERT_NE(root->sheet(), nullptr);
    EXPECT_TRUE(root->sheet()->texts().contains(QStringLiteral(
        "Picked by hand from the scan. Nothing in the catalog vouches for it — check what it is before trashing it.")));
    EXPECT_EQ(root->sheet()->confirmButton()->text(), QStringLiteral("Move to Trash"));
    // The first cleanup is dropped before the next is chosen, so what is pending afterwards can
    // only come from the category.
    root->sheet()->cancelButton()->click();
    // "Clean up…" on a category makes its cleanup the pending one.
    view.button(QStringLiteral("Clean up…"))->click();
    ASSERT_TRUE(store->pending());
    EXPECT_EQ(store->pending()->title, QStringLiteral("pip cache"));
    // The estimate is the category's measured size from the scan.
    EXPECT_EQ(store->pending()->estimatedBytes, 70'000'000);
    // Cleaned up from its card and not from a proposal, so there is nothing to retire when it is
    // done.
    EXPECT_FALSE(store->pending()->proposalID);
    ASSERT_NE(root->sheet(), nullptr);
    saveWidgetPictures(*root->sheet(), QStringLiteral("storage-cleanup-sheet-category"));
}

namespace {

// Takes ShowItems calls for the file manager and keeps what each asked to show.
class StorageFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves the message to Qt, which answers it with an error. Returning true
    // means it has been dealt with here, reply included.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("ShowItems"))
            return false;
        // The first argument is the list of URIs. A call without arguments adds nothing, since
        // value(0) then gives an invalid variant and so an empty list.
        shown << message.arguments().value(0).toStringList();
        // Qt sends no reply of its own for a virtual object, so without this a caller that waits
        // would hang until its timeout.
        connection.send(message.createReply());
        return true;
    }
    QStringList shown;
};

} // namespace

TEST_F(StorageOverviewTest, ShowInFileManagerAsksTheFileManagerForTheFile)
{
    // Every test runs in a process of its own, so no connection to another bus exists yet.
    const QByteArray address = startPrivateBus().toUtf8();
    ASSERT_FALSE(address.isEmpty());
    // Has to be set before sessionBus() is first called. That connection is opened once for the
    // process with the address found at that time, and later changes are ignored.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDBusConnection connection = QDBusConnection::sessionBus();
    ASSERT_TRUE(connection.isConnected());
    StorageFileManager fileManager;
    // The object comes before the name: as soon as the name is taken a call may arrive, and it
    // must find something at this path.
    ASSERT_TRUE(connection.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager));
    ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    StorageOverviewView& view = shown();
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(summary()));
    QAbstractButton* reveal = view.button(QStringLiteral("Show in File Manager"));
    ASSERT_NE(reveal, nullptr);
    QTest::mouseClick(reveal, Qt::LeftButton);
    // The wait runs the event loop, which has to deliver the call, because the test plays the file
    // manager in the same process as the page that asks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, test::eventTimeoutMs));
    // The file itself is handed over as a URI and not its folder, so the file manager can point at
    // it.
    EXPECT_EQ(fileManager.shown, QStringList { QStringLiteral("file://") + home + QStringLiteral("/Downloads/big.iso") });
    connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
}

TEST_F(StorageOverviewTest, ASettledSectionPaintsNothingWhileNoScanRuns)
{
    StorageOverviewView& view = shown();
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(summary()));
    // The count must start only after the scan is over, as the scan bar has reason to repaint
    // while one runs.
    ASSERT_TRUE(shows(view, QStringLiteral("Rescan")));
    const PaintsAtRest rest = paintsAtRest(*root);
    // A single repaint is a failure. An animation or timer left running after the scan would show
    // up here as work done for a page that doesn't change.
    EXPECT_EQ(rest.count, 0) << rest.describe().toStdString();
}

namespace {

// Every category of this system's catalogue, measured, so each has a card.
StorageScanSummary wholeCatalogue(StorageScanSummary summary, const QString& home)
{
    // The callback says no to each path it is asked about, so its answers don't depend on what
    // this computer has on its disk.
    summary.categories = StorageCatalog::catalog(home, [](const QString&) { return false; });
    // Taken down by 0.4 GB before each use, so the categories get 8.6, 8.2, 7.8 GB and so on. Each
    // size is different, and the order by size is the catalogue's own. It stays above zero for up
    // to 22 categories.
    int64_t bytes = 9'000'000'000;
    for (StorageCategory& category : summary.categories)
        category.measuredBytes = (bytes -= 400'000'000);
    // One category is left without a size, so the page also has something for its count of empty
    // ones.
    summary.categories.back().measuredBytes = 0;
    return summary;
}

// Looks a title up by its tooltip, because the label's own text may be broken into lines or cut
// short. The tooltip is escaped for HTML, so a title with "&" has to be compared as "&amp;". Gives
// null if no label matches.
QLabel* cardTitle(QWidget& card, const QString& title)
{
    for (QLabel* label : card.findChildren<QLabel*>())
        if (label->toolTip() == title.toHtmlEscaped())
            return label;
    return nullptr;
}

// The dimmed surface laid over the window, while there is one.
SettingsModalSurface* surfaceOver(QWidget& window)
{
    // Only direct children are searched, as the surface is laid on the window itself; a deeper one
    // would belong to something else. The cast picks it by its real type.
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* surface = dynamic_cast<SettingsModalSurface*>(child))
            return surface;
    return nullptr;
}

} // namespace

TEST_F(StorageOverviewTest, CardsFillTheColumnsAndEveryTitleReadsWholeBeforeItsChip)
{
    StorageOverviewView& view = shown();
    const QString rationale = QStringLiteral("Pip keeps every wheel it ever built, and the ones it built for Python "
                                             "versions long gone too; the next install builds again only what it needs, "
                                             "which on a slow connection takes a while but loses nothing else at all. "
                                             "Virtual environments made from those wheels keep their own copies, so "
                                             "none of them stops working, and the projects that pinned old versions "
                                             "simply fetch them again the next time they are installed from scratch.");
    // Long enough to be cut at each of the three sizes, which the checks on the ellipsis further
    // down depend on.
    propose(QStringLiteral("Old wheels"), home + QStringLiteral("/.cache/pip"), rationale);
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(wholeCatalogue(summary(), home)));

    // The section beside the sidebar in the default 1200 × 800 window and in the least one, 860 × 539; and a
    // wider one, without the sidebar.
    const struct {
        // The first two leave the same room for the rest of the window: 1200 - 862 and 860 - 522
        // are both 338 pixels across, and 800 - 765 and 539 - 504 are both 35 down.
        QSize section;
        const char* name;
    } sizes[] = {{{862, 765}, "default"}, {{522, 504}, "least"}, {{1200, 800}, "wide"}};
    for (const auto& size : sizes) {
        // Adds the size's name to each failure in the loop, which would otherwise look the same
        // for all three.
        SCOPED_TRACE(size.name);
        root->resize(size.section);
        const QStringList titles = view.categoryTitles();
        ASSERT_FALSE(titles.isEmpty());
        // Each title is laid out at its card's width once the grid has placed the cards, and its card grows
        // to its lines.
        const auto whole = [&](const QString& title) {
            // A title is whole when its lines joined by spaces give the full title, with no
            // ellipsis, and the label is tall enough for them. A title with one break needs the
            // height of two lines.
            const QLabel* label = cardTitle(*view.categoryCard(title), title);
            return label && QString(label->text()).replace(u'\n', u' ') == title
                   && label->height() >= label->fontMetrics().lineSpacing() * (label->text().count(u'\n') + 1);
        };
        EXPECT_TRUE(waitUntil([&] { return std::all_of(titles.begin(), titles.end(), whole); }));
        QWidget* grid = view.categoryCard(titles.first())->parentWidget();
        // Ends up as the right edge of the last card in the first row. right() is the last pixel
        // inside a rectangle, so 1 is added to get a width that can be compared with the grid's.
        int rowWidth = 0;
        for (const QString& title : titles) {
            QWidget* card = view.categoryCard(title);
            // The least width of a card also limits the columns: in the 522 pixels of the narrow
            // section three cards can't stand side by side, since they would need 660.
            EXPECT_GE(card->width(), 220) << title.toStdString();
            if (card->y() == view.categoryCard(titles.first())->y())
                rowWidth = card->geometry().right() + 1;
            QLabel* shownTitle = cardTitle(*card, title);
            ASSERT_NE(shownTitle, nullptr) << title.toStdString();
            const QStringList lines = shownTitle->text().split(u'\n');
            EXPECT_EQ(lines.join(u' '), title) << "cut: " << shownTitle->text().toStdString();
            // Together with the check above it: the title is complete and takes no more than two
            // lines, so no title of the catalogue may be too long for the narrowest card.
            EXPECT_LE(lines.size(), 2) << title.toStdString();
            // Every line it shows fits, the lines one under the other, and all of it stands before the chip.
            int widest = 0;
            for (const QString& line : lines)
                widest = std::max(widest, shownTitle->fontMetrics().horizontalAdvance(line));
            // Measured with the label's own font, since a line wider than the label would be
            // clipped although its text is complete.
            EXPECT_LE(widest, shownTitle->contentsRect().width()) << title.toStdString();
            EXPECT_GE(shownTitle->height(), shownTitle->fontMetrics().lineSpacing() * int(lines.size()))
                << title.toStdString();
            // At least 12 pixels stay free below the title, and further down the same is asked for
            // at the chip's right side.
            EXPECT_LE(shownTitle->geometry().bottom() + 1, card->height() - 12) << title.toStdString();
            StorageSafetyChip* chip = nullptr;
            for (QWidget* child : card->findChildren<QWidget*>())
                if (auto* found = dynamic_cast<StorageSafetyChip*>(child))
                    chip = found;
            ASSERT_NE(chip, nullptr);
            // The chip's middle tells which of two layouts the card has. On the title's row it
            // must begin at least 4 pixels after the widest line, so a title 100 wide at x = 12
            // puts it at 116 or later. Otherwise it must lie wholly below the title.
            if (chip->geometry().center().y() <= shownTitle->geometry().bottom())
                EXPECT_GE(chip->x() - (shownTitle->x() + widest), 4) << title.toStdString();
            else // stepped down beside the size, for a title that needs the whole row
                EXPECT_GT(chip->y(), shownTitle->geometry().bottom()) << title.toStdString();
            EXPECT_LE(chip->geometry().right() + 1, card->width() - 12) << title.toStdString();
        }
        // The first row of columns ends at the grid's edge.
        EXPECT_NEAR(rowWidth, grid->width(), 3);
        // The fourth card stands in the same row as the first, which holds for four columns or
        // more. It needs at least four titles on the page.
        if (size.section.width() == 1200)
            EXPECT_EQ(view.categoryCard(titles[3])->y(), view.categoryCard(titles[0])->y()) << "four columns";

        // Found by its tooltip for the same reason as the card titles: the text shown is cut, and
        // the full rationale is only in the tooltip.
        QLabel* why = nullptr;
        for (QLabel* label : root->findChildren<QLabel*>())
            if (label->toolTip() == rationale.toHtmlEscaped())
                why = label;
        ASSERT_NE(why, nullptr);
        // One break at most, so two lines. The ellipsis checked next shows that the text was
        // shortened on purpose and not clipped by the label's edge.
        EXPECT_LE(why->text().count(u'\n'), 1) << why->text().toStdString();
        EXPECT_TRUE(why->text().endsWith(u'…')) << why->text().toStdString();
        EXPECT_GE(why->height(), why->fontMetrics().lineSpacing() * (why->text().count(u'\n') + 1));
        saveWidgetPictures(*root, QStringLiteral("storage-overview-catalogue-%1").arg(QLatin1String(size.name)));
        // Scrolled down to the last cards; a change of appearance builds the page anew at the same place.
        QScrollArea* page = root->findChild<QScrollArea*>();
        ASSERT_NE(page, nullptr);
        // The 12 leaves some room below the last card, so its lower edge is in the picture too.
        page->ensureWidgetVisible(view.categoryCard(titles.last()), 0, 12);
        saveWidgetPictures(*root, QStringLiteral("storage-overview-cards-%1").arg(QLatin1String(size.name)));
        // Back to the top, so the next size starts from the same place as the first.
        page->verticalScrollBar()->setValue(0);
    }
}

TEST_F(StorageOverviewTest, ABrowseButtonsNotedPlaceFollowsItWhenTheColumnAboveItMoves)
{
    StorageOverviewView& view = shown();
    StorageScanSummary scanned = wholeCatalogue(summary(), home);
    // A node for the home folder alone is enough for the page to offer the browse button; it needs
    // no children.
    StorageNode tree;
    tree.path = home;
    tree.name = QStringLiteral("home");
    scanned.tree = tree;
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(scanned));
    QAbstractButton* browse = nullptr;
    // The search is repeated inside the wait, because the button may not be there yet when the
    // scan has just finished.
    ASSERT_TRUE(waitUntil([&] {
        for (QAbstractButton* button : view.findChildren<QAbstractButton*>())
            if (button->text() == QLatin1String("Browse home folder"))
                browse = button;
        return browse != nullptr;
    }));
    // Read anew on each call, so a wait on it sees the note change.
    const auto noted = [] { return Diagnostics::values()[QStringLiteral("control.storage.browse")]; };
    // The button's centre in the window's coordinates, written as "x,y" like the note. It has to
    // be worked out again each time too, as the button may still be moving while the layout
    // settles.
    const auto centre = [&] {
        const QPoint at = browse->mapTo(browse->window(), browse->rect().center());
        return QStringLiteral("%1,%2").arg(at.x()).arg(at.y());
    };
    // Cards above it taller by a wrapped title, or the column scrolled, move the button in the window
    // while it keeps its place in its own box.
    root->resize(522, 504);
    EXPECT_TRUE(waitUntil([&] { return noted() == centre(); })) << noted().toStdString() << " vs " << centre().toStdString();
    auto* scroll = view.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A shorter range would cut the 40 below down to less, perhaps to 0. The button would then
    // stay where it is and the last check would pass without testing anything.
    ASSERT_GT(scroll->verticalScrollBar()->maximum(), 40);
    scroll->verticalScrollBar()->setValue(40);
    EXPECT_TRUE(waitUntil([&] { return noted() == centre(); })) << noted().toStdString() << " vs " << centre().toStdString();
}

TEST_F(StorageOverviewTest, ATitleLongerThanTwoLinesEndsInAnEllipsisAndIsWholeInItsTooltip)
{
    StorageOverviewView& view = shown();
    const QString title = QStringLiteral("Caches of a tool whose name alone runs on far longer than any card in the "
                                         "grid can hold");
    StorageScanSummary made = summary();
    // Its size is above zero, because an empty category would be hidden behind "Show empty" and
    // have no card.
    made.categories.push_back(category(title, 80'000'000));
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(made));
    // The narrowest section gives the title the least room, so it can't fit on two lines.
    root->resize(522, 504);
    QWidget* card = view.categoryCard(title);
    ASSERT_NE(card, nullptr);
    // The tooltip holds the full title before and after the cut, so the label can be found without
    // waiting for the layout.
    QLabel* cut = cardTitle(*card, title);
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(waitUntil([&] { return cut->text().endsWith(u'…'); })) << cut->text().toStdString();
    // One break means that both lines are used before the title is cut.
    EXPECT_EQ(cut->text().count(u'\n'), 1) << cut->text().toStdString();
    EXPECT_EQ(cut->toolTip(), title.toHtmlEscaped());
}

TEST_F(StorageOverviewTest, ShowEmptyReadsInTheDark)
{
    StorageOverviewView& view = shown();
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(summary()));
    applyColorScheme(ColorScheme::dark);
    // Lets the page take in the new colours before anything is looked up or grabbed. A change of
    // appearance builds the page anew, so a button fetched earlier might be gone.
    QApplication::processEvents();
    QAbstractButton* toggle = view.button(QStringLiteral("Show empty (1)"));
    ASSERT_NE(toggle, nullptr);
    const QImage picture = toggle->grab().toImage();
    // The page's own grey, taken 4 pixels to the left of the toggle, where nothing of the toggle
    // is drawn.
    const int page = qGray(root->grab().toImage().pixel(toggle->mapTo(root.get(), QPoint(-4, 0))));
    saveWidgetPicture(*root, QStringLiteral("storage-overview-show-empty-dark"));
    // The scheme holds for the whole application, so it is put back as soon as the pictures are
    // taken and before a check can fail.
    applyColorScheme(ColorScheme::light);
    QApplication::processEvents();
    // Both the box and the label stand out from the dark page under them.
    int box = 0;
    int label = 0;
    // Counts the pixels whose grey is more than 60 away from the page's: on a page of grey 30,
    // those above 90. The first 16 columns count for the box and the rest for the label, so a
    // readable label can't make up for a box that can't be seen.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (std::abs(qGray(picture.pixel(x, y)) - page) > 60)
                ++(x < 16 ? box : label);
    EXPECT_GT(box, 12) << "the box's edge";
    EXPECT_GT(label, 40) << "the label";
    // Looked up again, since going back to the light scheme has built the page anew.
    QTest::mouseClick(view.button(QStringLiteral("Show empty (1)")), Qt::LeftButton);
    EXPECT_TRUE(view.showsEmpty());
    // The category that the summary leaves empty, which was the one counted in "Show empty (1)".
    EXPECT_TRUE(view.categoryTitles().contains(QStringLiteral("Trash")));
}

TEST_F(StorageOverviewTest, TheSheetComesOverTheDimmedPage)
{
    StorageOverviewView& view = shown();
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(summary()));
    // Taken before the sheet opens, to measure the dimming against and to check at the end that it
    // is fully gone.
    const QImage before = root->grab().toImage();
    QTest::mouseClick(view.button(QStringLiteral("Clean up…")), Qt::LeftButton);
    ASSERT_NE(root->sheet(), nullptr);
    StorageCleanupSheet& sheet = *root->sheet();
    EXPECT_FALSE(sheet.isWindow()) << "a card on the window, not a window of its own";
    SettingsModalSurface* surface = surfaceOver(*root);
    ASSERT_NE(surface, nullptr);
    // The surface has to cover the whole root, or the page could still be clicked at its edges
    // while the sheet is up.
    EXPECT_EQ(surface->geometry(), root->rect());
    EXPECT_TRUE(surface->isVisible());
    const QImage over = root->grab().toImage();
    // Beside the sheet the page is dimmed.
    const QPoint corner(5, root->height() - 5);
    // A clear step of more than 40 levels out of 255, so small differences in drawing don't pass
    // for dimming.
    EXPECT_LT(qGray(over.pixel(corner)), qGray(before.pixel(corner)) - 40);
    saveWidgetPictures(*root, QStringLiteral("storage-cleanup-sheet-over-overview"));
    QApplication::processEvents();
    // A click on the sheet's empty button row gives it the keys; Return picks
    // Cancel, the default, and the sheet and its dimming go.
    const QPointer<QWidget> dimming = surface;
    // Return is sent below without naming a widget and goes to whatever has the focus, which needs
    // an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    const QPoint confirm = sheet.confirmButton()->geometry().center();
    // 260 pixels to the left of the confirm button, on the same row and clear of it, so the click
    // gives the sheet the focus without pressing anything.
    QTest::mouseClick(&sheet, Qt::LeftButton, {}, confirm - QPoint(260, 0));
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    EXPECT_FALSE(store->pending());
    EXPECT_EQ(root->sheet(), nullptr);
    // The surface may already be deleted or only hidden. The guarded pointer turns null in the
    // first case, so both count as gone and neither reads freed memory.
    EXPECT_TRUE(!dimming || !dimming->isVisible());
    EXPECT_EQ(qGray(root->grab().toImage().pixel(corner)), qGray(before.pixel(corner)));
}

TEST_F(StorageOverviewTest, OnTheWindowTheSheetKeepsTheKeysThroughItsRun)
{
    StorageOverviewView& view = shown();
    // The keys below are sent to the focused widget, so the window must be active before the sheet
    // takes the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    store->scan();
    ASSERT_NO_FATAL_FAILURE(finishScan(summary()));
    QTest::mouseClick(view.button(QStringLiteral("Clean up…")), Qt::LeftButton);
    ASSERT_NE(root->sheet(), nullptr);
    // Guarded, because the sheet could be closed and deleted while the test waits. The wait tests
    // the pointer before it reads the phase, so that case ends as a failed wait and not a crash.
    const QPointer<StorageCleanupSheet> sheet = root->sheet();
    QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
    // Return and Escape reach the sheet wherever the keyboard's focus now is.
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
        return sheet && std::holds_alternative<StorageCleanupSheet::Done>(sheet->phase());
    }));
    EXPECT_TRUE(sheet->isVisible()) << "nothing closes it while it runs";
    // The button that was clicked is no use once the run has started, so the focus must have moved
    // elsewhere in the sheet. If it had gone to the page behind, the Return below would act there.
    ASSERT_TRUE(sheet->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == sheet);
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    EXPECT_FALSE(store->pending()) << "Return picked Close, the default";
    // With the pending cleanup cleared the root has let go of its sheet too, as it does after
    // Cancel.
    EXPECT_EQ(root->sheet(), nullptr);
}
