// One artboard tile: its shot and the height it gives, the live page and the
// heights it lets through, and what reloads the shot.

#include "app/Canvas/BrisentaArtboardView.h"
#include "app/Views/Canvas/ArtboardTile.h"
#include "tests/app/CanvasScreen/CanvasScreenFixture.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/WidgetPicture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class ArtboardTileTest : public CanvasScreenFixture {
protected:
    ArtboardTileTest() { project(); }

    ArtboardTile::Inputs inputs(double width = 390, BrisentaCanvasMode mode = BrisentaCanvasMode::hand, bool active = false)
    {
        return {{QStringLiteral("Home"), QStringLiteral("Home.tsx"), plainBoard, width, 760, 40, 40},
                offlineTheme(), std::nullopt, design(), mode, false, active};
    }
    std::unique_ptr<ArtboardTile> tile(ArtboardTile::Inputs in)
    {
        ArtboardTile::Callbacks callbacks;
        callbacks.onHeight = [this](double height) { reports.push_back(height); };
        callbacks.onShotShort = [this](double height) { retakes.push_back(height); };
        auto made = std::make_unique<ArtboardTile>(workspace, std::move(in), std::move(callbacks));
        EXPECT_TRUE(shotRead(*made));
        return made;
    }
    // The stored shot is read off the window's thread: true once its answer is in.
    static bool shotRead(const ArtboardTile& tile)
    {
        return waitUntil([&] { return !tile.isReadingSnapshot(); });
    }
    std::vector<double> reports;
    std::vector<double> retakes;
};

} // namespace

TEST_F(ArtboardTileTest, AShotGivesTheHeightAtTheBoardsWidth)
{
    putShot(QStringLiteral("Home"), 390, QSize(1200, 3000));
    auto made = tile(inputs());
    EXPECT_TRUE(made->hasSnapshot());
    EXPECT_EQ(made->capturedHeight(), 975);
    EXPECT_EQ(reports, std::vector<double> {975});
    EXPECT_EQ(made->liveView(), nullptr); // a still shot holds no web view

    // A new shot (the revision goes up) is loaded and reported.
    putShot(QStringLiteral("Home"), 390, QSize(780, 1000));
    workspace.noteShotTaken();
    ASSERT_TRUE(shotRead(*made));
    EXPECT_EQ(made->capturedHeight(), 500);
    EXPECT_EQ(reports.back(), 500);
}

TEST_F(ArtboardTileTest, WithoutAShotTheLivePageRunsAndItsHeightsPassThrough)
{
    auto made = tile(inputs());
    EXPECT_FALSE(made->hasSnapshot());
    ASSERT_NE(made->liveView(), nullptr);
    EXPECT_TRUE(made->liveView()->testAttribute(Qt::WA_TransparentForMouseEvents)); // not live: no input
    made->heightReported(640);
    EXPECT_EQ(reports, std::vector<double> {640});
}

TEST_F(ArtboardTileTest, HeightReportsAgainstTheShot)
{
    putShot(QStringLiteral("Home"), 390, QSize(1200, 3000));
    auto made = tile(inputs(390, BrisentaCanvasMode::interact, false));
    reports.clear();
    made->heightReported(700); // a still shot governs
    EXPECT_TRUE(reports.empty());

    made->setInputs(inputs(390, BrisentaCanvasMode::interact, true));
    ASSERT_TRUE(made->isLive());
    ASSERT_NE(made->liveView(), nullptr);
    EXPECT_FALSE(made->liveView()->testAttribute(Qt::WA_TransparentForMouseEvents));
    made->heightReported(700);
    made->heightReported(1100);
    EXPECT_EQ(reports, (std::vector<double> {975, 1100}));

    // Leaving the live state gives the shot's height back, and the page goes.
    reports.clear();
    made->setInputs(inputs(390, BrisentaCanvasMode::hand, true));
    EXPECT_EQ(reports, std::vector<double> {975});
    EXPECT_EQ(made->liveView(), nullptr);
}

TEST_F(ArtboardTileTest, APageTallerThanItsShotKeepsItsHeightAndAsksForANewShot)
{
    putShot(QStringLiteral("Home"), 390, QSize(1200, 3000));
    auto made = tile(inputs(390, BrisentaCanvasMode::inspect, true));
    ASSERT_TRUE(made->isLive());
    made->heightReported(700); // shorter: the page has not grown yet
    EXPECT_TRUE(retakes.empty());
    made->heightReported(1100);
    made->heightReported(1100);
    EXPECT_EQ(retakes, std::vector<double> {1100});
    EXPECT_EQ(reports.back(), 1100);

    // Another shot saved meanwhile loads this one again: the live page keeps its height.
    workspace.noteShotTaken();
    ASSERT_TRUE(shotRead(*made));
    EXPECT_EQ(made->capturedHeight(), 975);
    EXPECT_EQ(reports.back(), 1100);
    EXPECT_EQ(retakes, std::vector<double> {1100}); // asked once for that height

    // The new shot holds the grown page: nothing more is asked.
    putShot(QStringLiteral("Home"), 390, QSize(390, 1100));
    workspace.noteShotTaken();
    ASSERT_TRUE(shotRead(*made));
    EXPECT_EQ(reports.back(), 1100);
    EXPECT_EQ(retakes, std::vector<double> {1100});
}

TEST_F(ArtboardTileTest, AShotShorterThanThePageThatRanBeforeItIsTakenAgain)
{
    auto made = tile(inputs());
    ASSERT_NE(made->liveView(), nullptr);
    made->heightReported(640);
    EXPECT_TRUE(retakes.empty()); // no shot yet
    putShot(QStringLiteral("Home"), 390, QSize(390, 500));
    workspace.noteShotTaken();
    ASSERT_TRUE(shotRead(*made));
    EXPECT_EQ(reports.back(), 500); // not live: the shot governs till the new one
    EXPECT_EQ(retakes, std::vector<double> {640});
}

