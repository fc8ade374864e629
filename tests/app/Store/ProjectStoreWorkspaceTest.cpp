// Sessions, panes and view modes; browser tabs and editor files; engine
// accounts, switches and project tools; folder lookups.
#include "app/Design/WorkDesignStudioController.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Foundation/Defaults.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Models/SearchEngine.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/StoreAccounts.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// These tests cover what lives inside a project: sessions and panes, browser tabs, editor files,
// engine accounts and switches, and tools, along with finding a project by folder. The helpers
// build a project whose sessions have one-letter titles, so pane order can be checked as a short
// string such as "CBA". Edits that no setter offers are made on a copy of the project list, which
// setProjects then writes back. Many checks call save() first, so that hasPendingSave() tells
// about the next call alone.
class ProjectStoreWorkspace : public ::testing::Test {
protected:
    void TearDown() override { test::clearStandardDefaults(); }

    // A project whose sessions are titled by the letters given.
    QUuid projectWith(const QString& letters, PaneLayout layout = PaneLayout::single)
    {
        // The number of projects goes into the path to keep it unique, since adding a known path
        // would return the older project. What comes back is a copy, so the edits below reach the
        // store through setProjects.
        Project p = store.addProject(QStringLiteral("/work/p%1").arg(store.projects().size()));
        // A new project arrives with a session of its own. Clearing it leaves the selection map
        // pointing at a session that is gone, so tests that depend on the focus select a session
        // first.
        p.sessions.clear();
        for (const QChar letter : letters)
            p.sessions.push_back(SessionSpec::make(QString(letter), SessionSpec::Kind::shell()));
        p.layout = layout;
        auto projects = store.projects();
        // addProject appends, so the last entry is the project just made.
        projects.back() = p;
        store.setProjects(projects);
        return p.id;
    }

    // Returns the first session with this title, or a null id when there is none.
    QUuid session(const QUuid& projectID, const QString& title) const
    {
        const Project project = *store.project(projectID);
        for (const SessionSpec& s : project.sessions)
            if (s.title == title)
                return s.id;
        return {};
    }

    // Joins the titles in pane order, so a swap of A and C in "ABC" reads "CBA".
    QString order(const QUuid& projectID) const
    {
        QString out;
        const Project project = *store.project(projectID);
        for (const SessionSpec& s : project.sessions)
            out += s.title;
        return out;
    }

    // Asks selectedSessionID and not the raw map, so a stale map entry shows up as the session the
    // store falls back to. The dash means that no session could be found.
    QString selected(const QUuid& projectID) const
    {
        const Project project = *store.project(projectID);
        const auto id = store.selectedSessionID(project);
        for (const SessionSpec& s : project.sessions)
            if (id == s.id)
                return s.title;
        return QStringLiteral("-");
    }

    // The folder has to come first, as the store's path is taken from it during construction.
    QTemporaryDir dir;
    ProjectStore store {dir.filePath(QStringLiteral("projects.json"))};
};

// ---- Sessions -------------------------------------------------------------------------

