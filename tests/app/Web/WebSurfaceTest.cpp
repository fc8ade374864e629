// One tab's web view shown in several places: the container shown last holds
// it, a container shown again takes it back, and the page keeps painting
// wherever it goes.

#include "app/Web/PageDrawn.h"
#include "app/Web/WebContainerView.h"
#include "app/Web/WebController.h"
#include "app/Views/BrowserPane/WebPaneView.h"

#include "tests/app/Web/PageServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QHBoxLayout>
#include <QWindow>
#include <QImage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Counts the times a widget is given another parent.
struct ParentChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange)
            ++count;
        return false;
    }
};

struct WebSurfaceTest : ::testing::Test {
    PageServer pages;
    QWebEngineProfile profile;
    std::unique_ptr<WebController> tab;
    QWidget window;
    WebContainerView* first = nullptr;
    WebContainerView* second = nullptr;

    void SetUp() override
    {
        pages.pages.insert(QStringLiteral("/red"),
                           "<title>Red</title><body style='margin:0;background:rgb(230,20,20)'></body>");
        pages.pages.insert(QStringLiteral("/blue"),
                           "<title>Blue</title><body style='margin:0;background:rgb(20,20,230)'></body>");
        ASSERT_TRUE(pages.listen());
        tab = std::make_unique<WebController>(QUuid::createUuid(), pages.typed(QStringLiteral("/red")), &profile,
                                              false, true);
        auto* row = new QHBoxLayout(&window);
        first = new WebContainerView(&window);
        second = new WebContainerView(&window);
        row->addWidget(first);
        row->addWidget(second);
        window.resize(640, 240);
        window.show();
        ASSERT_TRUE(waitUntil([&] { return tab->pageTitle() == QStringLiteral("Red") && !tab->isLoading(); }));
    }

    void TearDown() override
    {
        // The containers give the view back as they go; the controller ends it.
        delete first;
        delete second;
        EXPECT_EQ(tab->webView()->parentWidget(), nullptr);
        tab.reset();
    }

    static QRgb centre(QWidget& widget)
    {
        const QImage image = widget.grab().toImage();
        return image.pixel(image.width() / 2, image.height() / 2);
    }
    static bool isRed(QRgb colour) { return qRed(colour) > 180 && qBlue(colour) < 80; }
    static bool isBlue(QRgb colour) { return qBlue(colour) > 180 && qRed(colour) < 80; }
};

TEST_F(WebSurfaceTest, TheViewPaintsWhereverItMoves)
{
    first->embed(tab->webView());
    EXPECT_EQ(tab->webView()->parentWidget(), first);
    ASSERT_TRUE(waitUntil([&] { return isRed(centre(*first)); }));
    second->embed(tab->webView());
    EXPECT_EQ(tab->webView()->parentWidget(), second);
    EXPECT_EQ(tab->webView()->size(), second->size());
    // The page goes on drawing in its new place.
    tab->load(pages.typed(QStringLiteral("/blue")));
    ASSERT_TRUE(waitUntil([&] { return isBlue(centre(*second)); }));
    first->embed(tab->webView());
    tab->load(pages.typed(QStringLiteral("/red")));
    ASSERT_TRUE(waitUntil([&] { return isRed(centre(*first)); }));
    EXPECT_TRUE(second->children().isEmpty());
}

// A page counts as drawn once its view has painted since its load began: a load ended says nothing of the
// frame after it, which a driver measuring the page at rest waits for.
TEST_F(WebSurfaceTest, APageIsDrawnOnceItsViewPaintsAfterItsLoadBegan)
{
    int told = 0;
    PageDrawn drawn([&] { ++told; }, nullptr);
    drawn.watch(tab->webView());
    drawn.loadBegan();
    EXPECT_FALSE(drawn.drawn()) << "nothing painted yet";
    first->embed(tab->webView());
    ASSERT_TRUE(waitUntil([&] { return drawn.drawn(); }));
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(waitUntil([&] { return isRed(centre(*first)); }));

    // A new load: not drawn until the view paints again, and told once more.
    drawn.loadBegan();
    EXPECT_FALSE(drawn.drawn());
    tab->load(pages.typed(QStringLiteral("/blue")));
    ASSERT_TRUE(waitUntil([&] { return drawn.drawn() && !tab->isLoading(); }));
    EXPECT_EQ(told, 2);
    EXPECT_TRUE(waitUntil([&] { return isBlue(centre(*first)); }));
}

TEST_F(WebSurfaceTest, TheContainerShownAgainTakesThePageBack)
{
    first->embed(tab->webView());
    second->embed(tab->webView());
    ASSERT_EQ(tab->webView()->parentWidget(), second);
    first->hide();
    first->show();
    EXPECT_EQ(tab->webView()->parentWidget(), first);
    EXPECT_TRUE(tab->webView()->isVisible());
    // The second place stays empty until it is shown again.
    EXPECT_EQ(second->findChild<QWebEngineView*>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return isRed(centre(*first)); }));
    second->hide();
    second->show();
    EXPECT_EQ(tab->webView()->parentWidget(), second);

    // A container off screen takes nothing back.
    first->hide();
    window.hide();
    first->show();
    EXPECT_EQ(tab->webView()->parentWidget(), second);
}

