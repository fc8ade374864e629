// Earlier loose design folders inside a Work project: the scan on the host,
// and their continuation as catalog designs, restartable and never losing
// what the folder holds.
#include "app/Design/DesignMigration.h"
#include "core/Design/DesignMetadata.h"
#include "core/Design/WorkDesignContext.h"
#include "core/Foundation/Json.h"
#include "tests/app/Design/DesignTestSupport.h"
#include "tests/support/FakeRemoteHost.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Makes the least a folder needs to count as an earlier design: an artboards directory and a
// theme.json. There is no design.json, since a folder that has one is left out by the scan.
// Missing parents are created too.
void makeDesign(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/artboards"));
    writeTestFile(folder + QStringLiteral("/theme.json"), "{}\n");
}

// The order of the scan is kept, so comparing the result with a list checks the order as well as
// the members.
QStringList paths(const std::vector<DesignMigration::Earlier>& designs)
{
    QStringList out;
    for (const DesignMigration::Earlier& design : designs)
        out << design.path;
    return out;
}

// A server whose reads, moves and removals a test can hook: the hook runs
// before the call and may throw in its place.
class HookedHost : public FakeRemoteHost {
public:
    using FakeRemoteHost::FakeRemoteHost;
    using FakeRemoteHost::readFile;
    // Empty by default, and then the calls go straight through. A test can set or clear it between
    // two runs on the same host, which is how an interrupted run is followed by an undisturbed
    // one.
    std::function<void(const QString& call, const QString& path, const QString& to)> hook;

    // Overriding one overload hides the base class's others of that name, which the
    // using-declaration above keeps callable.
    QFuture<QByteArray> readFile(const QString& path, std::optional<HostByteRange> range) override
    {
        if (hook)
            hook(QStringLiteral("read"), path, {});
        return FakeRemoteHost::readFile(path, range);
    }
    QFuture<void> moveItem(const QString& from, const QString& to) override
    {
        // A move passes its destination as the third argument, so a hook can tell a move out of a
        // staging folder from one into a set-aside name. Reads and removals pass an empty string
        // there.
        if (hook)
            hook(QStringLiteral("move"), from, to);
        return FakeRemoteHost::moveItem(from, to);
    }
    QFuture<void> removeItem(const QString& path) override
    {
        if (hook)
            hook(QStringLiteral("remove"), path, {});
        return FakeRemoteHost::removeItem(path);
    }
};

