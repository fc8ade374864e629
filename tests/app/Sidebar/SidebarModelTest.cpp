// The sidebar model over a real store, terminal registry and conversation
// registry: filter, folding, activity and its expiry, row figures, opening
// entries, sections, menus, drops, sheets and removal.
#include "core/Agent/BuildJob.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "core/Foundation/Defaults.h"
#include "app/Design/DesignProjectStore.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Parts/HarnessThreads.h"
#include "app/Host/HostRegistry.h"
#include "app/Models/AppSettings.h"
#include "app/Style/Symbols.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalRegistry.h"
#include "tests/support/HermeticShell.h"
#include "tests/support/TestEnvironment.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/System/AppActions.h"
#include "app/Views/Sidebar/SidebarModel.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Gives each test a fresh ProjectStore on a file in its own temporary folder, a terminal registry
// and a model over both. AppSettings, HostRegistry, EditorRegistry and the HarnessSession registry
// are shared by the whole process, so what a test puts there outlives the fixture unless TearDown
// clears it.
class SidebarModelTest : public ::testing::Test {
protected:
    void SetUp() override { AppSettings::shared().setShellPath(test::hermeticShell()); }

    void TearDown() override
    {
        terminals.terminateEverything();
        HarnessSession::closeAll();
        HostRegistry::shared().hosts.clear();
        // setDirty is keyed by host and path. Clearing the one key the removal test sets keeps it
        // from showing up as unsaved work in another test.
        EditorRegistry::shared().setDirty({QStringLiteral("local"), QStringLiteral("/work/app/main.c")}, false);
        test::clearStandardDefaults();
    }

    // Returns a copy taken at this moment; later changes are read through store.project(id).
    Project add(const QString& path, const QString& name, const std::optional<QUuid>& areaID = std::nullopt)
    {
        return store.addProject(path, name, areaID);
    }

    // The store takes areas as a whole list, so this reads it, appends and writes it back. The id
    // is the one the new Area was built with.
    QUuid addArea(const QString& name)
    {
        Area area;
        area.name = name;
        auto areas = store.areas();
        areas.push_back(area);
        store.setAreas(areas);
        return area.id;
    }

    // A conversation of the project in the registry, as the workspace makes them.
    HarnessSession& conversation(const Project& project)
    {
        return HarnessSession::add(std::make_unique<HarnessSession>(project.id, project.path));
    }

    QStringList names(const std::vector<Project>& projects) const
    {
        QStringList out;
        for (const Project& p : projects)
            out << p.name;
        return out;
    }

    // One line per item that shows its flags as well: "— " before an item with a separator above
    // it, " !" after a destructive one, as in "— Remove Project !".
    static QStringList titles(const std::vector<SidebarMenuItem>& items)
    {
        QStringList out;
        for (const SidebarMenuItem& item : items)
            out << (item.separatorBefore ? QStringLiteral("— ") : QString()) + item.title
                    + (item.isDestructive ? QStringLiteral(" !") : QString());
        return out;
    }

    // The id must be present. The reference points into the given vector and holds only while that
    // vector lives unchanged; with a temporary menu it is good for one full expression.
    static const SidebarMenuItem& item(const std::vector<SidebarMenuItem>& items, const QString& id)
    {
        const auto it = std::find_if(items.begin(), items.end(), [&](const SidebarMenuItem& i) { return i.id == id; });
        EXPECT_NE(it, items.end()) << id.toStdString();
        return *it;
    }

