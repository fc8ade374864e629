// A host's listed project folders made projects of the app against the fake
// daemon: which records are offered to the project store, in which order,
// what a failed stat or a design folder does, and the refreshes that follow.

#include "tests/app/Registry/HostBindingFixture.h"

#include "app/Store/ProjectStore.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdWire.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The ids differ from their first digit and parse as UUIDs, so a test can tell which of several
// records for one folder was imported.
const char* appID = "11111111-0000-4000-8000-000000000001";
const char* otherID = "22222222-0000-4000-8000-000000000002";
const char* thirdID = "33333333-0000-4000-8000-000000000003";

// The using-declaration makes the inherited discoverProjects public, so that tests can run a
// discovery directly and read its result.
class DiscoveringBinding : public CountingBinding {
public:
    using CountingBinding::discoverProjects;
};

class RemoteDiscovery : public HostBindingFixture {
protected:
    void SetUp() override
    {
        HostBindingFixture::SetUp();
        store = std::make_unique<ProjectStore>(dir.path() + "/projects.json");
        prepare(discovering);
        // The store is read anew on each call, so a project imported by one discovery counts as
        // known in the next.
        discovering.projects = [this] { return store->projects(); };
        discovering.active = true;
        // The home folder "/home/dev" is the beginning of root below. A record without origin
        // under root is therefore eligible until a test sets another projectsRoot.
        discovering.serverInfo = HostInfo("box", "Build box", "Linux", "x86_64", "/home/dev");
    }
    void TearDown() override
    {
        // The binding is stopped before the store goes, because its projects callback dereferences
        // the store.
        discovering.stop();
        store.reset();
        HostBindingFixture::TearDown();
    }

    // Builds one record of the daemon's list. Without an origin the key is left out altogether,
    // not sent as null or as an empty string; that absence is what the design folder and root
    // rules depend on.
    static std::string recordText(const char* id, const std::string& path, const char* origin = nullptr)
    {
        return std::string(R"({"id":")") + id + R"(","name":"n-)" + id + R"(","path":")" + path
            + R"(","sessions":0)" + (origin ? std::string(R"(,"origin":")") + origin + "\"" : std::string()) + "}";
    }
    void listProjects(const std::vector<std::string>& records)
    {
        std::string body = "[";
        // The comma goes before each record but the first, so an empty vector gives the valid list
        // "[]".
        for (std::size_t i = 0; i < records.size(); ++i)
            body += (i ? "," : "") + records[i];
        host->daemon.answer(HostdRoutes::projects(), {{200, QByteArray::fromStdString(body + "]")}});
    }
    // Makes the daemon answer a stat of this path with the given kind; "file" serves for a
    // design.json or for a listed path that is no folder.
    void folder(const QString& path, const char* kind = "directory")
    {
        host->daemon.answer(HostdRoutes::stat(path),
                            {{200, QByteArray(R"({"kind":")") + kind + R"(","size":0,"posixPermissions":493})"}});
    }
    // The stat requests in the order they arrived, repeats included, over the whole test and not
    // just the last discovery.
    QStringList statted() const
    {
        QStringList out;
        for (const QString& route : host->routes())
            if (route.startsWith("GET /fs/stat"))
                out << route;
        return out;
    }
    static QString statRoute(const QString& path) { return "GET " + HostdRoutes::stat(path).target(); }
    std::vector<Project> discover()
    {
        QFuture<std::vector<Project>> found = discovering.discoverProjects();
        EXPECT_TRUE(waitUntil([&] { return found.isFinished(); }));
        // A future may finish without a result, and asking it for one would then be invalid, so
        // that case gives an empty list. Tests that expect an empty list therefore also check the
        // store or the requests.
        return found.isFinished() && found.resultCount() ? found.result() : std::vector<Project>();
    }
    static QStringList paths(const std::vector<Project>& projects)
    {
        QStringList out;
        for (const Project& each : projects)
            out << each.path;
        return out;
    }
    QStringList storedPaths() const { return paths(store->projects()); }

    const QString root = "/home/dev/mirovanti/projects";
    std::unique_ptr<ProjectStore> store;
    DiscoveringBinding discovering;
};

} // namespace

