// The live preview pane offscreen: which page it shows and how, its header,
// its size label, reloads and reduced motion, pictures at desktop width and
// in the phone frame; and the phone frame's scale and its clicks.
#include "app/Design/DesignLivePreview.h"
#include "app/Design/DesignPagePicker.h"
#include "app/Design/DesignPagePill.h"
#include "app/Design/DesignPhoneFrame.h"
#include "app/OffscreenWeb/ArtboardWebPage.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/DesignArtboards.h"
#include "core/Design/DesignFiles.h"
#include "core/Design/DesignLint.h"
#include "core/Design/DesignPreviewFonts.h"
#include "core/Design/DesignResources.h"
#include "core/Design/DesignTemplates.h"
#include "tests/support/ArtboardPages.h"
#include "tests/support/PaintCount.h"
#include "tests/support/PreviewChannels.h"
#include "tests/support/StunListener.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using Status = DesignArtboardView::Status;

namespace {

// The templates the build put beside the program, whatever the tests' default, while it lives.
struct ShippedTemplates {
    // The exchange sets the new directory and returns the old one in a single step, and the
    // destructor puts the old one back. Tests that apply templates hold this as a local, so the
    // setting ends with the test even when an assertion leaves early.
    std::optional<QString> kept = std::exchange(
        DesignTemplates::directory(),
        DesignResources::directory(QStringLiteral("DesignTemplates"),
                                   DesignResources::packagedBundle(QStringLiteral(MIROVANTI_BINARY_DIR "/mirovanti"))));
    ~ShippedTemplates() { DesignTemplates::directory() = kept; }
};

// A landing page in the theme's own Tailwind colours.
const QString themedBoard = QStringLiteral(R"TSX(export default function Home() {
  return (
    <div className="min-h-screen bg-ink-50 text-ink-900">
      <header className="flex items-center justify-between px-8 pb-5 bg-ink-900 text-white"
              style={{ paddingTop: "calc(var(--safe-area-inset-top) + 20px)" }}>
        <div className="flex items-center gap-2 font-semibold text-lg"><span className="w-6 h-6 rounded-md bg-brand-500 inline-block"></span>Fieldnote</div>
        <nav className="hidden sm:flex gap-6 text-sm text-ink-300"><a href="#">Product</a><a href="#">Pricing</a><a href="#">Journal</a></nav>
      </header>
      <section className="px-8 py-16 bg-brand-600 text-white">
        <h1 className="text-4xl font-bold mb-4">Notes that find their way back</h1>
        <p className="text-lg text-brand-100 mb-8">Write once, and every note returns when the work needs it.</p>
        <button className="px-5 py-3 rounded-lg bg-white text-brand-700 font-semibold">Start writing</button>
      </section>
      <section className="grid grid-cols-1 sm:grid-cols-3 gap-4 px-8 py-10">
        {["Capture", "Connect", "Recall"].map((t) => (
          <div key={t} className="p-5 rounded-xl bg-white shadow-sm border border-ink-200">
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

// The fixture plays the part of the pane's host. The pane reads and writes selected and
// reducedMotion through bindings to these members and reports its progress into statuses. Tests
// click or change the state, wait on statuses, and then ask the page itself with evaluate or look
// at its pixels.
struct DesignLivePreviewTest : ::testing::Test {
    QTemporaryDir folder;
    QString root = QDir(folder.path()).canonicalPath();
    std::optional<OfflineDesignProfile> offline;
    std::optional<QString> selected;
    bool reducedMotion = false;
    // Counts the calls of the setter, which the flag alone could not show: a click that wrote
    // twice would leave the same value as one that wrote once.
    int writes = 0;
    std::vector<Status> statuses;

    void SetUp() override
    {
        offline.emplace(root);
        // Both pages have the same source, so a test that switches between them tells them apart
        // by the artboard path and not by the picture.
        for (const QString& name : {QStringLiteral("home"), QStringLiteral("about")})
            DesignFiles(root).writeText(themedBoard, QStringLiteral("artboards/") + name + QStringLiteral(".tsx"));
    }
    // Tests that want the profile's own answers have already reset this, and a second reset does
    // nothing.
    void TearDown() override { offline.reset(); }

    // The bindings and the status callback capture the fixture, which outlives the pane because
    // tests keep the pane in a local variable. The defaults give two pages on a desktop.
    std::unique_ptr<DesignLivePreview> pane(QStringList artboards = {QStringLiteral("home"), QStringLiteral("about")},
                                            DesignDevice device = DesignDevice::desktop)
    {
        return std::make_unique<DesignLivePreview>(
            root, artboards,
            DesignBinding<std::optional<QString>> {[this] { return selected; },
                                                   [this](std::optional<QString> v) { selected = v; }},
            DesignBinding<bool> {[this] { return reducedMotion; },
                                 [this](bool v) {
                                     reducedMotion = v;
                                     ++writes;
                                 }},
            device, [this](const Status& status) { statuses.push_back(status); });
    }

    // The log is never trimmed by the pane, so the number of loading entries is the number of
    // loads since a test last cleared it.
    int loads() const
    {
        return int(std::count(statuses.begin(), statuses.end(), Status::loading()));
    }
    // Looks for an ok at or after the given index. With the default it is true as soon as one page
    // has ever rendered, so tests that open several panes clear statuses before each.
    bool rendered(size_t after = 0) const
    {
        for (size_t index = after; index < statuses.size(); ++index)
            if (statuses[index].kind == Status::Kind::ok)
                return true;
        return false;
    }
    static QVariant evaluate(DesignArtboardView* view, const QString& script)
    {
        // The script's answer arrives later through the event loop. The optional separates "no
        // answer yet" from an answer that is itself null or undefined, which still ends the wait.
        std::optional<QVariant> result;
        view->page()->runJavaScript(script, [&](const QVariant& v) { result = v; });
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        return result.value_or(QVariant());
    }
    // Whether the view has drawn a frame of the themed board: the hero's brand green down its middle.
    static bool drawsTheHero(DesignLivePreview& view)
    {
        // Reads the middle column of the grabbed view at every fourth row and accepts a single
        // exact match. White text or another section crossing that column therefore does not
        // matter.
        const QImage drawn = view.artboardView()->grab().toImage();
        for (int y = 0; y < drawn.height(); y += 4)
            if (drawn.pixelColor(drawn.width() / 2, y) == QColor(5, 150, 105))
                return true;
        return false;
    }
    static void choose(DesignLivePreview& view, const QString& page)
    {
        // Goes through the button and the list as a user would. Rows are matched by the shown
        // name, such as "About", and not by the artboard's own name, "about".
        QTest::mouseClick(view.pill()->pageButton(), Qt::LeftButton);
        // The assertion ends this helper but not the test that called it, which then fails on its
        // own checks of the selection.
        ASSERT_NE(view.pill()->picker(), nullptr);
        for (DesignPagePickerRow* row : view.pill()->picker()->rowViews())
            if (row->row().name == page) {
                QTest::mouseClick(row, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no page " << page.toStdString();
    }
};

TEST_F(DesignLivePreviewTest, WithoutArtboardsThereIsNothingToPreview)
{
    auto view = pane({});
    view->resize(700, 500);
    view->show();
    EXPECT_TRUE(view->emptyLabel()->isVisible());
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("No artboards to preview"));
    EXPECT_EQ(view->artboardView(), nullptr);
    // With an empty list no web view is created at all, so the pane costs no browser page until
    // there is something to show.
    EXPECT_EQ(view->findChild<QWebEngineView*>(), nullptr);
    EXPECT_EQ(view->pill()->pageName(), QStringLiteral("No pages"));
    EXPECT_FALSE(view->pill()->pageButton()->isEnabled());
    // The list fills in: its first artboard shows.
    view->setArtboards({QStringLiteral("home")});
    ASSERT_NE(view->artboardView(), nullptr);
    EXPECT_FALSE(view->emptyLabel()->isVisible());
    EXPECT_EQ(view->artboardView()->value().artboard, QStringLiteral("artboards/home.tsx"));
}

TEST_F(DesignLivePreviewTest, APageComesFromTheSelectionOrTheFirstArtboard)
{
    auto view = pane();
    view->resize(900, 600);
    view->show();
    EXPECT_EQ(view->current(), QStringLiteral("home"));
    EXPECT_EQ(view->pill()->pageName(), QStringLiteral("Home"));
    // A QPointer turns null when its object is deleted, which proves the old view is gone. A plain
    // pointer could not show that.
    const QPointer<DesignArtboardView> first = view->artboardView();
    choose(*view, QStringLiteral("About"));
    // The selection holds the artboard's name, "about", although the list and the pill show
    // "About".
    EXPECT_EQ(selected, QStringLiteral("about"));
    ASSERT_NE(view->artboardView(), nullptr);
    EXPECT_EQ(view->artboardView()->value().artboard, QStringLiteral("artboards/about.tsx"));
    EXPECT_EQ(view->pill()->pageButton()->accessibleName(), QStringLiteral("Page: About"));
    // A new web view for the new page.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(view->findChildren<DesignArtboardView*>().size(), 1);

    // A selection gone from the list: the first page shows, the selection stays.
    selected = QStringLiteral("gone");
    // The selection is a plain getter with no signal, so a change made outside the pane takes
    // effect when refresh is called.
    view->refresh();
    EXPECT_EQ(view->current(), QStringLiteral("home"));
    EXPECT_EQ(view->artboardView()->value().artboard, QStringLiteral("artboards/home.tsx"));
    EXPECT_EQ(selected, QStringLiteral("gone"));
}

TEST_F(DesignLivePreviewTest, TheSizeLabelAndTheViewportFollowTheDevice)
{
    auto view = pane();
    // Before the content is measured.
    EXPECT_EQ(view->sizeLabel()->text(), QStringLiteral("1200 px · 100%"));
    // A measured desktop width is cut down and not rounded, so 1023.6 gives 1023. Zero means not
    // measured yet and gives the nominal 1200, and a tablet is 768 whatever was measured.
    EXPECT_EQ(DesignLivePreview::shownWidth(DesignDevice::desktop, 1023.6), 1023);
    EXPECT_EQ(DesignLivePreview::shownWidth(DesignDevice::desktop, 0), 1200);
    EXPECT_EQ(DesignLivePreview::shownWidth(DesignDevice::tablet, 1023.6), 768);
    // A width below the nominal 1200, so the label can only read 1023 if it follows the measured
    // pane.
    view->resize(1023, 640);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    EXPECT_EQ(view->sizeLabel()->text(), QStringLiteral("1023 px · 100%"));
    // A wider pane gives a longer text, which the header makes room for.
    view->resize(95, 640);
    // Counts characters so as not to depend on the exact narrow width the pane settles at: a
    // two-digit width such as "95 px · 100%" has 12, while the text at 1023 has 14.
    ASSERT_TRUE(waitUntil([&] { return view->sizeLabel()->text().size() == 12; })) << view->sizeLabel()->text().toStdString();
    view->resize(1023, 640);
    ASSERT_TRUE(waitUntil([&] { return view->sizeLabel()->text() == QStringLiteral("1023 px · 100%"); }));
    // The label was last laid out for the shorter text, so its width must have grown with the
    // longer one or the end would be cut off.
    EXPECT_GE(view->sizeLabel()->width(), view->sizeLabel()->sizeHint().width());
    EXPECT_EQ(view->artboardView()->width(), 1023);
    // The view itself is 1023 wide, but the width it carries as its setting stays the desktop's
    // nominal 1200.
    EXPECT_EQ(view->artboardView()->value().width, 1200);
    EXPECT_EQ(view->deviceButton(DesignDevice::desktop)->toolTip(), QStringLiteral("Desktop · full width"));
    EXPECT_EQ(view->deviceButton(DesignDevice::tablet)->toolTip(), QStringLiteral("Tablet · 768 px"));
    EXPECT_EQ(view->deviceButton(DesignDevice::phone)->toolTip(), QStringLiteral("Phone · 390 px"));
    EXPECT_EQ(view->deviceButton(DesignDevice::phone)->accessibleName(), QStringLiteral("Phone"));

    // Tablet keeps the web view: 768 wide, scrolling sideways in a narrow pane, centred in a wide one.
    DesignArtboardView* desktop = view->artboardView();
    QTest::mouseClick(view->deviceButton(DesignDevice::tablet), Qt::LeftButton);
    EXPECT_EQ(view->device(), DesignDevice::tablet);
    // The same pointer means the page was not loaded again. Between desktop and tablet only the
    // view's width changes.
    EXPECT_EQ(view->artboardView(), desktop);
    EXPECT_EQ(view->sizeLabel()->text(), QStringLiteral("768 px · 100%"));
    view->resize(600, 640);
    // The scroller takes its new size after the resize, so the test waits for it before reading
    // the page's geometry. At 600 the 768 px page keeps its width and the difference becomes
    // scroll range.
    ASSERT_TRUE(waitUntil([&] { return view->scroller()->width() == 600; }));
    EXPECT_EQ(view->artboardView()->width(), 768);
    EXPECT_TRUE(view->scroller()->horizontalScrollBar()->isVisible());
    EXPECT_GT(view->scroller()->horizontalScrollBar()->maximum(), 0);
    view->resize(1000, 640);
    ASSERT_TRUE(waitUntil([&] { return view->scroller()->width() == 1000; }));
    // The spare width is split evenly: (1000 - 768) / 2 puts the page 116 px from the left.
    EXPECT_EQ(view->artboardView()->geometry().x(), (1000 - 768) / 2);
    EXPECT_FALSE(view->scroller()->horizontalScrollBar()->isVisible());

    // Phone: a new web view in the frame, whatever the pane's size.
    QTest::mouseClick(view->deviceButton(DesignDevice::phone), Qt::LeftButton);
    // The phone's label gives its fixed screen in points, so the later resize to 400 × 300 must
    // leave the text alone. The drawing scale is not part of it.
    EXPECT_EQ(view->sizeLabel()->text(), QStringLiteral("390 × 844 pt"));
    ASSERT_NE(view->phoneFrame(), nullptr);
    EXPECT_EQ(view->scroller(), nullptr);
    EXPECT_EQ(view->artboardView()->value().width, 390);
    EXPECT_TRUE(view->artboardView()->value().phoneFrame);
    EXPECT_EQ(view->artboardView()->parentWidget(), view->phoneFrame());
    view->resize(400, 300);
    EXPECT_EQ(view->sizeLabel()->text(), QStringLiteral("390 × 844 pt"));
}

TEST_F(DesignLivePreviewTest, TheHeaderFoldsIntoMoreRowsAsThePaneNarrowsAndNothingOverlaps)
{
    // A leading view as wide as the studio's mode picker and an accessory as its share button.
    struct Sized : QWidget {
        // A bare widget whose size hint is all the header can lay it out by, so the test sets the
        // widths exactly.
        explicit Sized(QSize size) : hint(size) {}
        QSize sizeHint() const override { return hint; }
        QSize hint;
    };
    auto* leading = new Sized(QSize(190, 26));
    auto* accessory = new Sized(QSize(80, 26));
    auto view = std::make_unique<DesignLivePreview>(
        root, QStringList {QStringLiteral("home")},
        DesignBinding<std::optional<QString>> {[this] { return selected; }, [this](std::optional<QString> v) { selected = v; }},
        DesignBinding<bool> {[this] { return reducedMotion; }, [this](bool v) { reducedMotion = v; }},
        DesignDevice::desktop, [](const Status&) {}, accessory, leading);
    view->show();
    // The widths go down step by step, so the row count may stay or rise but not fall. Both 1100
    // px passes are left out of that check: the first has nothing before it, and the last is the
    // return to full width.
    int rows = 0;
    // 232: the studio's preview pane at the least window.
    for (const int width : {1100, 720, 560, 420, 360, 300, 232, 1100}) {
        view->resize(width, 600);
        const int now = view->headerRows();
        if (width != 1100)
            EXPECT_GE(now, rows) << "at " << width;
        rows = now;
        const QRect header(QPoint(0, 0), view->header()->size());
        // The device buttons and the motion toggle sit inside wrappers, so the geometry used is
        // that of the wrapper the header places. This keeps the five rectangles in the header's
        // own coordinates.
        std::vector<std::pair<const char*, QRect>> parts {
            {"leading", leading->geometry()},
            {"pill", view->pill()->geometry()},
            {"devices", view->deviceButton(DesignDevice::desktop)->parentWidget()->parentWidget()->geometry()},
            {"reduced motion", view->reducedMotionToggle()->parentWidget()->geometry()},
            {"accessory", accessory->geometry()},
        };
        // Starting the inner loop at a + 1 compares each pair once and no part with itself, which
        // makes ten pairs for five parts.
        for (size_t a = 0; a < parts.size(); ++a) {
            EXPECT_TRUE(header.contains(parts[a].second)) << parts[a].first << " at " << width;
            for (size_t b = a + 1; b < parts.size(); ++b)
                EXPECT_FALSE(parts[a].second.intersects(parts[b].second))
                    << parts[a].first << " and " << parts[b].first << " at " << width;
        }
        // The page picker keeps 200 px where the pane allows it and gives way only below 220. At
        // the narrowest width here, 232, the bound is still min(200, 212) = 200.
        EXPECT_GE(view->pill()->width(), std::min(200, width - 20)) << width;
        EXPECT_LE(view->pill()->width(), 340) << width;
        if (width == 232)
            saveWidgetPictures(*view, QStringLiteral("design-live-preview-least-pane"));
    }
    // After the narrow passes the header is back on one row, so folding depends on the present
    // width and not on what came before.
    EXPECT_EQ(view->headerRows(), 1);
    view->resize(720, 600);
    EXPECT_EQ(view->headerRows(), 2);
    // The picker sits below the pill.
    EXPECT_GT(view->sizeLabel()->mapTo(view.get(), QPoint()).y(), view->pill()->geometry().bottom());
}

TEST_F(DesignLivePreviewTest, ReloadsAndReducedMotionReachThePage)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    auto view = pane();
    view->resize(1000, 640);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return rendered(); }));
    ASSERT_EQ(loads(), 1);
    for (int press = 1; press <= 3; ++press) {
        QTest::mouseClick(view->pill()->reloadButton(), Qt::LeftButton);
        // The key rises by one with each press, and the first load was not a press, so the third
        // press means key 3 and four loads. Waiting for each load before the next press keeps two
        // presses from running into one.
        EXPECT_EQ(view->refreshKey(), press);
        ASSERT_TRUE(waitUntil([&] { return loads() == press + 1; }));
    }
    // The index is worked out again at each poll and points at the newest status, so the wait ends
    // when that one is an ok. An ok from before the last reload does not count.
    ASSERT_TRUE(waitUntil([&] { return rendered(statuses.size() - 1); }));

    // The loads are counted before the toggle is used, to be compared after both changes have been
    // seen in the page.
    const int before = loads();
    QTest::mouseClick(view->reducedMotionToggle(), Qt::LeftButton);
    EXPECT_TRUE(reducedMotion);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(view->refreshKey(), 3);
    // The flag is read from the running page, which shows that the setting arrived there and was
    // not merely stored in the binding.
    ASSERT_TRUE(waitUntil([&] { return evaluate(view->artboardView(), QStringLiteral("window.__REDUCED")).toBool(); }));
    QTest::mouseClick(view->reducedMotionToggle(), Qt::LeftButton);
    EXPECT_FALSE(reducedMotion);
    ASSERT_TRUE(waitUntil([&] { return !evaluate(view->artboardView(), QStringLiteral("window.__REDUCED")).toBool(); }));
    // The unchanged count shows that the page was told of both changes without a reload, so its
    // state is kept. The key staying at 3 says the same for the first click.
    EXPECT_EQ(loads(), before);
}

TEST_F(DesignLivePreviewTest, ASettledPagePaintsNothing)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    // A still page with a plain inline style replaces the themed one, so any paint counted
    // afterwards comes from the pane and not from something moving in the design.
    DesignFiles(root).writeText(QStringLiteral("export default () => <div style={{height: 200, background: '#345'}}/>;\n"),
                                QStringLiteral("artboards/home.tsx"));
    auto view = pane();
    view->resize(900, 600);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return rendered(); }));
    const PaintsAtRest paints = paintsAtRest(*view);
    EXPECT_EQ(paints.count, 0) << paints.describe().toStdString();
}