    // Reads from disk, not from the store, to tell a saved change from one still in memory.
    QByteArray storedFile() const
    {
        QFile file(store.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The order matters: the model works on the store and the registry, and the store writes into
    // the folder, so each is declared after what it uses and destroyed before it.
    QTemporaryDir dir;
    ProjectStore store {dir.filePath(QStringLiteral("projects.json"))};
    TerminalRegistry terminals;
    SidebarModel model {store, terminals, AppSettings::shared()};
};

} // namespace

// ---- Filter ----------------------------------------------------------------------------------

TEST_F(SidebarModelTest, TheFilterMatchesNameOrDisplayPathAsTyped)
{
    add(test::home() + QStringLiteral("/code/web app"), QStringLiteral("Site"));
    add(QStringLiteral("/srv/api"), QStringLiteral("API Server"));
    add(test::home(), QStringLiteral("Home"));
    EXPECT_TRUE(model.hasAnyVisibleProject());

    // A query is matched untrimmed against the name and the path as shown. One space hits
    // "~/code/web app" and "API Server" but not "Home"; " api" hits nothing, since no name or path
    // has a space before api.
    const std::vector<std::pair<QString, QStringList>> cases {
        {QString(), {"Site", "API Server", "Home"}},
        {QStringLiteral(" "), {"Site", "API Server"}}, // a space in a path, a space in a name
        {QStringLiteral("~"), {"Site", "Home"}},        // the home folder itself is "~"
        {QStringLiteral("api"), {"API Server"}},
        {QStringLiteral(" api"), {}},
        {QStringLiteral("zzz"), {}},
    };
    for (const auto& [query, expected] : cases) {
        model.setQuery(query);
        EXPECT_EQ(names(model.projects(std::nullopt)), expected) << query.toStdString();
        EXPECT_EQ(model.hasAnyVisibleProject(), !expected.isEmpty()) << query.toStdString();
    }
    EXPECT_EQ(model.placeholder(), SidebarPlaceholder::noResults);
    model.setQuery(QString());
    EXPECT_EQ(model.placeholder(), SidebarPlaceholder::none);
}

// ---- Folding -------------------------------------------------------------------------------

TEST_F(SidebarModelTest, FoldedProjectsAreKeptSortedInTheDefaults)
{
    const QUuid a = QUuid::fromString(u"0A000000-0000-4000-8000-000000000001");
    const QUuid b = QUuid::fromString(u"b0000000-0000-4000-8000-000000000002");
    Defaults& defaults = AppSettings::shared().defaults();
    // Neither id is a project of the store; folding works on ids alone, and one that isn't listed
    // counts as expanded.
    EXPECT_TRUE(model.isExpanded(a));

    model.setExpanded(b, false);
    model.setExpanded(a, false);
    // Kept in upper case and in sorted order, whatever the input case and the order of folding: b
    // was folded first.
    EXPECT_EQ(defaults.storedString(SidebarModel::collapsedActiveProjectsKey),
              QStringLiteral("0A000000-0000-4000-8000-000000000001,B0000000-0000-4000-8000-000000000002"));
    EXPECT_FALSE(model.isExpanded(a));

    model.setExpanded(a, true);
    EXPECT_EQ(defaults.storedString(SidebarModel::collapsedActiveProjectsKey),
              QStringLiteral("B0000000-0000-4000-8000-000000000002"));
    EXPECT_TRUE(model.isExpanded(a));

    // Written by hand: empty pieces are ignored, a removed project stays listed.
    defaults.setValue(SidebarModel::collapsedActiveProjectsKey, QStringLiteral(",B0000000-0000-4000-8000-000000000002,,"));
    EXPECT_FALSE(model.isExpanded(b));
}

// ---- Activity ------------------------------------------------------------------------------

TEST_F(SidebarModelTest, ABusyConversationMakesItsProjectActiveUntilItsWaitingWindowEnds)
{
    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"));
    add(QStringLiteral("/work/quiet"), QStringLiteral("Quiet"));
    HarnessSession& chat = conversation(app);
    chat.setBusy(true); // the revision changes: a refresh follows on the event loop
    ASSERT_TRUE(test::waitUntil([&] { return model.activeProjects().size() == 1; }));
    EXPECT_EQ(model.activeProjects()[0].id, app.id);
    EXPECT_EQ(model.activeSessions().value(app.id).at(0).status, SidebarSessionItem::Status::working);
    // Only a waiting entry has a time at which it lapses, and this one is still working.
    EXPECT_EQ(model.nextWaitingExpiry(), std::nullopt);

    // Finished almost 15 minutes ago: waiting for another half second, then
    // gone about a second after that.
    chat.setBusy(false);
    // Set by hand to avoid a wait of 15 minutes; 900000 - 500 = 899500 ms ago leaves 500 ms.
    chat.finishedAt = QDateTime::currentDateTimeUtc().addMSecs(-(900 * 1000 - 500));
    model.refreshActiveSessions();
    ASSERT_EQ(model.activeSessions().value(app.id).size(), 1u);
    EXPECT_EQ(model.activeSessions().value(app.id)[0].status, SidebarSessionItem::Status::waiting);
    ASSERT_TRUE(model.nextWaitingExpiry().has_value());
    // No refresh is asked for here: the model has to drop the entry by itself when the window
    // ends.
    EXPECT_TRUE(test::waitUntil([&] { return model.activeProjects().empty(); }));
    EXPECT_EQ(model.nextWaitingExpiry(), std::nullopt);
}

TEST_F(SidebarModelTest, TerminalAndStoreChangesRefreshOnceAfterAQuietSpell)
{
    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"));
    conversation(app).setBusy(true);
    model.refreshActiveSessions();
    QSignalSpy changes(&model, &SidebarModel::changed);
    conversation(app).setBusy(true);
    // A conversation's change takes the quick path: one turn of the event loop is enough, with no
    // quiet spell to wait out.
    QCoreApplication::processEvents(); // the revision's refresh
    EXPECT_EQ(model.activeSessions().value(app.id).size(), 2u);
    changes.clear();

    // A burst of store changes: nothing is rebuilt until 50 ms after the last.
    for (int i = 0; i < 5; ++i)
        store.rename(app.id, QStringLiteral("App %1").arg(i));
    HarnessSession::closeAll(); // behind the model's back: seen only at the next refresh
    // Serves as a probe: the registry is empty now, so a count of 2 means the model still shows
    // its earlier result, and 0 means it has rebuilt.
    EXPECT_EQ(model.activeSessions().value(app.id).size(), 2u);
    EXPECT_TRUE(test::waitUntil([&] { return model.activeSessions().value(app.id).empty(); }));
    // The five renames end in a single rebuild and one signal.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(SidebarModelTest, RowFiguresBelongToTheActiveRow)
{
    const QUuid area = addArea(QStringLiteral("Work"));
    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"), area);
    HarnessSession& head = conversation(app);
    head.setBusy(true);
    HarnessSession& child = conversation(app);
    // The parent link makes this one part of the head's entry: three conversations give two
    // entries, yet both working ones are counted.
    child.parentID = head.id;
    child.setBusy(true);
    HarnessSession& other = conversation(app);
    // Ten seconds is well inside the 15 minutes for which a finished conversation counts as
    // waiting.
    other.finishedAt = QDateTime::currentDateTimeUtc().addSecs(-10);
    terminals.controller(app.sessions.front(), app);
    model.refreshActiveSessions();

    const auto items = model.activeSessions().value(app.id);
    ASSERT_EQ(items.size(), 2u);
    // The Active row: working head with its child, a waiting one, and the
    // registry's running terminal although terminals are no entries.
    EXPECT_EQ(model.rowActivity(app, &items, true), (ProjectRowActivity {1, 2, true, false}));
    // Its row in the area shows nothing while the Active row carries it.
    EXPECT_EQ(model.rowActivity(app, nullptr, false), (ProjectRowActivity {0, 0, false, true}));

    HarnessSession::closeAll();
    model.refreshActiveSessions();
    // Adding the project had selected it, which is the true at the end of the area row's figures
    // above; now that flag has to fall.
    store.setSelectedProjectID(std::nullopt);
    // Only a terminal: not active, and the area row counts it.
    EXPECT_TRUE(model.activeProjects().empty());
    // The figures are, in order, running terminals, working conversations, whether one waits and
    // whether the row is selected.
    EXPECT_EQ(model.rowActivity(app, nullptr, false), (ProjectRowActivity {1, 0, false, false}));
}

TEST_F(SidebarModelTest, OpeningAnEntryShowsItInTheWorkSection)
{
    // Starts from another section, view mode and conversation, so that each change made by open
    // can be seen.
    AppSettings::shared().setAppSectionName(QStringLiteral("browser"));
    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"));
    add(QStringLiteral("/work/other"), QStringLiteral("Other"));
    store.setViewMode(ProjectViewMode::terminals, app.id);
    HarnessSession& first = conversation(app);
    HarnessSession& second = conversation(app);
    HarnessSession::select(first.id, app.id);

    model.open({second.id, QStringLiteral("x"), HarnessProvider::claude}, app);
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
    EXPECT_EQ(store.selectedProjectID(), app.id);
    EXPECT_EQ(store.project(app.id)->viewMode, ProjectViewMode::agent);
    EXPECT_EQ(HarnessSession::currentSessionID(app.id), second.id);

    // A terminal entry selects the session and opens the terminal beside the conversation.
    const SessionSpec shell = *store.addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, app.id);
    // Puts the selection on the project's first session, so that the shell isn't the selected one
    // before open.
    store.selectSession(app.sessions.front().id, app.id);
    QSignalSpy panels(&HarnessPanels::shared(), &HarnessPanels::openRequested);
    SidebarSessionItem terminal {shell.id, shell.title};
    terminal.destination = SidebarSessionItem::Destination::terminal;
    model.open(terminal, app);
    // app is a copy from before these changes, so the project is read from the store again.
    EXPECT_EQ(store.selectedSessionID(*store.project(app.id)), shell.id);
    ASSERT_EQ(panels.count(), 1);
    // The second argument names the conversation the panel opens beside: the current one, opened
    // above, not the first.
    EXPECT_EQ(panels[0][1].value<QUuid>(), second.id);
}

TEST_F(SidebarModelTest, OpeningADesignChatShowsItsDesign)
{
    QTemporaryDir folder;
    // The temporary folder may be reached through a link; the canonical path makes the text
    // comparison of presentationRoot below hold.
    const QString path = QDir(folder.path()).canonicalPath();
    const Project app = add(path, QStringLiteral("App"));
    DesignWorkspace& workspace = DesignWorkspace::workspace(path, ProjectStore::host(app), app.id);
    // Both helpers start asynchronous work and wait on its future, as the next step needs the
    // outcome.
    const auto create = [&](const QString& name) {
        QFuture<DesignProject> made = workspace.store().createWorkProject(name, std::nullopt, QUuid::createUuid());
        EXPECT_TRUE(test::waitUntil([&] { return made.isFinished(); }));
        return made.result();
    };
    const auto select = [&](const QUuid& id) {
        QFuture<void> selected = workspace.selectWorkProject(id);
        EXPECT_TRUE(test::waitUntil([&] { return selected.isFinished(); }));
    };
    const DesignProject landing = create(QStringLiteral("Landing"));
    const DesignProject checkout = create(QStringLiteral("Checkout"));
    // Landing is selected to get hold of its conversation, then Checkout, so that opening the
    // entry has to switch the design back.
    select(landing.id);
    HarnessSession* chat = workspace.selectedSession();
    ASSERT_NE(chat, nullptr);
    select(checkout.id);

    model.open({chat->id, QStringLiteral("landing"), HarnessProvider::claude, SidebarSessionItem::Destination::design}, app);
    // The switch may finish after open has returned, so the selection is polled before the rest is
    // compared.
    ASSERT_TRUE(test::waitUntil([&] { return workspace.store().selectedID() == landing.id; }));
    EXPECT_EQ(workspace.selectedSession(), chat);
    EXPECT_EQ(workspace.presentationRoot(), path + QStringLiteral("/.mirovanti/design/landing"));
    EXPECT_EQ(AppSettings::shared().appSectionName(), QStringLiteral("work"));
    EXPECT_EQ(store.selectedProjectID(), app.id);
}

TEST_F(SidebarModelTest, OpeningABuildJobSelectsItsConversationWhenItNamesOne)
{
    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"));
    const Project other = add(QStringLiteral("/work/other"), QStringLiteral("Other"));
    HarnessSession& first = conversation(app);
    HarnessSession& worker = conversation(app);
    HarnessSession::select(first.id, app.id);

    BuildJob job;
    // An id that is no UUID names no conversation: the project is still selected, and its current
    // conversation stays.
    job.threadID = QStringLiteral("not-a-uuid");
    model.openBuildJob(app, job);
    EXPECT_EQ(store.selectedProjectID(), app.id);
    EXPECT_EQ(HarnessSession::currentSessionID(app.id), first.id);

    job.threadID = worker.id.toString(QUuid::WithoutBraces);
    store.setSelectedProjectID(other.id);
    model.openBuildJob(app, job);
    EXPECT_EQ(store.selectedProjectID(), app.id);
    EXPECT_EQ(HarnessSession::currentSessionID(app.id), worker.id);
}

// ---- Sections ------------------------------------------------------------------------------

TEST_F(SidebarModelTest, SectionsFollowAreasPinsAndTheFilter)
{
    EXPECT_EQ(model.placeholder(), SidebarPlaceholder::emptySidebar);
    EXPECT_TRUE(model.sections().empty());

    add(QStringLiteral("/work/loose"), QStringLiteral("Loose"));
    ASSERT_EQ(model.sections().size(), 1u);
    // Without areas the one section is called Projects; once areas exist the same projects come
    // under No Area.
    EXPECT_EQ(model.sections()[0].title, QStringLiteral("Projects"));

    const QUuid tools = addArea(QStringLiteral("Tools"));
    const QUuid empty = addArea(QStringLiteral("Empty"));
    const Project cli = add(QStringLiteral("/work/cli"), QStringLiteral("CLI"), tools);
    // A pinned project shows in both places, under Pinned and in its area.
    store.setPinned(true, cli.id);
    add(QStringLiteral("/work/lib"), QStringLiteral("Lib"), tools);

    // Gives one line a section: title, count, flags, rows, as in "Tools 2 first: CLI,Lib". Only
    // the first area carries "first", not the Pinned section above it.
    const auto describe = [this] {
        QStringList out;
        for (const SidebarSection& s : model.sections())
            out << QStringLiteral("%1 %2%3%4%5: %6")
                       .arg(s.title)
                       .arg(s.count)
                       .arg(s.isFirst ? QStringLiteral(" first") : QString(),
                            s.isCollapsed ? QStringLiteral(" collapsed") : QString(),
                            s.showsEmptyAreaHint ? QStringLiteral(" hint") : QString(),
                            [&] {
                                QStringList rows;
                                for (const SidebarRow& r : s.rows)
                                    rows << r.project.name;
                                return rows.join(QLatin1Char(','));
                            }());
        return out;
    };
    EXPECT_EQ(describe(), (QStringList {"Pinned 1: CLI", "Tools 2 first: CLI,Lib", "Empty 0 hint: ", "No Area 1: Loose"}));

    // Counts of areas ignore the filter; an area the filter empties shows the hint.
    model.setQuery(QStringLiteral("lib"));
    // Tools keeps its count of 2 with one row left, while No Area counts what matches. Pinned
    // disappears, as its only project doesn't match.
    EXPECT_EQ(describe(), (QStringList {"Tools 2 first: Lib", "Empty 0 hint: ", "No Area 0: "}));
    model.setQuery(QString());

    model.togglePinned();
    model.toggleArea(tools);
    // Folded sections lose their rows but keep the count.
    EXPECT_EQ(describe(), (QStringList {"Pinned 1 collapsed: ", "Tools 2 first collapsed: ", "Empty 0 hint: ",
                                        "No Area 1: Loose"}));
    // The fold of an area is kept in the store, with the area.
    EXPECT_TRUE(store.area(tools)->isCollapsed);

    // Drop targets: rows before themselves, headers at the end of their area, pins.
    const auto sections = model.sections();
    // Indexes follow the list above: Pinned, Tools, Empty, No Area. A drop target without a
    // project means the end of the area; projects()[0] is Loose, which was added first.
    EXPECT_TRUE(std::holds_alternative<SidebarPinDrop>(sections[0].drop));
    EXPECT_EQ(std::get<SidebarProjectDrop>(sections[2].drop), (SidebarProjectDrop {empty, std::nullopt}));
    EXPECT_EQ(std::get<SidebarProjectDrop>(sections[3].rows[0].drop),
              (SidebarProjectDrop {std::nullopt, store.projects()[0].id}));
}

TEST_F(SidebarModelTest, AnActiveProjectListsItsEntriesUntilFolded)
{
    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"));
    store.setPinned(true, app.id);
    conversation(app).setBusy(true);
    model.refreshActiveSessions();

    auto sections = model.sections();
    ASSERT_EQ(sections[0].kind, SidebarSection::Kind::active);
    EXPECT_EQ(sections[0].count, 1);
    EXPECT_EQ(sections[0].rows[0].disclosure, true);
    EXPECT_EQ(sections[0].rows[0].sessions.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(sections[0].rows[0].drop));
    EXPECT_FALSE(sections[0].rows[0].activity.isSelected);
    // The project is selected, but only its ordinary row shows it; the Active row doesn't, so one
    // selection is marked once.
    EXPECT_TRUE(sections[1].rows[0].activity.isSelected); // its pinned row

    model.setExpanded(app.id, false);
    sections = model.sections();
    EXPECT_EQ(sections[0].rows[0].disclosure, false);
    EXPECT_TRUE(sections[0].rows[0].sessions.empty());
    // Still folded in a new sidebar.
    SidebarModel again(store, terminals, AppSettings::shared());
    // The second model can only know the fold from the defaults, where the key is kept.
    EXPECT_FALSE(again.isExpanded(app.id));
}

TEST_F(SidebarModelTest, AnUnreadableStoreShowsItsHintAndTakesNoChange)
{
    QTemporaryDir broken;
    const QString path = broken.filePath(QStringLiteral("projects.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    ProjectStore unreadable(path);
    SidebarModel sidebar(unreadable, terminals, AppSettings::shared());
    EXPECT_EQ(sidebar.placeholder(), SidebarPlaceholder::unreadableStore);
    EXPECT_FALSE(sidebar.canChangeProjects());
    // None of these reports anything: with an unreadable store they do nothing, so no sheet opens
    // and no area is added to a store that couldn't be read.
    sidebar.addProject();
    sidebar.newArea();
    sidebar.saveNewArea(QStringLiteral("Tools"));
    EXPECT_FALSE(unreadable.isPresentingAddLocalProject());
    EXPECT_TRUE(unreadable.areas().empty());
}

// ---- Menus ---------------------------------------------------------------------------------

TEST_F(SidebarModelTest, TheProjectMenuDependsOnHostsAndWhereTheProjectLives)
{
    const Project local = add(QStringLiteral("/work/app"), QStringLiteral("App"));
    const Project remote = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app"), QStringLiteral("Remote"));
    const QStringList withoutHosts {"Rename…",          "Pin",        "Project Settings…",      "Move to Area",
                                    "— Show in File Manager", "Copy Path",  "Open in Terminal", "— Close All Sessions",
                                    "— Remove Project !"};
    EXPECT_EQ(titles(model.projectMenu(local)), withoutHosts);

    HostRegistry::shared().hosts.push_back({QStringLiteral("box"), QStringLiteral("Box")});
    QStringList withHosts = withoutHosts;
    // Index 4 is right after Move to Area and before the separator of the next group.
    withHosts.insert(4, QStringLiteral("Move to Server…"));
    // The host was added after the model was built, so the menu has to look at the registry when
    // it is asked for.
    EXPECT_EQ(titles(model.projectMenu(local)), withHosts);
    // A server's project: no server move, nothing to reveal or open here.
    EXPECT_EQ(titles(model.projectMenu(remote)),
              (QStringList {"Rename…", "Pin", "Project Settings…", "Move to Area", "— Copy Path", "— Close All Sessions",
                            "— Remove Project !"}));

    for (const SidebarMenuItem& entry : model.projectMenu(local)) {
        EXPECT_FALSE(entry.isDisabled) << entry.id.toStdString();
        EXPECT_EQ(entry.isDestructive, entry.id == QLatin1String("remove"));
    }
    // The action moves nothing by itself; it notes the project as the one to be moved.
    item(model.projectMenu(local), QStringLiteral("moveToServer")).action();
    EXPECT_EQ(store.movingProject()->id, local.id);
}

TEST_F(SidebarModelTest, ProjectMenuActionsChangeTheStore)
{
    const QUuid tools = addArea(QStringLiteral("Tools"));
    const Project first = add(QStringLiteral("/work/first"), QStringLiteral("First"));
    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"));

    auto menu = model.projectMenu(app);
    const SidebarMenuItem& move = item(menu, QStringLiteral("move"));
    ASSERT_EQ(move.children.size(), 2u);
    // Children are the areas, named by their upper-case ids, then No Area.
    EXPECT_EQ(move.children[0].id, tools.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(move.children[0].isSelected);
    EXPECT_TRUE(move.children[1].isDisabled); // "No Area" while it has none
    move.children[0].action();
    EXPECT_EQ(store.project(app.id)->areaID, tools);
    EXPECT_EQ(store.projects()[1].id, app.id); // its place is kept

    // A menu is a snapshot of the project passed in, so it is built anew after each change that is
    // checked. Reassigning it ends the reference in move.
    menu = model.projectMenu(*store.project(app.id));
    EXPECT_TRUE(item(menu, QStringLiteral("move")).children[0].isSelected);
    EXPECT_FALSE(item(menu, QStringLiteral("move")).children[1].isDisabled);

    item(menu, QStringLiteral("pin")).action();
    menu = model.projectMenu(*store.project(app.id));
    EXPECT_EQ(item(menu, QStringLiteral("pin")).title, QStringLiteral("Unpin"));
    EXPECT_EQ(item(menu, QStringLiteral("pin")).symbol, QStringLiteral("pin.slash"));

    item(menu, QStringLiteral("copy")).action();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("/work/app"));

    item(menu, QStringLiteral("settings")).action();
    EXPECT_EQ(ProjectSettingsWindows::shared().projectID(), app.id);

    // Opening the rename sheet gives one signal and saving gives the second.
    QSignalSpy sheets(&model, &SidebarModel::presentationChanged);
    item(menu, QStringLiteral("rename")).action();
    EXPECT_EQ(model.renameText, QStringLiteral("App"));
    EXPECT_EQ(model.renamingProject()->id, app.id);
    // Surrounding white space, the line feed included, is cut off by the model; the sheet passes
    // the text as typed.
    model.saveProjectRename(QStringLiteral("  Shop \n"));
    EXPECT_EQ(store.project(app.id)->name, QStringLiteral("Shop"));
    EXPECT_FALSE(model.renamingProject().has_value());
    EXPECT_EQ(sheets.count(), 2);

    // Without anything open or running the project goes at once.
    item(menu, QStringLiteral("remove")).action();
    // The menu dates from before the rename, and its action still finds the project.
    EXPECT_FALSE(store.project(app.id).has_value());
    EXPECT_TRUE(store.project(first.id).has_value());
}

TEST_F(SidebarModelTest, TheAreaMenuOffersTenIcons)
{
    const QUuid id = addArea(QStringLiteral("Work"));
    store.setAreaSymbol(QStringLiteral("flask"), id);
    // One menu serves the whole test, so its actions have to work after the area has changed.
    const auto menu = model.areaMenu(*store.area(id));
    EXPECT_EQ(titles(menu), (QStringList {"Rename…", "Icon", "— Add Project Here…", "Add Remote Project Here…",
                                          "— Delete Area !"}));
    const SidebarMenuItem& icon = item(menu, QStringLiteral("icon"));
    EXPECT_EQ(icon.symbol, QStringLiteral("flask"));
    QStringList icons;
    QStringList checked;
    for (const SidebarMenuItem& child : icon.children) {
        // An icon choice has one name in three roles: id, title and symbol.
        EXPECT_EQ(child.id, child.title);
        EXPECT_EQ(child.symbol, child.title);
        icons << child.title;
        if (child.isSelected)
            checked << child.title;
    }
    EXPECT_EQ(icons, (QStringList {"square.stack.3d.up", "briefcase", "house", "flask", "hammer", "sparkles", "book",
                                   "cart", "bolt", "globe"}));
    EXPECT_EQ(checked, QStringList {"flask"});

    icon.children[6].action();
    EXPECT_EQ(store.area(id)->symbol, QStringLiteral("book"));
    // Adding only notes the target area and raises the sheet's flag; no project is added yet.
    item(menu, QStringLiteral("add")).action();
    EXPECT_EQ(store.addLocalProjectAreaID, id);
    EXPECT_TRUE(store.isPresentingAddLocalProject());
    item(menu, QStringLiteral("addRemote")).action();
    EXPECT_EQ(store.addRemoteProjectAreaID, id);
    EXPECT_TRUE(store.isPresentingAddRemoteProject());

    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"), id);
    // Deleting an area keeps its projects; they fall back to no area.
    item(menu, QStringLiteral("delete")).action();
    EXPECT_TRUE(store.areas().empty());
    EXPECT_EQ(store.project(app.id)->areaID, std::nullopt);
}

TEST_F(SidebarModelTest, TheBottomBarAddsInTheSelectedProjectsArea)
{
    model.addProject();
    EXPECT_EQ(store.addLocalProjectAreaID, std::nullopt);
    EXPECT_TRUE(store.isPresentingAddLocalProject());

    const QUuid area = addArea(QStringLiteral("Work"));
    add(QStringLiteral("/work/app"), QStringLiteral("App"), area); // selects it
    model.addRemoteProject();
    EXPECT_EQ(store.addRemoteProjectAreaID, area);
    EXPECT_TRUE(store.isPresentingAddRemoteProject());

    // Text left from an earlier sheet must not show up in the next one.
    model.newAreaName = QStringLiteral("left over");
    model.newArea();
    EXPECT_TRUE(model.newAreaName.isEmpty());
    EXPECT_TRUE(store.isPresentingNewArea());
    // A name of spaces alone closes the sheet and adds nothing.
    model.saveNewArea(QStringLiteral("   "));
    EXPECT_EQ(store.areas().size(), 1u);
    EXPECT_FALSE(store.isPresentingNewArea());
    // Saved without opening the sheet again; the name is trimmed and the rest are the defaults of
    // a new area.
    model.saveNewArea(QStringLiteral("  Tools  "));
    ASSERT_EQ(store.areas().size(), 2u);
    EXPECT_EQ(store.areas()[1].name, QStringLiteral("Tools"));
    EXPECT_EQ(store.areas()[1].symbol, QStringLiteral("square.stack.3d.up"));
    EXPECT_EQ(store.areas()[1].tint, TintColor::gray);
    EXPECT_FALSE(store.areas()[1].isCollapsed);
}

TEST_F(SidebarModelTest, RemovingAProjectWithWorkInItAsksFirst)
{
    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"));
    store.openEditorFile(QStringLiteral("/work/app/main.c"), app.id);
    // The key must match the file opened above by host and path; local is the host of a project on
    // this machine.
    EditorRegistry::shared().setDirty({QStringLiteral("local"), QStringLiteral("/work/app/main.c")}, true);
    // The project comes with a first session; asking for its controller makes it a running
    // terminal.
    terminals.controller(app.sessions.front(), app);
    conversation(app).setBusy(true);
    conversation(app).setBusy(true);

    // Each count chooses its own wording: 1 file has, 1 session is, 2 agents are. Three kinds of
    // work are set up above, and each adds one sentence.
    const auto question = model.removalQuestion(*store.project(app.id));
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->message, QStringLiteral("Remove “App”?"));
    EXPECT_EQ(question->informativeText,
              QStringLiteral("1 file has unsaved changes. 1 terminal session is still running. 2 agents are still "
                             "working. Removing the project ends them; its folder stays on disk."));

    // A request with work at stake only marks the project as pending; it goes on confirmation, and
    // a cancelled request can be made again.
    model.requestRemoval(*store.project(app.id));
    EXPECT_TRUE(store.project(app.id).has_value());
    EXPECT_EQ(model.pendingRemoval()->id, app.id);
    model.cancelRemoval();
    EXPECT_TRUE(store.project(app.id).has_value());
    model.requestRemoval(*store.project(app.id));
    model.confirmRemoval();
    EXPECT_FALSE(store.project(app.id).has_value());
    EXPECT_FALSE(model.pendingRemoval().has_value());
}

TEST_F(SidebarModelTest, RemovingAProjectSettlesItsUnsavedDocumentsFirst)
{
    // Ties the shared registry to this test's store, whose removal of the project is to close the
    // document.
    EditorRegistry::shared().follow(store);
    const QString path = dir.filePath(QStringLiteral("draft.md"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const Project app = add(dir.path(), QStringLiteral("App"));
    store.openEditorFile(path, app.id);
    EditorRegistry::shared().open(path).setText(QStringLiteral("unsaved"));
    // The question reads this variable by reference at each call, so the test can change the
    // answer between the two removals.
    auto answer = AppActions::UnsavedAnswer::cancel;
    // unsavedQuestion() gives access to a function shared by the whole process. This copy is put
    // back at the end; the replacement refers to a local of this test and must not outlive it.
    const auto askPerson = AppActions::unsavedQuestion();
    AppActions::unsavedQuestion() = [&](const QStringList&) { return answer; };

    // Cancel in the save question keeps the project and the edits.
    model.requestRemoval(*store.project(app.id));
    // Two questions come in turn: the removal is confirmed, then the save question is answered
    // with cancel, which stops it.
    model.confirmRemoval();
    EXPECT_TRUE(store.project(app.id).has_value());
    ASSERT_NE(EditorRegistry::shared().document(path), nullptr);
    EXPECT_TRUE(EditorRegistry::shared().document(path)->isDirty());
    // Don't Save removes it and closes its documents.
    answer = AppActions::UnsavedAnswer::dontSave;
    model.requestRemoval(*store.project(app.id));
    model.confirmRemoval();
    EXPECT_FALSE(store.project(app.id).has_value());
    EXPECT_EQ(EditorRegistry::shared().document(path), nullptr);
    AppActions::unsavedQuestion() = askPerson;
}

// ---- Drops ---------------------------------------------------------------------------------

TEST_F(SidebarModelTest, DroppingOnAnAreaHeaderMovesTheProjectToTheAreasEnd)
{
    const QUuid x = addArea(QStringLiteral("X"));
    const Project p1 = add(QStringLiteral("/work/p1"), QStringLiteral("P1"), x);
    const Project p2 = add(QStringLiteral("/work/p2"), QStringLiteral("P2"));
    const Project p3 = add(QStringLiteral("/work/p3"), QStringLiteral("P3"), x);
    // Saved at once, so that nothing is pending and the bytes on disk are the ones a refused drop
    // must leave.
    store.save();
    const QByteArray before = storedFile();

    QMimeData bad;
    // Not JSON, no id, an id that is no UUID, an id of the wrong type, two drags in one array, and
    // a well-formed id of no project. Each is turned down without a change to the store.
    for (const QByteArray& body : {QByteArray("not json"), QByteArray(R"({"name":"P2"})"), QByteArray(R"({"id":"P2"})"),
                                   QByteArray(R"({"id":7})"),
                                   "[" + SidebarProjectDrag {p2.id}.encoded() + "," + SidebarProjectDrag {p1.id}.encoded() + "]",
                                   SidebarProjectDrag {QUuid::createUuid()}.encoded()}) {
        bad.setData(SidebarProjectDrag::mimeType, body);
        EXPECT_FALSE((SidebarProjectDrop {x, std::nullopt}.drop(store, bad))) << body.toStdString();
    }
    EXPECT_FALSE((SidebarProjectDrop {QUuid::createUuid(), std::nullopt}.drop(store, *std::unique_ptr<QMimeData>(
                                                                                      SidebarProjectDrag {p2.id}.mimeData()))));
    EXPECT_FALSE(store.hasPendingSave());
    EXPECT_EQ(storedFile(), before);

    // mimeData() makes a new object that the caller has to delete.
    const std::unique_ptr<QMimeData> drag(SidebarProjectDrag {p2.id}.mimeData());
    EXPECT_EQ(drag->data(SidebarProjectDrag::mimeType),
              QByteArray(R"({"id":")") + p2.id.toString(QUuid::WithoutBraces).toUpper().toLatin1() + "\"}");
    EXPECT_TRUE((SidebarProjectDrop {x, std::nullopt}.drop(store, *drag)));
    // The list goes from P1, P2, P3 to P1, P3, P2: P2 joins X behind its last project.
    EXPECT_EQ(names(store.projects()), (QStringList {"P1", "P3", "P2"}));
    // Saving happens later, so the file is watched until it differs.
    EXPECT_TRUE(test::waitUntil([&] { return storedFile() != before; }));
    ProjectStore reread(store.filePath());
    EXPECT_EQ(names(reread.projects()), (QStringList {"P1", "P3", "P2"}));
    EXPECT_EQ(reread.projects()[2].areaID, x);

    // Onto a row: directly above it; onto its own row: nothing changes.
    EXPECT_TRUE((SidebarProjectDrop {x, p3.id}.drop(store, *drag)));
    EXPECT_EQ(names(store.projects()), (QStringList {"P1", "P2", "P3"}));
    EXPECT_TRUE((SidebarProjectDrop {x, p2.id}.drop(store, *drag)));
    EXPECT_EQ(names(store.projects()), (QStringList {"P1", "P2", "P3"}));
    // Pinning keeps the place and the area.
    EXPECT_TRUE(SidebarPinDrop {}.drop(store, *drag));
    EXPECT_TRUE(store.project(p2.id)->isPinned);
    EXPECT_EQ(store.project(p2.id)->areaID, x);
    // bad still holds the last body of the loop, the id of no project.
    EXPECT_FALSE(SidebarPinDrop {}.drop(store, bad));
}

TEST_F(SidebarModelTest, EverySymbolTheMenusNameHasAnImage)
{
    const QUuid area = addArea(QStringLiteral("Work"));
    const Project app = add(QStringLiteral("/work/app"), QStringLiteral("App"), area);
    // Without a host the menu has no server item, and its symbol would go unchecked.
    HostRegistry::shared().hosts.push_back({QStringLiteral("box"), QStringLiteral("Box")});
    std::vector<SidebarMenuItem> items = model.projectMenu(app);
    // Pinning changes the symbol of the pin item, so both menus are needed.
    store.setPinned(true, app.id);
    const auto pinned = model.projectMenu(*store.project(app.id));
    const auto areaItems = model.areaMenu(*store.area(area));
    items.insert(items.end(), pinned.begin(), pinned.end());
    items.insert(items.end(), areaItems.begin(), areaItems.end());
    for (const SidebarMenuItem& entry : items) {
        EXPECT_TRUE(hasSymbol(entry.symbol)) << entry.symbol.toStdString();
        for (const SidebarMenuItem& child : entry.children)
            EXPECT_TRUE(hasSymbol(child.symbol)) << child.symbol.toStdString();
    }
}

TEST_F(SidebarModelTest, OpenInTerminalStartsTheDesktopTerminalInTheFolder)
{
    // A terminal of the desktop that notes where it was started and with what.
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("started"));
    QFile fake(bin.filePath(QStringLiteral("x-terminal-emulator")));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // Writes to a second name and renames it, so the record appears only when complete. The script
    // notes the working folder and the number of its arguments.
    fake.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$(pwd)\" \"$#\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8());
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front so that this program is found before an installed one; the rest stays for the
    // commands the script needs.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);

    // A single quote, spaces and double quotes in the name would break a path pasted into a shell
    // command.
    const QString folder = dir.filePath(QStringLiteral("it's a \"project\""));
    QDir().mkpath(folder);
    const Project app = add(folder, QStringLiteral("App"));
    item(model.projectMenu(app), QStringLiteral("terminal")).action();
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(record); }));
    QFile result(record);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // pwd may give the resolved path, hence the canonical one; 0 means the folder was passed as
    // the working directory and not as an argument.
    EXPECT_EQ(QString::fromUtf8(result.readAll()), QDir(folder).canonicalPath() + QStringLiteral("|0"));
    // The environment belongs to the whole process and would reach later tests.
    qputenv("PATH", path);
}