// Stands for a Work project on this machine: a temporary folder with the project in work, the
// catalog path below it, and a legacy folder beside it that exists only if a test writes it. Tests
// put loose designs into work, run the scan or the continuation, and then read the disk.
class EarlierDesigns : public ::testing::Test {
protected:
    EarlierDesigns() { QDir().mkpath(work); }
    DesignMigration migration() const
    {
        DesignMigration migration(base + QStringLiteral("/legacy"), std::vector<DesignMigration::Work> {});
        // The callback reads the fixture's list at the moment the migration asks, so a test can
        // add a session or change its busy flag between calls without building anything else.
        migration.activeSessions = [this] { return sessions; };
        return migration;
    }
    WorkDesignContext context() const { return WorkDesignContext(workID, QStringLiteral("local"), work, std::nullopt, std::nullopt); }
    QStringList catalogEntries(const QString& catalog) const
    {
        // Hidden entries are listed so that a staging folder left in the catalog, whose name
        // starts with a dot, would show up. A catalog that does not exist yet gives an empty list.
        return QDir(catalog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir folder;
    // The paths below are built from this one and it from the folder above, so the members must
    // stay declared in this order. The canonical form keeps a symlinked temporary directory out of
    // the paths being compared.
    QString base = QDir(folder.path()).canonicalPath();
    QString work = base + QStringLiteral("/work");
    QString catalog = work + QStringLiteral("/.mirovanti/design");
    QUuid workID = QUuid::createUuid();
    std::vector<DesignMigration::Session> sessions;
};

// Two folders should be found, /a and /a/b, which also shows that a design nested inside another
// is still reported. The other folders each break one condition of the scan and must be absent
// from the result.
TEST_F(EarlierDesigns, TheScanFindsDesignsOneAndTwoLevelsDownOnly)
{
    makeDesign(work + QStringLiteral("/a"));
    makeDesign(work + QStringLiteral("/a/b"));
    makeDesign(work + QStringLiteral("/c"));
    writeTestFile(work + QStringLiteral("/c/design.json"), "{}");
    makeDesign(work + QStringLiteral("/d"));
    // The link points at nothing, so a check that follows links would say there is no design.json.
    // The folder must still be left out, which means the entry itself counts and not its target.
    QFile::link(work + QStringLiteral("/missing"), work + QStringLiteral("/d/design.json"));
    makeDesign(work + QStringLiteral("/.hidden/x"));
    makeDesign(work + QStringLiteral("/node_modules/y"));
    // Three levels down, with no theme.json in /e or /e/f, so nothing along this path qualifies.
    makeDesign(work + QStringLiteral("/e/f/g"));
    QDir().mkpath(work + QStringLiteral("/h"));
    writeTestFile(work + QStringLiteral("/h/theme.json"), "{}");
    // The artboards entry is a link to a real artboards folder. The theme.json beside it is an
    // ordinary file, so the link alone is what keeps /h out.
    QFile::link(work + QStringLiteral("/a/artboards"), work + QStringLiteral("/h/artboards"));
    // A name that is not UTF-8.
    const QByteArray odd = QFile::encodeName(work) + "/n\xff";
    // The byte 0xff occurs in no valid UTF-8 text, so the folder is made with plain system calls
    // on bytes, where a QString path could not be relied on to carry the name.
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((odd + "/artboards").constData(), 0755), 0);
    FILE* theme = fopen((odd + "/theme.json").constData(), "w");
    ASSERT_NE(theme, nullptr);
    fclose(theme);

    const auto found = awaited(DesignMigration::earlier(context(), designThisMachine()));
    EXPECT_EQ(paths(found), (QStringList {work + QStringLiteral("/a"), work + QStringLiteral("/a/b")}));
    // The temporary folder's own removal goes by names it can decode, and would leave this one behind.
    ::unlink((odd + "/theme.json").constData());
    ::rmdir((odd + "/artboards").constData());
    ::rmdir(odd.constData());

    // A Work folder that is gone is reported as a failure and not as an empty list, which would
    // look like a project without earlier designs.
    const WorkDesignContext missing(workID, QStringLiteral("local"), base + QStringLiteral("/gone"), std::nullopt, std::nullopt);
    EXPECT_EQ(failureOf(DesignMigration::earlier(missing, designThisMachine())), QStringLiteral("Migration destination unavailable"));
    // This path does exist here, but the context names another host than the one passed in, and
    // that mismatch alone refuses the scan.
    const WorkDesignContext other(workID, QStringLiteral("server"), work, std::nullopt, std::nullopt);
    EXPECT_EQ(failureOf(DesignMigration::earlier(other, designThisMachine())),
              QStringLiteral("Design context belongs to a different host."));
}

// Follows one folder through a whole continuation: the files are copied into the catalog under a
// new name, metadata and two records are added, and the original goes away.
TEST_F(EarlierDesigns, ContinuingMakesANewCatalogDesignAndRemovesTheFolder)
{
    const QString earlier = work + QStringLiteral("/Landing Page");
    makeDesign(earlier);
    writeTestFile(earlier + QStringLiteral("/artboards/home.tsx"), "export default function Home() {}\n");
    writeTestFile(earlier + QStringLiteral("/.gitignore"), "node_modules\n");
    const DesignMetadata moved = awaited(migration().continueEarlier({earlier}, context(), designThisMachine()));
    // The catalog name is made from the folder's: "Landing Page" becomes "landing-page". Nothing
    // in the folder states a device or an id, so the design gets desktop and a new UUID.
    EXPECT_EQ(moved.name, QStringLiteral("landing-page"));
    EXPECT_EQ(moved.device, DesignDevice::desktop);
    EXPECT_FALSE(moved.id.isNull());
    EXPECT_FALSE(QFileInfo::exists(earlier));
    // The original is set aside under a ".continued-" name before it is removed, so a leftover
    // with that word would mean the removal was not completed.
    EXPECT_TRUE(QDir(work).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).filter("continued").isEmpty());