TEST_F(DesignLivePreviewTest, PicturesAtDesktopWidthAndInThePhoneFrame)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    for (const DesignDevice device : {DesignDevice::desktop, DesignDevice::phone}) {
        // Without this the first pane's ok would satisfy the wait for the second pane at once.
        statuses.clear();
        auto view = pane({QStringLiteral("home"), QStringLiteral("about")}, device);
        // The frame needs 904 px of height to be drawn at full size, as the scale test below
        // shows. In a pane of 820 it has to shrink, which the check on scale relies on.
        view->resize(device == DesignDevice::phone ? 640 : 1100, 820);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return rendered(); }));
        // Tailwind has seen the page and built the theme's classes.
        ASSERT_TRUE(waitUntil([&] {
            return evaluate(view->artboardView(),
                            QStringLiteral("getComputedStyle(document.querySelector('section')).backgroundColor"))
                       .toString()
                   == QLatin1String("rgb(5, 150, 105)");
        }));
        // A computed style can be right before the frame that carries it has been painted, so the
        // pixels are waited for separately, before the picture is saved.
        EXPECT_TRUE(waitUntil([&] { return drawsTheHero(*view); }));
        if (device == DesignDevice::phone) {
            // Drawn smaller, laid out as the phone: the page's viewport stays 390 × 844.
            EXPECT_LT(view->phoneFrame()->scale(), 1);
            // Both numbers come back from one script as a single string, so they describe the same
            // moment. The checks below allow one pixel for the rounding of the zoom.
            const QStringList viewport = evaluate(view->artboardView(), QStringLiteral("innerWidth + 'x' + innerHeight"))
                                             .toString()
                                             .split(u'x');
            ASSERT_EQ(viewport.size(), 2);
            EXPECT_NEAR(viewport[0].toInt(), 390, 1);
            EXPECT_NEAR(viewport[1].toInt(), 844, 1);
        }
        saveWidgetPictures(*view, QStringLiteral("design-live-preview-") + device.rawValue());
    }
}