TEST_F(ProjectStoreWorkspace, NewSessionTitlesAreUniqueWithinTheProject)
{
    struct Case {
        QStringList existing;
        std::optional<QString> asked;
        const char* title;
    };
    // Numbers start at 2 and the first free one is taken: with "shell" and "shell 2" present the
    // result is "shell 3". An asked title that already ends in a number is not counted up but gets
    // its own suffix, "shell 2 2". The comparison is case-sensitive, and the "run %1" row makes
    // sure that a title which looks like a QString placeholder stays literal.
    const Case cases[] = {
        {{QStringLiteral("shell"), QStringLiteral("shell 2")}, std::nullopt, "shell 3"},
        {{QStringLiteral("shell 2")}, std::nullopt, "shell"},
        {{QStringLiteral("shell 2")}, QStringLiteral("shell 2"), "shell 2 2"},
        {{QStringLiteral("Shell")}, QStringLiteral("shell"), "shell"},
        {{}, QStringLiteral("build"), "build"},
        {{QStringLiteral("run %1")}, QStringLiteral("run %1"), "run %1 2"},
    };
    for (const auto& c : cases) {
        Project p = store.addProject(QStringLiteral("/work/t%1").arg(store.projects().size()));
        p.sessions.clear();
        for (const QString& title : c.existing)
            p.sessions.push_back(SessionSpec::make(title, SessionSpec::Kind::shell()));
        auto projects = store.projects();
        projects.back() = p;
        store.setProjects(projects);
        // The title is passed as asked, without a value in the first two rows, where the store
        // uses "shell" for a shell session.
        const auto spec = store.addSession(SessionSpec::Kind::shell(), c.asked, std::nullopt, p.id);
        ASSERT_TRUE(spec);
        EXPECT_EQ(spec->title, QString::fromLatin1(c.title));
        EXPECT_EQ(spec->provider, HarnessProvider::claude);
        EXPECT_FALSE(spec->role);
    }
    // Without a matching project no session is made and the result is empty.
    EXPECT_FALSE(store.addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, QUuid::createUuid()));
    const QUuid profile = QUuid::createUuid();
    // A command session without an asked title is named after the first word of its command, here
    // "npm". The General project takes sessions like any other.
    const auto onGeneral = store.addSession(SessionSpec::Kind::command(QStringLiteral("npm run dev")), std::nullopt,
                                            profile, store.general().id);
    EXPECT_EQ(onGeneral->title, QStringLiteral("npm"));
    EXPECT_EQ(onGeneral->profileID, profile);
    // Beyond the General project's single pane, so swapped into it.
    EXPECT_EQ(store.general().sessions.front(), *onGeneral);
}

