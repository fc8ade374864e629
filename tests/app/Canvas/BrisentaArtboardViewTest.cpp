// The live artboard view: when it reloads, the build-in of a reload, inspect
// told to every page once loaded, whether or not it says it drew,
// switched once per change, and which heights and picks reach its owner; a
// picture of one live artboard.

#include "app/Canvas/BrisentaArtboardView.h"

#include "app/Brisenta/BrisentaProjects.h"
#include "app/Brisenta/BrisentaStore.h"
#include "app/Canvas/BrisentaShots.h"
#include "app/Canvas/BrisentaWorkspace.h"

#include "app/OffscreenWeb/ArtboardWebPage.h"
#include "tests/app/Canvas/CanvasPages.h"
#include "tests/support/WidgetPicture.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <algorithm>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives a live artboard view in a real web engine and checks it from two sides: the owner's
// callbacks, which collect heights and picks in the fixture, and scripts run inside the page
// through eval. Tests start from the fixture's value(), change a few fields, and hand the result
// to the view at construction or through setValue. Loading, drawing and script answers are
// asynchronous, so steps are joined by waiting on something visible in the page or in the
// collected lists. The last test checks pixels of a widget grab, then sends the same board through
// the shots queue and reads the stored PNG.
const QString landingBoard = QStringLiteral(R"TSX(export default function Landing() {
  return (
    <div className="bg-ink-50 text-ink-900">
      <header className="flex items-center justify-between px-8 py-5 bg-ink-900 text-white">
        <div className="flex items-center gap-2 font-semibold text-lg"><span className="w-6 h-6 rounded-md bg-brand-500 inline-block"></span>Fieldnote</div>
        <nav className="flex gap-6 text-sm text-ink-300"><a href="#a">Product</a><a href="#b">Pricing</a></nav>
      </header>
      <section className="px-8 py-14 bg-brand-600 text-white">
        <h1 className="text-4xl font-bold mb-3">Notes that find their way back</h1>
        <p className="text-lg text-brand-100 mb-6">Write once, and every note returns when the work needs it.</p>
        <Button>Start writing</Button>
      </section>
      <section className="grid grid-cols-3 gap-4 px-8 py-10">
        {["Capture", "Connect", "Recall"].map((t) => (
          <div key={t} className="p-5 rounded-card bg-white shadow-card border border-ink-200">
            <div className="w-8 h-8 rounded-full bg-accent-100 mb-3"></div>
            <h3 className="font-semibold mb-1">{t}</h3>
            <p className="text-sm text-ink-500">Quiet tools for the notes you keep.</p>
          </div>
        ))}
      </section>
    </div>
  );
}
)TSX");
// The landing board uses Button without importing it, and this source is what defines it. Its text
// reaches the view as the library field.
const QString buttonLibrary = QStringLiteral(
    "export function Button({children}) { return <button className=\"px-5 py-3 rounded-btn bg-white text-brand-700 "
    "font-semibold\">{children}</button>; }\n");

// Member order matters: designDir is built from the folder's path, so folder has to be declared
// before it. The lists belong to the fixture and so outlive the views, which are locals of the
// tests and write into them.
struct BrisentaArtboardViewTest : ::testing::Test {
    BuiltCanvasScripts scripts;
    QTemporaryDir folder;
    QString designDir = QDir(folder.path()).canonicalPath() + QStringLiteral("/.mirovanti/design");
    std::vector<double> heights;
    std::vector<QVariantMap> picks;

    // Builds a fresh Value on each call, with the same content each time, so a later call can
    // stand for the unchanged state in a comparison. Inspecting, building and refreshKey are left
    // at their defaults for the tests to set.
    BrisentaArtboardView::Value value()
    {
        BrisentaArtboardView::Value v;
        v.designDir = designDir;
        v.code = landingBoard;
        v.width = 900;
        v.theme = offlineTheme();
        v.library = buttonLibrary;
        // Both callbacks append and never clear, so a test that expects one more entry has to
        // compare against the size it noted before.
        v.onHeight = [this](double h) { heights.push_back(h); };
        v.onPick = [this](const QVariantMap& info) { picks.push_back(info); };
        return v;
    }
    // runJavaScript returns at once and answers later through the callback, so the wait keeps
    // events running until the answer is in. If none comes, the expectation fails and an invalid
    // QVariant is returned, which reads as false, 0 or an empty string.
    static QVariant eval(BrisentaArtboardView& view, const QString& script)
    {
        std::optional<QVariant> result;
        view.page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(QVariant());
    }
    // Whether the page now loaded has drawn its heading, which its script renders after the load.
    static bool headingDrawn(BrisentaArtboardView& view)
    {
        return eval(view, QStringLiteral("!!document.querySelector('h1')")).toBool();
    }
    // Searches the source text of the document's inline scripts for the build flag. It therefore
    // tells how the document was made, not whether an animation has played, and it can be asked
    // before the artboard has drawn.
    static bool builtIn(BrisentaArtboardView& view)
    {
        return eval(view, QStringLiteral("[...document.scripts].some(s => s.text.includes('var BUILD=true;'))")).toBool();
    }
};

