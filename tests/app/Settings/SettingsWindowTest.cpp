/*
 * Tests the settings as a whole: the shared SettingsPresentation says whether they are open and on
 * which pane, SettingsOverlay answers by building or removing a surface over the main window, and
 * the SettingsWindow inside it joins the sidebar, search, header and pane. The tests go in through
 * the presenter, keys or clicks, then read the outcome from the panel. Each show builds a new
 * panel, so a pointer from an earlier one must not be used after it. Deferred deletions have to be
 * run before a test can tell that a view is gone.
 */
#include "app/Views/Settings/SettingsWindow.h"

#include "app/Models/AppSettings.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"
#include "app/Update/AppUpdater.h"
#include "app/Store/ProjectStore.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Widgets/SettingsModal.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Views/Settings/SettingsSidebar.h"
#include "app/Views/Settings/AccountSettings.h"
#include "app/Views/Settings/AppearanceSettings.h"
#include "app/Views/Settings/BrowserSettings.h"
#include "app/Views/Settings/ClaudeSettings.h"
#include "app/Views/Settings/ConversationSettings.h"
#include "app/Views/Settings/EnginesSettings.h"
#include "app/Views/Settings/HostsSettings.h"
#include "app/Views/Settings/ShellSettings.h"
#include "app/Views/Settings/UpdateSettings.h"
#include "app/Views/Settings/UsageSettings.h"
#include "app/Views/Settings/LiveVoiceSettings.h"
#include "app/Views/Settings/MacAgentSettings.h"
#include "app/Views/Settings/PhoneSettings.h"
#include "app/Terminal/AppTerminalView.h"
#include "core/Foundation/Environment.h"

#include <QAction>
#include <QDir>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Gives each test an empty main window of known size with the settings closed. The window size
// matters, as several tests rely on the positions that follow from it.
class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(1100, 780);
        overlay = new SettingsOverlay(presenter, &window);
        window.show();
    }
    void TearDown() override
    {
        // Closed while the overlay and window still exist. The updater's phase and the stored
        // settings are shared too and would otherwise carry over into the next test.
        presenter.setPresented(false);
        AppUpdater::shared().setPhase(AppUpdater::Phase::idle);
        test::clearStandardDefaults();
    }

    // Null while the settings are closed. Ask again after each show rather than keep the result,
    // because the panel is replaced.
    SettingsWindow* panel() const
    {
        return overlay->surface() ? static_cast<SettingsWindow*>(overlay->surface()->content()) : nullptr;
    }
    // The titles from top to bottom. This and the helpers below read through panel(), so the
    // settings must be open.
    QStringList listed() const
    {
        QStringList titles;
        for (const SettingsPaneRow* row : panel()->sidebar()->rows())
            titles.append(row->text());
        return titles;
    }
    // A list rather than one title, so that no selection and a double selection both show up in a
    // comparison.
    QStringList selectedRows() const
    {
        QStringList titles;
        for (const SettingsPaneRow* row : panel()->sidebar()->rows())
            if (row->isChecked())
                titles.append(row->text());
        return titles;
    }
    // Null when the search or the hidden state keeps the pane off the list.
    SettingsPaneRow* row(const QString& title) const
    {
        for (SettingsPaneRow* row : panel()->sidebar()->rows())
            if (row->text() == title)
                return row;
        return nullptr;
    }
    // Typed as key events carrying their text, accented letters included.
    void type(const QString& text)
    {
        // The search changes after each letter, as with a real typist, so the selection may move
        // on the way to the full word.
        for (const QChar c : text) {
            // The field takes its input from the event's text, so no key code is needed for
            // letters such as é. Sending straight to the field also works without keyboard focus.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(panel()->sidebar()->searchField(), &press);
            QApplication::sendEvent(panel()->sidebar()->searchField(), &release);
        }
    }
    // Typed in one go, as a paste.
    void paste(const QString& text)
    {
        // The whole text arrives in one event, so the search changes once and no partial word is
        // ever looked up.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(panel()->sidebar()->searchField(), &press);
    }
    void clearSearch() { panel()->sidebar()->searchField()->clear(); }
    // Runs the deletions the views left for the event loop.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // A reference to the shared object, the same one the application's own commands use.
    SettingsPresentation& presenter = SettingsPresentation::shared();
    QMainWindow window;
    SettingsOverlay* overlay = nullptr;
};