    const QString root = catalog + QStringLiteral("/landing-page");
    EXPECT_EQ(readTestFile(root + QStringLiteral("/artboards/home.tsx")), "export default function Home() {}\n");
    // The folder's own line stays first and four entries are appended, each after a blank line:
    // "node_modules", then .shots/, .index/, sessions/ and .local/.
    EXPECT_EQ(readTestFile(root + QStringLiteral("/.gitignore")), "node_modules\n\n.shots/\n\n.index/\n\nsessions/\n\n.local/\n");
    EXPECT_EQ(DesignMetadata::decode(readTestFile(root + QStringLiteral("/design.json"))).id, moved.id);
    const Json marker = parseJson(readTestFile(root + QStringLiteral("/.local/migration.json")));
    EXPECT_EQ(marker["relativePath"], ".mirovanti/design/landing-page");
    EXPECT_EQ(marker["sourceName"], "Landing Page");
    EXPECT_EQ(marker["designID"], uuidText(moved.id).toStdString());
    // The receipt holds where the design came from and what was in it, with the marker repeated
    // inside. A later run on the same folder relies on it to recognise a copy that is already in
    // place.
    const Json receipt = parseJson(readTestFile(root + QStringLiteral("/.local/earlier-migration.json")));
    EXPECT_EQ(receipt["sourcePath"], earlier.toStdString());
    EXPECT_EQ(receipt["marker"], marker);
    EXPECT_EQ(receipt["sourceFiles"]["artboards/"], "directory");
    // Files are recorded by a digest of 64 lower-case hex digits, while a directory has a trailing
    // slash in its key and the word "directory" as its value.
    const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    for (const char* file : {"artboards/home.tsx", "theme.json", ".gitignore"})
        EXPECT_TRUE(digest.match(QString::fromStdString(receipt["sourceFiles"][file].get<std::string>())).hasMatch()) << file;
    // The four are artboards/, artboards/home.tsx, theme.json and .gitignore. The design.json and
    // the .local records are written by the migration and are not counted as source files.
    EXPECT_EQ(receipt["sourceFiles"].size(), 4u);
    EXPECT_TRUE(catalogEntries(catalog).filter(".migration-").isEmpty());
}

TEST_F(EarlierDesigns, RefusalsChangeNothing)
{
    // Three places a path may not be in: below a hidden folder, three levels down, and outside the
    // Work folder. Each is otherwise a complete design, so its place is the reason for the
    // refusal.
    makeDesign(work + QStringLiteral("/.x/y"));
    makeDesign(work + QStringLiteral("/a/b/c"));
    makeDesign(base + QStringLiteral("/outside"));
    for (const QString& path : {work + QStringLiteral("/.x/y"), work + QStringLiteral("/a/b/c"), base + QStringLiteral("/outside")})
        EXPECT_EQ(failureOf(migration().continueEarlier({path}, context(), designThisMachine())),
                  QStringLiteral("Unsafe design path: ") + path);

    const QString linked = work + QStringLiteral("/linked");
    makeDesign(linked);
    // The design is well formed except for this link, which leads out of it. The error names the
    // link and not the design folder, so the offending entry can be found.
    QFile::link(base, linked + QStringLiteral("/artboards/up"));
    EXPECT_EQ(failureOf(migration().continueEarlier({linked}, context(), designThisMachine())),
              QStringLiteral("Unsafe design path: ") + linked + QStringLiteral("/artboards/up"));

    const QString themed = work + QStringLiteral("/themed");
    QDir().mkpath(themed + QStringLiteral("/artboards"));
    writeTestFile(base + QStringLiteral("/theme.json"), "{}");
    // A linked theme.json does not count as the folder's own, even though its target exists and
    // could be read.
    QFile::link(base + QStringLiteral("/theme.json"), themed + QStringLiteral("/theme.json"));
    EXPECT_EQ(failureOf(migration().continueEarlier({themed}, context(), designThisMachine())),
              QStringLiteral("The original design folder is unavailable."));

    const QString busy = work + QStringLiteral("/busy");
    makeDesign(busy);
    // The session is matched by host and folder, here "local" and the busy design's path, with its
    // busy flag set.
    sessions.push_back({std::nullopt, QStringLiteral("local"), busy, true, {}});
    EXPECT_EQ(failureOf(migration().continueEarlier({busy}, context(), designThisMachine())),
              QStringLiteral("Wait for the active design turn to finish."));
    // The same folder goes through once the flag is cleared, so the refusal above came from the
    // running turn. It is also the one design the catalog may hold at the end.
    sessions.back().busy = false;
    EXPECT_EQ(awaited(migration().continueEarlier({busy}, context(), designThisMachine())).name, QStringLiteral("busy"));

    EXPECT_EQ(catalogEntries(catalog), QStringList {QStringLiteral("busy")});
    EXPECT_TRUE(QFileInfo::exists(linked + QStringLiteral("/artboards/up")));
    EXPECT_TRUE(QFileInfo::exists(themed + QStringLiteral("/theme.json")));
}