// With the slash dropped, all three records name /srv/app, so one import must come of them. The
// record from the phone wins over the two from projects, although one of those is listed before
// it.
TEST_F(RemoteDiscovery, ATrailingSlashNamesTheSameFolderAndThePhonesRecordGoesFirst)
{
    listProjects({recordText(appID, "/srv/app/", "project"), recordText(otherID, "/srv/app", "phone"),
                  recordText(thirdID, "/srv/app", "project")});
    // Only the path without the slash is given an answer here.
    folder("/srv/app");
    const std::vector<Project> found = discover();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, parseUuid(otherID)) << "the phone's record, though listed second";
    EXPECT_EQ(found[0].path, "/srv/app");
    EXPECT_EQ(found[0].hostID, host->hostID);
    EXPECT_EQ(statted(), (QStringList {statRoute("/srv/app")})) << "one stat for the one folder";
    EXPECT_EQ(storedPaths(), (QStringList {"/srv/app"}));
}

// The same folder is listed twice: without an origin its design.json file marks it as a design and
// it is skipped, while with the origin "project" it is imported without a look at that file.
TEST_F(RemoteDiscovery, ADesignFolderIsSkippedWithoutOriginAndImportedAsAProject)
{
    const QString design = root + "/design";
    listProjects({recordText(appID, design.toStdString())});
    folder(design);
    folder(design + "/design.json", "file");
    EXPECT_TRUE(discover().empty());
    EXPECT_TRUE(store->projects().empty());

    listProjects({recordText(appID, design.toStdString(), "project")});
    const std::vector<Project> found = discover();
    EXPECT_EQ(paths(found), (QStringList {design}));
    // The count spans both discoveries: the first one asked for design.json, the second did not.
    EXPECT_EQ(statted().count(statRoute(design + "/design.json")), 1) << "asked only without origin";

    // A "design.json" that is a folder leaves a code project a code project.
    const QString code = root + "/code";
    listProjects({recordText(otherID, code.toStdString())});
    folder(code);
    // The default kind is "directory", so design.json exists here but is no file.
    folder(code + "/design.json");
    EXPECT_EQ(paths(discover()), (QStringList {code}));
}

// A path is taken only once a record for it has been imported. The first stat of app fails with
// 500, /srv/file turns out to be a file, and the third record asks for app again, gets 200 and is
// imported under its own id.
TEST_F(RemoteDiscovery, AFailedStatSkipsTheRecordButLeavesItsPathToALaterOne)
{
    const QString app = root + "/app";
    listProjects({recordText(appID, app.toStdString()), recordText(otherID, "/srv/file", "project"),
                  recordText(thirdID, app.toStdString(), "project")});
    host->daemon.answer(HostdRoutes::stat(app), {{500, "{}"}, {200, R"({"kind":"directory","size":0,"posixPermissions":493})"}});
    folder("/srv/file", "file");
    const std::vector<Project> found = discover();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, parseUuid(thirdID));
    EXPECT_EQ(statted(), (QStringList {statRoute(app), statRoute("/srv/file"), statRoute(app)}));
}

// The listed record would be eligible through its origin, so the empty result comes from the
// absent description alone. Not even the list of projects is requested.
TEST_F(RemoteDiscovery, WithoutTheServersDescriptionNothingIsAsked)
{
    discovering.serverInfo.reset();
    listProjects({recordText(appID, "/srv/app", "project")});
    EXPECT_TRUE(discover().empty());
    EXPECT_TRUE(host->routes().isEmpty());
    EXPECT_TRUE(store->projects().empty());
}

// With the root at /data/work, the record under the home folder no longer counts, /data/work/app
// does, and /data/work itself is not below the root. All three paths would stat as folders, so the
// root rule alone decides.
TEST_F(RemoteDiscovery, RecordsWithoutOriginCountBelowTheServersOwnRoot)
{
    discovering.serverInfo->projectsRoot = "/data/work";
    listProjects({recordText(appID, (root + "/app").toStdString()), recordText(otherID, "/data/work/app"),
                  recordText(thirdID, "/data/work")});
    folder(root + "/app");
    folder("/data/work/app");
    folder("/data/work");
    EXPECT_EQ(paths(discover()), (QStringList {"/data/work/app"}));
    EXPECT_EQ(statted().count(statRoute(root + "/app")), 0) << "an ineligible record costs no request";
}

// discover gives only projects that were not known before, so the second run is empty although
// both records are listed and the store still holds two.
TEST_F(RemoteDiscovery, AKnownProjectIsImportedButNotNewAndADismissedOneNeverReturns)
{
    listProjects({recordText(appID, "/srv/app", "project"), recordText(otherID, "/srv/other", "project")});
    folder("/srv/app");
    folder("/srv/other");
    EXPECT_EQ(discover().size(), 2u);
    EXPECT_TRUE(discover().empty()) << "both known now";
    EXPECT_EQ(store->projects().size(), 2u);

    // Removing a project also keeps it from being discovered again. The next list tries both ways
    // back: the old id at a new path, and a new id at the old path with a slash added.
    store->removeProject(*parseUuid(otherID));
    listProjects({recordText(appID, "/srv/app", "project"), recordText(otherID, "/srv/moved", "project"),
                  recordText(thirdID, "/srv/other/", "phone")});
    // Answered as a folder, so /srv/moved cannot be left out for a failed stat.
    folder("/srv/moved");
    EXPECT_TRUE(discover().empty());
    EXPECT_EQ(storedPaths(), (QStringList {"/srv/app"})) << "dismissed by id and by path";
}