TEST_F(SettingsWindowTest, OpensOverTheMainWindowWithThePanesInOrder)
{
    EXPECT_FALSE(overlay->surface());
    presenter.show(SettingsPane::appearance);
    ASSERT_TRUE(panel());
    EXPECT_EQ(overlay->surface()->geometry(), window.rect());
    // The window is 1100 by 780. The width stops at 900, leaving (1100 - 900) / 2 = 100 on each
    // side; the height is 780 less a margin of 24 above and below, 732.
    EXPECT_EQ(panel()->geometry(), QRect(100, 24, 900, 732));
    EXPECT_EQ(panel()->headerTitle(), QStringLiteral("Appearance"));
    EXPECT_EQ(listed(), (QStringList {"Account", "Appearance", "Updates", "Engines", "Claude & models", "Conversation",
                                      "Hosts", "Phone"}));
    EXPECT_EQ(panel()->sidebar()->headings(), (QStringList {"General", "Agents", "Connections"}));
    EXPECT_EQ(selectedRows(), QStringList {"Appearance"});

    // Changed while the settings are open, to show that the sidebar follows the setting without
    // being rebuilt by a new show.
    AppSettings::shared().setDevFeaturesEnabled(true);
    EXPECT_EQ(listed().size(), 13) << "developer features list the hidden panes at once";
    EXPECT_EQ(listed().at(2), QStringLiteral("Shell"));
    EXPECT_EQ(listed().last(), QStringLiteral("Usage"));
}

TEST_F(SettingsWindowTest, SearchNarrowsTheListAndTheSelectionFollows)
{
    presenter.show(SettingsPane::hosts);
    type(QStringLiteral("hosts"));
    EXPECT_EQ(listed(), QStringList {"Hosts"});
    EXPECT_EQ(panel()->selection(), SettingsPane::hosts);

    clearSearch();
    // Hosts is not among the results, so the selection moves to a listed pane and the header goes
    // with it.
    type(QStringLiteral("DARK"));
    EXPECT_EQ(listed(), QStringList {"Appearance"});
    EXPECT_EQ(panel()->selection(), SettingsPane::appearance);
    EXPECT_EQ(panel()->headerTitle(), QStringLiteral("Appearance"));

    clearSearch();
    type(QString::fromUtf8("Général"));
    EXPECT_EQ(listed(), (QStringList {"Account", "Appearance", "Updates"}));
    // A group with no pane left loses its heading as well.
    EXPECT_EQ(panel()->sidebar()->headings(), QStringList {"General"});
}

