/*
 * Drives an EditorTabBar as its host would: a State goes in, and clicks and menu items come back
 * through callbacks that the fixture records as strings in one list. Tests compare that list to
 * prove which action ran, in which order, and that nothing else was called. Tabs are read back for
 * titles, marks, tooltips and widths. The last test also feeds claim and release messages through
 * a fake team service, whose presence object is part of the State.
 */
#include "app/Views/EditorPane/EditorPaneParts.h"
#include "app/Views/EditorPane/EditorTabBar.h"
#include "app/Team/TeamPresencePresentation.h"
#include "app/Views/TeamPresence/TeamPresencePopover.h"
#include "app/Widgets/SymbolButton.h"
#include "tests/app/EditorPane/EditorPaneFixture.h"
#include "tests/support/FakeTeamService.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovanti;

namespace {

// Wires the callbacks before the bar is shown, so no call is missed. They capture this and write
// to calls, which is already constructed when the constructor body runs.
class TabBar : public ::testing::Test {
protected:
    TabBar()
    {
        bar.onSelect = [this](const QString& path) { calls << QStringLiteral("select ") + path; };
        bar.onClose = [this](const QString& path) { calls << QStringLiteral("close ") + path; };
        bar.onQuickOpen = [this] { calls << QStringLiteral("quick open"); };
        bar.onToggleSidebar = [this] { calls << QStringLiteral("sidebar"); };
        bar.onToggleAgent = [this] { calls << QStringLiteral("agent"); };
        bar.resize(900, bar.sizeHint().height());
        bar.show();
    }

    // Replaces the bar's whole state; paths left out of a later call lose their tabs. Without a
    // selected path no tab is selected. The root is fixed to "/w/p", so test paths start with it
    // to get relative names.
    void show(const QStringList& paths, std::optional<QString> selected = std::nullopt, QSet<QString> dirty = {},
              QSet<QString> conflicted = {}, bool revealable = true)
    {
        EditorTabBar::State state;
        state.paths = paths;
        state.selectedPath = std::move(selected);
        state.projectRoot = QStringLiteral("/w/p");
        state.dirty = std::move(dirty);
        state.conflicted = std::move(conflicted);
        state.revealable = revealable;
        bar.setState(state);
        // Lets pending layout and show events run, so that geometry and visibility can be read
        // right after.
        QApplication::processEvents();
    }

    QStringList titles() const
    {
        QStringList titles;
        for (const EditorTab* tab : bar.tabs())
            titles << tab->title();
        return titles;
    }

    EditorTabBar bar;
    QStringList calls;
};

} // namespace

TEST_F(TabBar, TitlesTellFilesOfOneNameApartByTheirFolder)
{
    show({"/w/p/src/index.ts", "/w/p/lib/index.ts", "/w/p/README.md"});
    EXPECT_EQ(titles(), (QStringList {"src/index.ts", "lib/index.ts", "README.md"}));
    // Only the parent folder is added to a shared name, so "/w/p/src/index.ts" and
    // "/w/p/a/src/index.ts" both become "src/index.ts". Titles may therefore repeat; the path is
    // what identifies a tab.
    show({"/w/p/src/index.ts", "/w/p/lib/index.ts", "/w/p/a/src/index.ts"});
    EXPECT_EQ(titles(), (QStringList {"src/index.ts", "lib/index.ts", "src/index.ts"}));
    // After closing one of two, the other goes back to its name.
    show({"/w/p/lib/index.ts"});
    EXPECT_EQ(titles(), (QStringList {"index.ts"}));
    EXPECT_TRUE(bar.emptyText()->isHidden());
}

TEST_F(TabBar, WithoutFilesItSaysSoAndKeepsItsButtons)
{
    show({});
    EXPECT_TRUE(bar.tabs().empty());
    EXPECT_TRUE(bar.emptyText()->isVisible());
    EXPECT_EQ(bar.emptyText()->text(), QStringLiteral("No files open"));
    EXPECT_TRUE(bar.sidebarButton()->isVisible());
    EXPECT_TRUE(bar.quickOpenButton()->isVisible());
    EXPECT_TRUE(bar.agentButton()->isVisible());
}

TEST_F(TabBar, ButtonsNameTheRealShortcutsAndCallOneActionEach)
{
    show({"/w/p/a.ts"}, QStringLiteral("/w/p/a.ts"));
    EXPECT_EQ(bar.sidebarButton()->toolTip(), QStringLiteral("Toggle file tree"));
    EXPECT_EQ(bar.quickOpenButton()->toolTip(), QStringLiteral("Open file… (Ctrl+Shift+O)"));
    EXPECT_EQ(bar.agentButton()->toolTip(), QStringLiteral("Toggle the AI agent (Ctrl+Alt+A)"));
    EXPECT_EQ(bar.tabs()[0]->closeButton()->toolTip(), QStringLiteral("Close file (Ctrl+W)"));
    QTest::mouseClick(bar.sidebarButton(), Qt::LeftButton);
    QTest::mouseClick(bar.quickOpenButton(), Qt::LeftButton);
    QTest::mouseClick(bar.agentButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList {"sidebar", "quick open", "agent"}));
}

