// The page pill and its picker: the filter, the empty text, the keyboard's
// highlight and choice, the pointer, and the pill's label and button.

#include "app/Design/DesignPagePicker.h"
#include "app/Design/DesignPagePill.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Design/DesignPages.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Row = DesignPagePicker::Row;

// Names and paths differ on purpose-built points: "Pricing Plans" has a space its path lacks, and
// "about-us" has a hyphen its name lacks, so a match can be traced to one or the other.
const std::vector<Row> threeRows {
    {QStringLiteral("artboards/home.tsx"), QStringLiteral("Home")},
    {QStringLiteral("artboards/pricing.tsx"), QStringLiteral("Pricing Plans")},
    {QStringLiteral("artboards/about-us.tsx"), QStringLiteral("About us")},
};

QStringList paths(const std::vector<Row>& rows)
{
    QStringList out;
    for (const Row& row : rows)
        out << row.path;
    return out;
}

// Filled by the picker's callbacks through references, so it has to be declared before the picker
// and outlive it.
struct Picked {
    QStringList chosen;
    int closes = 0;
};

// Builds a picker over the three rows and shows it, because isVisible() on its labels is true only
// when the parent is shown as well.
std::unique_ptr<DesignPagePicker> picker(Picked& picked, std::optional<QString> current = std::nullopt)
{
    auto made = std::make_unique<DesignPagePicker>(
        threeRows, std::move(current), [&picked](const QString& path) { picked.chosen << path; },
        [&picked] { ++picked.closes; });
    made->show();
    return made;
}

// The pixels of the area brighter than the grey.
int lightPixels(const QImage& drawn, const QRect& area, int grey)
{
    // QRect's bottom() and right() are the last row and column inside the area, so the loops
    // include them. The area is in the image's own pixels, and a pixel equal to the grey does not
    // count.
    int light = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(drawn.pixel(x, y)) > grey)
                ++light;
    return light;
}

} // namespace