TEST_F(BrisentaArtboardViewTest, ReloadsOnlyWhenWhatItShowsChanged)
{
    BrisentaArtboardView::Value first = value();
    // Building is on from the start, so the missing build-in below comes from this being the first
    // load, not from the flag being off.
    first.building = true;
    BrisentaArtboardView view(first);
    ASSERT_TRUE(waitUntil([&] { return !heights.empty(); }));
    // A first load never plays the build-in.
    EXPECT_FALSE(builtIn(view));
    // Every load is of a new document address.
    const QUrl firstDocument = view.page()->requestedUrl();
    // A property on window dies with its document, so finding it later proves that the page was
    // not reloaded.
    eval(view, QStringLiteral("window.__mark = 1; true"));

    BrisentaArtboardView::Value palette = value();
    palette.building = true;
    palette.theme.colors[QStringLiteral("brand")][QStringLiteral("500")] = QStringLiteral("#ff0000");
    palette.theme.radius[QStringLiteral("card")] = QStringLiteral("2px");
    // A changed colour and a changed radius must leave the loaded document in place.
    view.setValue(palette);
    // Gives a reload that was merely queued the chance to start before the address is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.page()->requestedUrl(), firstDocument);
    EXPECT_EQ(eval(view, QStringLiteral("window.__mark")).toInt(), 1);
    // The fresh value also has its default building flag, while palette has it on, so equal keys
    // show that neither the colours, the radius nor the building flag takes part in the key.
    EXPECT_EQ(BrisentaArtboardView::loadKey(palette), BrisentaArtboardView::loadKey(value()));

    BrisentaArtboardView::Value refreshed = palette;
    // The building flag is carried over from palette, so this second load is the one expected to
    // have the build-in.
    refreshed.refreshKey = 1;
    view.setValue(refreshed);
    // The new address is checked with no wait: setValue has to request the new document before it
    // returns.
    EXPECT_NE(view.page()->requestedUrl(), firstDocument);
    // Polled because a script may still run in the old document until the new one takes its place.
    ASSERT_TRUE(waitUntil([&] { return builtIn(view); }));
    EXPECT_FALSE(eval(view, QStringLiteral("!!window.__mark")).toBool());

    // The surface colour and the library are part of the key, unlike the palette. Comparing keys
    // is enough here, so no further page is loaded.
    BrisentaArtboardView::Value surface = refreshed;
    surface.theme.surface = QStringLiteral("#000000");
    EXPECT_NE(BrisentaArtboardView::loadKey(surface), BrisentaArtboardView::loadKey(refreshed));
    BrisentaArtboardView::Value library = refreshed;
    library.library = std::nullopt;
    EXPECT_NE(BrisentaArtboardView::loadKey(library), BrisentaArtboardView::loadKey(refreshed));
}

TEST_F(BrisentaArtboardViewTest, AViewMadeInspectingPicksFromItsFirstLoadAndAfterEachReload)
{
    BrisentaArtboardView::Value on = value();
    on.inspecting = true;
    BrisentaArtboardView view(on);
    // The spy is attached before events run again, so the finish of the first load is still
    // counted as 1.
    QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1 && headingDrawn(view); }));
    // Notes the count before clicking, so a pick left from the earlier page can't satisfy the
    // wait. The pick comes back as a message, some time after the click script has returned.
    const auto pickHeading = [&] {
        const size_t before = picks.size();
        eval(view, QStringLiteral("document.querySelector('h1').click(); true"));
        return waitUntil([&] { return picks.size() > before; });
    };
    EXPECT_TRUE(pickHeading()) << "the first page was never told to inspect";
    EXPECT_TRUE(view.hasDrawn());
    // Inspecting stays on and just the refresh key changes, so there is no switch to pass on: the
    // new page has to be told because it is new.
    on.refreshKey = 1;
    view.setValue(on);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 2 && headingDrawn(view); }));
    EXPECT_TRUE(pickHeading()) << "the reloaded page was never told to inspect";
    EXPECT_EQ(picks.back().value(QStringLiteral("tag")).toString(), QStringLiteral("h1"));
}

