// The rail: its fixed width, the brand mark that opens the launcher, the
// sidebar button, the pinned sections, and which of the badge, statistics
// and account button it holds; and the sidebar's chips.

#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/System/AppSection.h"
#include "app/System/WebAppStore.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/AccountMenu/AccountMenuButton.h"
#include "app/Views/Builds/BuildJobsBadge.h"
#include "app/Views/Launcher/AppLauncherButton.h"
#include "app/Views/Launcher/AppLauncherView.h"
#include "app/Views/Launcher/LauncherCell.h"
#include "app/Views/Sidebar/SidebarView.h"
#include "app/Views/SystemStats/RailStats.h"
#include "app/Views/Window/AppRail.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QToolTip>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks the rail, its launcher button and the sidebar's chips against the settings and web app
// store shared by the whole process. Since that state carries over from one test to the next,
// SetUp puts it back to the work section, statistics on and no pinned web apps. Tests pin their
// web apps before calling shown(), then click the rail's buttons and read the outcome from the
// shared settings or from the widgets. Some change a setting while a rail is up and expect it to
// follow.
struct AppRailTest : ::testing::Test {
    int toggled = 0;

    void SetUp() override
    {
        clearStandardDefaults();
        AppSettings::shared().setAppSectionName(QStringLiteral("work"));
        AppSettings::shared().setShowRailStats(true);
        // This takes web apps, while pinned() returns sections that can include others as well.
        // Hence the tests search pinned() for their web app instead of assuming it comes first.
        WebAppStore::shared().setPinned({});
    }

    std::unique_ptr<AppRail> shown(bool withToggle, bool expanded, bool settings)
    {
        // Left empty when there is no sidebar action, which is how the rail knows to leave out the
        // sidebar button.
        std::function<void()> toggle;
        if (withToggle)
            toggle = [this] { ++toggled; };
        auto rail = std::make_unique<AppRail>(toggle, expanded, settings);
        rail->resize(AppRail::railWidth, 640);
        rail->show();
        // EXPECT, as ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(rail.get()));
        return rail;
    }
};

// A tooltip's text as Qt shows it: rich text rendered, plain text as it is.
QString shownToolTip(const QString& tip)
{
    // The same guess Qt makes for a tooltip, so a plain name with no tags passes through
    // unchanged.
    if (!Qt::mightBeRichText(tip))
        return tip;
    // Rendering undoes escaping: "&lt;b&gt;" comes back as "<b>", whereas a real bold tag
    // disappears from the plain text. Comparing the result with the name therefore shows whether
    // it was escaped.
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

} // namespace

TEST_F(AppRailTest, TheFoldedSidebarsRailHoldsEverything)
{
    // Built directly and not through addCustom, so the test knows the id it will search for.
    const WebApp wiki { QUuid::createUuid(), QStringLiteral("Team Wiki"), QStringLiteral("https://wiki.example"),
        TintColor::green };
    WebAppStore::shared().setPinned({ wiki });
    auto rail = shown(true, false, true);
    EXPECT_EQ(rail->width(), 56);
    ASSERT_NE(rail->brandMark(), nullptr);
    EXPECT_EQ(rail->brandMark()->size(), QSize(38, 38));
    EXPECT_EQ(rail->brandMark()->objectName(), QStringLiteral("app-launcher-button"));
    ASSERT_NE(rail->toggleButton(), nullptr);
    EXPECT_EQ(rail->toggleButton()->toolTip(), QStringLiteral("Show sidebar"));
    EXPECT_EQ(rail->toggleButton()->size(), QSize(34, 30));
    // The click runs the fixture's callback before it returns, so the count can be read at once.
    QTest::mouseClick(rail->toggleButton(), Qt::LeftButton);
    EXPECT_EQ(toggled, 1);
    ASSERT_NE(rail->buildBadge(), nullptr);
    EXPECT_TRUE(rail->showsStats());
    EXPECT_NE(rail->accountButton(), nullptr);
    // The brand mark sits above the sidebar button, the statistics below the sections.
    EXPECT_LT(rail->brandMark()->geometry().bottom(), rail->toggleButton()->geometry().top());

    // One tile button per pinned section, checked while its section is shown.
    ASSERT_EQ(rail->sectionButtons().size(), WebAppStore::shared().pinned().size());
    const std::vector<AppSection>& pinned = WebAppStore::shared().pinned();
    // The distance from the start is the index of the matching button, as buttons and pinned
    // sections share one order. It is valid only because the wiki was pinned above; a failed
    // search would give the index one past the end.
    const auto wikiAt = std::find(pinned.begin(), pinned.end(), AppSection::webApp(wiki.id)) - pinned.begin();
    QAbstractButton* wikiButton = rail->sectionButtons()[std::size_t(wikiAt)];
    EXPECT_EQ(shownToolTip(wikiButton->toolTip()), QStringLiteral("Team Wiki"));
    EXPECT_FALSE(wikiButton->isChecked());
    // One click is followed through to the setting and back to the tile's checked state, with no
    // turn of the event loop in between.
    QTest::mouseClick(wikiButton, Qt::LeftButton);
    EXPECT_EQ(AppSettings::shared().appSectionName(), AppSection::webApp(wiki.id).rawValue());
    EXPECT_TRUE(wikiButton->isChecked());
    // Another section's tile comes first, and it must not be checked along with the wiki's.
    EXPECT_FALSE(rail->sectionButtons()[0]->isChecked());
    EXPECT_LT(wikiButton->geometry().bottom(), rail->stats()->geometry().top());
    saveWidgetPictures(*rail, QStringLiteral("app-rail"));
}

