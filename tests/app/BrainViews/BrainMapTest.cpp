/*
 * Drives the brain map with synthetic mouse, hover and drag events and checks the roles,
 * highlights and paints that follow. Each test builds its own MapWindow, which joins an in-memory
 * role store to a live map in a shown window; results are read back from the store, the model and
 * the map's accessors. Most points are computed from the map's current layout, so they hold only
 * while the window keeps its size. Target looks such as leaderStyle() change at once, while
 * textures and presented values fade in real time, so the tests wait before comparing those.
 */
#include "app/Views/Brain/BrainMap.h"
#include "app/Brain/BrainColor.h"
#include "app/Brain/BrainResources.h"
#include "app/Views/Brain/BrainPicture.h"
#include "app/Views/Brain/BrainRegionCallout.h"
#include "app/Views/Brain/BrainRegionTexture.h"
#include "app/Views/Brain/BrainWindowActivity.h"
#include "tests/app/Brain/BrainFixture.h"
#include "tests/app/BrainViews/BrainMapFixture.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QRegularExpression>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The map is built on *brain.model and its close callback captures this, so window, which owns the
// map through its layout, has to go before brain and dismissed. Members are destroyed in reverse
// order of declaration, which gives that order; moving window above brain would break it.
struct MapWindow {
    MemoryBrain brain;
    int dismissed = 0;
    QWidget window;
    BrainMap* map;

    explicit MapWindow(std::shared_ptr<const BrainResources> resources = BrainResources::shared(),
                       QSize size = QSize(1000, 400))
    {
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        // Without margins the map fills the window and map coordinates equal window coordinates;
        // fixed points such as (500, 2) rely on the full 1000 by 400.
        layout->setContentsMargins(0, 0, 0, 0);
        map = new BrainMap(*brain.model, [this] { ++dismissed; }, std::move(resources));
        // Motion is switched on explicitly, so tests that look for a value still on its way do not
        // depend on the widget's default.
        map->setReduceMotion(false);
        layout->addWidget(map);
        window.resize(size);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
    QPointF anchor(ThreadKind kind) const
    {
        // The anchor is stored in the picture's coordinates; the layout's transform, which depends
        // on the window size, turns it into a widget position.
        return map->layout().transform().toView(map->picture()->resources().geometry().region(kind)->calloutAnchor);
    }
    // A point inside a region, away from every leader line.
    QPointF inside(ThreadKind kind) const
    {
        // Tries the point halfway between the anchor and each corner of the hit polygon: an anchor
        // at (600, 790) and a corner at (700, 830) give (650, 810), which is then mapped into the
        // widget. Halfway points can still miss a concave region, so each one is checked before it
        // is used.
        const BrainRegion& region = *map->picture()->resources().geometry().region(kind);
        const BrainTransform transform = map->layout().transform();
        for (const QPointF vertex : region.hitPolygon) {
            const QPointF point = transform.toView(region.calloutAnchor + (vertex - region.calloutAnchor) * 0.5);
            // Both have to agree: target() alone could answer this kind because of its leader, and
            // hit() alone knows nothing of a leader lying on top.
            if (map->target(point) == kind && map->picture()->resources().geometry().hit(point, transform) == kind) {
                // Leaders win over regions, so the leaders of all kinds must miss a 16 by 16 box
                // centred on the point. The margin also covers the rounding to whole pixels that
                // callers do with toPoint().
                bool onLeader = false;
                for (const auto& [other, name] : EnumNames<ThreadKind>::table)
                    onLeader = onLeader || map->layout().leader(other, map->picture()->resources().geometry()).intersects(QRectF(point - QPointF(8, 8), QSizeF(16, 16)));
                if (!onLeader)
                    return point;
            }
        }
        // No candidate qualified. The answer is a point outside the widget rather than an empty
        // optional, so a caller that needs certainty checks it with target(), as the click test
        // does.
        return QPointF(-1, -1);
    }
};

// The shipped picture with anchors moved: design's into build's region,
// research's onto orchestrate's.
std::shared_ptr<const BrainResources> movedAnchors()
{
    // Being static, the folder is edited once and stays until the process ends, however often the
    // resources are loaded from it.
    static const BrainFolder folder([](const QString& path) {
        QByteArray json = readFile(path + "/regions.json");
        // Edits the JSON as text: it finds the id, then the next "calloutAnchor" key, then the
        // first closing brace after it. The brace is replaced too, hence the + 1: a key at 150 and
        // a brace at 190 replace 41 bytes. This needs the anchor to come after the id and to hold
        // no nested object.
        const auto moveAnchor = [&](const char* kind, const QByteArray& anchor) {
            const qsizetype start = json.indexOf(QByteArray("\"id\": \"") + kind + "\"");
            const qsizetype at = json.indexOf("\"calloutAnchor\"", start);
            const qsizetype end = json.indexOf('}', at);
            json.replace(at, end - at + 1, "\"calloutAnchor\": " + anchor);
        };
        moveAnchor("design", "{\"x\": 600, \"y\": 790}");
        moveAnchor("research", "{\"x\": 700, \"y\": 300}");
        writeFile(path + "/regions.json", json);
    });
    return BrainResources::load(folder.path());
}

} // namespace