// A page tells the view when it has drawn, and a page that never does must still be told to inspect:
// one whose artboard is a text alone, and one whose document the engine made without the channel's
// script, whose messages of the first moments go nowhere.
TEST_F(BrisentaArtboardViewTest, APageThatNeverSaysItDrewIsStillToldToInspect)
{
    BrisentaArtboardView::Value text = value();
    // The component returns a bare string, so there is no heading to look for or to click. The
    // test reads the root's text to know it has rendered.
    text.code = QStringLiteral("export default function Note() { return \"Hand-thrown ceramics\"; }\n");
    text.inspecting = true;
    BrisentaArtboardView quiet(text);
    QSignalSpy quietLoaded(quiet.page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return quietLoaded.count() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        return eval(quiet, QStringLiteral("document.getElementById('root').textContent")).toString()
            == QLatin1String("Hand-thrown ceramics");
    }));
    // With no element to pick, the crosshair cursor on the body is the sign that inspect is on.
    EXPECT_TRUE(waitUntil([&] { return eval(quiet, QStringLiteral("document.body.style.cursor")).toString() == "crosshair"; }))
        << "a page of text alone was never told to inspect";

    BrisentaArtboardView::Value on = value();
    on.inspecting = true;
    BrisentaArtboardView view(on);
    QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 1 && headingDrawn(view); }));
    // The next document is made without the script, as the engine sometimes makes one.
    view.page()->scripts().clear();
    // Clearing the scripts affects documents made later, so a reload is needed to get a page
    // without the channel's script.
    on.refreshKey = 1;
    view.setValue(on);
    ASSERT_TRUE(waitUntil([&] { return loaded.count() == 2 && headingDrawn(view); }));
    const size_t before = picks.size();
    eval(view, QStringLiteral("document.querySelector('h1').click(); true"));
    EXPECT_TRUE(waitUntil([&] { return picks.size() > before; }))
        << "a page made without the channel's script was never told to inspect";
}