TEST_F(AppRailTest, AWebAppsNameWithTagsShowsAsWrittenInItsTileTooltip)
{
    // Has both tags and an ampersand. Used unescaped as rich text it would read "Docs & notes",
    // with the tags gone.
    const QString name = QStringLiteral("<b>Docs</b> & <i>notes</i>");
    const WebApp docs { QUuid::createUuid(), name, QStringLiteral("https://docs.example"), TintColor::green };
    WebAppStore::shared().setPinned({ docs });
    auto rail = shown(true, false, true);
    const std::vector<AppSection>& pinned = WebAppStore::shared().pinned();
    const auto at = std::find(pinned.begin(), pinned.end(), AppSection::webApp(docs.id)) - pinned.begin();
    QAbstractButton* button = rail->sectionButtons()[std::size_t(at)];
    EXPECT_EQ(shownToolTip(button->toolTip()), name);
    // The accessible name is plain text, so it must hold the name itself and not the escaped form
    // used for the tooltip.
    EXPECT_EQ(button->accessibleName(), name);
    // What a screen reader says after the name: the name again, never the tooltip's markup.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    // Qt falls back to the tooltip when a widget has no accessible description, so the button
    // needs one of its own to keep markup out of speech.
    EXPECT_EQ(accessible->text(QAccessible::Description), name);
}

TEST_F(AppRailTest, EveryTilesAccessibleDescriptionIsItsPlainName)
{
    const WebApp wiki { QUuid::createUuid(), QStringLiteral("Team Wiki"), QStringLiteral("https://wiki.example"),
        TintColor::green };
    WebAppStore::shared().setPinned({ wiki });
    auto rail = shown(true, false, true);
    const std::vector<AppSection>& pinned = WebAppStore::shared().pinned();
    ASSERT_EQ(rail->sectionButtons().size(), pinned.size());
    // Runs over every pinned section, fixed ones included. The index reaches into both lists,
    // which is why their sizes are asserted equal first.
    for (std::size_t i = 0; i < pinned.size(); ++i) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(rail->sectionButtons()[i]);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), pinned[i].title());
        EXPECT_EQ(accessible->text(QAccessible::Description), pinned[i].title());
    }
}

TEST_F(AppRailTest, TheTooltipOfALongNameWithTagsStaysOnOneLine)
{
    // Qt wraps rich text in tooltips, so an escaped name of this length would break over lines
    // unless the markup prevents it.
    const QString name = QStringLiteral("<b>Quarterly planning</b> & <i>release notes</i> for 2027");
    const WebApp docs { QUuid::createUuid(), name, QStringLiteral("https://docs.example"), TintColor::green };
    WebAppStore::shared().setPinned({ docs });
    auto rail = shown(true, false, true);
    const std::vector<AppSection>& pinned = WebAppStore::shared().pinned();
    const auto at = std::find(pinned.begin(), pinned.end(), AppSection::webApp(docs.id)) - pinned.begin();
    QAbstractButton* button = rail->sectionButtons()[std::size_t(at)];
    // Shown directly, without waiting for the delay a hover would have.
    QToolTip::showText(button->mapToGlobal(button->rect().center()), button->toolTip(), button);
    QLabel* tip = nullptr;
    // Qt offers no access to the tooltip's label, so it is found among the top-level windows by
    // the object name Qt gives it.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("qtooltip_label") && widget->isVisible())
            tip = qobject_cast<QLabel*>(widget);
    ASSERT_NE(tip, nullptr);
    // The size the tooltip takes for its text, as laid out when it is drawn.
    const QSize size = tip->sizeHint();
    // Under two line spacings leaves room for one line and its margins but not for a second line.
    // With a spacing of 16, a height of 22 passes and 32 fails.
    EXPECT_LT(size.height(), 2 * tip->fontMetrics().lineSpacing()) << size.width() << "x" << size.height();
    // Measured with the tags as written. If they were taken as formatting, the text would be
    // shorter than this.
    EXPECT_GE(size.width(), tip->fontMetrics().horizontalAdvance(name));
    // Light only: a change of scheme closes the tooltip.
    saveWidgetPicture(*tip, QStringLiteral("app-rail-tooltip-light"));
    // The tooltip belongs to the whole application, so it is dismissed here and not left for the
    // next test.
    QToolTip::hideText();
}