TEST_F(SettingsWindowTest, NoResultsKeepTheSelectionUntilTheSearchIsCleared)
{
    presenter.show(SettingsPane::conversation);
    QWidget* paneBefore = panel()->paneView();
    // Pasted, not typed: a lone "x" might match some other pane and move the selection before the
    // search comes up empty.
    paste(QStringLiteral("xyz"));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(panel()->sidebar()->headings().isEmpty());
    EXPECT_TRUE(panel()->headerTitle().isEmpty()) << "no header of the last pane above the page";
    EXPECT_NE(panel()->paneView(), paneBefore) << "the no-results page stands in for the pane";
    EXPECT_TRUE(panel()->sidebar()->clearButton()->isVisible());
    test::saveWidgetPictures(*panel(), QStringLiteral("settings-no-results"));

    // The button empties the field and hides itself, and the eight rows return with Conversation
    // selected, which shows that the selection was kept all along.
    QTest::mouseClick(panel()->sidebar()->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(panel()->sidebar()->searchField()->text().isEmpty());
    EXPECT_FALSE(panel()->sidebar()->clearButton()->isVisible());
    EXPECT_EQ(listed().size(), 8);
    EXPECT_EQ(selectedRows(), QStringList {"Conversation"});
    EXPECT_EQ(panel()->headerTitle(), QStringLiteral("Conversation"));
}

TEST_F(SettingsWindowTest, SpacesListEveryPaneAndShowTheClearButton)
{
    presenter.show(SettingsPane::appearance);
    // Spaces hold no search word, so nothing is filtered out, but the field is not empty and there
    // is something to clear.
    type(QStringLiteral("   "));
    EXPECT_EQ(listed().size(), 8);
    EXPECT_TRUE(panel()->sidebar()->clearButton()->isVisible());
}

TEST_F(SettingsWindowTest, PressingARowShowsItsPaneBuiltAfresh)
{
    presenter.show(SettingsPane::appearance);
    // QPointer turns null when the widget is deleted, which makes the deletion visible without
    // touching freed memory.
    QPointer<QWidget> appearance = panel()->paneView();
    QTest::mouseClick(row(QStringLiteral("Conversation")), Qt::LeftButton);
    EXPECT_EQ(panel()->selection(), SettingsPane::conversation);
    EXPECT_EQ(panel()->headerTitle(), QStringLiteral("Conversation"));
    EXPECT_EQ(selectedRows(), QStringList {"Conversation"});

    QTest::mouseClick(row(QStringLiteral("Appearance")), Qt::LeftButton);
    // The old view is deleted through the event loop, so it may still exist until these deletions
    // are run.
    settle();
    EXPECT_FALSE(appearance) << "the earlier Appearance pane is gone";
    EXPECT_EQ(selectedRows(), QStringList {"Appearance"});
    // Pressing the selected row again keeps it selected.
    QTest::mouseClick(row(QStringLiteral("Appearance")), Qt::LeftButton);
    // A plain checkable button would be unchecked by a second press.
    EXPECT_EQ(selectedRows(), QStringList {"Appearance"});
}

TEST_F(SettingsWindowTest, ShowingRebuildsTheSettingsOnTheRequestedPane)
{
    presenter.show(SettingsPane::appearance);
    QPointer<SettingsWindow> first = panel();
    // Leaves text in the search, so the empty field below can only come from a new panel.
    type(QStringLiteral("app"));
    presenter.show(SettingsPane::hosts);
    settle();
    EXPECT_FALSE(first);
    EXPECT_TRUE(panel()->sidebar()->searchField()->text().isEmpty());
    EXPECT_EQ(panel()->selection(), SettingsPane::hosts);
    EXPECT_EQ(selectedRows(), QStringList {"Hosts"});

    QPointer<SettingsWindow> second = panel();
    // Asks for the pane already on show, which must not be treated as nothing to do.
    presenter.show(SettingsPane::hosts);
    settle();
    EXPECT_FALSE(second) << "the pane already shown is built anew too";
    EXPECT_TRUE(presenter.isPresented());
}

TEST_F(SettingsWindowTest, AHiddenPaneOpensWithoutARow)
{
    // Voice is hidden while developer features are off, yet it can be asked for directly: the pane
    // opens and no row is selected in its place.
    presenter.show(SettingsPane::voice);
    EXPECT_EQ(panel()->headerTitle(), QStringLiteral("Voice"));
    EXPECT_FALSE(listed().contains(QStringLiteral("Voice")));
    EXPECT_TRUE(selectedRows().isEmpty());
    // The first change of the search that lists panes without it selects the first of them.
    type(QStringLiteral("dark"));
    EXPECT_EQ(panel()->selection(), SettingsPane::appearance);
}

TEST_F(SettingsWindowTest, TheUpdatesRowCarriesTheMarkWhileAnUpdateIsOnItsWay)
{
    presenter.show(SettingsPane::appearance);
    // The mark is there from the moment an update is found until the relaunch. Checking, a failure
    // and being up to date show none.
    const std::pair<AppUpdater::Phase, bool> phases[] = {
        {AppUpdater::Phase::checking, false},       {AppUpdater::Phase::available, true},
        {AppUpdater::Phase::downloading, true},     {AppUpdater::Phase::verifying, true},
        {AppUpdater::Phase::readyToRelaunch, true}, {AppUpdater::Phase::failed, false},
        {AppUpdater::Phase::upToDate, false},
    };
    for (const auto& [phase, marked] : phases) {
        // Set while the panel is open, so the row has to follow the updater by itself. Hosts is
        // checked each time to show that the mark belongs to one row.
        AppUpdater::shared().setPhase(phase);
        EXPECT_EQ(row(QStringLiteral("Updates"))->showsUpdateMark(), marked) << int(phase.kind);
        EXPECT_FALSE(row(QStringLiteral("Hosts"))->showsUpdateMark());
    }
}

TEST_F(SettingsWindowTest, ClosingByButtonBesideThePanelAndEscape)
{
    presenter.show(SettingsPane::appearance);
    QTest::mouseClick(panel()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(presenter.isPresented());
    EXPECT_FALSE(overlay->surface());

    presenter.show(SettingsPane::appearance);
    // The panel covers x from 100 to 999 and y from 24 to 755 of the surface. (500, 300) is inside
    // it, while (20, 400) is in the strip to its left.
    QTest::mouseClick(overlay->surface(), Qt::LeftButton, {}, QPoint(500, 300));
    EXPECT_TRUE(presenter.isPresented()) << "a click inside the panel keeps it";
    QTest::mouseClick(overlay->surface(), Qt::LeftButton, {}, QPoint(20, 400));
    EXPECT_FALSE(presenter.isPresented());

    presenter.show(SettingsPane::appearance);
    QLineEdit* search = panel()->sidebar()->searchField();
    search->setFocus();
    // The window's own focus widget is asked, since QApplication::focusWidget() is null while the
    // window is not active.
    ASSERT_EQ(window.focusWidget(), search);
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(presenter.isPresented()) << "the first Escape only ends the editing";
    EXPECT_NE(window.focusWidget(), search);
    // With the field no longer focused, Escape sent to the window closes the settings.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(presenter.isPresented());

    // With the settings gone, Escape reaches the window's own views again.
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(presenter.isPresented());
}

// Closed by Escape or by its button, the settings give the keyboard back to the terminal that had it,
// ahead of a field earlier in the window's focus chain: the next command typed reaches the shell.
TEST_F(SettingsWindowTest, ClosingGivesTheKeyboardBackToTheTerminalThatHadIt)
{
    // The line edit comes before the terminal in the focus chain, so simply moving to the first
    // field would be caught as the wrong answer.
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->addWidget(new QLineEdit);
    auto* terminal = new AppTerminalView;
    column->addWidget(terminal, 1);
    window.setCentralWidget(central);
    // QApplication::focusWidget() and keys sent to no particular widget both need an active
    // window.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Environment environment = processEnvironment();
    // A prompt of its own tells the test when the shell is ready to read; keys sent earlier could
    // be lost.
    environment.insert(QStringLiteral("PS1"), QStringLiteral("ready>"));
    terminal->startProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-i")}, environment, QDir::homePath());
    // The terminal must have the focus before the settings open, as that is what closing has to
    // restore.
    terminal->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return terminal->text().contains(QStringLiteral("ready>")); }))
        << terminal->text().toStdString();

    // Each way of closing gets its own round, and closedBy names it in a failure. Escape goes to
    // whichever widget has the focus, as a real key would.
    const struct {
        const char* closedBy;
        std::function<void()> close;
    } closings[] = {
        {"Escape", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"the close button", [this] { QTest::mouseClick(panel()->closeButton(), Qt::LeftButton); }},
    };
    int typed = 0;
    for (const auto& closing : closings) {
        presenter.show(SettingsPane::appearance);
        ASSERT_TRUE(panel());
        // Opening must have taken the focus away, or the check after closing would prove nothing.
        ASSERT_NE(QApplication::focusWidget(), terminal);
        closing.close();
        ASSERT_FALSE(presenter.isPresented()) << closing.closedBy;
        // Deleting the panel can move the focus once more, so the check waits until the deletions
        // have run.
        settle();
        EXPECT_EQ(QApplication::focusWidget(), terminal) << closing.closedBy;
        ++typed;
        // The rounds expect different text, "answer11" and then "answer22", so output left from
        // the first cannot pass for the second.
        const QString answer = QStringLiteral("answer%1").arg(typed * 10 + typed);
        // A null widget makes QTest send to the focused one, so the keys land wherever the focus
        // really is. Both %1 are replaced: round two types "echo answer$((2*10+2))", which does
        // not itself contain "answer22".
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("echo answer$((%1*10+%1))").arg(typed));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        // Only the shell turns the sum into its figures.
        EXPECT_TRUE(test::waitUntil([&] { return terminal->text().contains(answer); }))
            << closing.closedBy << ":\n" << terminal->text().toStdString();
    }
}