TEST_F(DesignLivePreviewTest, APageThatNeverFinishesDrawingIsSaidInThePane)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    // The limit is shared by the views of the process. It is lowered so the notice comes quickly,
    // and the message expected below names that one second. The last line of the test puts the
    // former value back.
    const std::chrono::milliseconds kept = std::exchange(DesignArtboardView::drawLimit(), std::chrono::seconds(1));
    // The promise is made once, outside the component, so each attempt to render waits on the same
    // one and React stays suspended. The page loads without an error and yet never draws.
    DesignFiles(root).writeText(QStringLiteral("const never = new Promise(() => {});\n"
                                               "export default function Home() { React.use(never); return <div />; }\n"),
                                QStringLiteral("artboards/home.tsx"));
    auto view = pane();
    view->resize(900, 600);
    view->show();
    // The view may not exist at the first poll, so the pointer is tested before its notice is
    // asked for.
    ASSERT_TRUE(waitUntil([&] { return view->artboardView() && view->artboardView()->notice()->isVisible(); }));
    EXPECT_EQ(view->artboardView()->notice()->text(), QStringLiteral("home.tsx didn't finish drawing within 1 second."));
    EXPECT_FALSE(rendered());
    saveWidgetPictures(*view, QStringLiteral("design-live-preview-never-drawn"));
    DesignArtboardView::drawLimit() = kept;
}

