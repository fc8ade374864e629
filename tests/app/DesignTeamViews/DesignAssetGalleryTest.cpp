// The asset gallery: the design's images as cards newest first, the detail
// sheet, copying and dragging the path, and the columns that fit.
#include "app/Views/DesignStudio/DesignAssetGallery.h"
#include "app/Views/DesignStudio/DesignTeamImage.h"
#include "tests/app/DesignTeamViews/TeamViewsSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QClipboard>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs the asset gallery over a temporary design folder and a runner whose job processes are
// fakes. A test records assets, with or without their image files, builds the gallery on the
// folder's root, lets it settle and reads back the cards, labels and detail sheet. Jobs queued on
// the same runner must reach a gallery that is already open. Images load in the background, so a
// check on one first waits until it has loaded or settled.
class DesignAssetGalleryTest : public ::testing::Test {
protected:
    // Declared before the runner and so destroyed after it: the temporary folder is removed once
    // the runner is gone.
    DesignFolder design;
    DesignTeamRunner runner;
    // Guarded pointers: an entry turns null when its process is deleted elsewhere. The fixture
    // itself deletes none of them.
    std::vector<QPointer<FakeJobProcess>> processes;

    void SetUp() override
    {
        // Starts no real process: the fake keeps the job, and the test decides when it reports.
        runner.launch = [this](const DesignJob& job, const QString&, const ThreadRole&) {
            auto* process = new FakeJobProcess;
            process->job = job;
            processes.emplace_back(process);
            return process;
        };
        runner.codexEnabled = [] { return true; };
        runner.geminiEnabled = [] { return true; };
        // The real time, so images of a job queued in a test sort ahead of the records dated
        // January 2026.
        runner.now = [] { return QDateTime::currentDateTimeUtc(); };
    }

    // Keeps the order of the cards, so one comparison checks both which assets are shown and how
    // they are sorted.
    static QStringList names(const DesignAssetGallery& gallery)
    {
        QStringList shown;
        for (DesignAssetCard* card : gallery.cards())
            shown << DesignAssetCard::name(card->asset().path);
        return shown;
    }

    // The items of the card's context menu: title and whether it is enabled; `choose` is clicked.
    static QList<std::pair<QString, bool>> contextMenu(QWidget* card, const QString& choose = QString())
    {
        QList<std::pair<QString, bool>> items;
        // Has to be queued before the event is sent: an open menu holds sendEvent in its own loop,
        // and this timer runs inside that loop to read the items and end it.
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                items << std::pair {action->text(), action->isEnabled()};
                if (action->text() == choose)
                    chosen = action;
            }
            if (chosen) {
                // Return triggers the active action, so the chosen one is made active first.
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, card->rect().center(), card->mapToGlobal(card->rect().center()));
        QApplication::sendEvent(card, &event);
        return items;
    }
};

TEST_F(DesignAssetGalleryTest, NoAssetsYet)
{
    DesignAssetGallery gallery(design.root, runner);
    gallery.resize(700, 500);
    showSettled(gallery);
    EXPECT_TRUE(labelTitled(gallery, QStringLiteral("No assets yet")));
    EXPECT_TRUE(labelTitled(gallery, QStringLiteral("Ask the agent for illustrations, photos or backdrops — it orders "
                                                    "them from the design team, and they appear here.")));
    EXPECT_TRUE(gallery.cards().isEmpty());
    saveWidgetPictures(gallery, QStringLiteral("design-asset-gallery-empty"));

    // The explanation wraps to its room, every line of it shown.
    for (const int width : {700, 300}) {
        gallery.resize(width, 500);
        showSettled(gallery);
        QLabel* explanation = labelTitled(gallery, QStringLiteral("Ask the agent for illustrations, photos or backdrops — "
                                                                 "it orders them from the design team, and they appear here."));
        ASSERT_NE(explanation, nullptr);
        // In a room of 700 the text still stays within 360. The next two checks ask for at least
        // two lines and for the full height the text needs at the width it got, so no last line is
        // cut off.
        EXPECT_LE(explanation->width(), 360) << width;
        EXPECT_GE(explanation->height(), 2 * explanation->fontMetrics().lineSpacing()) << width;
        EXPECT_GE(explanation->height(), explanation->heightForWidth(explanation->width())) << width;
    }
}