// A project in the legacy index with the same name as the folder hands over its id, device and
// creation time, in place of the new ones a plain folder gets.
TEST_F(EarlierDesigns, ALegacyDesignsFolderTakesOverItsIdentity)
{
    const QString legacyFolder = base + QStringLiteral("/legacy");
    DesignProject legacy;
    legacy.id = QUuid::createUuid();
    legacy.name = QStringLiteral("Landing Page");
    // A fixed time long past, so a creation date taken from the moment of the migration could not
    // equal it. The tablet device likewise differs from the desktop default.
    legacy.created = legacy.updated = QDateTime::fromSecsSinceEpoch(1'600'000'000, Qt::UTC);
    legacy.device = DesignDevice::tablet;
    writeTestFile(legacyFolder + QStringLiteral("/projects.json"),
             dumpJson(Json {{"projects", Json::array({legacy.toJson()})}}));
    const QString earlier = work + QStringLiteral("/Landing Page");
    makeDesign(earlier);
    const DesignMetadata moved = awaited(migration().continueEarlier({earlier}, context(), designThisMachine()));
    EXPECT_EQ(moved.id, legacy.id);
    EXPECT_EQ(moved.device, DesignDevice::tablet);
    EXPECT_EQ(moved.created, legacy.created);
    // The index is read again because the continuation rewrites it: the project now carries a
    // migratedTo entry with the design's id.
    const Json index = parseJson(readTestFile(legacyFolder + QStringLiteral("/projects.json")));
    EXPECT_EQ(index["projects"][0]["migratedTo"]["designID"], uuidText(legacy.id).toStdString());

    // Marked now: another folder of that name is refused.
    const QString another = work + QStringLiteral("/copies/Landing Page");
    // It has the same last path component and so matches the same legacy project, whose id is
    // already in the catalog. The receipt there names the first folder as its source, so this one
    // is turned away.
    makeDesign(another);
    EXPECT_EQ(failureOf(migration().continueEarlier({another}, context(), designThisMachine())),
              QStringLiteral("A design with this UUID already exists without a matching migration receipt."));
}

// Repeats the setting on a fake server whose /srv/app lives under base/server on disk. The host
// and the context both carry the id "server-1", as the two must agree. The base fixture and the
// members are ready before the constructor's body makes the design, which is why it can already
// use the server.
class EarlierOnAServer : public EarlierDesigns {
protected:
    EarlierOnAServer() { makeDesign(server->local(earlier.path)); }
    WorkDesignContext remote() const
    {
        return WorkDesignContext(workID, QStringLiteral("server-1"), QStringLiteral("/srv/app"), std::nullopt, std::nullopt);
    }
    // Returns the future without waiting, so a test can start a second run while the first is
    // still going.
    QFuture<DesignMetadata> run() const { return migration().continueEarlier(earlier, remote(), server); }
    QString serverCatalog() const { return server->local(QStringLiteral("/srv/app/.mirovanti/design")); }

    std::shared_ptr<HookedHost> server = std::make_shared<HookedHost>(QStringLiteral("server-1"), base + QStringLiteral("/server"));
    DesignMigration::Earlier earlier {QStringLiteral("/srv/app/shop")};
};

TEST_F(EarlierOnAServer, AFolderThatChangedDuringTheCopyIsKeptAndRefusedAgain)
{
    server->hook = [this](const QString& call, const QString& from, const QString&) {
        // Moving the staging folder to its catalog name comes after the copying, so a file written
        // at that moment is in the original but not in the copy. The comparison before the removal
        // has to notice it.
        if (call == QLatin1String("move") && from.contains(QLatin1String(".migration-")))
            writeTestFile(server->local(earlier.path) + QStringLiteral("/artboards/late.tsx"), "late");
    };
    const QString changed = QStringLiteral("The original design changed during migration. Both copies have been kept; "
                                           "reconcile them before continuing.");
    EXPECT_EQ(failureOf(run()), changed);
    EXPECT_EQ(readTestFile(server->local(earlier.path) + QStringLiteral("/artboards/late.tsx")), "late");
    // The finished copy stays in the catalog beside the changed original, so neither version is
    // lost.
    EXPECT_EQ(catalogEntries(serverCatalog()), QStringList {QStringLiteral("shop")});
    EXPECT_FALSE(QFileInfo::exists(serverCatalog() + QStringLiteral("/shop/artboards/late.tsx")));
    server->hook = {};
    // The hook is gone, but the folders still differ. The second run gives the same refusal and
    // adds no further copy to the catalog.
    EXPECT_EQ(failureOf(run()), changed);
    EXPECT_EQ(catalogEntries(serverCatalog()), QStringList {QStringLiteral("shop")});
    EXPECT_TRUE(QFileInfo::exists(server->local(earlier.path) + QStringLiteral("/artboards/late.tsx")));
}

TEST_F(EarlierOnAServer, AWriteAtTheMomentOfTheRemovalIsNeverLost)
{
    server->hook = [this](const QString& call, const QString& path, const QString&) {
        // By now the original has been moved to a ".continued-" name, so this write makes a new
        // folder at the old path. The removal takes the renamed one, and the late file is left
        // alone.
        if (call == QLatin1String("remove") && path.contains(QLatin1String(".continued-")))
            writeTestFile(server->local(earlier.path) + QStringLiteral("/artboards/late.tsx"), "late");
    };
    EXPECT_EQ(awaited(run()).name, QStringLiteral("shop"));
    EXPECT_EQ(readTestFile(server->local(earlier.path) + QStringLiteral("/artboards/late.tsx")), "late");
    EXPECT_TRUE(QDir(server->local(QStringLiteral("/srv/app"))).entryList(QDir::Hidden | QDir::AllEntries).filter("continued").isEmpty());
}

TEST_F(EarlierOnAServer, AStopAfterTheMoveIsFinishedByTheNextRun)
{
    server->hook = [](const QString& call, const QString&, const QString& to) {
        // Thrown in place of the move that sets the original aside. The copy is already in the
        // catalog with its receipt, while the original has not moved.
        if (call == QLatin1String("move") && to.contains(QLatin1String(".continued-")))
            throw HostError::notConnected();
    };
    EXPECT_FALSE(failureOf(run()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(server->local(earlier.path)));
    const QStringList placed = catalogEntries(serverCatalog());
    EXPECT_EQ(placed, QStringList {QStringLiteral("shop")});
    // Read from the placed copy, so that the second run can be shown to finish this design and not
    // to make another with a new id.
    const QUuid id = DesignMetadata::decode(readTestFile(serverCatalog() + QStringLiteral("/shop/design.json"))).id;

    // Another design's receipt that cannot be read is passed over.
    writeTestFile(serverCatalog() + QStringLiteral("/other/design.json"),
             DesignMetadata {QUuid::createUuid(), "other", DesignDevice::desktop, QDateTime::fromSecsSinceEpoch(1, Qt::UTC),
                             QDateTime::fromSecsSinceEpoch(1, Qt::UTC)}
                 .encoded());
    writeTestFile(serverCatalog() + QStringLiteral("/other/.local/earlier-migration.json"), "{not json");

    server->hook = {};
    // The calls so far are remembered, and mid() with their count leaves those of the second run.
    // None of them may be a write, since the copy was complete before the stop.
    const QStringList before = server->calls();
    EXPECT_EQ(awaited(run()).id, id);
    EXPECT_FALSE(QFileInfo::exists(server->local(earlier.path)));
    EXPECT_EQ(catalogEntries(serverCatalog()), (QStringList {QStringLiteral("other"), QStringLiteral("shop")}));
    // Nothing was copied the second time.
    EXPECT_TRUE(server->calls().mid(before.size()).filter(QStringLiteral("write ")).isEmpty());
}

} // namespace

namespace {

// Covers two guards at once: a folder being continued cannot be started again, and a failure in
// the copy removes the staging folder and releases the folder for another try.
TEST_F(EarlierOnAServer, OneContinuationPerFolderAndAFailedCopyLeavesNothingBehind)
{
    // Fails the copy partway, on theme.json inside the staging folder, before anything has its
    // final catalog name.
    server->beforeWrite = [](const QString& path) {
        if (path.contains(QLatin1String(".migration-")) && path.endsWith(QLatin1String("theme.json")))
            throw HostError::notConnected();
    };
    // Held without being awaited, so the folder is still claimed while the next two lines look at
    // it. Awaiting it here would end the claim and the second run would be accepted.
    QFuture<DesignMetadata> first = run();
    EXPECT_TRUE(DesignMigration::isContinuing(earlier, *server));
    EXPECT_EQ(failureOf(run()), QStringLiteral("Wait for the active design turn to finish."));
    EXPECT_EQ(failureOf(first), HostError::notConnected().message());
    EXPECT_FALSE(DesignMigration::isContinuing(earlier, *server));
    // The listing includes hidden names, so an empty result also means the staging folder was
    // cleaned up.
    EXPECT_TRUE(catalogEntries(serverCatalog()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(server->local(earlier.path) + QStringLiteral("/theme.json")));

    server->beforeWrite = {};
    // Succeeding now shows that the failed run gave up its claim.
    EXPECT_EQ(awaited(run()).name, QStringLiteral("shop"));
}

} // namespace