TEST(BrainMap, FindsTheKindAtAPointLeadersFirst)
{
    MapWindow shown(movedAnchors());
    BrainMap& map = *shown.map;
    const BrainGeometry& geometry = map.picture()->resources().geometry();
    const BrainTransform transform = map.layout().transform();

    // A point on design's leader over build's region.
    const QPainterPath designLeader = map.layout().leader(ThreadKind::design, geometry);
    std::optional<QPointF> overBuild;
    // Walks along the leader in steps of one hundredth and stops at the first point that lies in
    // build's region but at least 6 pixels, in each direction, from build's own leader. Near both
    // leaders the answer would come from the display order instead of the rule tested here.
    for (qreal t = 0.02; t < 1 && !overBuild; t += 0.01) {
        const QPointF point = designLeader.pointAtPercent(t);
        if (geometry.hit(point, transform) == ThreadKind::build
            && !map.layout().leader(ThreadKind::build, geometry).intersects(QRectF(point - QPointF(6, 6), QSizeF(12, 12))))
            overBuild = point;
    }
    ASSERT_TRUE(overBuild);
    // Two overlapping leaders: orchestrate's and research's start at one point.
    const QPointF shared = shown.anchor(ThreadKind::orchestrate) + QPointF(0.5, 0.5);

    // Each ordered comparison with a NaN is false, so a bounds check written the wrong way round
    // would let it through as a hit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        QPointF point;
        std::optional<ThreadKind> kind;
    };
    for (const Case& c : {
             Case {"design's leader over build's region", *overBuild, ThreadKind::design},
             Case {"two leaders: the first in display order", shared, ThreadKind::orchestrate},
             Case {"a region away from the leaders", shown.inside(ThreadKind::long_), ThreadKind::long_},
             Case {"empty space", QPointF(500, 2), std::nullopt},
             Case {"not a number", QPointF(nan, 100), std::nullopt},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(map.target(c.point), c.kind);
    }
}