TEST_F(ProjectStoreWorkspace, SelectingSwapsHiddenSessionsIntoTheFocusedPane)
{
    struct Case {
        const char* name;
        PaneLayout layout;
        const char* first;  // selected beforehand
        const char* chosen;
        const char* order;
    };
    // A hidden session changes places with the one in the focused pane. In columns B sits in the
    // second pane, so choosing C gives "ACB"; in a single pane with A in focus it gives "CBA". A
    // session that is already visible gets the focus and the order stays.
    const Case cases[] = {
        {"single", PaneLayout::single, "A", "C", "CBA"},
        {"columns", PaneLayout::columns, "B", "C", "ACB"},
        {"visible pane", PaneLayout::columns, "A", "B", "ABC"},
        {"grid", PaneLayout::grid, "A", "C", "ABC"},
        {"unknown session", PaneLayout::single, "A", "?", "ABC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QUuid p = projectWith(QStringLiteral("ABC"), c.layout);
        store.selectSession(session(p, QString::fromLatin1(c.first)), p);
        // No session is titled "?", so that row uses a random id.
        const QUuid chosen = c.chosen[0] == '?' ? QUuid::createUuid() : session(p, QString::fromLatin1(c.chosen));
        store.selectSession(chosen, p);
        EXPECT_EQ(order(p), QString::fromLatin1(c.order));
        // The map takes the chosen id even when the project has no such session; the functions
        // that read the selection deal with that.
        EXPECT_EQ(store.selectedSession().value(p), chosen);
    }
}

TEST_F(ProjectStoreWorkspace, AddingASessionShowsItAtOnce)
{
    const QUuid single = projectWith(QStringLiteral("AB"));
    // Puts the focus on the first pane, so the new session C is appended as the third and then
    // swapped with A.
    store.selectSession(session(single, QStringLiteral("A")), single);
    store.addSession(SessionSpec::Kind::shell(), QStringLiteral("C"), std::nullopt, single);
    EXPECT_EQ(order(single), QStringLiteral("CBA"));
    EXPECT_EQ(selected(single), QStringLiteral("C"));

    const QUuid grid = projectWith(QStringLiteral("AB"), PaneLayout::grid);
    store.addSession(SessionSpec::Kind::shell(), QStringLiteral("C"), std::nullopt, grid);
    EXPECT_EQ(order(grid), QStringLiteral("ABC"));
    // The grid has room for a third pane, so C stays where it was appended and the focus moves to
    // index 2.
    EXPECT_EQ(store.focusedPaneIndex(*store.project(grid)), 2);
}

TEST_F(ProjectStoreWorkspace, ClosingRepointsTheSelection)
{
    struct Case {
        const char* name;
        const char* selectedBefore;
        const char* closed;
        const char* selectedAfter; // "-" for no map entry
    };
    // When the selected session closes, the one that moves into its place is selected: closing B
    // in "ABC" selects C. The last one has no successor, so closing C selects B. Closing another
    // session leaves the selection alone.
    const Case cases[] = {
        {"selected middle", "B", "B", "C"},
        {"selected last", "C", "C", "B"},
        {"unselected", "A", "C", "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With the grid all three sessions are visible, so selecting one does not reorder them and
        // the neighbours stay predictable.
        const QUuid p = projectWith(QStringLiteral("ABC"), PaneLayout::grid);
        store.selectSession(session(p, QString::fromLatin1(c.selectedBefore)), p);
        // A new spy for each row, so the expected count is one every time.
        QSignalSpy closing(&store, &ProjectStore::sessionClosing);
        const QUuid closed = session(p, QString::fromLatin1(c.closed));
        store.closeSession(closed, p);
        EXPECT_EQ(closing.count(), 1);
        EXPECT_EQ(selected(p), QString::fromLatin1(c.selectedAfter));
        EXPECT_EQ(store.project(p)->sessions.size(), 2u);
    }
    const QUuid only = projectWith(QStringLiteral("A"));
    store.selectSession(session(only, QStringLiteral("A")), only);
    store.closeSession(session(only, QStringLiteral("A")), only);
    // With no session left the entry is taken out of the map and not kept with a null id.
    EXPECT_FALSE(store.selectedSession().contains(only));
}

TEST_F(ProjectStoreWorkspace, SelectionReadersTolerateStaleEntries)
{
    const QUuid p = projectWith(QStringLiteral("ABC"));
    store.selectSession(session(p, QStringLiteral("B")), p); // beyond the single pane: swapped to front
    EXPECT_EQ(order(p), QStringLiteral("BAC"));
    Project changed = *store.project(p);
    // B was swapped to the front, so this erases the selected session. Going through setProjects
    // skips the repointing that closeSession does and leaves B's id in the map.
    changed.sessions.erase(changed.sessions.begin());
    auto projects = store.projects();
    projects.back() = changed;
    store.setProjects(projects);
    // The stale id matches no session, so the readers fall back to the first one, A, in pane 0.
    EXPECT_EQ(selected(p), QStringLiteral("A"));
    EXPECT_EQ(store.focusedPaneIndex(*store.project(p)), 0);

    const QUuid columns = projectWith(QStringLiteral("ABC"), PaneLayout::columns);
    store.selectSession(session(columns, QStringLiteral("B")), columns);
    EXPECT_EQ(store.focusedPaneIndex(*store.project(columns)), 1);
    // B is at index 1, which a single pane does not show. The reported pane must be one that
    // exists, so it becomes 0 without B being swapped to the front.
    store.setLayout(PaneLayout::single, columns);
    EXPECT_EQ(store.focusedPaneIndex(*store.project(columns)), 0);
}

TEST_F(ProjectStoreWorkspace, RenamingSessionsTrims)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    const QUuid a = session(p, QStringLiteral("A"));
    store.renameSession(a, p, QStringLiteral("   "));
    EXPECT_EQ(order(p), QStringLiteral("A"));
    store.renameSession(a, p, QStringLiteral("  build \n"));
    EXPECT_EQ(order(p), QStringLiteral("build"));
    // Clears the pending flag. The rename that follows names an unknown session and changes
    // nothing, yet it still schedules a save.
    store.save();
    store.renameSession(QUuid::createUuid(), p, QStringLiteral("x"));
    EXPECT_TRUE(store.hasPendingSave());
}

TEST_F(ProjectStoreWorkspace, ViewModesAndLayouts)
{
    const QUuid local = projectWith(QStringLiteral("A"));
    const QUuid remote = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv"), QStringLiteral("r")).id;
    auto& studio = WorkDesignStudioController::shared();
    // The studio state is kept per project id in a shared controller. It starts open with a
    // selection, so the checks can tell closing apart from clearing.
    studio.save({true, QUuid::createUuid()}, remote);

    // A remote project stays in agent mode when terminals are asked for. The studio is closed all
    // the same, and its selected id is kept.
    store.setViewMode(ProjectViewMode::terminals, remote);
    EXPECT_EQ(store.project(remote)->viewMode, ProjectViewMode::agent);
    EXPECT_FALSE(studio.state(remote).isOpen);
    EXPECT_TRUE(studio.state(remote).selectedID);

    store.setViewMode(ProjectViewMode::terminals, local);
    EXPECT_EQ(store.project(local)->viewMode, ProjectViewMode::terminals);

    studio.save({true, std::nullopt}, local);
    store.save();
    // The mode is already terminals, so nothing needs saving, but the call still has to close the
    // studio that was opened on top of it.
    store.setViewMode(ProjectViewMode::terminals, local);
    EXPECT_FALSE(studio.state(local).isOpen);
    EXPECT_FALSE(store.hasPendingSave());

    // The layout was single from the start: setLayout schedules a save without comparing, unlike
    // setViewMode.
    store.setLayout(PaneLayout::single, local);
    EXPECT_TRUE(store.hasPendingSave());
}

// ---- Browser tabs and editor files ---------------------------------------------------------

TEST_F(ProjectStoreWorkspace, EnsuringATabCreatesOneAtTheProjectAddress)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    // The project has no tabs yet, so one is created at the project's address and selected. The
    // next call finds it and adds nothing.
    const auto tab = store.ensureBrowserTab(p);
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->address, QStringLiteral("localhost:3000"));
    EXPECT_EQ(store.project(p)->selectedBrowserTabID, tab->id);
    EXPECT_EQ(store.ensureBrowserTab(p), tab);
    EXPECT_EQ(store.project(p)->browserTabs.size(), 1u);

    store.addBrowserTab(p, QStringLiteral("https://b.dev"), false);
    // The unknown id is stored as the selection. selectedBrowserTab then falls back to the first
    // tab without changing the project, while ensureBrowserTab also writes that tab back as the
    // selection.
    store.selectBrowserTab(QUuid::createUuid(), p);
    EXPECT_EQ(ProjectStore::selectedBrowserTab(*store.project(p)), tab);
    EXPECT_NE(store.project(p)->selectedBrowserTabID, tab->id);
    EXPECT_EQ(store.ensureBrowserTab(p), tab);
    EXPECT_EQ(store.project(p)->selectedBrowserTabID, tab->id);
    EXPECT_FALSE(store.ensureBrowserTab(QUuid::createUuid()));
}

