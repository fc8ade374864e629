// Adding, removing, naming and ordering projects and areas; remote projects and moves.
#include "app/Host/HostRegistry.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "core/Host/HostdProjectRecord.h"
#include "app/Host/MoveResult.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// These tests drive a ProjectStore through its public calls and read back its project list, areas,
// selection, lookup maps and signals. The fixture builds one store per test over a file path in a
// temporary folder, and its helpers add projects and areas and list the names in store order.
// Results depend on call order, since adding a project also selects it and later steps work on
// what earlier ones left. AppSettings and HostRegistry are shared by the whole process, so what a
// test puts there has to be undone before the next one runs.
class ProjectStoreProjects : public ::testing::Test {
protected:
    // Settings changed through AppSettings::shared() belong to the process, not to this fixture,
    // so without this a model or session choice made in one test would shape the projects added in
    // the next.
    void TearDown() override { test::clearStandardDefaults(); }

    // No name is passed, so the store takes it from the last folder of the path: "/work/named/"
    // becomes "named".
    Project add(const QString& path, const std::optional<QUuid>& areaID = std::nullopt)
    {
        return store.addProject(path, std::nullopt, areaID);
    }

    // setAreas replaces the whole list, so the current areas are copied and the new one is
    // appended. The returned id is the one a default-constructed Area carries, which is what keeps
    // several areas apart in one test.
    QUuid addArea(const QString& name)
    {
        Area area;
        area.name = name;
        auto areas = store.areas();
        areas.push_back(area);
        store.setAreas(areas);
        return area.id;
    }

    // The General project is not part of projects(), so it does not show up here; tests reach it
    // through general().
    QStringList names() const
    {
        QStringList out;
        for (const Project& p : store.projects())
            out << p.name;
        return out;
    }

    // dir must stay above store: members are initialised in declaration order and the store's path
    // comes from dir. Destruction runs the other way, so the folder outlives the store.
    QTemporaryDir dir;
    ProjectStore store {dir.filePath(QStringLiteral("projects.json"))};
};

// Paths are compared after cleaning, so a trailing slash, ".." and "." all lead back to
// "/work/app". A match returns the existing project, ignores the new name and moves the selection
// from "other" back to it.
TEST_F(ProjectStoreProjects, AddingAFolderTwiceSelectsTheFirstProject)
{
    const Project app = store.addProject(QStringLiteral("/work/app"), QStringLiteral("App"));
    add(QStringLiteral("/work/other"));
    for (const char* again : {"/work/app/", "/work/x/../app", "/work/./app"}) {
        SCOPED_TRACE(again);
        EXPECT_EQ(store.addProject(QString::fromLatin1(again), QStringLiteral("ignored")).id, app.id);
        EXPECT_EQ(store.projects().size(), 2u);
        EXPECT_EQ(store.selectedProjectID(), app.id);
    }
    EXPECT_EQ(store.projects()[1].name, QStringLiteral("other"));
    EXPECT_EQ(add(QStringLiteral("/work/named/")).name, QStringLiteral("named"));
}

// The tint follows the number of projects already there and wraps after nine: the first is blue,
// the ninth gray, and the tenth, "/p9", is blue again.
TEST_F(ProjectStoreProjects, NewProjectsCycleThroughTheTints)
{
    EXPECT_EQ(add(QStringLiteral("/p0")).tint, TintColor::blue);
    EXPECT_EQ(add(QStringLiteral("/p1")).tint, TintColor::purple);
    // Adds "/p2" to "/p8", which brings the list to nine projects, the last at index 8.
    for (int i = 2; i < 9; ++i)
        add(QStringLiteral("/p%1").arg(i));
    EXPECT_EQ(store.projects()[8].tint, TintColor::gray);
    EXPECT_EQ(add(QStringLiteral("/p9")).tint, TintColor::blue);
}

