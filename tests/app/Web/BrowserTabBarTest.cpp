// The tab strip above a browser pane, offscreen: captions, symbols, the
// agent's badge, hover, the away profile and scrolling to the selection.

#include "app/Web/BrowserTabBar.h"

#include "app/Models/BrowserProfiles.h"
#include "app/Web/BrowserTabChip.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "app/Widgets/SymbolButton.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Hands a tab strip its whole state as BrowserTabBar::Inputs and reads the result back from the
// chips, which are looked up by tab id. A change to the inputs takes effect only with the next
// setInputs() call, so the tests edit one Inputs value and pass it again. Clicks come back through
// callbacks such as onNew, onClose and onSelect. Titles and loading states come from the pages
// that the registry holds for the same tabs.
struct BrowserTabBarTest : ::testing::Test {
    QTemporaryDir folder {home() + QStringLiteral("/tab-bar-XXXXXX")};
    Defaults defaults {QStringLiteral("test.browserTabBar")};
    // Members are initialised in the order they are declared. This one exists for its side effect:
    // it empties the defaults after they are opened and before the profiles are built on them.
    // Moving it below profiles would let values from an earlier run in.
    const bool fresh = (clearDefaults(defaults), true);
    BrowserProfiles profiles {defaults};
    WebRegistry registry {profiles, folder.filePath(QStringLiteral("WebProfiles"))};
    std::unique_ptr<BrowserTabBar> bar;

    void SetUp() override
    {
        bar = std::make_unique<BrowserTabBar>(registry);
        bar->resize(640, 40);
        bar->show();
    }
    void TearDown() override { bar.reset(); }

    static std::vector<BrowserTab> tabs(int count)
    {
        std::vector<BrowserTab> made;
        for (int i = 0; i < count; ++i) {
            BrowserTab tab;
            tab.address = QStringLiteral("https://site%1.test/page").arg(i);
            made.push_back(tab);
        }
        return made;
    }

    // Gives an empty string for a chip without a badge, so such a chip fails a comparison instead
    // of crashing the test.
    static QString badgeText(BrowserTabChip* chip)
    {
        QWidget* badge = chip->agentBadge();
        return badge ? badge->findChild<QLabel*>()->text() : QString();
    }
};

} // namespace

TEST_F(BrowserTabBarTest, TheNewTabButtonNamesItsShortcutInTheFullForm)
{
    EXPECT_EQ(bar->newTabButton()->toolTip(), QStringLiteral("New browser tab (Ctrl+T)"));
    EXPECT_EQ(bar->newTabButton()->accessibleName(), QStringLiteral("New browser tab"));
    int added = 0;
    bar->onNew = [&] { ++added; };
    QTest::mouseClick(bar->newTabButton(), Qt::LeftButton);
    EXPECT_EQ(added, 1);
    BrowserTabBar::Inputs compact;
    compact.isCompact = true;
    // The first checks ran on a bar that had been given no inputs at all, which counts as the full
    // form.
    bar->setInputs(compact);
    EXPECT_EQ(bar->newTabButton()->toolTip(), QStringLiteral("New browser tab"));
    // Where the key does something else (the column beside a project's other views), none is named.
    BrowserTabBar::Inputs column;
    // Starts from fresh inputs, so this is the full form again and only the flag takes the
    // shortcut away.
    column.namesNewTabKey = false;
    bar->setInputs(column);
    EXPECT_EQ(bar->newTabButton()->toolTip(), QStringLiteral("New browser tab"));
}