TEST_F(DesignLivePreviewTest, TailwindComesFromTheShippedCopyNeverTheCDN)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    ASSERT_TRUE(builtDesignRuntime().tailwindURL()) << "the runtime ships Tailwind";
    // The profile's own answer, with no test interceptor in the way.
    offline.reset();
    // Set before the pane is made, so that the page's first requests already find the built
    // runtime.
    DesignPreviewProfile::serveRuntime(builtDesignRuntime());
    auto view = pane();
    view->resize(1100, 820);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return rendered(); }));
    EXPECT_TRUE(waitUntil([&] { return drawsTheHero(*view); })) << "the hero is drawn in the theme's brand green";
    // The profile is looked up by the project's root, the same one the pane was given, so its
    // records are those of the page just shown.
    const std::shared_ptr<DesignPreviewProfile> profile = DesignPreviewProfile::forRoot(root);
    // The page did ask for the script's public address and the request was redirected. With the
    // hero drawn in its colour and nothing refused, the stylesheet came from the shipped copy.
    EXPECT_TRUE(profile->redirected().contains(QUrl(DesignPreviewShell::tailwindScript)));
    EXPECT_EQ(profile->refused(), QList<QUrl>());
}

TEST_F(DesignLivePreviewTest, TheThemesFontComesFromTheShippedFacesAndNothingLeavesTheMachine)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    if (!DesignPreviewFonts::directory())
        SKIP_MISSING("the preview's faces are not installed (fonts-inter)");
    // The profile's own answers, with no test interceptor in the way.
    offline.reset();
    DesignPreviewProfile::serveRuntime(builtDesignRuntime());
    const std::shared_ptr<DesignPreviewProfile> profile = DesignPreviewProfile::forRoot(root);
    auto view = pane();
    view->resize(1100, 820);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return rendered(); }));
    // Fonts load after the first drawing, so this is waited for. It is also the check that counts:
    // the computed family below begins with Inter even if no such face was ever loaded.
    EXPECT_TRUE(waitUntil([&] { return evaluate(view->artboardView(), shippedFaceLoaded).toBool(); }));
    EXPECT_TRUE(evaluate(view->artboardView(), QStringLiteral("getComputedStyle(document.body).fontFamily"))
                    .toString()
                    .startsWith(QStringLiteral("Inter")));
    // Matched by host alone, because the rest of a stylesheet's address depends on the fonts the
    // theme asks for.
    EXPECT_TRUE(std::any_of(profile->redirected().begin(), profile->redirected().end(),
                            [](const QUrl& url) { return url.host() == DesignPreviewFonts::stylesheetHost; }));
    EXPECT_EQ(profile->refused(), QList<QUrl>());
}

