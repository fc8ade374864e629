/*
 * Loads the brain's pictures and regions.json from a folder and checks what BrainResources makes
 * of them, first with the shipped folder and then with damaged ones. The good case ties three
 * sources together: the polygon, the bounds and the pixels of a region must agree on where it
 * lies. The damaged cases show that load still returns an object, leaves out what it can't read
 * and reports it in the log, which LoggedWarnings collects from its construction on and so has to
 * exist before load is called.
 */
#include "app/Brain/BrainResources.h"
#include "tests/app/Brain/BrainFixture.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The centre of mass of a polygon's area.
QPointF centroid(const QPolygonF& polygon)
{
    // The shoelace sums: area ends up as twice the signed area, which is why the result divides by
    // 3 × area and not 6. The sign cancels, so either winding order works, but a polygon without
    // area would divide by zero.
    double area = 0, x = 0, y = 0;
    for (qsizetype i = 0; i < polygon.size(); ++i) {
        const QPointF a = polygon[i];
        // The modulo joins the last corner back to the first, so the polygon need not repeat its
        // starting point.
        const QPointF b = polygon[(i + 1) % polygon.size()];
        const double cross = a.x() * b.y() - b.x() * a.y();
        area += cross;
        x += (a.x() + b.x()) * cross;
        y += (a.y() + b.y()) * cross;
    }
    return QPointF(x / (3 * area), y / (3 * area));
}

} // namespace

TEST(BrainResources, TheShippedPictureHasEverySixRegionsWithPicturesThatMatchTheirPolygons)
{
    LoggedWarnings warnings;
    const auto resources = BrainResources::load(shippedBrain);
    EXPECT_TRUE(resources->problems().isEmpty()) << resources->problems().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.lines().isEmpty());
    const BrainGeometry& geometry = resources->geometry();
    ASSERT_EQ(geometry.regions().size(), 6u);
    // With scale 1 and no offset, view coordinates equal picture coordinates, so polygon points
    // can go to hit() unchanged.
    const BrainTransform identity {1, QPointF()};
    for (const auto& [kind, name] : EnumNames<ThreadKind>::table) {
        SCOPED_TRACE(name);
        const BrainRegion* region = geometry.region(kind);
        // The lines below dereference region, so a missing one has to end the test here.
        ASSERT_NE(region, nullptr);
        const QImage texture = resources->texture(region->id());
        ASSERT_FALSE(texture.isNull());
        // Each picture covers its region's bounds in the 1448 × 1086 picture.
        EXPECT_EQ(QSizeF(texture.size()), region->visibleBounds.size());
        EXPECT_TRUE(QRectF(0, 0, brainPictureWidth, brainPictureHeight).contains(region->visibleBounds));
        EXPECT_EQ(resources->opaqueTexture(region->id()).size(), texture.size());

        const QPointF centre = centroid(region->hitPolygon);
        EXPECT_EQ(geometry.hit(centre, identity), kind);
        // The picture is solid where the polygon is.
        const QPoint pixel = (centre - region->visibleBounds.topLeft()).toPoint();
        EXPECT_EQ(qAlpha(texture.pixel(pixel)), 255);
        EXPECT_TRUE(region->visibleBounds.contains(region->calloutAnchor));
        EXPECT_EQ(geometry.hit(region->calloutAnchor, identity), kind);
    }
}

TEST(BrainResources, TheSharedResourcesAreThePackagedOnesLoadedOnce)
{
    const auto shared = BrainResources::shared();
    // Compares the pointers, so a second load with equal contents would fail.
    EXPECT_EQ(shared, BrainResources::shared());
    EXPECT_EQ(shared->geometry().regions().size(), 6u);
}

TEST(BrainResources, AMissingOrBrokenRegionIsAbsentAndLoggedOnce)
{
    struct Case {
        const char* what;
        std::function<void(const QString&)> change;
        ThreadKind missing;
        const char* named;
    };
    const std::vector<Case> cases {
        {"its picture is missing", [](const QString& folder) { QFile::remove(folder + "/research@2x.png"); },
         ThreadKind::research, "research@2x.png"},
        {"its picture is no image", [](const QString& folder) { writeFile(folder + "/long@2x.png", "not a picture"); },
         ThreadKind::long_, "long@2x.png"},
        {"its entry is gone",
         [](const QString& folder) {
             QByteArray json = readFile(folder + "/regions.json");
             // Relies on the exact spacing in the file: without a match nothing is replaced and
             // all six regions load. The unknown id and the absent execute must give one warning
             // together, not two.
             json.replace("\"id\": \"execute\"", "\"id\": \"executive\"");
             writeFile(folder + "/regions.json", json);
         },
         ThreadKind::execute, "no region for execute"},
        {"its entry is malformed",
         [](const QString& folder) {
             QByteArray json = readFile(folder + "/regions.json");
             const qsizetype start = json.indexOf("\"id\": \"design\"");
             // Searching from the design id finds that entry's own anchor, provided the id stands
             // before it in the entry.
             const qsizetype anchor = json.indexOf("\"calloutAnchor\"", start);
             // 15 is the length of "calloutAnchor" with both quotes; the value after it stays, so
             // the JSON still parses and just the key is gone.
             json.replace(anchor, 15, "\"anchor\"");
             writeFile(folder + "/regions.json", json);
         },
         ThreadKind::design, "calloutAnchor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BrainFolder folder(c.change);
        LoggedWarnings warnings;
        const auto resources = BrainResources::load(folder.path());
        EXPECT_EQ(resources->geometry().regions().size(), 5u);
        EXPECT_EQ(resources->geometry().region(c.missing), nullptr);
        // Stops the test if there is no line, because first() below needs one.
        ASSERT_EQ(warnings.lines().size(), 1);
        EXPECT_TRUE(warnings.lines().first().startsWith(QStringLiteral("Mirovanti: brain resources unreadable: ")));
        EXPECT_TRUE(warnings.lines().first().contains(QLatin1String(c.named))) << warnings.lines().first().toStdString();
    }
}

TEST(BrainResources, WithoutTheGeometryFileThereAreNoRegions)
{
    const BrainFolder folder([](const QString& path) { QFile::remove(path + "/regions.json"); });
    LoggedWarnings warnings;
    const auto resources = BrainResources::load(folder.path());
    EXPECT_TRUE(resources->geometry().regions().empty());
    // One warning for the file, not one for each of the six regions.
    EXPECT_EQ(warnings.lines().size(), 1);
}