TEST(DesignPagePickerTest, FilterKeepsTheRowsWhoseNameOrPathHoldsTheNeedle)
{
    const QStringList all = paths(threeRows);
    // The query loses outer whitespace first and outer slashes second, then is matched without
    // regard to case. " / " becomes "/" and then nothing, which keeps every row. "/ /" has no
    // outer whitespace, so only the slashes go and a single space is left, which "Pricing Plans"
    // and "About us" hold and "Home" does not.
    const struct {
        const char* query;
        QStringList kept;
    } cases[] = {
        {"", all},
        {"  ", all},
        {"\t ", all},
        {"//", all},
        {" / ", all},
        // Spaces go before slashes: a space between two slashes is the needle.
        {"/ /", {"artboards/pricing.tsx", "artboards/about-us.tsx"}},
        {"HOME", {"artboards/home.tsx"}},
        {"pricing plans", {"artboards/pricing.tsx"}},
        // On the path alone.
        {"about-us", {"artboards/about-us.tsx"}},
        {"/about-us", {"artboards/about-us.tsx"}},
        {"artboards", all},
        {"artboards/", all},
        {"nowhere", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(paths(DesignPagePicker::filter(threeRows, QString::fromUtf8(c.query))), c.kept) << c.query;
}

TEST(DesignPagePickerTest, NoMatchRepeatsTheQueryAndReturnDoesNothing)
{
    Picked picked;
    auto view = picker(picked);
    // The needle left after trimming is "zz", which no name or path holds.
    QTest::keyClicks(view->searchField(), QStringLiteral(" /zz/ "));
    EXPECT_TRUE(view->rowViews().empty());
    EXPECT_TRUE(view->emptyLabel()->isVisible());
    // The message quotes the text as typed, with its spaces and slashes, and not the trimmed
    // needle.
    EXPECT_EQ(view->emptyLabel()->text(), QStringLiteral("No page matches \u201C /zz/ \u201D"));
    // With no rows there is nothing to wrap around to, so the key must neither fail nor leave a
    // highlight that Return could choose.
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_TRUE(picked.chosen.isEmpty());
    EXPECT_EQ(picked.closes, 0);
}

TEST(DesignPagePickerTest, ArrowsWrapBothWaysAndTypingGoesBackToTheFirstRow)
{
    Picked picked;
    auto view = picker(picked);
    ASSERT_EQ(view->rowViews().size(), 3u);
    EXPECT_EQ(view->highlighted(), 0);
    // Up from row 0 wraps to the last of three rows, index 2; Down from there wraps to 0 again.
    QTest::keyClick(view->searchField(), Qt::Key_Up);
    EXPECT_EQ(view->highlighted(), 2);
    EXPECT_TRUE(view->rowViews()[2]->isHighlighted());
    EXPECT_FALSE(view->rowViews()[0]->isHighlighted());
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    EXPECT_EQ(view->highlighted(), 0);
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    EXPECT_EQ(view->highlighted(), 2);
    // The arrows stay in the field.
    EXPECT_TRUE(view->searchField()->text().isEmpty());

    // Every row holds an "o" ("artboards"), and the highlight is back on the first.
    QTest::keyClicks(view->searchField(), QStringLiteral("o"));
    // The list did not get shorter, so the move from 2 to 0 comes from the typing itself and not
    // from a highlight that fell off the end.
    EXPECT_EQ(view->highlighted(), 0);
    ASSERT_EQ(view->rowViews().size(), 3u);
    EXPECT_TRUE(view->rowViews()[0]->isHighlighted());
    // Down moves from row 0 to row 1 of the filtered list, and Return takes that row's path.
    QTest::keyClick(view->searchField(), Qt::Key_Down);
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_EQ(picked.chosen, QStringList {"artboards/pricing.tsx"});

    QTest::keyClick(view->searchField(), Qt::Key_Escape);
    // The one close counted is from Escape. Return above reported a path and left the closing to
    // the picker's owner, which the pill test below shows from the other side.
    EXPECT_EQ(picked.closes, 1);
    EXPECT_EQ(picked.chosen.size(), 1);
}

TEST(DesignPagePickerTest, TheCurrentPageIsCheckedAndHighlightedAndThePointerMovesTheHighlight)
{
    Picked picked;
    auto view = picker(picked, QStringLiteral("artboards/pricing.tsx"));
    // Without a query the highlight starts on the current page, here index 1, instead of on the
    // first row.
    EXPECT_EQ(view->highlighted(), 1);
    EXPECT_TRUE(view->rowViews()[1]->isCurrent());
    EXPECT_FALSE(view->rowViews()[0]->isCurrent());
    // A window may not become active on every platform the tests run on, and an inactive one gives
    // no widget the focus. The check therefore demands it only when the window is active.
    EXPECT_TRUE(view->searchField()->hasFocus() || !view->isActiveWindow());

    // Entering a row highlights it; leaving keeps it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Sent straight to the row, so the test does not depend on where the real pointer is.
    QApplication::sendEvent(view->rowViews()[2], &enter);
    EXPECT_EQ(view->highlighted(), 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->rowViews()[2], &leave);
    EXPECT_EQ(view->highlighted(), 2);

    // The click chooses the row under it, although the highlight was last on row 2.
    QTest::mouseClick(view->rowViews()[0], Qt::LeftButton);
    EXPECT_EQ(picked.chosen, QStringList {"artboards/home.tsx"});
}

TEST(DesignPagePickerTest, ThePillChoosesOnceClosesAndReopensOnTheChosenPage)
{
    QTemporaryDir root;
    // Only home has an entry, so it shows as "Landing". The other two get a name made from their
    // file name, such as "pricing" to "Pricing".
    DesignPages::write({{QStringLiteral("Landing"), QStringLiteral("artboards/home.tsx"), std::nullopt}}, root.path());
    QStringList selected;
    int reloads = 0;
    std::optional<QString> current = QStringLiteral("home");
    DesignPagePill pill([&](const QString& name) { selected << name; }, [&] { ++reloads; });
    const QStringList artboards {QStringLiteral("home"), QStringLiteral("pricing"), QStringLiteral("about")};
    // The pill deals in bare names such as "home", while the picker's rows carry paths. The choice
    // below has to come back as "about", without folder or suffix.
    pill.setPages(root.path(), artboards, current);
    pill.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pill));
    EXPECT_EQ(pill.pageName(), QStringLiteral("Landing"));
    EXPECT_EQ(pill.pageButton()->accessibleName(), QStringLiteral("Page: Landing"));
    EXPECT_EQ(pill.pageButton()->toolTip(), QStringLiteral("Choose a page"));
    EXPECT_EQ(pill.reloadButton()->toolTip(), QStringLiteral("Reload preview and restart animations"));
    EXPECT_EQ(pill.reloadButton()->accessibleName(), QStringLiteral("Reload preview"));
    QTest::mouseClick(pill.reloadButton(), Qt::LeftButton);
    EXPECT_EQ(reloads, 1);

    QTest::mouseClick(pill.pageButton(), Qt::LeftButton);
    ASSERT_TRUE(pill.isOpen());
    // Used only while this popover is open. After a choice the test asks the pill for its picker
    // afresh.
    DesignPagePicker* open = pill.picker();
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(open->rowViews().size(), 3u);
    EXPECT_EQ(open->rowViews()[0]->row().name, QStringLiteral("Landing"));
    EXPECT_EQ(open->rowViews()[1]->row().name, QStringLiteral("Pricing"));
    // Moves the highlight off the checked row, so the saved picture shows the two marks apart.
    QTest::keyClick(open->searchField(), Qt::Key_Down);
    saveWidgetPictures(*open->window(), QStringLiteral("design-page-picker"));
    QTest::mouseClick(open->rowViews()[2], Qt::LeftButton);
    EXPECT_EQ(selected, QStringList {"about"});
    // The picker only reports the choice; the pill does the closing.
    EXPECT_FALSE(pill.isOpen());

    // The owner takes the choice: the next opening starts empty, on it.
    pill.setPages(root.path(), artboards, QStringLiteral("about"));
    EXPECT_EQ(pill.pageName(), QStringLiteral("About"));
    QTest::mouseClick(pill.pageButton(), Qt::LeftButton);
    ASSERT_NE(pill.picker(), nullptr);
    EXPECT_TRUE(pill.picker()->searchField()->text().isEmpty());
    EXPECT_EQ(pill.picker()->highlighted(), 2);
    EXPECT_TRUE(pill.picker()->rowViews()[2]->isCurrent());
    QTest::keyClick(pill.picker()->searchField(), Qt::Key_Escape);
    EXPECT_FALSE(pill.isOpen());
    // Escape closed the second popover without another selection, so the count stays at the one
    // made by the click.
    EXPECT_EQ(selected.size(), 1);
}