// Counts the calls inside the page by wrapping its inspect function, so repeats are seen even when
// they would change nothing visible.
TEST_F(BrisentaArtboardViewTest, InspectTurnedOnTwiceCallsThePageOnce)
{
    BrisentaArtboardView view(value());
    QSignalSpy loaded(view.page(), &QWebEnginePage::loadFinished);
    // The page as it is once loaded, when the view has said all it says to a new page.
    ASSERT_TRUE(waitUntil([&] { return view.hasDrawn() && loaded.count() == 1; }));
    // The wrapper records the argument and passes it on to the real function, so picking still
    // works. It goes in after the load is over, or the view's first word to the page would be
    // counted too.
    eval(view, QStringLiteral("window.__calls = []; const f = window.__setInspect;"
                              " window.__setInspect = (on) => { window.__calls.push(on); f(on); }; true"));
    BrisentaArtboardView::Value on = value();
    on.inspecting = true;
    view.setValue(on);
    view.setValue(on);
    ASSERT_TRUE(waitUntil([&] { return eval(view, QStringLiteral("window.__calls.length")).toInt() >= 1; }));
    // The click and its pick are a full round trip, which gives a second call time to arrive
    // before the list is compared.
    eval(view, QStringLiteral("document.querySelector('h1').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return !picks.empty(); }));
    // Comparing the whole list checks both the number of calls and their arguments.
    EXPECT_EQ(eval(view, QStringLiteral("JSON.stringify(window.__calls)")).toString(), QStringLiteral("[true]"));
    EXPECT_EQ(picks.front().value(QStringLiteral("tag")).toString(), QStringLiteral("h1"));

    BrisentaArtboardView::Value off = on;
    off.inspecting = false;
    view.setValue(off);
    ASSERT_TRUE(waitUntil([&] { return eval(view, QStringLiteral("window.__calls.length")).toInt() == 2; }));
    EXPECT_EQ(eval(view, QStringLiteral("JSON.stringify(window.__calls)")).toString(), QStringLiteral("[true,false]"));
}

TEST_F(BrisentaArtboardViewTest, OnlyPositiveNumericHeightsReachTheOwner)
{
    BrisentaArtboardView::Value v = value();
    v.code = QStringLiteral("export default memo(() => null);"); // posts no height of its own
    BrisentaArtboardView view(v);
    const auto message = [](const char* json) { return QJsonDocument::fromJson(json).object(); };
    // The rejected messages are a zero, a string, a negative and a missing height, a message of
    // another type, a pick whose info is not an object, and a height without a type.
    for (const char* ignored : {R"({"type":"artifact-height","height":0})", R"({"type":"artifact-height","height":"12"})",
                                R"({"type":"artifact-height","height":-4})", R"({"type":"artifact-height"})",
                                R"({"type":"shot-result","dataUrl":"data:image/png;base64,AA=="})",
                                R"({"type":"inspect-pick","info":"p"})", R"({"height":12})"})
        Q_EMIT view.page()->messagePosted(message(ignored));
    // Checked without waiting, as the signal is emitted by hand and its handlers run within the
    // emit.
    EXPECT_TRUE(heights.empty());
    EXPECT_TRUE(picks.empty());
    Q_EMIT view.page()->messagePosted(message(R"({"type":"artifact-height","height":12.5})"));
    Q_EMIT view.page()->messagePosted(message(R"({"type":"inspect-pick","info":{"tag":"p"}})"));
    // The fraction must arrive unrounded, and 12.5 is exact in binary, so plain equality is
    // enough.
    EXPECT_EQ(heights, std::vector<double> {12.5});
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks.front().value(QStringLiteral("tag")).toString(), QStringLiteral("p"));
}

TEST_F(BrisentaArtboardViewTest, ATileShorterThanItsPageDrawsNoScrollBar)
{
    BrisentaArtboardView view(value());
    view.resize(900, 120);
    view.show();
    // The page must really overflow the 120 pixel view first, or the missing scroll bar would
    // prove nothing.
    ASSERT_TRUE(waitUntil([&] { return !heights.empty() && heights.back() > 120; })) << "the page is taller";
    // A scroll bar that takes up room makes clientWidth smaller than innerWidth, so a difference
    // of 0 means none is there.
    EXPECT_EQ(eval(view, QStringLiteral("window.innerWidth - document.documentElement.clientWidth")).toInt(), 0);
}

TEST_F(BrisentaArtboardViewTest, PictureOfALiveArtboard)
{
    QWidget tile;
    tile.setAutoFillBackground(true);
    QPalette palette = tile.palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#e8eaee")));
    tile.setPalette(palette);
    tile.resize(940, 600);
    // The tile is the view's parent and deletes it. The view starts 20 pixels in on each side: 900
    // by 560 inside 940 by 600.
    auto* view = new BrisentaArtboardView(value(), &tile);
    view->setGeometry(20, 20, 900, 560);
    tile.show();
    ASSERT_TRUE(waitUntil([&] { return !heights.empty(); }));
    // Waits until Tailwind has styled the green section, since the first height can come before
    // its colours.
    ASSERT_TRUE(waitUntil([&] {
        return eval(*view, QStringLiteral("getComputedStyle(document.querySelector('.bg-brand-600')).backgroundColor"
                                          " === 'rgb(5, 150, 105)'"))
            .toBool();
    }));
    // As a tile does: sized to every height the page reports, until nothing scrolls.
    ASSERT_TRUE(waitUntil([&] {
        // Takes the tallest height so far, as more may arrive while the page settles. A height of
        // 700 makes the view 900 by 700 and the tile 940 by 740. Comparing innerHeight with the
        // widget's height makes sure the page has caught up with the resize.
        const int tall = static_cast<int>(*std::max_element(heights.begin(), heights.end()));
        view->resize(900, tall);
        tile.resize(940, tall + 40);
        return eval(*view, QStringLiteral("window.innerHeight >= document.documentElement.scrollHeight")).toBool()
            && eval(*view, QStringLiteral("window.innerHeight")).toInt() == view->height();
    }));
    QImage picture;
    ASSERT_TRUE(waitUntil([&] {
        // The view covers x from 20 to 919, so the second sample, at 917, lies where a scroll bar
        // would be. The samples are 120 and 200 pixels below the view's top.
        picture = tile.grab().toImage();
        // The green reaches the right edge once the frame of the new size, without a scroll bar, is drawn.
        return picture.pixelColor(900, 20 + 120) == QColor(5, 150, 105) && picture.pixelColor(20 + 897, 20 + 200) == QColor(5, 150, 105);
    }));
    EXPECT_FALSE(saveWidgetPicture(tile, QStringLiteral("canvas-live-artboard")).isEmpty());

    // And the same artboard's shot at 1200, as the shots queue stores it.
    BrisentaStore store(folder.path() + QStringLiteral("/app.db"));
    // Each object is built on the one before it, so they have to be declared in this order and are
    // destroyed in reverse.
    BrisentaProjects projects(store);
    BrisentaWorkspace workspace(projects);
    BrisentaShots shots(workspace);
    // Attached before the capture starts, so a quick finish can't be missed.
    QSignalSpy finished(&shots, &BrisentaShots::jobFinished);
    shots.capture({{QStringLiteral("Landing"), QStringLiteral("Landing.tsx"), landingBoard, 1200, 0, 0, 0}}, designDir,
                  offlineTheme(), buttonLibrary);
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 30000));
    // The file is named after the artboard and its width. An image that failed to load has width
    // 0, so the next check also catches a missing file.
    const QImage shot(designDir + QStringLiteral("/_design/.shots/Landing@1200.png"), "PNG");
    ASSERT_EQ(shot.width(), 1200);
    EXPECT_TRUE(shot.save(QStringLiteral(MIROVANTI_BINARY_DIR "/pictures/canvas-live-artboard-shot-1200.png")));
}

} // namespace