TEST_F(ProjectStoreWorkspace, NewTabsOpenTheChosenSearchEngine)
{
    struct Case {
        const char* engine;
        SearchEngine page;
    };
    // The last row is an engine name that is not known and ends up at Google.
    const Case cases[] = {{"bing", SearchEngine::bing}, {"brave", SearchEngine::brave},
                          {"duckduckgo", SearchEngine::duckduckgo}, {"altavista", SearchEngine::google}};
    const QUuid p = projectWith(QStringLiteral("A"));
    for (const auto& c : cases) {
        // The setting is read when a tab is opened, so one project can serve for all rows.
        AppSettings::shared().setSearchEngineName(QString::fromLatin1(c.engine));
        EXPECT_EQ(store.addBrowserTab(p, std::nullopt, false)->address, homePage(c.page)) << c.engine;
    }
    EXPECT_FALSE(store.addBrowserTab(QUuid::createUuid(), std::nullopt, true));
}

TEST_F(ProjectStoreWorkspace, AddingTabsKeepsOrTakesTheSelection)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    const auto first = store.addBrowserTab(p, QStringLiteral("a"), false);
    // The tab was added without asking for the selection but gets it, because there was none. The
    // second tab does not, and the third takes it by asking.
    EXPECT_EQ(store.project(p)->selectedBrowserTabID, first->id) << "no selection yet";
    store.addBrowserTab(p, QStringLiteral("b"), false);
    EXPECT_EQ(store.project(p)->selectedBrowserTabID, first->id);
    const auto third = store.addBrowserTab(p, QStringLiteral("c"), true);
    EXPECT_EQ(store.project(p)->selectedBrowserTabID, third->id);
}