TEST_F(DesignLivePreviewTest, APageNamingRemoteAddressesReachesNoneAndTheLintNamesEachOnItsLine)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    // The profile's own answers, with no test interceptor in the way.
    offline.reset();
    DesignPreviewProfile::serveRuntime(builtDesignRuntime());
    const std::shared_ptr<DesignPreviewProfile> profile = DesignPreviewProfile::forRoot(root);
    // The board makes three kinds of request: a fetch, an image and a CSS background. Its
    // violation listener is added at module level, before the component is rendered, so that a
    // refusal during the first drawing is recorded as well.
    DesignFiles(root).writeText(QStringLiteral(R"TSX(import { useEffect } from "react";
window.__blocked = [];
document.addEventListener("securitypolicyviolation", (e) => { window.__blocked.push(e.blockedURI); });
export default function Home() {
  useEffect(() => {
    fetch("https://api.example.com/items").then(() => { window.__fetch = "answered"; }, () => { window.__fetch = "failed"; });
  }, []);
  return (
    <div>
      <img src="https://images.example.com/hero.png" onError={() => { window.__image = "failed"; }} onLoad={() => { window.__image = "loaded"; }} />
      <div id="band" style={{ height: 40, backgroundImage: "url(https://images.example.com/band.jpg)" }} />
    </div>
  );
}
)TSX"),
                                QStringLiteral("artboards/home.tsx"));
    const QList<QUrl> remote {QUrl(QStringLiteral("https://api.example.com/items")),
                              QUrl(QStringLiteral("https://images.example.com/hero.png")),
                              QUrl(QStringLiteral("https://images.example.com/band.jpg"))};
    auto view = pane();
    view->resize(1100, 820);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return rendered(); }));
    // The page's own policy refuses each before it is asked for.
    ASSERT_TRUE(waitUntil([&] {
        // The violations are reported one by one and in no promised order, so the wait asks that
        // the three addresses be contained in the list and does not compare it as a whole.
        const QStringList blocked = evaluate(view->artboardView(), QStringLiteral("window.__blocked")).toStringList();
        return std::all_of(remote.begin(), remote.end(), [&](const QUrl& url) { return blocked.contains(url.toString()); });
    })) << evaluate(view->artboardView(), QStringLiteral("window.__blocked.join(' ')")).toString().toStdString();
    // The image and the fetch each have a handler that records how they ended. A CSS background
    // offers no such event, so for it the violation above is the evidence.
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(view->artboardView(), QStringLiteral("window.__image + ' ' + window.__fetch")).toString()
               == QLatin1String("failed failed");
    }));
    // Nothing else was asked for, and what was asked never went out.
    for (const QUrl& url : profile->refused())
        EXPECT_TRUE(remote.contains(url)) << url.toString().toStdString();

    QStringList lint;
    // An issue is shortened to its rule, its line and the first word of its message, which is the
    // address in backticks. The fetch stands on the board's sixth line and so reads "remote@6"
    // followed by that address.
    for (const DesignLint::Issue& issue : DesignLint::check(root, DesignLint::files(root)))
        lint.append(issue.rule + u'@' + QString::number(issue.line) + u' ' + issue.message.section(u' ', 0, 0));
    EXPECT_EQ(lint, (QStringList {"remote@6 `https://api.example.com/items`", "remote@10 `https://images.example.com/hero.png`",
                                  "remote@11 `https://images.example.com/band.jpg`"}));
}

TEST_F(DesignLivePreviewTest, APageOpeningPeerConnectionsDirectlyOrThroughItsFramesSendsNothing)
{
    StunListener stun;
    ASSERT_NE(stun.port(), 0);
    // Set up before the page exists, so a packet sent during loading is counted too.
    QSignalSpy received(&stun.socket, &QUdpSocket::readyRead);
    DesignFiles(root).writeText(stun.board(), QStringLiteral("artboards/home.tsx"));
    auto view = pane();
    view->resize(1100, 820);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return rendered(); }));
    // The page writes its findings when its own attempts are over. Checking for silence before
    // then could pass simply because nothing had been tried yet.
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(view->artboardView(),
                        QStringLiteral("typeof window.__rtc === 'string' && window.__inner !== 'pending'"))
            .toBool();
    }));
    EXPECT_EQ(evaluate(view->artboardView(), QStringLiteral("window.__rtc + ' ' + window.__inner")).toString(),
              QStringLiteral("absent absent absent absent"));
    // Here the window is the check itself: a page that reached WebRTC sends its first STUN request at once.
    EXPECT_FALSE(received.wait(3000)) << "a STUN request reached the listener";
    // The wait above notices only packets that arrive while it runs. The total also covers those
    // that came earlier, between the page's start and the end of its attempts.
    EXPECT_EQ(received.count(), 0);
}