TEST(BrainMap, ClicksAssignTheSelectionOrCloseTheWindow)
{
    MapWindow shown;
    BrainMap& map = *shown.map;
    const QPoint onResearch = shown.inside(ThreadKind::research).toPoint();
    // Mouse clicks take whole pixels, so the rounded point is checked again before it is used.
    ASSERT_EQ(map.target(onResearch), ThreadKind::research);

    // A region without a selection: nothing.
    QTest::mouseClick(&map, Qt::LeftButton, {}, onResearch);
    // The role is still the one MemoryBrain gives to each kind except build.
    EXPECT_EQ(shown.brain.roles.at(ThreadKind::research), claudeOpus);
    EXPECT_EQ(shown.dismissed, 0);

    // A region with one: assigned, its ticket up by one, the selection gone.
    shown.brain.model->setSelected(geminiFlash);
    QTest::mouseClick(&map, Qt::LeftButton, {}, onResearch);
    EXPECT_EQ(shown.brain.roles.at(ThreadKind::research), geminiFlash);
    // A count of exactly 1 also shows that the earlier click without a selection raised no ticket.
    EXPECT_EQ(shown.brain.model->tickets().value(ThreadKind::research), 1);
    EXPECT_FALSE(shown.brain.model->selected());
    EXPECT_EQ(map.picture()->texture(ThreadKind::research)->glow().color(),
              brainColor(HarnessProvider::gemini, ThreadKind::research));
    EXPECT_TRUE(map.picture()->texture(ThreadKind::research)->rippleVisible());

    // Empty space with a selection: the window closes, nothing is assigned.
    shown.brain.model->setSelected(codexDefault);
    QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(500, 2));
    // The count was 0 after the first click on a region, so 1 means that neither region click
    // closed the window and the empty one did so once.
    EXPECT_EQ(shown.dismissed, 1);
    EXPECT_EQ(shown.brain.roles.at(ThreadKind::research), geminiFlash);
}

TEST(BrainMap, HoverLightsOneKindAndDimsTheOthers)
{
    MapWindow shown;
    BrainMap& map = *shown.map;
    // The three engines on the map.
    shown.brain.roles[ThreadKind::research] = geminiFlash;
    shown.brain.roles[ThreadKind::design] = geminiFlash;
    shown.brain.roles[ThreadKind::execute] = codexDefault;
    // The roles were written straight into the store, past the model, so the model has to be told
    // to read them again.
    shown.brain.model->refresh();
    QTest::mouseMove(&map, QPoint(500, 2));
    ASSERT_EQ(shown.brain.model->hovered(), std::nullopt);
    // The fade ends on exactly 0.85, so comparing for equality is enough to know that it is over.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return map.picture()->texture(ThreadKind::build)->opacity() == 0.85; }, test::eventTimeoutMs));
    EXPECT_EQ(map.leaderStyle(ThreadKind::build), (std::pair {0.5, 1.0}));

    QTest::mouseMove(&map, shown.inside(ThreadKind::build).toPoint());
    EXPECT_EQ(shown.brain.model->hovered(), ThreadKind::build);
    // The pairs show three looks: (0.5, 1.0) at rest, (0.95, 2.25) for the hovered kind and (0.25,
    // 1.0) for the others while one is hovered.
    EXPECT_EQ(map.leaderStyle(ThreadKind::build), (std::pair {0.95, 2.25}));
    EXPECT_EQ(map.leaderStyle(ThreadKind::design), (std::pair {0.25, 1.0}));
    EXPECT_TRUE(map.card(ThreadKind::build)->lit());
    EXPECT_FALSE(map.card(ThreadKind::design)->lit());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return map.picture()->texture(ThreadKind::design)->opacity() == 0.4; }, test::eventTimeoutMs));
    // The new tints have faded in.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !map.picture()->texture(ThreadKind::research)->crossFading(); }, test::eventTimeoutMs));
    // The hovered region keeps its resting opacity; it stands out because the others drop to 0.4.
    EXPECT_EQ(map.picture()->texture(ThreadKind::build)->opacity(), 0.85);
    saveWidgetPictures(shown.window, QStringLiteral("brain-map-build-hovered"));

    // Onto empty space: the highlight goes.
    QTest::mouseMove(&map, QPoint(500, 2));
    EXPECT_EQ(shown.brain.model->hovered(), std::nullopt);
    QTest::mouseMove(&map, shown.inside(ThreadKind::long_).toPoint());
    EXPECT_EQ(shown.brain.model->hovered(), ThreadKind::long_);
    // The pointer goes from a region straight out of the widget, with no move over empty space
    // between, so the leave event itself has to clear the hover.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&map, &leave);
    EXPECT_EQ(shown.brain.model->hovered(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return map.picture()->texture(ThreadKind::design)->opacity() == 0.85; }, test::eventTimeoutMs));
    saveWidgetPictures(shown.window, QStringLiteral("brain-map"));
}