TEST_F(WebSurfaceTest, TheSameViewAgainStaysWhereItIs)
{
    first->embed(tab->webView());
    ParentChanges changes;
    tab->webView()->installEventFilter(&changes);
    first->embed(tab->webView());
    EXPECT_EQ(changes.count, 0);
    tab->webView()->removeEventFilter(&changes);
}

// A page in a window, hidden too, has every repaint of the window composed
// whole through OpenGL: a place hidden in a shown window lets its page go,
// the window draws plainly again, and the place shown again takes it back.
TEST_F(WebSurfaceTest, APlaceHiddenInAShownWindowLetsItsPageGo)
{
    first->embed(tab->webView());
    ASSERT_TRUE(waitUntil([&] { return isRed(centre(*first)); }));
    first->hide();
    EXPECT_EQ(tab->webView()->parentWidget(), nullptr);
    EXPECT_FALSE(tab->webView()->isVisible());
    EXPECT_EQ(window.findChild<QWebEngineView*>(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return window.windowHandle()->surfaceType() == QSurface::RasterSurface; }));
    first->show();
    EXPECT_EQ(tab->webView()->parentWidget(), first);
    ASSERT_TRUE(waitUntil([&] { return isRed(centre(*first)); }));

    // A window hidden or minimised as a whole keeps its page.
    window.hide();
    EXPECT_EQ(tab->webView()->parentWidget(), first);
}

TEST_F(WebSurfaceTest, AnotherTabsViewReplacesTheOldOneHereOnly)
{
    WebController other(QUuid::createUuid(), pages.typed(QStringLiteral("/blue")), &profile, false, true);
    first->embed(tab->webView());
    first->embed(other.webView());
    EXPECT_EQ(tab->webView()->parentWidget(), nullptr);
    EXPECT_FALSE(tab->webView()->isVisible());
    EXPECT_EQ(other.webView()->parentWidget(), first);
    ASSERT_TRUE(waitUntil([&] { return other.pageTitle() == QStringLiteral("Blue") && isBlue(centre(*first)); }));
    // The old view still has its page, ready for another place.
    second->embed(tab->webView());
    EXPECT_EQ(tab->pageTitle(), QStringLiteral("Red"));
    ASSERT_TRUE(waitUntil([&] { return isRed(centre(*second)); }));
    delete first;
    first = nullptr;
    EXPECT_EQ(other.webView()->parentWidget(), nullptr);
}

TEST_F(WebSurfaceTest, ThePaneFramesThePageAndReportsItsWidth)
{
    pages.pages.insert(QStringLiteral("/doc"),
                       "<title>Docs</title><body style='font: 15px sans-serif; margin: 24px'>"
                       "<h1>Project notes</h1><p>A page laid out at desktop width and scaled into its pane.</p>"
                       "<div style='width: 1400px; height: 40px; background: #3a7bd5'></div></body>");
    tab->load(pages.typed(QStringLiteral("/doc")));
    ASSERT_TRUE(waitUntil([&] { return tab->pageTitle() == QStringLiteral("Docs") && !tab->isLoading(); }));
    for (const auto& [width, name] : {std::pair {480, "web-pane-narrow"}, {1100, "web-pane-wide"}}) {
        QWidget frame;
        auto* layout = new QHBoxLayout(&frame);
        layout->setContentsMargins(12, 12, 12, 12);
        auto* pane = new WebPaneView(tab.get(), &frame);
        layout->addWidget(pane);
        frame.resize(width, 360);
        frame.show();
        ASSERT_TRUE(waitUntil([&] { return tab->webView()->parentWidget() == pane->container(); }));
        EXPECT_DOUBLE_EQ(tab->pageZoom(), std::min(1.0, std::max(0.2, (width - 26) / 1440.0)));
        // The page has drawn its 1400-pixel bar at the pane's zoom.
        const int barWidth = int(1400 * tab->pageZoom());
        ASSERT_TRUE(waitUntil([&] {
            const QImage image = pane->grab().toImage();
            int widest = 0;
            for (int y = 0; y < image.height(); y += 2) {
                int blue = 0;
                for (int x = 0; x < image.width(); ++x)
                    if (const QRgb pixel = image.pixel(x, y); qBlue(pixel) > 180 && qRed(pixel) < 100)
                        ++blue;
                widest = std::max(widest, blue);
            }
            return qAbs(widest - barWidth) <= 4;
        })) << width;
        saveWidgetPictures(frame, QString::fromLatin1(name));
    }
}

} // namespace