TEST_F(BrowserTabBarTest, ChipsShowCaptionSymbolAndBadgeOfTheirTab)
{
    std::vector<BrowserTab> shown = tabs(4);
    shown[2].isPrivate = true;
    BrowserTabBar::Inputs inputs;
    inputs.tabs = shown;
    inputs.selectedID = shown[0].id;
    // The four tabs cover one case each: a selected tab with a named agent, an agent tab with an
    // empty name, which falls back to "Agent", a private tab and a plain one.
    inputs.agentTabs = {{shown[0].id, QStringLiteral("agent-1")}, {shown[1].id, QString()}};
    bar->setInputs(inputs);
    BrowserTabChip* first = bar->chip(shown[0].id);
    EXPECT_EQ(first->caption()->text(), QStringLiteral("site0.test"));
    // The tooltip is rich text; without the white-space rule the line break between title and
    // address would collapse into a space.
    EXPECT_EQ(first->toolTip(), QStringLiteral("<p style='white-space:pre'>site0.test\nhttps://site0.test/page</p>"));
    EXPECT_EQ(badgeText(first), QStringLiteral("agent-1"));
    EXPECT_EQ(badgeText(bar->chip(shown[1].id)), QStringLiteral("Agent"));
    EXPECT_EQ(bar->chip(shown[2].id)->statusSymbol(), QStringLiteral("eyeglasses"));
    EXPECT_EQ(bar->chip(shown[3].id)->statusSymbol(), QStringLiteral("globe"));
    // In the full form the badge takes the place of the symbol on an agent's tab.
    EXPECT_EQ(first->statusSymbol(), QString());
    saveWidgetPictures(*bar, QStringLiteral("browser-tab-bar"));

    // The compact form: the badge only on the selected tab, and an idle agent tab shows no symbol.
    inputs.isCompact = true;
    bar->setInputs(inputs);
    // The pointer from the first setInputs() is used again: chips are kept for tabs that stay, not
    // rebuilt on every call.
    EXPECT_EQ(badgeText(first), QStringLiteral("agent-1"));
    EXPECT_EQ(bar->chip(shown[1].id)->agentBadge(), nullptr);
    EXPECT_EQ(bar->chip(shown[1].id)->statusSymbol(), QString());
    EXPECT_EQ(bar->chip(shown[2].id)->statusSymbol(), QStringLiteral("eyeglasses"));
    saveWidgetPictures(*bar, QStringLiteral("browser-tab-bar-compact"));

    // The driving agent names every agent tab in its colour.
    inputs.isCompact = false;
    inputs.agentDriver = QStringLiteral("Codex");
    inputs.driverTint = QColor(40, 167, 69);
    bar->setInputs(inputs);
    // The driver's name wins over the tab's own "agent-1" and over the fallback.
    EXPECT_EQ(badgeText(first), QStringLiteral("Codex"));
    EXPECT_EQ(badgeText(bar->chip(shown[1].id)), QStringLiteral("Codex"));
    // The tint is handed to every chip checked here, even this one, which is no agent's tab.
    EXPECT_EQ(bar->chip(shown[3].id)->look().tint, QColor(40, 167, 69));
    EXPECT_EQ(bar->chip(shown[0].id)->agentBadge()->toolTip(), QStringLiteral("Codex is working in this tab"));
}

TEST_F(BrowserTabBarTest, PageTitlesAreShownAsPlainText)
{
    BrowserTab tab;
    tab.address = QStringLiteral("about:blank");
    WebController* page = registry.controller(tab);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading() && page->progress() == 1.0; }));
    // The page was loaded from about:blank, so no network is needed. The tab keeps its id when its
    // address changes, and by that id the bar still finds the page.
    tab.address = QStringLiteral("https://mail.test/inbox");
    BrowserTabBar::Inputs inputs;
    inputs.tabs = {tab};
    bar->setInputs(inputs);
    // Three things are tried at once: a leading counter, markup and an ampersand.
    page->evaluateJS(QStringLiteral("document.title = '(2) <b>Mail</b> & co'; 1"), [](const QString&) {});
    BrowserTabChip* chip = bar->chip(tab.id);
    // The caption drops the counter "(2) " and shows the markup as typed. The tooltip below keeps
    // the counter and has to escape the same title, because it is rich text.
    ASSERT_TRUE(waitUntil([&] { return chip->caption()->text() == QStringLiteral("<b>Mail</b> & co"); }));
    EXPECT_EQ(chip->caption()->textFormat(), Qt::PlainText);
    EXPECT_EQ(chip->toolTip(), QStringLiteral("<p style='white-space:pre'>(2) &lt;b&gt;Mail&lt;/b&gt; &amp; co\n"
                                              "https://mail.test/inbox</p>"));
}

TEST_F(BrowserTabBarTest, ALoadingPrivateTabShowsTheSpinner)
{
    // A server that never answers keeps the page loading.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    BrowserTab tab;
    tab.address = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
    tab.isPrivate = true;
    BrowserTabBar::Inputs inputs;
    inputs.tabs = {tab};
    inputs.selectedID = tab.id;
    bar->setInputs(inputs);
    // No page exists for the tab yet, so it shows its resting symbol.
    EXPECT_EQ(bar->chip(tab.id)->statusSymbol(), QStringLiteral("eyeglasses"));
    WebController* page = registry.controller(tab);
    ASSERT_TRUE(waitUntil([&] { return page->isLoading(); }));
    // While the page loads, the spinner takes the place of the private symbol, which returns once
    // the load is stopped.
    EXPECT_TRUE(waitUntil([&] { return bar->chip(tab.id)->statusSymbol() == QStringLiteral("spinner"); }));
    page->stop();
    EXPECT_TRUE(waitUntil([&] { return bar->chip(tab.id)->statusSymbol() == QStringLiteral("eyeglasses"); }));
}

