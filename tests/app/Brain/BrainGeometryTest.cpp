/*
 * Turns JSON text into brain regions and asks which region lies under a point. Decoding keeps the
 * file's order, which also settles hits where polygons overlap. Input that cannot be used adds a
 * line to a list of problems instead of stopping the load. Hit tests take view points and a
 * transform, which leads them back to the picture units of the polygons.
 */
#include "app/Brain/BrainGeometry.h"

#include <gtest/gtest.h>
#include <limits>

using namespace mirovanti;

namespace {

// Picture units are view points under this transform.
const BrainTransform identity {1, QPointF(0, 0)};

// `fromJson` always gets a list to write to, so callers that expect no problems can leave the
// argument out.
BrainGeometry decode(const char* json, QStringList* problems = nullptr)
{
    QStringList found;
    BrainGeometry geometry = BrainGeometry::fromJson(QByteArray(json), found);
    if (problems)
        *problems = found;
    return geometry;
}

// The squares of "build" and "design" share the strip from x 50 to 100. "long" has bounds but no
// polygon, and "Research" differs from a known id by its capital. One vertex of "design" carries a
// third number, which decoding ignores.
const char* overlapping = R"({"regions": [
  {"id": "build", "labelPosition": {"x": 0, "y": 0}, "calloutAnchor": {"x": 5, "y": 5},
   "visibleBounds": {"x": 0, "y": 0, "width": 100, "height": 100},
   "hitPolygon": [[0, 0], [100, 0], [100, 100], [0, 100]]},
  {"id": "design", "labelPosition": {"x": 0, "y": 0}, "calloutAnchor": {"x": 5, "y": 5},
   "visibleBounds": {"x": 50, "y": 0, "width": 100, "height": 100},
   "hitPolygon": [[50, 0, 7], [150, 0], [150, 100], [50, 100]]},
  {"id": "long", "labelPosition": {"x": 0, "y": 0}, "calloutAnchor": {"x": 5, "y": 5},
   "visibleBounds": {"x": 0, "y": 0, "width": 300, "height": 300}, "hitPolygon": []},
  {"id": "Research", "labelPosition": {"x": 0, "y": 0}, "calloutAnchor": {"x": 5, "y": 5},
   "visibleBounds": {"x": 0, "y": 0, "width": 300, "height": 300},
   "hitPolygon": [[0, 0], [300, 0], [300, 300], [0, 300]]}
]})";

} // namespace

TEST(BrainGeometry, DecodesRegionsInFileOrderAndDropsIdsThatNameNoKind)
{
    QStringList problems;
    const BrainGeometry geometry = decode(overlapping, &problems);
    ASSERT_EQ(geometry.regions().size(), 3u);
    EXPECT_EQ(geometry.regions()[0].kind, ThreadKind::build);
    EXPECT_EQ(geometry.regions()[1].kind, ThreadKind::design);
    EXPECT_EQ(geometry.regions()[1].visibleBounds, QRectF(50, 0, 100, 100));
    EXPECT_EQ(geometry.regions()[1].hitPolygon.first(), QPointF(50, 0));
    // The pointer leads into the geometry's own list, so it is good only while that geometry
    // lives.
    EXPECT_EQ(geometry.region(ThreadKind::long_), &geometry.regions()[2]);
    EXPECT_EQ(geometry.region(ThreadKind::research), nullptr);
    // An id that names no kind is skipped silently; it does not count as a malformed region.
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(BrainGeometry, HitsTheFirstPolygonInFileOrderThatHoldsThePoint)
{
    const BrainGeometry geometry = decode(overlapping);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QPointF point;
        std::optional<ThreadKind> kind;
    };
    // At (200, 200) only the empty polygon's bounds and the dropped "Research" square hold the
    // point, so no hit shows that neither takes part.
    for (const Case& c : {
             Case {"only the first", QPointF(20, 50), ThreadKind::build},
             Case {"both overlap: the first wins", QPointF(75, 50), ThreadKind::build},
             Case {"only the second", QPointF(120, 50), ThreadKind::design},
             Case {"inside only the empty polygon's bounds", QPointF(200, 200), std::nullopt},
             Case {"outside all", QPointF(-5, 50), std::nullopt},
             Case {"not a number", QPointF(nan, 50), std::nullopt},
             Case {"infinite", QPointF(20, inf), std::nullopt},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(geometry.hit(c.point, identity), c.kind);
    }
    // Without a scale every finite point is the picture's corner, which a
    // polygon around it holds; a point that is not finite still hits nothing.
    QStringList problems;
    const BrainGeometry corner = BrainGeometry::fromJson(QByteArray(R"({"regions": [{"id": "execute",
        "labelPosition": {"x": 0, "y": 0}, "calloutAnchor": {"x": 0, "y": 0},
        "visibleBounds": {"x": 0, "y": 0, "width": 1, "height": 1},
        "hitPolygon": [[-10, -10], [10, -10], [10, 10], [-10, 10]]}]})"), problems);
    // A scale of zero cannot be divided by. The point (500, -70) is taken as picture (0, 0), which
    // lies inside the square from -10 to 10.
    const BrainTransform flat {0, QPointF(3, 4)};
    EXPECT_EQ(corner.hit(QPointF(500, -70), flat), ThreadKind::execute);
    EXPECT_EQ(corner.hit(QPointF(nan, 0), flat), std::nullopt);
    EXPECT_EQ(corner.hit(QPointF(0, -inf), flat), std::nullopt);
    // Through a transform: view (60, 45) is picture (20, 50).
    EXPECT_EQ(geometry.hit(QPointF(60, 45), BrainTransform {0.5, QPointF(50, 20)}), ThreadKind::build);
}

TEST(BrainGeometry, AMalformedRegionIsLeftOutAndNamed)
{
    struct Case {
        const char* what;
        const char* json;
        std::size_t regions;
    };
    // A bad region costs only itself: the vertex `[4]` removes "build" while "long" after it
    // stays, hence one region. Text that is cut off, or whose `regions` is not a list, yields
    // none.
    for (const Case& c : {
             Case {"a vertex with one number",
                   R"({"regions": [{"id": "build", "labelPosition": {"x": 0, "y": 0}, "calloutAnchor": {"x": 0, "y": 0},
                       "visibleBounds": {"x": 0, "y": 0, "width": 1, "height": 1}, "hitPolygon": [[0, 0], [4]]},
                      {"id": "long", "labelPosition": {"x": 0, "y": 0}, "calloutAnchor": {"x": 0, "y": 0},
                       "visibleBounds": {"x": 0, "y": 0, "width": 1, "height": 1}, "hitPolygon": []}]})",
                   1},
             Case {"a missing anchor",
                   R"({"regions": [{"id": "build", "labelPosition": {"x": 0, "y": 0},
                       "visibleBounds": {"x": 0, "y": 0, "width": 1, "height": 1}, "hitPolygon": []}]})",
                   0},
             Case {"not JSON", "{\"regions\": [", 0},
             Case {"no region list", R"({"regions": {}})", 0},
         }) {
        SCOPED_TRACE(c.what);
        QStringList problems;
        EXPECT_EQ(decode(c.json, &problems).regions().size(), c.regions);
        // Exactly one line is expected per fault, whether a single region or the whole text is
        // unusable.
        EXPECT_EQ(problems.size(), 1);
    }
}