TEST_F(ArtboardTileTest, MovingKeepsTheShotChangingTheCodeLoadsItAgain)
{
    putShot(QStringLiteral("Home"), 390, QSize(1200, 3000));
    auto made = tile(inputs());
    ASSERT_EQ(made->capturedHeight(), 975);
    putShot(QStringLiteral("Home"), 390, QSize(390, 390));
    ArtboardTile::Inputs moved = inputs();
    moved.board.x = 900;
    moved.board.y = -30;
    moved.board.height = 2000;
    made->setInputs(moved);
    EXPECT_EQ(made->capturedHeight(), 975);

    ArtboardTile::Inputs changed = moved;
    changed.board.code += QStringLiteral("\n// again");
    made->setInputs(changed);
    ASSERT_TRUE(shotRead(*made));
    EXPECT_EQ(made->capturedHeight(), 390);
}

TEST_F(ArtboardTileTest, AShotThatGoesBringsTheLivePageBack)
{
    putShot(QStringLiteral("Home"), 390, QSize(1200, 3000));
    auto made = tile(inputs());
    ASSERT_TRUE(made->hasSnapshot());
    QDir(design() + QStringLiteral("/_design/.shots")).removeRecursively();
    workspace.noteShotTaken();
    ASSERT_TRUE(shotRead(*made));
    EXPECT_FALSE(made->hasSnapshot());
    EXPECT_EQ(made->capturedHeight(), 0);
    EXPECT_NE(made->liveView(), nullptr);
}

TEST_F(ArtboardTileTest, TheDesignSystemRendersWithoutTheLibrary)
{
    ArtboardTile::Inputs in = inputs(1720);
    in.library = QStringLiteral("export const Button = 1;");
    auto home = tile(in);
    ASSERT_NE(home->liveView(), nullptr);
    EXPECT_EQ(home->liveView()->value().library, in.library);
    in.board.id = QStringLiteral("design-system");
    in.board.file = QStringLiteral("design-system.tsx");
    auto library = tile(in);
    ASSERT_NE(library->liveView(), nullptr);
    EXPECT_FALSE(library->liveView()->value().library);
    in.mode = BrisentaCanvasMode::inspect;
    library->setInputs(in);
    EXPECT_TRUE(library->liveView()->value().inspecting); // told to inspect though not live
}

TEST_F(ArtboardTileTest, ALivePageThatHasDrawnHidesItsShot)
{
    // The page fills its top 300 pixels and leaves the rest transparent; the shot has blocks below.
    putShot(QStringLiteral("Home"), 390, QSize(390, 760));
    auto made = tile(inputs(390, BrisentaCanvasMode::interact, true));
    made->setPlacement(1, QPointF(0, 0));
    made->resize(390, 800);
    made->show();
    ASSERT_TRUE(made->hasSnapshot());
    ASSERT_NE(made->liveView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return made->liveView()->hasDrawn(); }));
    const QRect frame = made->frameArea().toAlignedRect();
    const QColor surface = ArtboardTile::surfaceColor(offlineTheme().surface);
    const QColor page(0xee, 0xee, 0xee);
    QImage picture;
    // One copy: the page's own grey on top, and under it nothing of the shot, only the frame's surface.
    ASSERT_TRUE(waitUntil([&] {
        picture = made->grab().toImage();
        return picture.pixelColor(frame.center().x(), frame.top() + 150) == page;
    }));
    QStringList shown;
    for (int y = frame.top() + 320; y < frame.bottom() - 20; y += 8)
        if (picture.pixelColor(frame.center().x() - 100, y) != surface)
            shown.append(QString::number(y - frame.top()));
    EXPECT_TRUE(shown.isEmpty()) << "the shot shows through at " << shown.join(u' ').toStdString();
    EXPECT_FALSE(saveWidgetPicture(*made, QStringLiteral("canvas-live-tile-over-its-shot")).isEmpty());
}

TEST_F(ArtboardTileTest, TheShotIsReadOffTheWindowsThreadAndNoPageStartsMeanwhile)
{
    putShot(QStringLiteral("Home"), 390, QSize(1200, 3000));
    auto held = std::make_unique<ThreadPoolHold>(HostFiles::waitingPool());
    ArtboardTile made(workspace, inputs(), {});
    // Made, and the window's thread turns while the shot's answer is held.
    ASSERT_TRUE(waitForQueuedCalls());
    EXPECT_TRUE(made.isReadingSnapshot());
    EXPECT_FALSE(made.hasSnapshot());
    EXPECT_EQ(made.liveView(), nullptr);
    held.reset();
    ASSERT_TRUE(shotRead(made));
    EXPECT_TRUE(made.hasSnapshot());
    EXPECT_EQ(made.capturedHeight(), 975);
    EXPECT_EQ(made.liveView(), nullptr);
}

TEST_F(ArtboardTileTest, TheFramesSurfaceColour)
{
    EXPECT_EQ(ArtboardTile::surfaceColor(QStringLiteral(" #0A0B0C ")), QColor(10, 11, 12));
    EXPECT_EQ(ArtboardTile::surfaceColor(QStringLiteral("#fff")), QColor(Qt::white));
    for (const char* bad : {"#12345", "0A0B0C", "#GGGGGG", "#1234567", ""})
        EXPECT_EQ(ArtboardTile::surfaceColor(QString::fromLatin1(bad)), QColor(Qt::white)) << bad;
}