TEST_F(ProjectStoreWorkspace, ClosingTabs)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    const auto a = store.addBrowserTab(p, QStringLiteral("a"), true);
    const auto b = store.addBrowserTab(p, QStringLiteral("b"), false);
    const auto c = store.addBrowserTab(p, QStringLiteral("c"), false);
    const QUuid other = QUuid::createUuid();
    // Two agents share the tab that is about to close and a third points elsewhere, so the test
    // can tell whether just the matching entries go.
    store.setAgentBrowserTabs({{p, {{QStringLiteral("x"), a->id}, {QStringLiteral("y"), a->id}, {QStringLiteral("z"), other}}}});
    QSignalSpy closing(&store, &ProjectStore::browserTabClosing);

    store.closeBrowserTab(a->id, p);
    // Closing the selected first tab selects b, which moves into its place. The entries of agents
    // x and y are dropped with the tab, while z keeps its own.
    EXPECT_EQ(store.project(p)->selectedBrowserTabID, b->id);
    EXPECT_EQ(store.agentBrowserTabs().value(p), (QHash<QString, QUuid> {{QStringLiteral("z"), other}}));
    store.closeBrowserTab(c->id, p);
    EXPECT_EQ(store.project(p)->selectedBrowserTabID, b->id);
    EXPECT_EQ(closing.count(), 2);

    AppSettings::shared().setSearchEngineName(QStringLiteral("brave"));
    // b is the last tab. A project does not stay without one here: a new tab at the chosen search
    // engine's home page replaces it and is selected.
    store.closeBrowserTab(b->id, p);
    const auto tabs = store.project(p)->browserTabs;
    ASSERT_EQ(tabs.size(), 1u);
    EXPECT_EQ(tabs[0].address, homePage(SearchEngine::brave));
    EXPECT_EQ(store.project(p)->selectedBrowserTabID, tabs[0].id);

    store.closeBrowserTab(QUuid::createUuid(), p);
    // The three signals come from a, c and b; closing a tab the project does not have emits
    // nothing.
    EXPECT_EQ(closing.count(), 3);
    EXPECT_FALSE(store.agentBrowserTabs().contains(QUuid::createUuid()));
}

TEST_F(ProjectStoreWorkspace, StoringATabAddress)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    const auto tab = store.ensureBrowserTab(p);
    store.setBrowserAddress(QStringLiteral("localhost:3000"), tab->id, p);
    EXPECT_EQ(store.project(p)->browserAddress, QStringLiteral("localhost:3000"));
    // The address is written in two places, the tab and the project's own browserAddress, and the
    // two must agree for the selected tab.
    store.setBrowserAddress(QStringLiteral("https://c.dev"), tab->id, p);
    EXPECT_EQ(store.project(p)->browserAddress, QStringLiteral("https://c.dev"));
    EXPECT_EQ(store.project(p)->browserTabs[0].address, QStringLiteral("https://c.dev"));
    // An unknown tab leaves the project's address alone as well, so the address from the previous
    // call remains.
    store.setBrowserAddress(QStringLiteral("https://d.dev"), QUuid::createUuid(), p);
    EXPECT_EQ(store.project(p)->browserAddress, QStringLiteral("https://c.dev"));
}