TEST_F(DesignAssetGalleryTest, NewestFirstAndAJobsImagesArriveWithoutReopening)
{
    // The two records of 10:05 are expected in the order they are written here, b before a, so a
    // tie is not settled by name.
    writeAssets(design, {recordedAsset(QStringLiteral("assets/early.png"), "2026-01-02T10:00:00Z"),
                         recordedAsset(QStringLiteral("assets/later-b.png"), "2026-01-02T10:05:00Z"),
                         recordedAsset(QStringLiteral("assets/later-a.png"), "2026-01-02T10:05:00Z")});
    DesignAssetGallery gallery(design.root, runner);
    gallery.resize(900, 600);
    showSettled(gallery);
    EXPECT_EQ(names(gallery), (QStringList {QStringLiteral("later-b"), QStringLiteral("later-a"), QStringLiteral("early")}));
    EXPECT_TRUE(labelTitled(gallery, QStringLiteral("Assets · Codex default · 1536 × 1024")));
    EXPECT_TRUE(labelTitled(gallery, QStringLiteral("later-b")));

    // Two images with the name "boat" become boat-1 and boat-2. The gallery is already open, so
    // its three cards must grow to five without a new one being built.
    const DesignJob job = runner.enqueue(design.root, DesignRole::assets, QStringLiteral("Two boats"),
                                         QStringLiteral("boat"), 2, QStringLiteral("square"), QStringLiteral("codex//"));
    ASSERT_EQ(processes.size(), 1u);
    // The files are on disk before the process reports, as they would be after a real job, so the
    // new cards have something to load.
    for (const QString& path : job.destinations())
        design.files.write(picture(60, 40, "PNG"), path);
    processes.front()->report({job.destinations(), std::nullopt});
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery.cards().size() == 5; }, test::eventTimeoutMs));
    EXPECT_EQ(names(gallery).mid(0, 2), (QStringList {QStringLiteral("boat-1"), QStringLiteral("boat-2")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery.cards().first()->image()->hasImage(); }, test::eventTimeoutMs));
}