TEST_F(TabBar, ClicksSelectAndCloseThroughTheHost)
{
    show({"/w/p/a.ts", "/w/p/b.ts"}, QStringLiteral("/w/p/a.ts"));
    EditorTab* second = bar.tab(QStringLiteral("/w/p/b.ts"));
    // Aims near the left edge at mid height, so the click lands on the tab itself and not on its
    // close button.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(15, second->height() / 2));
    EditorTab* first = bar.tab(QStringLiteral("/w/p/a.ts"));
    ASSERT_TRUE(first->closeButton()->isVisible()); // selected
    QTest::mouseClick(first->closeButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (QStringList {"select /w/p/b.ts", "close /w/p/a.ts"}));
    // The bar changes nothing by itself.
    EXPECT_EQ(titles(), (QStringList {"a.ts", "b.ts"}));
}

TEST_F(TabBar, MarksShowUnsavedChangesConflictsAndTheCloseButtonUnderThePointer)
{
    // Covers three combinations: a.ts is selected and dirty, b.ts is dirty and conflicted, c.ts is
    // neither. A conflict changes the leading symbol and leaves the dot in place, and for a
    // selected tab the dot takes precedence over the close button.
    show({"/w/p/a.ts", "/w/p/b.ts", "/w/p/c.ts"}, QStringLiteral("/w/p/a.ts"), {"/w/p/a.ts", "/w/p/b.ts"},
         {"/w/p/b.ts"});
    EditorTab* dirtySelected = bar.tab(QStringLiteral("/w/p/a.ts"));
    EditorTab* conflicted = bar.tab(QStringLiteral("/w/p/b.ts"));
    EditorTab* clean = bar.tab(QStringLiteral("/w/p/c.ts"));
    EXPECT_EQ(dirtySelected->trailing(), EditorTab::Trailing::dot);
    EXPECT_EQ(conflicted->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(conflicted->trailing(), EditorTab::Trailing::dot);
    EXPECT_EQ(clean->symbol(), QStringLiteral("curlybraces"));
    EXPECT_EQ(clean->trailing(), EditorTab::Trailing::empty);
    // Taken before any hovering, to compare once the close button has appeared: a tab that grew
    // would push its neighbours away from the pointer.
    const int cleanWidth = clean->width();

    // Under the pointer the dot gives way to the close button; the width stays.
    QTest::mouseMove(dirtySelected, dirtySelected->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return dirtySelected->isHovering(); }));
    EXPECT_EQ(dirtySelected->trailing(), EditorTab::Trailing::close);
    EXPECT_TRUE(dirtySelected->closeButton()->isVisible());
    // Entering another tab is what ends the hover on the first. The wait is needed because the
    // move may be delivered later.
    QTest::mouseMove(clean, clean->rect().center());
    ASSERT_TRUE(test::waitUntil([&] { return clean->isHovering(); }));
    EXPECT_FALSE(dirtySelected->isHovering());
    EXPECT_EQ(dirtySelected->trailing(), EditorTab::Trailing::dot);
    EXPECT_EQ(clean->trailing(), EditorTab::Trailing::close);
    EXPECT_EQ(clean->width(), cleanWidth);
}

TEST_F(TabBar, CloseOthersClosesTheOtherTabsInOrder)
{
    show({"/w/p/a.ts", "/w/p/b.ts", "/w/p/c.ts"});
    // The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(bar.tabMenu(QStringLiteral("/w/p/b.ts")));
    EXPECT_EQ(test::menuTexts(*menu),
              (QStringList {"Close Tab", "Close Others", "—", "Copy Relative Path", "Show in File Manager"}));
    // The menu belongs to b.ts, so a.ts and c.ts are closed, in tab order, with one callback per
    // file.
    test::triggerMenuItem(*menu, QStringLiteral("Close Others"));
    EXPECT_EQ(calls, (QStringList {"close /w/p/a.ts", "close /w/p/c.ts"}));
    // Emptied so the next comparison sees only what "Close Tab" causes. The same menu still works,
    // as the bar keeps its tabs until the host sets a new state.
    calls.clear();
    test::triggerMenuItem(*menu, QStringLiteral("Close Tab"));
    EXPECT_EQ(calls, (QStringList {"close /w/p/b.ts"}));
}

