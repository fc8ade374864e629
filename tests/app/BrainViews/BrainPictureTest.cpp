/*
 * Checks the picture of the brain on its own, without a model or cards: where each region lies,
 * what colour it paints, and when it repaints. The tests hand colours, hover and the active state
 * to the picture directly, then inspect its region textures, grab its pixels or count paint
 * events. Regions breathe only while the picture is active and visible, so the paint tests set
 * that state before they start counting. Resources come either from the shared set or from a
 * folder with one image removed.
 */
#include "app/Views/Brain/BrainPicture.h"
#include "app/Brain/BrainColor.h"
#include "app/Brain/BrainResources.h"
#include "app/Views/Brain/BrainRegionTexture.h"
#include "tests/app/Brain/BrainFixture.h"
#include "tests/support/PaintCount.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Two kinds on each engine, as a project might have them.
void assignEngines(BrainPicture& picture)
{
    // Colour depends on the engine and the kind together, so two regions on one engine need not
    // look alike; the expected channels in the colour test rest on this table.
    const std::pair<ThreadKind, HarnessProvider> roles[] = {
        {ThreadKind::orchestrate, HarnessProvider::claude}, {ThreadKind::long_, HarnessProvider::claude},
        {ThreadKind::research, HarnessProvider::codex},     {ThreadKind::build, HarnessProvider::codex},
        {ThreadKind::design, HarnessProvider::gemini},      {ThreadKind::execute, HarnessProvider::gemini},
    };
    for (const auto& [kind, provider] : roles)
        picture.setColor(kind, brainColor(provider, kind));
}

// A window holding the picture on the window's background.
struct PictureWindow {
    // The window is not shown by the constructor, so a test can set colours and the active state
    // before the first paint. The layout makes the window the owner of the picture.
    QWidget window;
    BrainPicture* picture;

    explicit PictureWindow(std::shared_ptr<const BrainResources> resources, QSize size = QSize(1000, 400))
    {
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        picture = new BrainPicture(std::move(resources));
        picture->setReduceMotion(false);
        layout->addWidget(picture);
        window.resize(size);
    }
};

QImage grabbed(QWidget& widget)
{
    // Format_ARGB32 is not premultiplied, so the channels can be compared as they are. Callers
    // read pixels at widget coordinates, which match image pixels at a device pixel ratio of 1.
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(BrainPicture, FramesEachRegionToItsBoundsThroughTheLayout)
{
    PictureWindow shown(BrainResources::shared());
    shown.window.show();
    // The picture gets its real size from the layout when the window is shown, so the transform is
    // read only after that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    const BrainTransform transform = shown.picture->layout().transform();
    ASSERT_EQ(shown.picture->textures().size(), 6u);
    for (const BrainRegionTexture* texture : shown.picture->textures())
        EXPECT_EQ(texture->frame(), transform.toView(texture->region().visibleBounds));
    shown.window.resize(600, 500);
    // Lets the layout pass the new size on to the picture. The transform held above is a copy for
    // the old size, which is why the next check fetches a new one.
    QApplication::processEvents();
    EXPECT_EQ(shown.picture->texture(ThreadKind::build)->frame(),
              shown.picture->layout().transform().toView(shown.picture->texture(ThreadKind::build)->region().visibleBounds));
}

TEST(BrainPicture, PaintsTheRegionsInTheirColoursLightAndDark)
{
    PictureWindow shown(BrainResources::shared());
    assignEngines(*shown.picture);
    shown.picture->setWindowActive(true);
    shown.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    saveWidgetPictures(shown.window, QStringLiteral("brain-picture"));
    shown.picture->setHovered(ThreadKind::research);
    // Waits for both ends of the change, the hovered region grown to 1.015 and another dimmed to
    // 0.4, so that the saved picture shows the finished state.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return shown.picture->texture(ThreadKind::research)->swell() == 1.015
                && shown.picture->texture(ThreadKind::build)->opacity() == 0.4;
        },
        test::eventTimeoutMs));
    saveWidgetPictures(shown.window, QStringLiteral("brain-picture-research-hovered"));
    shown.picture->setHovered(std::nullopt);

    // Grabbed without waiting for the fade back from the hover, so build and design may still be
    // dimmed. The checks therefore compare channels with each other and not with exact colours.
    const QImage image = grabbed(*shown.picture);
    const BrainTransform transform = shown.picture->layout().transform();
    struct Case {
        ThreadKind kind;
        // An index into the channels array below.
        int dominant; // 0 red, 1 green, 2 blue
    };
    for (const Case& c : {Case {ThreadKind::build, 1}, Case {ThreadKind::design, 2}, Case {ThreadKind::long_, 2}}) {
        SCOPED_TRACE(toString(c.kind).toStdString());
        const BrainRegion& region = shown.picture->texture(c.kind)->region();
        const QColor pixel = image.pixelColor(transform.toView(region.calloutAnchor).toPoint());
        const int channels[3] = {pixel.red(), pixel.green(), pixel.blue()};
        // For build, dominant is 1: green is compared with red and with blue, and skipped against
        // itself.
        for (int other = 0; other < 3; ++other)
            if (other != c.dominant)
                EXPECT_GT(channels[c.dominant], channels[other]);
    }
    // Outside the brain the window shows through.
    EXPECT_EQ(image.pixelColor(2, 2), shown.window.palette().window().color());
}