TEST_F(DesignAssetGalleryTest, CopyAndDragThePathAndRefusedOrMissingFiles)
{
    // The falling times fix the order of the cards: a plain path, the same path with a leading
    // slash, and one that leaves the folder. No file is written for any of them.
    writeAssets(design, {recordedAsset(QStringLiteral("assets/a.png"), "2026-01-02T10:03:00Z"),
                         recordedAsset(QStringLiteral("/assets/a.png"), "2026-01-02T10:02:00Z"),
                         recordedAsset(QStringLiteral("../x.png"), "2026-01-02T10:01:00Z")});
    DesignAssetGallery gallery(design.root, runner);
    gallery.resize(900, 600);
    showSettled(gallery);
    const QList<DesignAssetCard*> cards = gallery.cards();
    ASSERT_EQ(cards.size(), 3);
    for (DesignAssetCard* card : cards.mid(0, 2)) {
        // The first card leaves "/assets/a.png" on the clipboard. Without this reset the second
        // card would pass without copying anything.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        EXPECT_EQ(contextMenu(card, QStringLiteral("Copy path")),
                  (QList<std::pair<QString, bool>> {{QStringLiteral("Copy path"), true},
                                                    {QStringLiteral("Show in File Manager"), true}}));
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return QApplication::clipboard()->text() == QStringLiteral("/assets/a.png"); }, test::eventTimeoutMs))
            << card->asset().path.toStdString();

        // The drag runs its own loop until the button is let go.
        QString dragged;
        // Looks every 10 ms for the drag object under the card. Once it is there, its text is read
        // and the button let go, which ends the loop that mouseMove is held in.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* drag = card->findChild<QDrag*>();
            if (!drag)
                return;
            // Stopped before the release, so no further tick can come in while the drag is ending.
            watch.stop();
            dragged = drag->mimeData()->text();
            QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(60, 90));
        });
        watch.start(10);
        // From (20, 20) to (60, 90) is 40 + 70 = 110 points, far beyond the distance at which Qt
        // starts a drag by default.
        QTest::mousePress(card, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(card, QPoint(60, 90));
        watch.stop();
        // Without a drag loop of the platform the drag ends at once.
        if (auto* drag = card->findChild<QDrag*>(); drag && dragged.isEmpty())
            dragged = drag->mimeData()->text();
        EXPECT_EQ(dragged, QStringLiteral("/assets/a.png")) << card->asset().path.toStdString();
        // An image still loading has no picture either, so the check for the placeholder counts
        // only once loading has ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return card->image()->isSettled(); }, test::eventTimeoutMs));
        EXPECT_FALSE(card->image()->hasImage()) << "the file is gone: the placeholder";
    }
    DesignAssetCard* refused = cards[2];
    EXPECT_TRUE(refused->image()->isRefused());
    EXPECT_EQ(contextMenu(refused), (QList<std::pair<QString, bool>> {{QStringLiteral("Copy path"), false},
                                                                      {QStringLiteral("Show in File Manager"), false}}));
    // The same movement that started a drag above, so its absence here comes from the path and not
    // from too short a way.
    QTest::mousePress(refused, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(refused, QPoint(60, 90));
    QTest::mouseRelease(refused, Qt::LeftButton, {}, QPoint(60, 90));
    EXPECT_EQ(refused->findChild<QDrag*>(), nullptr) << "a refused path is not dragged out";
    click(refused);
    ASSERT_TRUE(gallery.detail());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gallery.detail()->isVisible(); }, test::eventTimeoutMs));
    EXPECT_FALSE(buttonsTitled(*gallery.detail(), QStringLiteral("Copy path")).first()->isEnabled());
    EXPECT_FALSE(buttonsTitled(*gallery.detail(), QStringLiteral("Show in File Manager")).first()->isEnabled());
    EXPECT_FALSE(gallery.detail()->image()->hasImage());
}