// Projects are imported one by one as their stats succeed, so a stop between two of them leaves
// the first in the store while the discovery itself reports none.
TEST_F(RemoteDiscovery, StoppingDuringDiscoveryGivesNothingAndKeepsWhatWasImported)
{
    listProjects({recordText(appID, "/srv/app", "project"), recordText(otherID, "/srv/other", "project")});
    folder("/srv/app");
    folder("/srv/other");
    host->daemon.hold(HostdRoutes::stat("/srv/other").target());
    QFuture<std::vector<Project>> found = discovering.discoverProjects();
    // The second stat is sent only after the first record is dealt with, so /srv/app is settled
    // when the stop comes.
    ASSERT_TRUE(waitUntil([&] { return statted().size() == 2; }));
    discovering.stop();
    // The held answer is let go after the stop, to show that a late success no longer imports
    // /srv/other.
    host->daemon.release(HostdRoutes::stat("/srv/other").target());
    ASSERT_TRUE(waitUntil([&] { return found.isFinished(); }));
    EXPECT_TRUE(found.result().empty());
    EXPECT_EQ(storedPaths(), (QStringList {"/srv/app"}));
}

// After projects.changed the binding lists the projects again and reads the sessions of those that
// are new, leaving known ones alone.
TEST_F(RemoteDiscovery, ProjectsChangedReadsTheNewProjectsListOnce)
{
    listProjects({recordText(appID, "/srv/app", "project")});
    folder("/srv/app");
    EXPECT_EQ(discover().size(), 1u);
    const Project known = store->projects().front();
    host->daemon.answer(sessionsTarget(known), {{200, "[]"}});

    listProjects({recordText(appID, "/srv/app", "project"), recordText(otherID, "/srv/new", "project")});
    folder("/srv/new");
    const QString newSessions = HostdRoutes::sessions(*parseUuid(otherID)).target();
    host->daemon.answer(newSessions, {{200, "[]"}});
    // The event's data is an empty object and names no project, so the new one can be found only
    // through the list.
    QFuture<void> applied = discovering.receive(HostdEvent {std::nullopt, "projects.changed", "{}"});
    ASSERT_TRUE(waitUntil([&] { return applied.isFinished(); }));
    EXPECT_EQ(requests(newSessions), 1);
    EXPECT_EQ(requests(sessionsTarget(known)), 0) << "a project known before is not refreshed as new";
    // The state now tells a list that was read and is empty from one not read yet.
    EXPECT_TRUE(RemoteSessionLoading::state(*parseUuid(otherID)).knowsList);
}

// One project's sessions request fails with 500 while the other's succeeds. The refresh as a whole
// must still finish, with the failure kept in the state of the project it belongs to.
TEST_F(RemoteDiscovery, RefreshingEveryProjectMarksOnlyTheFailingOne)
{
    listProjects({recordText(appID, "/srv/app", "project"), recordText(otherID, "/srv/other", "project")});
    folder("/srv/app");
    folder("/srv/other");
    ASSERT_EQ(discover().size(), 2u);
    const QUuid failing = *parseUuid(appID);
    const QUuid healthy = *parseUuid(otherID);
    host->daemon.answer(HostdRoutes::sessions(failing), {{500, R"({"error":{"code":"internal","message":"disk full"}})"}});
    const QUuid conversation = QUuid::createUuid();
    host->daemon.answer(HostdRoutes::sessions(healthy),
                        {{200, QByteArray::fromStdString("[" + listed(conversation, R"("engine":"claude")").dump() + "]")}});
    QFuture<void> refreshed = discovering.refreshAll(false);
    ASSERT_TRUE(waitUntil([&] { return refreshed.isFinished(); }));
    EXPECT_EQ(RemoteSessionLoading::state(failing).list().kind, RemoteSessionLoading::Phase::Kind::failed);
    EXPECT_EQ(RemoteSessionLoading::state(healthy).list().kind, RemoteSessionLoading::Phase::Kind::ready);
    // The listed conversation has to exist as a session of the healthy project, which shows that
    // its list was applied and not merely marked as ready.
    EXPECT_NE(HarnessSession::thread(conversation, healthy), nullptr);
}