TEST(BrainMap, TakesADragOfTheSelectedRoleOnARegion)
{
    MapWindow shown;
    BrainMap& map = *shown.map;
    QWidget tile;
    markBrainLibraryTile(&tile);
    const QPointF onBuild = shown.inside(ThreadKind::build);
    // Leaders start at the anchor, so 0.97 is close to the far end, beyond the brain. The two
    // assertions below prove that only the leader is there: no polygon is hit, yet target()
    // answers design.
    const QPointF onDesignLeaderOnly = map.layout().leader(ThreadKind::design, map.picture()->resources().geometry()).pointAtPercent(0.97);
    ASSERT_EQ(map.picture()->resources().geometry().hit(onDesignLeaderOnly, map.layout().transform()), std::nullopt);
    ASSERT_EQ(map.target(onDesignLeaderOnly), ThreadKind::design);

    // Without a selection, or with its engine off: refused everywhere.
    EXPECT_FALSE(dragAndDrop(&tile, rolePayload(geminiFlash), map, {onBuild}).entered);
    shown.brain.model->setSelected(geminiFlash);
    shown.brain.off.insert(HarnessProvider::gemini);
    EXPECT_FALSE(dragAndDrop(&tile, rolePayload(geminiFlash), map, {onBuild}).entered);
    shown.brain.off.clear();
    // From outside the library: refused.
    EXPECT_FALSE(dragAndDrop(nullptr, rolePayload(geminiFlash), map, {onBuild}).entered);

    // Over a leader only: forbidden; over a polygon: a copy, its kind hovered.
    const DragResult over = dragAndDrop(&tile, rolePayload(geminiFlash), map, {onDesignLeaderOnly, onBuild}, false);
    // The enter event is sent at the first point, over the leader, and is taken although a drop
    // there is forbidden. Were it refused, no move events would follow and the drag could never
    // reach build.
    ASSERT_TRUE(over.entered);
    EXPECT_EQ(over.moves, (std::vector<bool> {false, true}));
    // Passing false for the drop ends the drag with a leave event, which has to clear the hover
    // set over build.
    EXPECT_EQ(shown.brain.model->hovered(), std::nullopt);

    const DragResult dropped = dragAndDrop(&tile, rolePayload(geminiFlash), map, {onBuild});
    EXPECT_TRUE(dropped.dropped);
    EXPECT_EQ(shown.brain.roles.at(ThreadKind::build), geminiFlash);
    EXPECT_EQ(shown.brain.model->hovered(), std::nullopt);

    // A junk text from a library tile: taken, nothing assigned, the highlight cleared.
    shown.brain.model->setSelected(claudeOpus);
    const DragResult junk = dragAndDrop(&tile, QStringLiteral("mirovanti-role:nobody"), map, {onBuild});
    // dragAndDrop() gives up before the drop when the enter is refused, so true here means the map
    // took both events and found only at the end that there was no role to assign.
    EXPECT_TRUE(junk.dropped);
    EXPECT_EQ(shown.brain.roles.at(ThreadKind::build), geminiFlash);
    EXPECT_EQ(shown.brain.model->hovered(), std::nullopt);
}

TEST(BrainMap, AMissingRegionDrawsNothingButItsCardStillAssigns)
{
    const BrainFolder folder([](const QString& path) { QFile::remove(path + "/execute@2x.png"); });
    // Has to exist before the resources are loaded, since loading is what logs the warning about
    // the removed image.
    LoggedWarnings warnings;
    MapWindow shown(BrainResources::load(folder.path()));
    EXPECT_EQ(warnings.lines().size(), 1);
    EXPECT_EQ(shown.map->picture()->textures().size(), 5u);
    EXPECT_TRUE(shown.map->layout().leader(ThreadKind::execute, shown.map->picture()->resources().geometry()).isEmpty());
    shown.brain.model->setSelected(geminiFlash);
    // The point is in the card's own coordinates and the click goes to the card, so the assignment
    // does not pass through the map's hit test.
    QTest::mouseClick(shown.map->card(ThreadKind::execute), Qt::LeftButton, {}, QPoint(60, 30));
    EXPECT_EQ(shown.brain.roles.at(ThreadKind::execute), geminiFlash);
}