TEST_F(TabBar, CopyRelativePathAndNoFileManagerForAServer)
{
    // The last argument turns revealable off, which must remove the file manager entry and leave
    // copying available.
    show({"/w/p/src/index.ts"}, std::nullopt, {}, {}, false);
    std::unique_ptr<QMenu> menu(bar.tabMenu(QStringLiteral("/w/p/src/index.ts")));
    EXPECT_FALSE(test::menuTexts(*menu).contains(QStringLiteral("Show in File Manager")));
    test::triggerMenuItem(*menu, QStringLiteral("Copy Relative Path"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("src/index.ts"));
    EXPECT_TRUE(bar.tabs()[0]->toolTip().contains(QStringLiteral("src/index.ts")));
}

TEST_F(TabBar, ANameFromOutsideIsShownAsItsCharacters)
{
    // A file name holds no "/": the closing tag can only be written with a backslash.
    show({"/w/p/<b>x<\\b>"}, QStringLiteral("/w/p/<b>x<\\b>"));
    EditorTab* tab = bar.tabs()[0];
    EXPECT_EQ(tab->title(), QStringLiteral("<b>x<\\b>"));
    EXPECT_EQ(tab->accessibleName(), QStringLiteral("<b>x<\\b>"));
    // Qt tooltips render text that looks like HTML as rich text, so here the name must be escaped,
    // while the title and accessible name keep the raw characters.
    EXPECT_TRUE(tab->toolTip().contains(QStringLiteral("&lt;b&gt;x&lt;\\b&gt;"))) << tab->toolTip().toStdString();
}

TEST_F(TabBar, AFileATeammateEditsCarriesTheirMarkUntilTheyRelease)
{
    QTemporaryDir project;
    test::FakeTeamService service;
    test::FakeTeamService::makeRepository(project.path());
    const QUuid projectID = QUuid::createUuid();
    TeamPresence* presence = service.presenceOf(projectID, project.path());
    ASSERT_TRUE(presence);
    // Built by hand because show() takes no presence and fixes the project root.
    EditorTabBar::State state;
    state.paths = { project.path() + "/src/login.ts", project.path() + "/README.md" };
    // README.md is selected, so a click that reached the login.ts tab would ask for a new
    // selection and show up in calls.
    state.selectedPath = state.paths[1];
    state.projectRoot = project.path();
    state.presence = presence;
    bar.setState(state);
    EditorTab* claimed = bar.tab(state.paths[0]);
    EXPECT_FALSE(claimed->teammate()) << "no claim yet";
    // Settles the layout first; otherwise the later width comparison could start from a size not
    // yet final.
    QApplication::processEvents();
    const int plainWidth = claimed->width();

    const QString repo = presence->repo().value_or(QString());
    // The adjacent raw strings join into one JSON object, and arg() puts the repository at %1. The
    // claim's path is relative to the project and must lead to the tab with the absolute path.
    ASSERT_TRUE(service.apply(presence, QStringLiteral(R"({"type":"claim","repo":"%1","path":"src/login.ts",)"
                                                       R"("thread":{"id":"t1","name":"Fix login","kind":"build"},)"
                                                       R"("user":{"id":"u1","name":"Ann Lee"},"client":"C1"})")
                                            .arg(repo)));
    // setState() is not called again: the same tab object picks up the claim through the presence
    // it was given.
    ASSERT_TRUE(claimed->teammate());
    // The teammate is set at once, but the new width arrives with a later layout, so it is waited
    // for.
    EXPECT_TRUE(test::waitUntil([&] { return claimed->width() > plainWidth; })) << "the tab makes room for the mark";
    EXPECT_EQ(claimed->teammate()->name, "Ann Lee");
    EXPECT_EQ(TeamPresencePresentation::initials(claimed->teammate()->name), "AL");
    EXPECT_FALSE(bar.tab(state.paths[1])->teammate());
    EXPECT_TRUE(claimed->accessibleName().endsWith("Ann Lee is editing this file"));
    test::saveWidgetPictures(bar, QStringLiteral("editor-tab-teammate"));

    // markRect() is in the tab's own coordinates, as mouseClick expects.
    QTest::mouseClick(claimed, Qt::LeftButton, {}, claimed->markRect().center());
    // The cast gives null both when no popup is open and when it is of another type.
    auto* popover = dynamic_cast<TeamPresencePopover*>(QApplication::activePopupWidget());
    ASSERT_TRUE(popover) << "the mark opens who is present";
    popover->close();
    EXPECT_TRUE(calls.isEmpty()) << "the mark does not select the tab";

    // Repeats the claim's repository, path, user and client, so that it releases that same claim.
    ASSERT_TRUE(service.apply(presence, QStringLiteral(R"({"type":"release","repo":"%1","path":"src/login.ts",)"
                                                       R"("user":{"id":"u1","name":"Ann Lee"},"client":"C1"})")
                                            .arg(repo)));
    EXPECT_FALSE(claimed->teammate()) << "gone on release";
    // An empty rectangle leaves no spot on the tab where the mark could still be clicked.
    EXPECT_TRUE(claimed->markRect().isEmpty());
}