TEST_F(ProjectStoreWorkspace, EditorFilesAreListedOnceAndReleasedByTheLastProject)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    const QUuid q = projectWith(QStringLiteral("A"));
    // The fourth entry is already listed, so opening it again adds no second line and moves the
    // selection back to "/f/a".
    for (const char* file : {"/f/a", "/f/b", "/f/c", "/f/a"})
        store.openEditorFile(QString::fromLatin1(file), p);
    EXPECT_EQ(store.project(p)->editorFiles, (QStringList {QStringLiteral("/f/a"), QStringLiteral("/f/b"), QStringLiteral("/f/c")}));
    EXPECT_EQ(store.project(p)->selectedEditorFile, QStringLiteral("/f/a"));

    store.selectEditorFile(QStringLiteral("/f/b"), p);
    // A file that is not listed is ignored, in contrast to selectBrowserTab, which stores an id it
    // does not know.
    store.selectEditorFile(QStringLiteral("/f/unlisted"), p);
    EXPECT_EQ(store.project(p)->selectedEditorFile, QStringLiteral("/f/b"));

    // A second project now lists the same file, so closing it in the first must not release it
    // yet.
    store.openEditorFile(QStringLiteral("/f/b"), q);
    QSignalSpy released(&store, &ProjectStore::editorFileReleased);
    store.closeEditorFile(QStringLiteral("/f/b"), p);
    // "/f/c" follows "/f/b" in the list and takes over the selection. Further down, closing "/f/c"
    // at the end of the list falls back to "/f/a", and closing that one leaves no selection.
    EXPECT_EQ(store.project(p)->selectedEditorFile, QStringLiteral("/f/c"));
    EXPECT_EQ(released.count(), 0) << "still open in the other project";
    store.closeEditorFile(QStringLiteral("/f/b"), q);
    EXPECT_EQ(released.count(), 1);
    store.closeEditorFile(QStringLiteral("/f/c"), p);
    EXPECT_EQ(store.project(p)->selectedEditorFile, QStringLiteral("/f/a"));
    store.closeEditorFile(QStringLiteral("/f/a"), p);
    EXPECT_FALSE(store.project(p)->selectedEditorFile);
    store.closeEditorFile(QStringLiteral("/f/never"), p);
    // The releases are "/f/b" from the second project, then "/f/c", "/f/a" and "/f/never". A file
    // no project lists counts as released, even though it had not been opened.
    EXPECT_EQ(released.count(), 4);
}

// ---- Engines, accounts and tools -----------------------------------------------------------

TEST_F(ProjectStoreWorkspace, AccountsAreStoredAndClaudeTerminalsFollow)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    // A whole project moves only to an account that exists.
    const QUuid account = ClaudeProfiles::shared().addProfile(QStringLiteral("Work"))->id;
    const QUuid codexAccount = CodexProfiles::shared().addProfile(QStringLiteral("Work"))->id;
    const QUuid geminiAccount = GeminiProfiles::shared().addProfile(QStringLiteral("Work"))->id;
    // Connected before the first switch, so the counts below cover the whole test.
    QSignalSpy applied(&store, &ProjectStore::claudeProfileApplied);

    ProjectEngineChoice::setProfile(store, HarnessProvider::claude, account, p, true, EngineProfileSwitch::Scope::project);
    EXPECT_EQ(store.project(p)->claudeProfileID, account);
    // The signal tells that a Claude account was applied to the project, which is what its
    // terminals follow.
    EXPECT_EQ(applied.count(), 1);
    // The project's switch ends from the event loop; a second one waits for it.
    ASSERT_TRUE(test::waitUntil([&] { return !HarnessSession::wholeProjectSwitches().contains(p); }));
    store.save();
    ProjectEngineChoice::setProfile(store, HarnessProvider::claude, account, p, true, EngineProfileSwitch::Scope::project);
    EXPECT_FALSE(store.hasPendingSave()) << "the same account changes nothing";
    ProjectEngineChoice::setProfile(store, HarnessProvider::claude, std::nullopt, p, false, EngineProfileSwitch::Scope::conversation);
    EXPECT_FALSE(store.project(p)->claudeProfileID) << "the default account is stored as no id";

    ProjectEngineChoice::setProfile(store, HarnessProvider::codex, codexAccount, p, true, EngineProfileSwitch::Scope::project);
    ProjectEngineChoice::setProfile(store, HarnessProvider::gemini, geminiAccount, store.general().id, true, EngineProfileSwitch::Scope::project);
    EXPECT_EQ(store.project(p)->codexProfileID, codexAccount);
    EXPECT_EQ(store.general().geminiProfileID, geminiAccount);
    // The count has grown by one since the first switch, although four more calls were made: the
    // repeated account, the return to the default, and the Codex and Gemini changes, which are
    // stored without this signal.
    EXPECT_EQ(applied.count(), 2);
}