TEST_F(SettingsWindowTest, OtherKeysAndOtherWindowsAreLeftAlone)
{
    presenter.show(SettingsPane::appearance);
    // A top-level window without a parent, so its keys do not pass through the main window.
    QWidget other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_TRUE(presenter.isPresented());
    QTest::keyClick(&window, Qt::Key_A);
    EXPECT_TRUE(presenter.isPresented());
}

TEST_F(SettingsWindowTest, PanelSizeLeavesAMarginAndStopsAt900By760)
{
    // Each side loses 48, 24 for either margin, then is capped at 900 by 760 and kept from going
    // below zero. 1200 by 900 leaves 1152 by 852, capped to 900 by 760; 40 by 40 would give -8 and
    // becomes 0.
    const std::pair<QSize, QSize> cases[] = {
        {{1000, 700}, {900, 652}},
        {{1200, 900}, {900, 760}},
        {{40, 40}, {0, 0}},
        {{500, 300}, {452, 252}},
    };
    for (const auto& [area, panel] : cases)
        EXPECT_EQ(SettingsModalSurface::panelSize(area), panel) << area.width() << "x" << area.height();
}

TEST_F(SettingsWindowTest, OpeningClosesTheProjectSettings)
{
    // The project file lives in a temporary folder, so the test leaves the user's own projects
    // alone.
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    ProjectSettingsWindows::shared().show(store.general(), store, ProjectSettingsSection::mcp);
    // Makes sure the project settings were really open, as the checks after show would otherwise
    // pass for nothing.
    ASSERT_TRUE(ProjectSettingsWindows::shared().isShowing());
    presenter.show(SettingsPane::appearance);
    EXPECT_FALSE(ProjectSettingsWindows::shared().projectID());
    EXPECT_FALSE(ProjectSettingsWindows::shared().isShowing());
}