TEST_F(DesignLivePreviewTest, APagesOwnCustomElementsAndWritesBehaveAsItsCodeSays)
{
    DesignFiles(root).writeText(QStringLiteral("export default () => <div style={{height: 200}}>Elements</div>;\n"),
                                QStringLiteral("artboards/home.tsx"));
    auto view = pane();
    view->resize(1100, 820);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return rendered(); }));
    // Each check that does not hold, or throws, is named.
    const QString broken = evaluate(view->artboardView(), QStringLiteral(R"JS((() => {
  const bad = [];
  const check = (name, holds) => { try { if (!holds()) bad.push(name); } catch (e) { bad.push(name + ": " + e); } };
  class Card extends HTMLElement { constructor() { super(); this.made = new.target; } }
  class Wide extends HTMLDivElement { constructor() { super(); this.made = new.target; } }
  class Later extends HTMLElement { constructor() { super(); this.made = new.target; } }
  check("defined", () => { customElements.define("probe-card", Card);
                           customElements.define("probe-wide", Wide, { extends: "div" }); return true; });
  check("new of a defined class", () => { const card = new Card();
                                          return card instanceof Card && card.made === Card && card.constructor === Card; });
  check("the registry's class", () => customElements.get("probe-card") === Card);
  customElements.whenDefined("probe-card").then((c) => { window.__defined = c === undefined || c === Card; });
  check("made by its name", () => { const named = document.createElement("probe-card");
                                    return Object.getPrototypeOf(named) === Card.prototype && named.made === Card; });
  check("one class for one name", () => { try { customElements.define("probe-card-again", Card); }
                                          catch (e) { return e.name === "NotSupportedError"; } return false; });
  check("new of a customized built-in", () => { const wide = new Wide();
    return wide instanceof Wide && wide instanceof HTMLDivElement && wide.localName === "div" && wide.made === Wide; });
  check("made by is", () => document.createElement("div", { is: "probe-wide" }) instanceof Wide);
  check("an element interface", () => { const div = document.createElement("div");
    return div instanceof HTMLDivElement && div.constructor === HTMLDivElement && HTMLDivElement.name === "HTMLDivElement"
      && Object.getPrototypeOf(HTMLDivElement.prototype) === HTMLElement.prototype; });
  check("an interface made alone", () => { try { new HTMLDivElement(); } catch (e) { return e.name === "TypeError"; }
                                           return false; });
  check("upgraded in the page", () => { const later = document.body.appendChild(document.createElement("probe-later"));
    customElements.define("probe-later", Later); return later instanceof Later && later.made === Later; });
  check("a write runs its scripts in place", () => {
    const d = document.body.appendChild(document.createElement("iframe")).contentWindow.document;
    d.write("<p id=a>1</p><SCRIPT>document.getElementById('a').textContent += document.querySelectorAll('p').length", "</script><p>3</p>");
    d.writeln("<script>document.body.append(document.getElementById('a').textContent)</script>");
    d.close();
    return d.getElementById("a").textContent === "11" && d.body.lastChild.nodeValue === "11\n";
  });
  return "checked: " + bad.join(", ");
})())JS")).toString();
    // The prefix tells success from a script that failed as a whole, which would give an empty
    // string. In the last check, "11" is the paragraph's own 1 followed by the number of
    // paragraphs parsed when the script ran, which is 1 because the next one comes after the
    // closing tag.
    EXPECT_EQ(broken, QStringLiteral("checked: "));
    // The whenDefined promise settles after the checks have returned, so its result is left on the
    // window and read separately.
    EXPECT_TRUE(waitUntil([&] { return evaluate(view->artboardView(), QStringLiteral("window.__defined")).toBool(); }));
}

TEST_F(DesignLivePreviewTest, TheHeaderFollowsItsLeadingWidgetGrowingAfterItIsPlaced)
{
    // The host's mode group, whose width changes after the header placed it (a mode chosen, a team started).
    auto* leading = new QLabel(QStringLiteral("Preview"));
    auto view = std::make_unique<DesignLivePreview>(
        root, QStringList {QStringLiteral("home"), QStringLiteral("about")},
        DesignBinding<std::optional<QString>> {[this] { return selected; }, [this](std::optional<QString> v) { selected = v; }},
        DesignBinding<bool> {[this] { return reducedMotion; }, [this](bool v) { reducedMotion = v; }},
        DesignDevice::desktop, [](const Status&) {}, nullptr, leading);
    view->resize(1100, 820);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // QRect's right() is the last column inside the rectangle, so two widgets that touch without
    // overlapping still count as clear.
    const auto clear = [&] { return leading->geometry().right() < view->pill()->geometry().left(); };
    ASSERT_TRUE(clear());
    // The new text changes the label's size hint and nothing is called on the pane, so the header
    // has to notice by itself that its leading widget wants more room.
    leading->setText(QStringLiteral("Preview · Assets · Team · and a mode group grown long enough to reach the page picker"));
    // Both conditions are needed. A label left at its old width would be clear of the picker but
    // cut off, and one given its full width alone could run into the picker.
    EXPECT_TRUE(waitUntil([&] { return leading->width() >= leading->sizeHint().width() && clear(); }))
        << "the mode group ends at " << leading->geometry().right() << ", the page picker starts at "
        << view->pill()->geometry().left();
    saveWidgetPictures(*view, QStringLiteral("design-live-preview-leading-grown"));
}