TEST_F(ProjectStoreWorkspace, OneEngineAlwaysStaysOn)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    // An engine without a choice of its own in the project follows the app-wide setting, so Gemini
    // starts out off and Claude and Codex are the two engines that count.
    AppSettings::shared().setGeminiAgentsEnabled(false);
    ProjectEngineChoice::setAgents(store, HarnessProvider::claude, false, p);
    // The switches hold three states: on, off and no choice. Comparing with false asks for a
    // stored off, while EXPECT_FALSE on the field itself asks for no stored choice.
    EXPECT_EQ(store.project(p)->claudeAgents, false);
    EXPECT_TRUE(QFile::exists(store.filePath())) << "engine switches save at once";
    // Claude is off in the project and Gemini app-wide, so this would leave no engine. The call is
    // refused and Codex keeps having no choice stored.
    ProjectEngineChoice::setAgents(store, HarnessProvider::codex, false, p);
    EXPECT_FALSE(store.project(p)->codexAgents) << "Codex was the last engine on";
    // Switching Gemini on for the project outweighs the app-wide setting, so Codex can now be
    // turned off.
    ProjectEngineChoice::setAgents(store, HarnessProvider::gemini, true, p);
    ProjectEngineChoice::setAgents(store, HarnessProvider::codex, false, p);
    EXPECT_EQ(store.project(p)->codexAgents, false);
    ProjectEngineChoice::setAgents(store, HarnessProvider::gemini, std::nullopt, p);
    EXPECT_EQ(store.project(p)->geminiAgents, true) << "with agy off app-wide, no choice would switch it off";
    // With Codex on again, Gemini's choice can be dropped, the same call that was refused two
    // steps earlier.
    ProjectEngineChoice::setAgents(store, HarnessProvider::codex, true, p);
    ProjectEngineChoice::setAgents(store, HarnessProvider::gemini, std::nullopt, p);
    EXPECT_FALSE(store.project(p)->geminiAgents);
}

TEST_F(ProjectStoreWorkspace, AgentDefaultsAlwaysStoreFullAccess)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    // The model is stored as asked, but plan is replaced by bypassPermissions. Repeating the call
    // with the stored values therefore changes nothing and schedules no save.
    store.setAgentDefaults(HarnessModel::sonnet, HarnessPermission::plan, p);
    EXPECT_EQ(store.project(p)->agentModel, HarnessModel::sonnet);
    EXPECT_EQ(store.project(p)->agentPermission, HarnessPermission::bypassPermissions);
    store.save();
    store.setAgentDefaults(HarnessModel::sonnet, HarnessPermission::bypassPermissions, p);
    EXPECT_FALSE(store.hasPendingSave());

    store.setProfileConnectors(true, p);
    EXPECT_EQ(store.project(p)->profileConnectors, true);
    EXPECT_FALSE(store.hasPendingSave()) << "saved at once";
}

TEST_F(ProjectStoreWorkspace, ProjectToolsAreKeptOncePerId)
{
    const QUuid p = projectWith(QStringLiteral("A"));
    const ProjectCLIRecord gh {QStringLiteral("gh"), std::nullopt, true};
    store.addCLI(gh, p);
    // The same id with other contents is ignored and not merged: the first record stays as it was.
    store.addCLI({QStringLiteral("gh"), CustomCLI {}, false}, p);
    store.addCLI({QStringLiteral("fly"), std::nullopt, true}, p);
    EXPECT_EQ(store.project(p)->clis, (std::vector<ProjectCLIRecord> {gh, {QStringLiteral("fly"), std::nullopt, true}}));

    store.setCLIAgents(false, QStringLiteral("fly"), p);
    EXPECT_FALSE(store.project(p)->clis[1].agents);

    auto projects = store.projects();
    // Adds a second "gh" directly, which addCLI would not allow, to show that removeCLI takes out
    // every record with the id. "fly" is what remains.
    projects.back().clis.push_back(gh);
    store.setProjects(projects);
    store.removeCLI(QStringLiteral("gh"), p);
    EXPECT_EQ(store.project(p)->clis.size(), 1u);
    store.save();
    // No tool has this id, so no record changes, but the call schedules a save anyway.
    store.setCLIAgents(true, QStringLiteral("none"), p);
    EXPECT_TRUE(store.hasPendingSave());
}