TEST_F(BrowserTabBarTest, AnUnselectedChipShowsItsCloseButtonUnderThePointerAtTheSameWidth)
{
    const std::vector<BrowserTab> shown = tabs(2);
    BrowserTabBar::Inputs inputs;
    inputs.tabs = shown;
    inputs.selectedID = shown[0].id;
    bar->setInputs(inputs);
    // Visibility and pointer events count only once the window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    BrowserTabChip* other = bar->chip(shown[1].id);
    EXPECT_TRUE(bar->chip(shown[0].id)->closeButton()->isVisible());
    EXPECT_FALSE(other->closeButton()->isVisible());
    // Taken before the pointer arrives, to show that the close button fits into room already kept
    // for it and does not push the neighbouring chips aside.
    const int width = other->width();
    QTest::mouseMove(other, QPoint(5, other->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return other->isHovering(); }));
    EXPECT_TRUE(other->closeButton()->isVisible());
    EXPECT_EQ(other->width(), width);
    EXPECT_EQ(other->closeButton()->toolTip(), QStringLiteral("Close tab (Ctrl+W)"));
    QUuid closed;
    bar->onClose = [&](const QUuid& id) { closed = id; };
    // The bar only reports the id and leaves the chip in place, so the same chip can be clicked
    // again below. Tabs go away when the owner passes new inputs.
    QTest::mouseClick(other->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, shown[1].id);
    QUuid selected;
    bar->onSelect = [&](const QUuid& id) { selected = id; };
    // Near the left edge the click lands on the chip itself and not on its close button, so it
    // selects.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(5, other->height() / 2));
    EXPECT_EQ(selected, shown[1].id);
}

TEST_F(BrowserTabBarTest, SelectingATabOutOfViewCentresIt)
{
    const std::vector<BrowserTab> shown = tabs(20);
    BrowserTabBar::Inputs inputs;
    inputs.tabs = shown;
    inputs.selectedID = shown[0].id;
    bar->resize(420, 40);
    bar->setInputs(inputs);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bar.get()));
    QScrollArea* strip = bar->strip();
    // Seven tabs follow this one, which leaves the strip room to bring it to the middle without
    // running into its end.
    BrowserTabChip* target = bar->chip(shown[12].id);
    // The distance in pixels between the middle of the chip and the middle of the visible part. In
    // a viewport 400 wide, a chip centred at 900 would be 700 away; anything above 200 has its
    // centre out of view.
    const auto offCentre = [&] {
        const int centre = target->mapTo(strip->viewport(), target->rect().center()).x();
        return std::abs(centre - strip->viewport()->width() / 2);
    };
    EXPECT_GT(offCentre(), strip->viewport()->width() / 2);
    inputs.selectedID = shown[12].id;
    bar->setInputs(inputs);
    // Scrolling may take a moment, hence the wait. One pixel is allowed because both centres are
    // halved in whole numbers.
    EXPECT_TRUE(waitUntil([&] { return offCentre() <= 1; })) << offCentre();
}

TEST_F(BrowserTabBarTest, TheAwayButtonTakesTheUserBackToTheAgentsProfile)
{
    const std::vector<BrowserTab> shown = tabs(1);
    int switched = 0;
    BrowserTabBar::Inputs inputs;
    inputs.tabs = shown;
    inputs.agentDriver = QStringLiteral("Codex");
    inputs.driverTint = QColor(40, 167, 69);
    // The profile's name goes into the button's text and the callback runs when it is clicked; the
    // bar does not switch profiles itself.
    inputs.awayProfile = BrowserTabBar::AwayProfile {QStringLiteral("Work"), [&] { ++switched; }};
    bar->setInputs(inputs);
    ASSERT_NE(bar->awayButton(), nullptr);
    EXPECT_EQ(bar->awayButton()->text(), QStringLiteral("\u2726 Codex is working in Work"));
    QTest::mouseClick(bar->awayButton(), Qt::LeftButton);
    EXPECT_EQ(switched, 1);
    saveWidgetPictures(*bar, QStringLiteral("browser-tab-bar-away"));
    inputs.awayProfile.reset();
    bar->setInputs(inputs);
    // The button is asked for again rather than kept in a variable, since it is gone once the away
    // profile is cleared.
    EXPECT_EQ(bar->awayButton(), nullptr);
}