TEST_F(DesignAssetGalleryTest, TheDetailSheetAndItsEscape)
{
    design.files.write(picture(1536, 1024, "PNG", QColor(70, 130, 180)), QStringLiteral("assets/hero.png"));
    writeAssets(design, {recordedAsset(QStringLiteral("assets/hero.png"), "2026-01-02T10:03:00Z",
                                       QStringLiteral("A <b>quiet</b> harbour at dawn"))});
    DesignAssetGallery gallery(design.root, runner);
    gallery.resize(900, 600);
    showSettled(gallery);
    ASSERT_EQ(gallery.cards().size(), 1);
    DesignAssetCard* card = gallery.cards().first();
    // Qt shows a tooltip that looks like markup as rich text, so a raw tag would turn the word
    // bold instead of being read.
    EXPECT_FALSE(card->toolTip().contains(QStringLiteral("<b>"))) << "the prompt is shown as written";
    QEnterEvent enter(QPointF(20, 20), card->mapTo(card->window(), QPointF(20, 20)), card->mapToGlobal(QPointF(20, 20)));
    QApplication::sendEvent(card, &enter);
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->image()->hasImage(); }, test::eventTimeoutMs));
    EXPECT_TRUE(card->isHovered());
    const int liftedTop = card->image()->y();
    saveWidgetPictures(gallery, QStringLiteral("design-asset-gallery-hovered"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    QApplication::processEvents();
    EXPECT_FALSE(card->isHovered());
    EXPECT_EQ(card->image()->y(), liftedTop + 3) << "hovered, the card stands 3 higher";
    click(card);
    ASSERT_TRUE(gallery.detail());
    // The sheet may be deleted when it closes. The guarded pointer lets the wait after Escape test
    // for that before it asks for visibility.
    QPointer<DesignAssetDetail> detail = gallery.detail();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return detail->isVisible() && detail->image()->hasImage(); }, test::eventTimeoutMs));
    QLabel* prompt = labelTitled(*detail, QStringLiteral("A <b>quiet</b> harbour at dawn"));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(prompt->textFormat(), Qt::PlainText);
    EXPECT_TRUE(labelTitled(*detail, QStringLiteral("assets/hero.png · 1536 × 1024")));
    saveWidgetPictures(*detail, QStringLiteral("design-asset-detail"));
    QApplication::clipboard()->clear();
    click(buttonsTitled(*detail, QStringLiteral("Copy path")).first());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/assets/hero.png"));
    QTest::keyClick(detail, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return detail.isNull() || !detail->isVisible(); }, test::eventTimeoutMs));
    // The gallery must let go of the sheet as well, since the next click is expected to open one
    // again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gallery.detail() == nullptr; }, test::eventTimeoutMs));
    click(gallery.cards().first());
    ASSERT_TRUE(gallery.detail()) << "it opens again after closing";
    click(buttonsTitled(*gallery.detail(), QStringLiteral("Close")).first());
    EXPECT_TRUE(QTest::qWaitFor([&] { return gallery.detail() == nullptr; }, test::eventTimeoutMs));
}

TEST_F(DesignAssetGalleryTest, AsManyColumnsAsFit)
{
    std::vector<DesignAsset> assets;
    // Widths run from 300 to 580 at a height of 200, so the cards must keep their column width for
    // pictures of different proportions.
    for (int i = 0; i < 8; ++i) {
        assets.push_back(recordedAsset(QStringLiteral("assets/pic-%1.png").arg(i), "2026-01-02T10:00:00Z"));
        design.files.write(picture(300 + 40 * i, 200, "PNG", QColor::fromHsv(i * 40, 120, 200)),
                           QStringLiteral("assets/pic-%1.png").arg(i));
    }
    writeAssets(design, assets);
    DesignAssetGallery gallery(design.root, runner);
    // Counts the different left edges: with eight cards in six columns, the two in the second row
    // share edges with the first. Each call also checks that every card is 190 to 280 wide.
    const auto columns = [&] {
        QSet<int> lefts;
        for (DesignAssetCard* card : gallery.cards()) {
            lefts << card->mapTo(&gallery, QPoint()).x();
            EXPECT_GE(card->width(), 190);
            EXPECT_LE(card->width(), 280);
        }
        return lefts.size();
    };
    // Six columns need 6 × 190 + 5 × 16 = 1220 of the 1260 points, while seven would need 1330 +
    // 96 = 1426.
    gallery.resize(1300, 700);
    showSettled(gallery);
    QApplication::processEvents();
    // 1260 points inside the padding: six columns of at least 190, 16 apart.
    EXPECT_EQ(columns(), 6);
    // Waits for the first six cards, the top row at this width, before the picture is taken.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<DesignAssetCard*> cards = gallery.cards();
            return std::all_of(
                cards.begin(), cards.begin() + 6, [](DesignAssetCard* card) { return card->image()->hasImage(); });
        },
        test::eventTimeoutMs));
    gallery.resize(980, 640);
    QApplication::processEvents();
    saveWidgetPictures(gallery, QStringLiteral("design-asset-gallery"));
    // With the same padding 260 points are left, and two columns would need 2 × 190 + 16 = 396.
    gallery.resize(300, 700);
    QApplication::processEvents();
    EXPECT_EQ(columns(), 1);
}

} // namespace