TEST(BrainMap, InABackgroundWindowTheMapPaintsNothing)
{
    MapWindow shown;
    QWidget front;
    front.resize(100, 100);
    front.show();
    front.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.map->activity()->active(); }, test::eventTimeoutMs));
    // Measured only after activity() has turned inactive; paints caused by the change of window
    // would otherwise be counted.
    const PaintsAtRest background = paintsAtRest(shown.window, 1000);
    EXPECT_EQ(background.count, 0) << background.describe().toStdString();

    // In front again, the regions breathe.
    shown.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.map->activity()->active(); }, test::eventTimeoutMs));
    PaintCounter counting(shown.window);
    // More than two paints are asked for, so that a single repaint on activation does not pass for
    // breathing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counting.paints().count > 2; }, test::eventTimeoutMs));
}

TEST(BrainMap, HighlightChangesFadeUnlessMotionIsReduced)
{
    MapWindow shown;
    BrainMap& map = *shown.map;
    QTest::mouseMove(&map, QPoint(500, 2));
    shown.brain.model->setHovered(ThreadKind::long_);
    // On its way: not yet at the lit look, there within the fade.
    EXPECT_LT(map.presentedLeaderStyle(ThreadKind::long_).second, 2.25);
    // Read before the event loop runs again, so the animation has had no chance to finish.
    EXPECT_LT(map.presentedDotLight(ThreadKind::long_), 1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return map.presentedLeaderStyle(ThreadKind::long_) == map.leaderStyle(ThreadKind::long_); },
        test::eventTimeoutMs));
    EXPECT_EQ(map.presentedDotLight(ThreadKind::long_), 1);

    // From here on there are no waits: with motion reduced, the newly lit kind and the one that
    // loses the light must both show their final looks at once.
    map.setReduceMotion(true);
    shown.brain.model->setHovered(ThreadKind::build);
    EXPECT_EQ(map.presentedLeaderStyle(ThreadKind::build), (std::pair {0.95, 2.25}));
    EXPECT_EQ(map.presentedLeaderStyle(ThreadKind::long_), (std::pair {0.25, 1.0}));
    EXPECT_EQ(map.presentedDotLight(ThreadKind::long_), 0);
    EXPECT_EQ(map.card(ThreadKind::build)->presentedLight(), 1);
    EXPECT_EQ(map.picture()->texture(ThreadKind::long_)->opacity(), 0.4);
    // A hovered region normally grows to 1.015; with motion reduced it keeps its size.
    EXPECT_EQ(map.picture()->texture(ThreadKind::build)->swell(), 1);
}

TEST(BrainMap, ATallMapPutsTheCardsAboveAndBelow)
{
    MapWindow shown(BrainResources::shared(), QSize(600, 500));
    BrainMap& map = *shown.map;
    QTest::mouseMove(&map, QPoint(2, 250));
    // Guards the test's premise: 600 by 500 has to select the layout that is not wide, or the
    // checks below would examine the wrong arrangement.
    ASSERT_FALSE(map.layout().wide());
    for (const auto& [kind, name] : EnumNames<ThreadKind>::table)
        EXPECT_EQ(map.card(kind)->geometry(), map.layout().card(kind).toRect());
    EXPECT_EQ(map.card(ThreadKind::orchestrate)->geometry().top(), 0);
    // QRect::bottom() is top + height - 1, so a card touching the lower edge of a 500 pixel window
    // reports 499.
    EXPECT_EQ(map.card(ThreadKind::build)->geometry().bottom(), 499);
    saveWidgetPictures(shown.window, QStringLiteral("brain-map-tall"));
}