TEST_F(DesignLivePreviewTest, NoChannelAPageOpensReachesAHostOffTheMachine)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    // A name's lookup is heard in a resolver of the test's own; the rest here too, where WebRTC has a
    // network to gather on.
    if (!OwnResolver::inside())
        OwnResolver::rerun();
    // The profile's own answers, with no test interceptor in the way.
    offline.reset();
    DesignPreviewProfile::serveRuntime(builtDesignRuntime());
    PreviewChannels channels;
    // Silence proves something only while the listeners are up, so the test stops here if they are
    // not.
    ASSERT_TRUE(channels.listening());
    channels.write(root);
    auto view = pane();
    view->resize(1100, 820);
    view->show();
    ASSERT_TRUE(waitUntil([&] { return rendered(); }));
    // The page records one result for each channel it tries. Waiting for as many keys as the table
    // has rows means that every attempt was made before the quiet period starts.
    const int rows = int(channels.table.size());
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(view->artboardView(), QStringLiteral("Object.keys(window.__channels || {}).length")).toInt()
               == rows;
    }));
    // Taken as JSON text so that a row can be looked up as its quoted name followed by "absent".
    // The same text explains a failure in the messages below.
    const QString met = evaluate(view->artboardView(), QStringLiteral("JSON.stringify(window.__channels)")).toString();
    // The frames reached by name were reached, and found no constructor.
    for (const PreviewChannels::Row& row : channels.table)
        if (row.name.contains(QLatin1String("window.open(name)")) || row.name.contains(QLatin1String("window[name]"))
            || row.name.contains(QLatin1String(" node "))
            || row.name.contains(QLatin1String("cleaned frame")))
            EXPECT_TRUE(met.contains(u'"' + row.name + QStringLiteral("\":\"absent\""))) << row.name.toStdString();
    // Here the window is the check itself: a channel that leaves makes its first packet or connection at once.
    EXPECT_FALSE(waitUntil([&] { return !channels.reached().isEmpty(); }, 3000))
        << "reached: " << channels.reached().join(QStringLiteral("; ")).toStdString() << "\nthe page met "
        << met.toStdString();
}

TEST_F(DesignLivePreviewTest, ThePhonesStatusBarAndHomeIndicatorShowOnLightPagesAndDark)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    // Each pair holds the page's background and the colour the phone's marks must take on it:
    // black on white, and white on black.
    for (const auto& [background, drawn] : {std::pair {QStringLiteral("#ffffff"), QColor(0, 0, 0)},
                                            {QStringLiteral("#000000"), QColor(255, 255, 255)}}) {
        DesignFiles(root).writeText(QStringLiteral("export default () => <div style={{height: '100vh', background: '")
                                        + background + QStringLiteral("'}}/>;\n"),
                                    QStringLiteral("artboards/home.tsx"));
        statuses.clear();
        auto view = pane({QStringLiteral("home")}, DesignDevice::phone);
        view->resize(640, 980);
        view->show();
        ASSERT_TRUE(waitUntil([&] { return rendered(); }));
        // White by difference: black over the white page, white over the black one.
        const auto near = [&](const QImage& image, QRect area) {
            // One close pixel anywhere in the area is enough, since the shapes of the digits and
            // of the bar fill only part of it.
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // A margin of 40 in each channel takes in softened edges. The page's own
                    // background is 255 away in each channel and can never pass for the mark.
                    if (std::abs(c.red() - drawn.red()) < 40 && std::abs(c.green() - drawn.green()) < 40
                        && std::abs(c.blue() - drawn.blue()) < 40)
                        return true;
                }
            return false;
        };
        EXPECT_TRUE(waitUntil([&] {
            const QImage image = view->artboardView()->grab().toImage();
            // The image may be scaled by the frame and by the screen's pixel ratio. Dividing its
            // width by the phone's 390 points gives the image pixels per point, and the areas
            // below are multiplied by that.
            const double s = double(image.width()) / 390;
            // At a scale of 1 this is an area 130 wide and 6 high starting at (130, 832), just
            // above the bottom edge of the 844 point screen. The lower bound keeps two rows to
            // look at when the scale is small.
            const QRect home(int(130 * s), int((844 - 12) * s), int(130 * s), std::max(2, int(6 * s)));
            const QRect time(int(28 * s), int(18 * s), int(40 * s), int(18 * s));
            return near(image, home) && near(image, time);
        })) << background.toStdString();
        saveWidgetPictures(*view, QStringLiteral("design-phone-frame-on-") + background.mid(1));
    }
}

TEST_F(DesignLivePreviewTest, EveryShippedTemplateRendersAPage)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    const ShippedTemplates shippedFolder;
    const std::vector<DesignTemplate> templates = DesignTemplates::all();
    // Fixes the number of shipped templates, so one that goes missing is noticed and an empty list
    // cannot pass through the loop unchecked. Adding a template means changing this number.
    ASSERT_EQ(templates.size(), 9u);
    for (const DesignTemplate& shipped : templates) {
        // Applying a template writes into the project and returns the artboard it made, whose name
        // is what the pane takes.
        const QString artboard = DesignArtboards::name(DesignTemplates::apply(shipped.id, root));
        statuses.clear();
        auto view = pane({artboard}, shipped.device);
        view->resize(1100, 820);
        view->show();
        // Waits for an outcome of either kind. An error then fails the loop below with its
        // message, where a wait for ok alone would only run out of time.
        ASSERT_TRUE(waitUntil([&] {
            return std::any_of(statuses.begin(), statuses.end(), [](const Status& s) { return s.kind != Status::Kind::loading; });
        })) << shipped.id.toStdString();
        for (const Status& status : statuses)
            EXPECT_NE(status.kind, Status::Kind::error) << shipped.id.toStdString() << ": " << status.message.toStdString();
        // The first status seen need not be this page's drawing: the page is read until it shows the template.
        QVariantList drawn;
        // The result of the wait is ignored on purpose. If the page never gets there, the checks
        // that follow fail with the last height and text length that were measured.
        waitUntil([&] {
            drawn = evaluate(view->artboardView(),
                             QStringLiteral("[document.getElementById('root').getBoundingClientRect().height,"
                                            " document.getElementById('root').innerText.trim().length]"))
                        .toList();
            // The size is tested first, because a script that found no root element gives an empty
            // list.
            return drawn.size() == 2 && drawn[0].toDouble() > 200 && drawn[1].toInt() > 40;
        });
        ASSERT_EQ(drawn.size(), 2) << shipped.id.toStdString();
        EXPECT_GT(drawn[0].toDouble(), 200) << shipped.id.toStdString();
        EXPECT_GT(drawn[1].toInt(), 40) << shipped.id.toStdString();
        // The theme's web fonts may be asked for; nothing else leaves the page.
        for (const QUrl& asked : offline->interceptor->blocked)
            EXPECT_TRUE(asked.host().startsWith(QStringLiteral("fonts.")))
                << shipped.id.toStdString() << " asked for " << asked.toString().toStdString();
        // Emptied so that the next template answers only for its own requests.
        offline->interceptor->blocked.clear();
    }
}