TEST_F(ProjectStoreProjects, NewProjectsFollowTheSettings)
{
    struct Case {
        bool autoClaude;
        const char* model;
        const char* title;
        HarnessModel expected;
    };
    // The second row has a model name that is not recognised, so the new project falls back to
    // opus. With the automatic Claude session off, the project still gets one session, a plain
    // shell.
    const Case cases[] = {{true, "sonnet", "claude", HarnessModel::sonnet}, {false, "gpt-9", "shell", HarnessModel::opus}};
    for (const auto& c : cases) {
        // Both settings have to be in place before add() is called, because the first session and
        // the model are chosen while the project is created.
        AppSettings::shared().setAutoClaudeSession(c.autoClaude);
        AppSettings::shared().setNewProjectModel(QString::fromLatin1(c.model));
        const Project p = add(QStringLiteral("/work/%1").arg(QLatin1String(c.model)));
        ASSERT_EQ(p.sessions.size(), 1u);
        EXPECT_EQ(p.sessions[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(p.sessions[0].kind,
                  c.autoClaude ? SessionSpec::Kind::claude() : SessionSpec::Kind::shell());
        EXPECT_EQ(p.agentModel, c.expected);
        EXPECT_EQ(p.viewMode, ProjectViewMode::agent);
        // The store also records the first session as the selected one, so a new project has a
        // session in focus without a further call.
        EXPECT_EQ(store.selectedSession().value(p.id), p.sessions[0].id);
    }
}

TEST_F(ProjectStoreProjects, RemovingSelectsTheFirstProjectAndReleasesItsState)
{
    const Project a = add(QStringLiteral("/a"));
    const Project b = add(QStringLiteral("/b"));
    const Project c = add(QStringLiteral("/c"));
    // The tab id is random and has no tab behind it. That is enough here, since only the map entry
    // under the project's id is checked.
    store.setAgentBrowserTabs({{c.id, {{QStringLiteral("agent"), QUuid::createUuid()}}}});
    // A QSignalSpy records from its construction on, so both are set up before the first removal.
    QSignalSpy closing(&store, &ProjectStore::projectClosing);
    QSignalSpy forgotten(&store, &ProjectStore::projectForgotten);

    store.removeProject(c.id); // selected (last added)
    EXPECT_EQ(names(), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(store.selectedProjectID(), a.id);
    EXPECT_FALSE(store.selectedSession().contains(c.id));
    EXPECT_FALSE(store.agentBrowserTabs().contains(c.id));
    ASSERT_EQ(closing.count(), 1);
    // projectClosing hands over the whole Project, which by then is no longer in the list, while
    // projectForgotten carries just the id.
    EXPECT_EQ(closing[0][0].value<Project>().id, c.id);
    EXPECT_EQ(forgotten[0][0].value<QUuid>(), c.id);

    store.setSelectedProjectID(b.id);
    store.removeProject(a.id); // not selected: the selection stays
    EXPECT_EQ(store.selectedProjectID(), b.id);
    // b is the last project left, so there is no first project to fall back to and the selection
    // becomes empty.
    store.removeProject(b.id);
    EXPECT_FALSE(store.selectedProjectID());

    // The General project cannot be removed and an unknown id is ignored. Neither call emits
    // projectClosing, so the count stays at the three from c, a and b.
    store.removeProject(store.general().id);
    store.removeProject(QUuid::createUuid());
    EXPECT_EQ(closing.count(), 3);
    EXPECT_FALSE(store.general().name.isEmpty());
}

// Removing a remote project notes its id and its path under the host's name, the path without its
// trailing slash. importRemoteProject consults both notes, which stops a host's listing from
// bringing the project back.
TEST_F(ProjectStoreProjects, RemovingARemoteProjectDismissesItsIdAndPath)
{
    const Project remote = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app/"), QStringLiteral("app"));
    store.removeProject(remote.id);
    EXPECT_TRUE(store.dismissedRemoteIDs().value(QStringLiteral("box")).contains(remote.id));
    EXPECT_TRUE(store.dismissedRemotePaths().value(QStringLiteral("box")).contains(QStringLiteral("/srv/app")));
}

// Names are trimmed first and checked for emptiness afterwards, so spaces or a tab alone leave the
// old name, while inner spaces as in "Web app" survive. Areas follow the same rule, and the
// General project can be renamed although it cannot be removed.
TEST_F(ProjectStoreProjects, RenamingTrimsAndIgnoresBlankNames)
{
    const Project p = add(QStringLiteral("/work/app"));
    store.rename(p.id, QStringLiteral("   "));
    EXPECT_EQ(store.project(p.id)->name, QStringLiteral("app"));
    store.rename(p.id, QStringLiteral("  Web app \n"));
    EXPECT_EQ(store.project(p.id)->name, QStringLiteral("Web app"));
    store.rename(store.general().id, QStringLiteral("Home"));
    EXPECT_EQ(store.general().name, QStringLiteral("Home"));

    const QUuid area = addArea(QStringLiteral("Clients"));
    store.renameArea(area, QStringLiteral("\t"));
    EXPECT_EQ(store.area(area)->name, QStringLiteral("Clients"));
    store.renameArea(area, QStringLiteral(" Work "));
    EXPECT_EQ(store.area(area)->name, QStringLiteral("Work"));
}

TEST_F(ProjectStoreProjects, SettersScheduleSavesAsTheirRulesSay)
{
    const Project p = add(QStringLiteral("/work/app"));
    const QUuid area = addArea(QStringLiteral("a"));
    struct Case {
        const char* name;
        std::function<void()> change;
        bool saves;
    };
    // The rows share one store and run in order: "collapse again" depends on the row before it.
    // setAreaCollapsed compares with the current value and skips the save when nothing changes,
    // whereas setPinned schedules one even for an unchanged pin. Unknown ids and a new selection
    // schedule none.
    const Case cases[] = {
        {"pin unchanged", [&] { store.setPinned(false, p.id); }, true},
        {"tint", [&] { store.setTint(TintColor::red, p.id); }, true},
        {"pin unknown project", [&] { store.setPinned(true, QUuid::createUuid()); }, false},
        {"collapse", [&] { store.setAreaCollapsed(true, area); }, true},
        {"collapse again", [&] { store.setAreaCollapsed(true, area); }, false},
        {"symbol", [&] { store.setAreaSymbol(QStringLiteral("folder"), area); }, true},
        {"area tint of no area", [&] { store.setAreaTint(TintColor::red, QUuid::createUuid()); }, false},
        {"selection", [&] { store.setSelectedProjectID(store.general().id); }, false},
    };
    for (const auto& c : cases) {
        // Saving first clears the pending flag, so the check below sees the effect of this one
        // change and not of the setup or an earlier row.
        store.save();
        c.change();
        EXPECT_EQ(store.hasPendingSave(), c.saves) << c.name;
    }
    EXPECT_EQ(store.area(area)->symbol, QStringLiteral("folder"));
    EXPECT_TRUE(store.area(area)->isCollapsed);
}

// Removing an area clears the area of its projects but does not regroup them: a, c and d keep
// their places around b, and all four are then listed under no area.
TEST_F(ProjectStoreProjects, RemovingAnAreaKeepsItsProjectsInPlace)
{
    const QUuid area = addArea(QStringLiteral("Clients"));
    add(QStringLiteral("/a"), area);
    add(QStringLiteral("/b"));
    add(QStringLiteral("/c"), area);
    add(QStringLiteral("/d"), area);
    store.removeArea(area);
    EXPECT_TRUE(store.areas().empty());
    EXPECT_EQ(names(), (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(store.projects(std::nullopt).size(), 4u);
}

// The three-argument moveProject changes the area and the place in one step. It answers whether
// the drop was accepted, which is also true when the order stays as it was, and a refused drop
// leaves the list untouched.
TEST_F(ProjectStoreProjects, DroppingProjectsIntoAreasAndPlaces)
{
    const QUuid x = addArea(QStringLiteral("x"));
    const QUuid y = addArea(QStringLiteral("y"));
    const QUuid empty = addArea(QStringLiteral("empty"));
    // Order: a(x) b(y) c(x) d(none) e(y)
    const QUuid a = add(QStringLiteral("/a"), x).id;
    add(QStringLiteral("/b"), y);
    const QUuid c = add(QStringLiteral("/c"), x).id;
    add(QStringLiteral("/d"));
    const QUuid e = add(QStringLiteral("/e"), y).id;
    const QStringList start = names();

    // An empty area means no area. An empty before means behind the last project of the target
    // area.
    struct Case {
        const char* name;
        QUuid moving;
        std::optional<QUuid> area;
        std::optional<QUuid> before;
        bool result;
        const char* order; // names after the drop
    };
    // Dropping e into x puts it behind c, the last project of x, giving "abced". The empty area
    // has no project to follow, so a goes to the end of the list: "bcdea". Dropping e to no area
    // puts it behind d, where it already was. A before project must belong to the target area, so
    // a into y before c is refused.
    const Case cases[] = {
        {"before itself", c, x, c, true, "abcde"},
        {"before a project of another area", a, y, c, false, "abcde"},
        {"into an area that does not exist", a, QUuid::createUuid(), std::nullopt, false, "abcde"},
        {"before an unknown project", a, x, QUuid::createUuid(), false, "abcde"},
        {"the General project", store.general().id, x, std::nullopt, false, "abcde"},
        {"before a project of the area", c, x, a, true, "cabde"},
        {"after the area's last project", e, x, std::nullopt, true, "abced"},
        {"into an empty area", a, empty, std::nullopt, true, "bcdea"},
        {"to no area", e, std::nullopt, std::nullopt, true, "abcde"},
    };
    // The loop variable hides the project id c declared above; the table has already copied that
    // id.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves from earlier rows have changed order and areas, so the starting list is rebuilt by
        // name and stored again. The names never change in this test, so each lookup finds its
        // project.
        std::vector<Project> reset;
        for (const QString& name : start)
            reset.push_back(*std::find_if(store.projects().begin(), store.projects().end(),
                                          [&](const Project& p) { return p.name == name; }));
        // The copies still carry the areas given by the previous row, hence all five are set back
        // to the layout noted above.
        reset[0].areaID = x;
        reset[1].areaID = y;
        reset[2].areaID = x;
        reset[3].areaID.reset();
        reset[4].areaID = y;
        store.setProjects(reset);

        EXPECT_EQ(store.moveProject(c.moving, c.area, c.before), c.result);
        EXPECT_EQ(names().join(QString()), QString::fromLatin1(c.order));
        // The area is compared just for accepted drops, since a refused one may name an area the
        // project did not join.
        if (c.result && store.index(c.moving)) {
            EXPECT_EQ(store.project(c.moving)->areaID, c.area);
        }
    }
}

// The two-argument moveProject sets the area and leaves the place alone. Unlike the three-argument
// form it does not check that the area exists, so an unknown id is stored as given. The General
// project still takes no area.
TEST_F(ProjectStoreProjects, AssigningAnAreaKeepsThePlaceAndTrustsTheId)
{
    add(QStringLiteral("/a"));
    const Project b = add(QStringLiteral("/b"));
    const QUuid unknown = QUuid::createUuid();
    store.moveProject(b.id, unknown);
    EXPECT_EQ(store.projects()[1].areaID, unknown);
    EXPECT_EQ(store.projects(unknown).size(), 1u);
    store.moveProject(store.general().id, unknown);
    EXPECT_FALSE(store.general().areaID);
}

// ---- Remote projects and moves ------------------------------------------------------

HostdProjectRecord record(const QUuid& id, const QString& name, const QString& path)
{
    HostdProjectRecord listed;
    listed.id = id;
    listed.name = name;
    listed.path = path;
    return listed;
}

// Takes the place of a host's session binding and notes the project ids in the order they are
// registered.
class RecordingBinding : public RemoteSessionBinding {
public:
    void registerProject(const Project& project) override { registered << project.id; }
    QList<QUuid> registered;
};

TEST_F(ProjectStoreProjects, AddingARemoteProjectByHand)
{
    RecordingBinding binding;
    // The registry keeps a plain pointer to a local object, so the entry has to be gone before
    // this test returns.
    HostRegistry::shared().sessionBindings.insert(QStringLiteral("box"), &binding);
    const Project p = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app"), QStringLiteral(" app "));
    // The name is stored as passed, spaces included, unlike in rename(), which trims.
    EXPECT_EQ(p.name, QStringLiteral(" app "));
    EXPECT_EQ(p.hostID, QStringLiteral("box"));
    EXPECT_TRUE(p.sessions.empty());
    EXPECT_EQ(store.selectedProjectID(), p.id);

    // The same host and the same path text give back the existing project. The path is not cleaned
    // here, so "/srv/app/" with its slash counts as another project, and three calls leave two
    // projects.
    EXPECT_EQ(store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app"), QStringLiteral("x")).id, p.id);
    EXPECT_NE(store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app/"), QStringLiteral("x")).id, p.id);
    EXPECT_EQ(store.projects().size(), 2u);
    EXPECT_TRUE(binding.registered.isEmpty()) << "registration runs later, on the event loop";
    // QTRY_COMPARE runs the event loop until the count is reached. Three is the number of calls,
    // not of projects: finding an existing project registers it as well.
    QTRY_COMPARE(binding.registered.size(), 3);
    HostRegistry::shared().sessionBindings.clear();
}

TEST_F(ProjectStoreProjects, ImportingWhatAHostLists)
{
    const QString host = QStringLiteral("box");
    const Project local = add(QStringLiteral("/work/local"));
    const Project byHand = store.addRemoteProject(host, QStringLiteral("/srv/app"), QStringLiteral("mine"));
    // Added and removed at once, so that both its id and "/srv/gone" are on the dismissed lists
    // for this host.
    const Project dismissed = store.addRemoteProject(host, QStringLiteral("/srv/gone"), QStringLiteral("gone"));
    store.removeProject(dismissed.id);
    // The removal above left the first project selected. Selecting the hand-added one lets the
    // test see whether adoption carries the selection over.
    store.setSelectedProjectID(byHand.id);
    const QUuid session = QUuid::createUuid();
    store.setAgentBrowserTabs({{byHand.id, {{QStringLiteral("agent"), session}}}});
    const std::size_t count = store.projects().size();

    // Dismissed by id or by path, or an id held elsewhere: nothing.
    EXPECT_FALSE(store.importRemoteProject(record(dismissed.id, QStringLiteral("g"), QStringLiteral("/srv/other")), host));
    EXPECT_FALSE(store.importRemoteProject(record(QUuid::createUuid(), QStringLiteral("g"), QStringLiteral("/srv/x/../gone/")), host));
    EXPECT_FALSE(store.importRemoteProject(record(local.id, QStringLiteral("l"), QStringLiteral("/srv/l")), host));
    EXPECT_EQ(store.projects().size(), count);

    // The hand-added project is adopted under the host's id.
    const HostdProjectRecord listed = record(QUuid::createUuid(), QStringLiteral("App"), QStringLiteral("/srv/app/"));
    // The match is by cleaned path: "/srv/app/" meets the stored "/srv/app". The entry takes the
    // host's id and name, so the number of projects stays the same.
    const auto adopted = store.importRemoteProject(listed, host);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->id, listed.id);
    EXPECT_EQ(adopted->path, QStringLiteral("/srv/app"));
    EXPECT_EQ(adopted->name, QStringLiteral("App"));
    EXPECT_EQ(store.projects().size(), count);
    // Whatever was keyed by the old id moves to the new one, the selection and the agents' browser
    // tabs included. The old id is put on the dismissed list, so a record that still carries it is
    // not imported as a second project.
    EXPECT_FALSE(store.project(byHand.id));
    EXPECT_TRUE(store.dismissedRemoteIDs().value(host).contains(byHand.id));
    EXPECT_EQ(store.selectedProjectID(), listed.id);
    EXPECT_EQ(store.agentBrowserTabs().value(listed.id).value(QStringLiteral("agent")), session);
    EXPECT_FALSE(store.agentBrowserTabs().contains(byHand.id));

    // Importing the same record again changes nothing.
    const auto before = store.projects();
    EXPECT_EQ(store.importRemoteProject(listed, host)->id, listed.id);
    // before is a copy, because auto drops a reference, so this compares the list from ahead of
    // the repeated import with the one after it.
    EXPECT_EQ(store.projects(), before);

    // The same id listed by another host is not taken.
    EXPECT_FALSE(store.importRemoteProject(listed, QStringLiteral("other-box")));

    // A project new to the store is added unselected, without sessions.
    const HostdProjectRecord fresh = record(QUuid::createUuid(), QStringLiteral("New"), QStringLiteral("/srv/new/"));
    const auto added = store.importRemoteProject(fresh, host);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->path, QStringLiteral("/srv/new"));
    EXPECT_TRUE(added->sessions.empty());
    EXPECT_FALSE(added->areaID);
    // An import leaves the selection where it is, whereas addRemoteProject selects what it adds.
    EXPECT_EQ(store.selectedProjectID(), listed.id);
}

// completeMove replaces the local project with one on the host in the same place of the list. How
// the project looks and is set up is carried over; what was open in the old folder is not.
TEST_F(ProjectStoreProjects, CompletingAMoveKeepsIdentityFieldsAndStartsFresh)
{
    const QUuid area = addArea(QStringLiteral("a"));
    Project local = add(QStringLiteral("/work/app"), area);
    add(QStringLiteral("/work/next"));
    store.setPinned(true, local.id);
    store.setTint(TintColor::green, local.id);
    store.setAgentDefaults(HarnessModel::haiku, HarnessPermission::plan, local.id);
    store.openEditorFile(QStringLiteral("/work/app/a.ts"), local.id);
    store.addBrowserTab(local.id, QStringLiteral("https://a.dev"), true);
    store.addCLI({QStringLiteral("gh"), std::nullopt, true}, local.id);
    store.setProfileConnectors(true, local.id);
    // The setters changed the store's project and not this copy, so it is read again before the
    // two fields below are edited and the whole project is written back.
    local = *store.project(local.id);
    local.claudeProfileID = QUuid::createUuid();
    local.codexAgents = false;
    auto projects = store.projects();
    // Index 0 is right because this project was added first.
    projects[0] = local;
    store.setProjects(projects);

    QSignalSpy closing(&store, &ProjectStore::projectClosing);
    MoveResult result;
    // The moved project takes its id from the move's result, so the old id no longer finds
    // anything afterwards.
    result.projectID = QUuid::createUuid();
    const auto moved = store.completeMove(local.id, QStringLiteral("box"), QStringLiteral("/srv/app"), result);
    ASSERT_TRUE(moved);
    EXPECT_EQ(store.projects()[0], *moved);
    EXPECT_EQ(moved->id, result.projectID);
    EXPECT_EQ(moved->name, local.name);
    EXPECT_EQ(moved->tint, TintColor::green);
    EXPECT_TRUE(moved->isPinned);
    EXPECT_EQ(moved->areaID, area);
    EXPECT_EQ(moved->claudeProfileID, local.claudeProfileID);
    EXPECT_EQ(moved->codexAgents, false);
    EXPECT_EQ(moved->agentModel, HarnessModel::haiku);
    EXPECT_TRUE(moved->sessions.empty() && moved->browserTabs.empty() && moved->editorFiles.isEmpty()
                && moved->clis.empty());
    // The connectors were switched on above, but the choice is not carried over: the field holds
    // no value at all, which is different from a stored false.
    EXPECT_FALSE(moved->profileConnectors);
    // This is also what the local project held, since setAgentDefaults stores bypassPermissions
    // even when plan is asked for.
    EXPECT_EQ(moved->agentPermission, HarnessPermission::bypassPermissions);
    EXPECT_EQ(moved->hostID, QStringLiteral("box"));
    EXPECT_EQ(moved->path, QStringLiteral("/srv/app"));
    EXPECT_EQ(moved->movedFromPath, QStringLiteral("/work/app"));
    EXPECT_EQ(moved->movedFromProjectID, local.id);
    EXPECT_TRUE(moved->movedAt);
    // "/work/next" was added last and was therefore selected, so this shows that completing a move
    // selects the moved project.
    EXPECT_EQ(store.selectedProjectID(), moved->id);
    EXPECT_FALSE(store.project(local.id));
    EXPECT_EQ(closing.count(), 1);

    // The General project cannot be moved and an unknown id has nothing to move; both calls return
    // no project.
    EXPECT_FALSE(store.completeMove(store.general().id, QStringLiteral("box"), QStringLiteral("/srv/g"), result));
    EXPECT_FALSE(store.completeMove(QUuid::createUuid(), QStringLiteral("box"), QStringLiteral("/srv/g"), result));
}

} // namespace