TEST(DesignPagePickerTest, TheOpenPopoverShrinksWithItsListAndTheSearchRowKeepsItsHeight)
{
    QTemporaryDir root;
    DesignPagePill pill([](const QString&) {}, [] {});
    pill.setPages(root.path(), {QStringLiteral("home"), QStringLiteral("pricing"), QStringLiteral("about")},
                  QStringLiteral("home"));
    pill.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pill));
    QTest::mouseClick(pill.pageButton(), Qt::LeftButton);
    DesignPagePicker* open = pill.picker();
    ASSERT_NE(open, nullptr);
    QWidget* popover = open->window();
    // Height and row geometry are taken by value before the filter, as the widgets themselves
    // change afterwards.
    const int tall = popover->height();
    const QWidget* bar = open->searchField()->parentWidget();
    const QRect searchRow = bar->geometry();
    const auto* list = open->findChild<QScrollArea*>();
    ASSERT_TRUE(list);
    const int listTop = list->geometry().top();
    // Matches "pricing" alone, so three rows become one.
    QTest::keyClicks(open->searchField(), QStringLiteral("pric"));
    ASSERT_EQ(open->rowViews().size(), 1u);
    // The popover's resize may come after the key event has been handled, hence the wait instead
    // of a direct check.
    EXPECT_TRUE(waitUntil([&] { return popover->height() < tall; })) << "the popover shrinks";
    EXPECT_EQ(bar->geometry(), searchRow);
    // The field stays 16 pixels shorter than the row's content area, so space freed by the shorter
    // list does not stretch it.
    EXPECT_EQ(open->searchField()->geometry().height(), bar->contentsRect().height() - 16);
    EXPECT_EQ(list->geometry().top(), listTop) << "the list stays under the search row";
    saveWidgetPictures(*popover, QStringLiteral("design-page-picker-filtered"));
    QTest::keyClick(open->searchField(), Qt::Key_Escape);
}