TEST_F(SettingsWindowTest, TheMenuCommandOpensAppearanceWithCtrlComma)
{
    QAction* command = SettingsCommands::settingsAction(&window);
    window.addAction(command);
    EXPECT_EQ(command->text(), QStringLiteral("Settings…"));
    EXPECT_EQ(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // Starts on another pane, so that ending on Appearance is the command's doing and not the
    // state it found.
    presenter.show(SettingsPane::hosts);
    command->trigger();
    EXPECT_EQ(panel()->selection(), SettingsPane::appearance);
}

} // namespace

namespace {

// A pane's view, told by its type: not every pane's view declares a meta-object of its own.
template <typename View>
bool isViewOf(QWidget* view)
{
    // Uses the C++ type information, which needs no Q_OBJECT in the class. A null view gives
    // false, so a pane without a view fails the check.
    return dynamic_cast<View*>(view) != nullptr;
}

// The pane's own view, found by its type (BrowserSettings declares no meta-object of its own).
bool showsBrowserSettings(const SettingsWindow& window)
{
    // findChildren searches the whole tree, so a browser pane would be found at whatever depth the
    // window holds it.
    const QList<QWidget*> views = window.findChildren<QWidget*>();
    return std::any_of(views.begin(), views.end(), [](QWidget* view) { return dynamic_cast<BrowserSettings*>(view); });
}

} // namespace

// Builds each SettingsWindow directly, with no overlay or presenter, and never shows it: choosing
// the view for a pane happens in the constructor. Hidden panes are covered in the same way as
// listed ones.
TEST(SettingsWindowPanes, EveryPaneShowsItsOwnViewAndOnlyBrowserShowsTheBrowserPane)
{
    // Pairs each pane with a check for its view's type. The template's instances share one
    // signature, so plain function pointers can hold them.
    const std::pair<SettingsPane, bool (*)(QWidget*)> ownViews[] = {
        { SettingsPane::account, &isViewOf<AccountSettings> },
        { SettingsPane::appearance, &isViewOf<AppearanceSettings> },
        { SettingsPane::shell, &isViewOf<ShellSettings> },
        { SettingsPane::updates, &isViewOf<UpdateSettings> },
        { SettingsPane::engines, &isViewOf<EnginesSettings> },
        { SettingsPane::claude, &isViewOf<ClaudeSettings> },
        { SettingsPane::conversation, &isViewOf<ConversationSettings> },
        { SettingsPane::macAgent, &isViewOf<MacAgentSettings> },
        { SettingsPane::voice, &isViewOf<LiveVoiceSettings> },
        { SettingsPane::browser, &isViewOf<BrowserSettings> },
        { SettingsPane::hosts, &isViewOf<HostsSettings> },
        { SettingsPane::phone, &isViewOf<PhoneSettings> },
        { SettingsPane::usage, &isViewOf<UsageSettings> },
    };
    // The loop runs over the enum and not over the table, so a pane added without an entry stops
    // at the assertion below.
    for (const SettingsPane pane : allCases<SettingsPane>()) {
        SettingsWindow window(pane);
        const auto own = std::find_if(std::begin(ownViews), std::end(ownViews),
            [pane](const auto& entry) { return entry.first == pane; });
        ASSERT_NE(own, std::end(ownViews)) << toString(pane).toStdString();
        EXPECT_TRUE(own->second(window.paneView())) << toString(pane).toStdString();
        // Looks through the whole window and not just the current view, so a browser pane built
        // alongside another pane is caught too.
        EXPECT_EQ(showsBrowserSettings(window), pane == SettingsPane::browser) << toString(pane).toStdString();
    }
}