TEST_F(AppRailTest, WhatTheRailLeavesOut)
{
    // No sidebar action: no sidebar button, and the badge's click does nothing.
    auto bare = shown(false, false, false);
    EXPECT_EQ(bare->toggleButton(), nullptr);
    ASSERT_NE(bare->buildBadge(), nullptr);
    // Calling an empty std::function throws, so the badge has to cope with having no action.
    bare->buildBadge()->click();
    EXPECT_EQ(toggled, 0);
    EXPECT_EQ(bare->accountButton(), nullptr);
    EXPECT_EQ(bare->width(), 56);

    // The sidebar open: neither the badge nor the statistics.
    auto expanded = shown(true, true, true);
    EXPECT_EQ(expanded->toggleButton()->toolTip(), QStringLiteral("Hide sidebar"));
    EXPECT_EQ(expanded->buildBadge(), nullptr);
    // SetUp turned the statistics on, so it is the open sidebar that removes them here, not the
    // setting.
    EXPECT_FALSE(expanded->showsStats());
    EXPECT_EQ(expanded->width(), 56);
}

TEST_F(AppRailTest, StatisticsTurnedOffLeaveTheBadgeAndGoFromTheSidebarToo)
{
    // Declared before the store, so the folder holding its file is removed only after the store is
    // gone.
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    // Given the same shared settings the rail uses, so a single change must reach both views.
    SidebarView sidebar(store, TerminalRegistry::shared(), AppSettings::shared(), [] {});
    sidebar.resize(300, 700);
    sidebar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sidebar));
    auto rail = shown(true, false, true);
    RailStats* chips = sidebar.stats();
    ASSERT_NE(chips, nullptr);
    EXPECT_TRUE(chips->isHorizontal());
    EXPECT_TRUE(chips->isVisible());
    EXPECT_TRUE(rail->showsStats());

    // Both live views follow as soon as the setting changes; no events are processed before the
    // checks.
    AppSettings::shared().setShowRailStats(false);
    EXPECT_FALSE(rail->showsStats());
    EXPECT_NE(rail->buildBadge(), nullptr);
    // The chips are hidden, not destroyed, so the pointer taken earlier stays usable and they can
    // return below.
    EXPECT_FALSE(chips->isVisible());
    // Covers the other path: a rail built while the setting is already off.
    auto fresh = shown(true, false, true);
    EXPECT_FALSE(fresh->showsStats());
    AppSettings::shared().setShowRailStats(true);
    EXPECT_TRUE(chips->isVisible());
}

TEST_F(AppRailTest, TheBrandMarkOpensTheLauncherAndATileClosesIt)
{
    auto rail = shown(true, false, true);
    AppLauncherButton* mark = rail->brandMark();
    QTest::mouseClick(mark, Qt::LeftButton);
    AppLauncherView* launcher = mark->launcher();
    ASSERT_NE(launcher, nullptr);
    // The launcher sits inside a popup window, so its window is compared and not the view itself.
    EXPECT_EQ(QApplication::activePopupWidget(), launcher->window());
    EXPECT_NE(launcher->cell(AppSection::storage()), nullptr);
    EXPECT_NE(launcher->addSiteButton(), nullptr);
    // Below the mark.
    EXPECT_GT(launcher->window()->geometry().top(), mark->mapToGlobal(QPoint(0, mark->height() - 1)).y());
    saveWidgetPictures(*launcher->window(), QStringLiteral("app-launcher-popover"));
    // The click closes the launcher, so the pointer to it must not be used from here on.
    QTest::mouseClick(launcher->cell(AppSection::storage()), Qt::LeftButton);
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("storage"));
    // Null again once the launcher has closed, which makes this the check for whether one is open.
    EXPECT_EQ(mark->launcher(), nullptr);
}

TEST_F(AppRailTest, WithoutTheWebSectionsTheButtonGoesToWork)
{
    // Starts away from work; otherwise the change made by the click could not be seen.
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));
    // The last argument turns the web sections off. The click then switches the section itself and
    // opens no popup.
    AppLauncherButton button(26, AppSettings::shared(), false);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
    EXPECT_EQ(button.launcher(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}