TEST(DesignPagePickerTest, ThePillsLabelWithoutAPageOrWithoutArtboards)
{
    DesignPagePill pill([](const QString&) {}, [] {});
    // An empty root gives no page names to look up. With no selection the label reads "No pages"
    // even though one artboard exists, and the button stays enabled so that one can be chosen.
    pill.setPages(QString(), {QStringLiteral("home")}, std::nullopt);
    pill.show();
    EXPECT_EQ(pill.pageName(), QStringLiteral("No pages"));
    EXPECT_TRUE(pill.pageButton()->isEnabled());

    // A selection the list lacks shows its file name, and no row is checked.
    pill.setPages(QString(), {QStringLiteral("home")}, QStringLiteral("gone-page"));
    EXPECT_EQ(pill.pageName(), QStringLiteral("gone-page"));
    QTest::mouseClick(pill.pageButton(), Qt::LeftButton);
    ASSERT_NE(pill.picker(), nullptr);
    // With no row to match the selection, the highlight falls back to the first one, so Return
    // still has a target.
    EXPECT_EQ(pill.picker()->highlighted(), 0);
    EXPECT_FALSE(pill.picker()->rowViews()[0]->isCurrent());
    QTest::keyClick(pill.picker()->searchField(), Qt::Key_Escape);

    // Without artboards there is nothing to pick, so the button is disabled, but the label still
    // follows the selection. The click below therefore opens nothing.
    pill.setPages(QString(), {}, QStringLiteral("home"));
    EXPECT_FALSE(pill.pageButton()->isEnabled());
    EXPECT_EQ(pill.pageName(), QStringLiteral("home"));
    QTest::mouseClick(pill.pageButton(), Qt::LeftButton);
    EXPECT_FALSE(pill.isOpen());
}

TEST(DesignPagePickerTest, TypedTextIsLightOnTheDarkPopoverInBothSchemes)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Set before the picker is built, so its colours are resolved under this scheme. The
        // setting is shared by the application, which is why the test ends by putting light back.
        applyColorScheme(scheme);
        Picked picked;
        auto view = picker(picked);
        view->show();
        // Wide letters leave plenty of bright pixels to count. They match no row, which does not
        // matter as only the search field is measured.
        QTest::keyClicks(view->searchField(), QStringLiteral("WWWWWW"));
        QApplication::processEvents();
        const QImage drawn = view->grab().toImage();
        // Maps the field into the picker's coordinates, since the grabbed picture is of the whole
        // picker.
        const QRect field(view->searchField()->mapTo(view.get(), QPoint(0, 0)), view->searchField()->size());
        EXPECT_GT(lightPixels(drawn, field, 180), 20) << "scheme " << int(scheme);
        saveWidgetPicture(*view, scheme == ColorScheme::light ? QStringLiteral("design-page-picker-typed-light")
                                                              : QStringLiteral("design-page-picker-typed-dark"));
    }
    applyColorScheme(ColorScheme::light);
}

TEST(DesignPagePickerTest, ALongListScrollsWithADarkBarOnTheDarkPopoverInBothSchemes)
{
    std::vector<Row> many;
    // Forty rows cannot fit in the 300 pixels set below, so the vertical bar has to appear.
    for (int n = 1; n <= 40; ++n)
        many.push_back({QStringLiteral("artboards/page-%1.tsx").arg(n), QStringLiteral("Page %1").arg(n)});
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        applyColorScheme(scheme);
        DesignPagePicker view(many, std::nullopt, [](const QString&) {}, [] {});
        view.resize(280, 300);
        view.show();
        QApplication::processEvents();
        QScrollBar* bar = view.findChild<QScrollArea*>()->verticalScrollBar();
        // A hidden bar would leave the dark popover in its place and let the pixel count pass for
        // nothing.
        ASSERT_TRUE(bar->isVisible());
        const QImage drawn = view.grab().toImage();
        // The whole bar is measured, track and handle together, so the handle too must stay at or
        // below a grey of 150.
        const QRect track(bar->mapTo(&view, QPoint(0, 0)), bar->size());
        // No light platform track: the bar's pixels stay dark but for its faint handle.
        EXPECT_EQ(lightPixels(drawn, track, 150), 0) << "scheme " << int(scheme);
        saveWidgetPicture(view, scheme == ColorScheme::light ? QStringLiteral("design-page-picker-long-light")
                                                             : QStringLiteral("design-page-picker-long-dark"));
    }
    applyColorScheme(ColorScheme::light);
}