TEST(BrainPicture, AMissingRegionLeavesAHoleAndTheOthersDraw)
{
    const BrainFolder folder([](const QString& path) { QFile::remove(path + "/build@2x.png"); });
    // Created before the load, so that it catches the warning given there.
    LoggedWarnings warnings;
    PictureWindow shown(BrainResources::load(folder.path()));
    EXPECT_EQ(warnings.lines().size(), 1);
    EXPECT_EQ(shown.picture->textures().size(), 5u);
    EXPECT_EQ(shown.picture->texture(ThreadKind::build), nullptr);
    // There is no texture to colour; the call has to pass without effect, because a caller may
    // assign a role to a kind whose image failed to load.
    shown.picture->setColor(ThreadKind::build, brainColor(HarnessProvider::codex, ThreadKind::build));
    shown.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    const QImage image = grabbed(*shown.picture);
    const BrainTransform transform = shown.picture->layout().transform();
    // The picture has no texture for build to ask, so its position comes from the intact shared
    // resources and is mapped with the transform of the picture shown.
    const BrainRegion& build = *BrainResources::shared()->geometry().region(ThreadKind::build);
    EXPECT_EQ(image.pixelColor(transform.toView(build.calloutAnchor).toPoint()), shown.window.palette().window().color());
    const BrainRegion& design = shown.picture->texture(ThreadKind::design)->region();
    // Proves that the picture painted at all; a blank widget would pass the check for the hole as
    // well.
    EXPECT_NE(image.pixelColor(transform.toView(design.calloutAnchor).toPoint()), shown.window.palette().window().color());
}

TEST(BrainPicture, InAnInactiveWindowNothingRepaints)
{
    PictureWindow shown(BrainResources::shared());
    shown.picture->setWindowActive(false);
    const PaintsAtRest inactive = paintsAtRest(shown.window, 1000);
    EXPECT_EQ(inactive.count, 0) << inactive.describe().toStdString();
    // An inactive picture has no breathing animation at all, which is stronger than one that runs
    // without painting.
    for (const BrainRegionTexture* texture : shown.picture->textures())
        EXPECT_EQ(texture->glow().breath(), nullptr);

    // Active, the regions breathe; hidden, they stop.
    shown.picture->setWindowActive(true);
    for (const BrainRegionTexture* texture : shown.picture->textures())
        EXPECT_NE(texture->glow().breath(), nullptr);
    PaintCounter counting(shown.window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return counting.paints().count > 2; }, test::eventTimeoutMs));
    // The picture is still marked active here, so hiding alone has to end the animations.
    shown.picture->hide();
    for (const BrainRegionTexture* texture : shown.picture->textures())
        EXPECT_EQ(texture->glow().breath(), nullptr);
}

TEST(BrainPicture, BreathingRepaintsOnlyTheGlowsAsOftenAsTheirOpacityShows)
{
    PictureWindow shown(BrainResources::shared());
    assignEngines(*shown.picture);
    shown.picture->setWindowActive(true);
    shown.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
    {
        // The first whole paint.
        PaintCounter first(shown.window);
        // The first paint covers more than the glows and would fail the check of the rectangles
        // below. It is waited for with a counter of its own, and counting starts afresh
        // afterwards.
        ASSERT_TRUE(test::waitUntil([&] { return first.paints().count > 0; }));
    }
    PaintCounter counting(shown.window);
    QTest::qWait(2000);
    const PaintsAtRest paints = counting.paints();
    const QString name = QStringLiteral("mirovanti::BrainPicture");
    // Six regions, each breathing between 0.04 and 0.07 over 5 s: a step of
    // 2/255 comes about once a second, at the steepest of the curve twice.
    EXPECT_GT(paints.byClass.value(name), 0) << paints.describe().toStdString();
    // Six regions times two steps a second times the two seconds counted gives at most 24 paints;
    // repainting on each animation frame would go far beyond that.
    EXPECT_LE(paints.byClass.value(name), 6 * 2 * 2) << paints.describe().toStdString();
    QRegion glows;
    for (const BrainRegionTexture* texture : shown.picture->textures())
        glows += texture->glowRect();
    // A painted rectangle may span several glows, so it is compared with their union: whatever is
    // left after subtracting them was painted needlessly.
    for (const QRect& rect : paints.rectsByClass.value(name))
        EXPECT_TRUE((QRegion(rect) - glows).isEmpty())
            << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height() << " is beyond the glows";
}