TEST_F(ProjectStoreWorkspace, FoldersFindTheirProjectAndAccount)
{
    // Two accounts the Claude profile store knows, since a switch checks that its account exists.
    const QUuid outerAccount = QUuid::createUuid();
    const QUuid selectedAccount = QUuid::createUuid();
    // The shared store lives as long as the process, read by whichever test first needed it.
    EngineProfileStore& claude = ClaudeProfiles::shared();
    // Other tests may have left accounts in the shared store. It is cut down to the default
    // account before the two known ones are added.
    test::StoreAccounts::keepOnly(claude, {claude.defaultProfileID()});
    for (const auto& [id, name] : {std::pair {outerAccount, "Outer"}, std::pair {selectedAccount, "Selected"}})
        test::StoreAccounts::put(claude, id, QString::fromLatin1(name), test::home() + QStringLiteral("/claude-") + name);
    const QUuid outer = store.addProject(QStringLiteral("/work/app")).id;
    const QUuid inner = store.addProject(QStringLiteral("/work/app/sub")).id;
    const QUuid elsewhere = store.addProject(QStringLiteral("/srv/site")).id;
    ProjectEngineChoice::setProfile(store, HarnessProvider::claude, outerAccount, outer, true, EngineProfileSwitch::Scope::conversation);
    ProjectEngineChoice::setProfile(store, HarnessProvider::claude, selectedAccount, elsewhere, true, EngineProfileSwitch::Scope::conversation);
    // A path that lies in no project takes the account of the selected project, so the selection
    // is part of what the table expects.
    store.setSelectedProjectID(elsewhere);

    struct Case {
        std::optional<QString> path;
        std::optional<QUuid> account;
        std::optional<QUuid> cliProject;
    };
    // The first path lies in both nested projects: cliProject picks the deeper one, while the
    // account found is the outer project's. "/work/app/sub/../x" is cleaned first and so belongs
    // to the outer project. "/work/application" shares the letters of "/work/app" but is not
    // inside it, so the account comes from the selected project; cliProject has no such fallback
    // and finds nothing.
    const Case cases[] = {
        {QStringLiteral("/work/app/sub/src"), outerAccount, inner},
        {QStringLiteral("/work/app"), outerAccount, outer},
        {QStringLiteral("/work/app/sub/../x"), outerAccount, outer},
        {QStringLiteral("/work/application"), selectedAccount, std::nullopt},
        {std::nullopt, selectedAccount, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.path.value_or(QStringLiteral("(none)"))));
        // These lookups are static and take no store, yet they have to answer from the store this
        // fixture created.
        EXPECT_EQ(ProjectStore::claudeProfileID(c.path), c.account);
        const auto project = ProjectStore::cliProject(c.path);
        EXPECT_EQ(project ? std::optional(project->id) : std::nullopt, c.cliProject);
    }
    // A matched project without an account means the default one.
    ProjectEngineChoice::setProfile(store, HarnessProvider::claude, std::nullopt, outer, true, EngineProfileSwitch::Scope::conversation);
    // The path still matches the outer project, so the search ends there with no account and does
    // not go on to the selected project, which has one.
    EXPECT_FALSE(ProjectStore::claudeProfileID(QStringLiteral("/work/app/x")));
    EXPECT_FALSE(ProjectStore::codexProfileID(QStringLiteral("/work/app/x")));
    // With no match and no selection there is nothing left to take an account from, so the result
    // is empty.
    store.setSelectedProjectID(std::nullopt);
    EXPECT_FALSE(ProjectStore::geminiProfileID(QStringLiteral("/nowhere")));
}

} // namespace