TEST_F(DesignLivePreviewTest, EveryPhoneTemplateKeepsItsContentInsideTheSafeAreas)
{
    if (!builtDesignRuntime().manifest)
        SKIP_MISSING("the build has no preview runtime (no npm)");
    const ShippedTemplates shippedFolder;
    // The first text's top, the top inset, the lowest text of a fixed bar (or
    // none) and the line the bottom inset starts at.
    const QString measure = QStringLiteral(R"JS((() => {
  const inset = (side) => parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--safe-area-inset-' + side));
  const textOf = (node) => document.createTreeWalker(node, NodeFilter.SHOW_TEXT,
      { acceptNode: (n) => n.textContent.trim() ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP });
  const first = textOf(document.getElementById('root')).nextNode();
  if (!first) return [];
  const range = document.createRange();
  range.selectNodeContents(first);
  let barText = -1;
  for (const element of document.querySelectorAll('#root *')) {
    if (getComputedStyle(element).position !== 'fixed') continue;
    const walker = textOf(element);
    for (let text = walker.nextNode(); text; text = walker.nextNode()) {
      const line = document.createRange();
      line.selectNodeContents(text);
      barText = Math.max(barText, line.getBoundingClientRect().bottom);
    }
  }
  return [range.getBoundingClientRect().top, inset('top'), barText, innerHeight - inset('bottom')];
})())JS");
    int phones = 0;
    for (const DesignTemplate& shipped : DesignTemplates::all()) {
        if (shipped.device != DesignDevice::phone)
            continue;
        // Counted so that the check after the loop can tell a pass from a run in which no template
        // was for a phone.
        ++phones;
        SCOPED_TRACE(shipped.id.toStdString());
        const QString artboard = DesignArtboards::name(DesignTemplates::apply(shipped.id, root));
        statuses.clear();
        auto view = pane({artboard}, DesignDevice::phone);
        view->resize(640, 980);
        view->show();
        QVariantList measured;
        ASSERT_TRUE(waitUntil([&] {
            // Nothing is evaluated until the page has rendered, and the empty list keeps the poll
            // going until then.
            measured = rendered() ? evaluate(view->artboardView(), measure).toList() : QVariantList();
            // The script returns an empty list while the page has no text. A top inset of zero is
            // waited out too, because the first comparison would then hold for almost any layout.
            return measured.size() == 4 && measured[1].toDouble() > 0;
        }));
        EXPECT_GE(measured[0].toDouble(), measured[1].toDouble()) << "the first text starts below the top inset";
        // A page without a fixed bar reports -1 for its lowest text, which passes here without a
        // special case.
        EXPECT_LE(measured[2].toDouble(), measured[3].toDouble()) << "a fixed bar's text ends above the bottom inset";
        saveWidgetPictures(*view, QStringLiteral("design-phone-template-") + shipped.id);
    }
    EXPECT_GE(phones, 1);
}

TEST(DesignPhoneFrame, ScalesToFitNeverUp)
{
    struct Case {
        QSizeF space;
        double scale;
    };
    // The cases fit together as a margin of 40 taken from each side length and a frame of 410 ×
    // 864. For 450 × 500 the height decides, 460 / 864 or about 0.53, and for 300 wide the width
    // does, 260 / 410. Larger spaces stop at 1, and 30 px, which leaves less than nothing, gives
    // the floor of 0.01.
    for (const Case& c : {Case {{450, 904}, 1.0}, Case {{2000, 2000}, 1.0}, Case {{450, 500}, 460.0 / 864},
                          Case {{300, 2000}, 260.0 / 410}, Case {{30, 2000}, 0.01}})
        EXPECT_DOUBLE_EQ(DesignPhoneFrame::scale(c.space), c.scale) << c.space.width() << "×" << c.space.height();
}

TEST(DesignPhoneFrame, TheScreenIsCentredAndClicksOnTheChromeReachTheContent)
{
    QWidget window;
    auto* content = new QWidget;
    std::vector<QPoint> clicks;
    struct Catcher : QObject {
        std::vector<QPoint>* into;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::MouseButtonPress)
                into->push_back(static_cast<QMouseEvent*>(event)->position().toPoint());
            // Returning false lets the press go on to the content, so the filter records it
            // without changing where it goes.
            return false;
        }
    } catcher;
    catcher.into = &clicks;
    content->installEventFilter(&catcher);
    auto* frame = new DesignPhoneFrame(content, &window);
    std::vector<double> scales;
    // Connected before the frame gets its size, so the first change of scale is caught. The later
    // check for a single entry also shows that the same scale is not announced twice.
    QObject::connect(frame, &DesignPhoneFrame::scaleChanged, [&](double s) { scales.push_back(s); });
    window.resize(450, 500);
    frame->resize(450, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(scales, std::vector<double> {460.0 / 864});
    const QRectF screen = frame->screenRect();
    // The centre of the 450 × 500 frame is (225, 250), and the screen is 390 points times the
    // scale, about 207.6 px wide.
    EXPECT_NEAR(screen.center().x(), 225, 0.5);
    EXPECT_NEAR(screen.center().y(), 250, 0.5);
    EXPECT_NEAR(screen.width(), 390 * 460.0 / 864, 0.01);
    EXPECT_EQ(content->geometry(), screen.toRect());
    // The status bar's time, the island and the home indicator, in screen points.
    const double s = frame->scale();
    for (const QPointF at : {QPointF(40, 27), QPointF(195, 28), QPointF(195, 844 - 10)}) {
        // A screen point is scaled and then moved by the screen's corner. The island at (195, 28)
        // comes out near (225, 40) in the window.
        const QPoint point = (screen.topLeft() + at * s).toPoint();
        // Sent to the window and not to the content, so Qt itself decides which widget is under
        // the pointer. A piece of chrome that took the mouse would keep the click from the
        // catcher.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point);
    }
    ASSERT_EQ(clicks.size(), 3u);
    // The second click arrives in the content's own coordinates at 195 times the scale, about 104.
    // The margin of 1.5 covers rounding to whole pixels, both for the click and for the content's
    // position.
    EXPECT_NEAR(clicks[1].x(), 195 * s, 1.5);
}

} // namespace
