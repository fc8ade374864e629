// Moving legacy app-level designs into a Work project's design catalog, on
// this machine and on a server, and finishing a move that stopped.
#include "app/Design/DesignMigration.h"
#include "core/Design/DesignMetadata.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Design/WorkDesignContext.h"
#include "core/Foundation/Json.h"
#include "tests/app/Design/DesignTestSupport.h"
#include "tests/support/FakeRemoteHost.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A fixed id, since it names the legacy folder in source() and recurs in the receipt text compared
// byte for byte below.
const QUuid legacyID("{5f1c0a2e-7d0b-4c1e-9a55-0123456789ab}");
// This is 2022-04-15 05:20:00 UTC. It is a whole second, so the equality check on design.json's
// value has no fraction to lose on the way through text.
const QDateTime created = QDateTime::fromSecsSinceEpoch(1'650'000'000, Qt::UTC);

// Each test gets its own temporary folder with a legacy store under design/ and a Work folder
// beside it. The tests run moves against these real files and then read the result back from disk.
class LegacyMigration : public ::testing::Test {
protected:
    // Lays out one legacy design that is linked to the Work folder. The catalog folder is left
    // uncreated, so catalogEntries() stays empty until a move puts something there, which the
    // refusal tests rely on.
    LegacyMigration()
    {
        QDir().mkpath(work);
        legacy.id = legacyID;
        legacy.name = QStringLiteral("Shop Front");
        legacy.created = created;
        legacy.updated = created.addDays(3);
        legacy.device = DesignDevice::phone;
        legacy.linkedFolders = {work};
        writeIndex({legacy});
        writeTestFile(source() + QStringLiteral("/artboards/home.tsx"), "export default function Home() {}\n");
        writeTestFile(source() + QStringLiteral("/theme.json"), "{}\n");
        writeTestFile(source() + QStringLiteral("/.shots/home@390.png"), "png");
    }
    // Replaces the whole index. Because the fixture's own design carries no migratedTo, calling
    // this after a move also wipes the marker while leaving the catalog folder in place, which is
    // how a half-finished move is staged below.
    void writeIndex(const std::vector<DesignProject>& designs)
    {
        Json entries = Json::array();
        for (const DesignProject& design : designs) {
            Json entry = design.toJson();
            entry["favourite"] = true;
            entries.push_back(entry);
        }
        // The two-space indent differs from the compact form expected after a move, so the byte
        // comparison in the first test fails unless the index was really rewritten.
        writeTestFile(directory + QStringLiteral("/projects.json"),
                 QByteArray::fromStdString(Json({{"projects", entries}, {"version", 2}}).dump(2)));
    }
    QString source() const { return directory + QStringLiteral("/projects/") + uuidText(legacyID); }
    Json index() const { return parseJson(readTestFile(directory + QStringLiteral("/projects.json"))); }
    // Returns a new object on each call, so whatever carries over from one move to the next lies
    // on disk or outside the instance.
    DesignMigration migration() const
    {
        DesignMigration migration(directory, {DesignMigration::Work {workID, QStringLiteral("local"), work, "Work", false}});
        // Reads the fixture's list when it is called, not when it is made, so a test can add or
        // clear sessions later.
        migration.activeSessions = [this] { return sessions; };
        return migration;
    }
    WorkDesignContext context(const QString& hostID = QStringLiteral("local")) const
    {
        return WorkDesignContext(workID, hostID, work, std::nullopt, std::nullopt);
    }
    // Hidden entries count too, so a leftover .migration- working folder would show up beside the
    // finished design. A catalog that does not exist gives an empty list.
    QStringList catalogEntries() const
    {
        return QDir(catalog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir folder;
    // The canonical form resolves links in the temporary path itself, so expected paths match
    // resolved ones. Members are initialised in declaration order and each path builds on an
    // earlier one, so folder has to stay first and this line before the rest.
    QString base = QDir(folder.path()).canonicalPath();
    QString directory = base + QStringLiteral("/design");
    QString work = base + QStringLiteral("/work");
    QString catalog = work + QStringLiteral("/.mirovanti/design");
    QUuid workID = QUuid::createUuid();
    DesignProject legacy;
    std::vector<DesignMigration::Session> sessions;
};

TEST_F(LegacyMigration, ALegacyDesignBecomesACatalogDesignWithItsMarkers)
{
    const DesignMetadata moved = awaited(migration().migrate(legacy, context(), designThisMachine()));
    EXPECT_EQ(moved.id, legacyID);
    // The display name "Shop Front" turns into "shop-front", which serves both as the catalog
    // folder's name and as the name stored in design.json.
    EXPECT_EQ(moved.name, QStringLiteral("shop-front"));
    EXPECT_EQ(catalogEntries(), QStringList {QStringLiteral("shop-front")});
    const QString root = catalog + QStringLiteral("/shop-front");
    EXPECT_EQ(readTestFile(root + QStringLiteral("/artboards/home.tsx")), "export default function Home() {}\n");
    EXPECT_EQ(readTestFile(root + QStringLiteral("/.shots/home@390.png")), "png");

    // Decoded from the file on disk, independently of the value the move returned, so both have to
    // agree.
    const DesignMetadata stored = DesignMetadata::decode(readTestFile(root + QStringLiteral("/design.json")));
    EXPECT_EQ(stored.id, legacyID);
    EXPECT_EQ(stored.name, QStringLiteral("shop-front"));
    EXPECT_EQ(stored.device, DesignDevice::phone);
    EXPECT_EQ(stored.created, created);

    // Compared as bytes, which pins the compact form and the sorted keys. sourceName keeps the old
    // spelling "Shop Front" while relativePath uses the new folder name.
    const QByteArray receipt = readTestFile(root + QStringLiteral("/.local/migration.json"));
    EXPECT_EQ(receipt, QByteArray(R"({"designID":")") + uuidText(legacyID).toUtf8() + R"(","hostID":"local",)"
                  + R"("relativePath":".mirovanti/design/shop-front","sourceName":"Shop Front","workProjectID":")"
                  + uuidText(workID).toUtf8() + "\"}");
    const QByteArray ignore = readTestFile(root + QStringLiteral("/.gitignore"));
    EXPECT_TRUE(ignore.endsWith("\n.shots/\n.index/\nsessions/\n.local/\n")) << ignore.toStdString();
    // The ending checked above holds .shots/ once, so a count of two means it also occurs earlier
    // in the file: the closing block is there in full even though one of its lines repeats.
    EXPECT_EQ(ignore.count(".shots/"), 2);

    // The index: compact, sorted keys, the marker in the entry, unknown keys kept.
    const QByteArray indexBytes = readTestFile(directory + QStringLiteral("/projects.json"));
    // Parsing and dumping again must give the same bytes, which holds only if the file is already
    // in dumpJson's form.
    EXPECT_EQ(indexBytes, dumpJson(parseJson(indexBytes)));
    const Json entry = index()["projects"][0];
    EXPECT_EQ(entry["favourite"], true);
    EXPECT_EQ(index()["version"], 2);
    // The index marker and the receipt in the design folder carry the same object, so either can
    // be checked against the other.
    EXPECT_EQ(QByteArray::fromStdString(entry["migratedTo"].dump()), receipt);
    // The legacy files are only read.
    EXPECT_TRUE(QFile::exists(source() + QStringLiteral("/artboards/home.tsx")));

    // Again: the design it went to, nothing copied.
    const std::vector<DesignProject> designs = migration().legacyProjects();
    // Read back through the index, this design carries the marker that the fixture's own copy
    // lacks, so the second move starts from a design known to have gone.
    ASSERT_EQ(designs.size(), 1u);
    ASSERT_TRUE(designs[0].migratedTo);
    EXPECT_EQ(awaited(migration().migrate(designs[0], context(), designThisMachine())).id, legacyID);
    EXPECT_EQ(catalogEntries(), QStringList {QStringLiteral("shop-front")});
    EXPECT_TRUE(migration().unlinked().empty());
}

TEST_F(LegacyMigration, WithoutAnIndexThereIsNothingToMove)
{
    // The constructor always writes an index, so it has to be taken away here. The legacy files
    // themselves are still present, which shows that designs are found through the index and not
    // by scanning folders.
    QFile::remove(directory + QStringLiteral("/projects.json"));
    EXPECT_TRUE(migration().legacyProjects().empty());
    EXPECT_TRUE(migration().unlinked().empty());
    EXPECT_FALSE(migration().matchingLegacy({work + QStringLiteral("/shop")}, context()));
}

TEST_F(LegacyMigration, CandidatesAreLocalWorksTheLinkedFoldersReach)
{
    QFile::link(work, base + QStringLiteral("/link"));
    DesignProject design = legacy;
    // Two spellings of the Work folder: one goes through the link, the other through a folder x
    // that does not exist. Both have to come out as the same path, and together they still yield
    // each Work just once.
    design.linkedFolders = {base + QStringLiteral("/link"), base + QStringLiteral("/x/../work")};
    const QUuid twinID = QUuid::createUuid();
    // The second Work has the same path but another host, so it is left out. The third differs
    // from the first only by a trailing slash and counts as the same folder. Three Works therefore
    // give two candidates, in the order given.
    const DesignMigration migration(directory, {{workID, "local", work, "Work", false},
                                                {QUuid::createUuid(), "server", work, "Remote", true},
                                                {twinID, "local", work + QStringLiteral("/"), "Twin", false}});
    const std::vector<DesignMigration::Work> found = migration.candidates(design);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].id, workID);
    EXPECT_EQ(found[1].id, twinID);
}

// Each obstacle is removed, or put on a copy of the design, before the next is tried, so every
// message has a single possible cause.
TEST_F(LegacyMigration, RefusalsChangeNothing)
{
    // Another host.
    EXPECT_EQ(failureOf(migration().migrate(legacy, context(QStringLiteral("server")), designThisMachine())),
              QStringLiteral("Design context belongs to a different host."));
    // A link inside the legacy folder.
    QFile::link(base, source() + QStringLiteral("/artboards/outside"));
    // The message names the link itself, not the folder it points to.
    EXPECT_EQ(failureOf(migration().migrate(legacy, context(), designThisMachine())),
              QStringLiteral("Unsafe design path: ") + source() + QStringLiteral("/artboards/outside"));
    // Neither side was touched: no design or working folder in the catalog, and no marker in the
    // index.
    EXPECT_TRUE(catalogEntries().isEmpty());
    EXPECT_FALSE(index()["projects"][0].contains("migratedTo"));
    QFile::remove(source() + QStringLiteral("/artboards/outside"));
    // A FIFO inside it, which no one writes to.
    ASSERT_EQ(::mkfifo(QFile::encodeName(source() + QStringLiteral("/artboards/pipe.tsx")).constData(), 0600), 0);
    // A blocking open of a FIFO for reading waits until a writer appears, so a copy that simply
    // opened each file would hang here instead of failing.
    EXPECT_EQ(failureOf(migration().migrate(legacy, context(), designThisMachine())),
              QStringLiteral("Unsafe design path: ") + source() + QStringLiteral("/artboards/pipe.tsx"));
    EXPECT_TRUE(catalogEntries().isEmpty());
    QFile::remove(source() + QStringLiteral("/artboards/pipe.tsx"));
    // The folder is gone.
    DesignProject elsewhere = legacy;
    // The id is unchanged and its usual folder under projects/ still exists, so the failure shows
    // that a set location takes precedence, with no falling back to the default.
    elsewhere.location = base + QStringLiteral("/nowhere");
    EXPECT_EQ(failureOf(migration().migrate(elsewhere, context(), designThisMachine())),
              QStringLiteral("The original design folder is unavailable."));
    // Busy by the creator's own test.
    DesignMigration busy = migration();
    // A second source of busyness beside activeSessions, which is empty in this test.
    busy.isBusy = [](const QUuid& id) { return id == legacyID; };
    EXPECT_EQ(failureOf(busy.migrate(legacy, context(), designThisMachine())),
              QStringLiteral("Wait for the active design turn to finish."));
    EXPECT_TRUE(catalogEntries().isEmpty());
}

TEST_F(LegacyMigration, OneMigrationPerDesignAndABusyTurnHoldsIt)
{
    QPromise<void> turn;
    turn.start();
    // The session's folder matches nothing in the fixture, so the id is what ties it to the legacy
    // design. Its future stays unfinished until turn.finish() below.
    sessions.push_back({legacyID, std::nullopt, QStringLiteral("/elsewhere"), true, [&] { return turn.future(); }});
    // Not awaited, since it cannot finish before the turn does. The DesignMigration that started
    // it is a temporary and is gone after this statement, so the pending move must not depend on
    // it.
    QFuture<DesignMetadata> first = migration().migrate(legacy, context(), designThisMachine());
    // This call comes from another DesignMigration object and yet is refused at once instead of
    // queueing behind the first, so the record of a running move is shared between instances.
    EXPECT_EQ(failureOf(migration().migrate(legacy, context(), designThisMachine())),
              QStringLiteral("Wait for the active design turn to finish."));

    // Another design moves meanwhile; this one still waits for the turn.
    DesignProject other = legacy;
    other.id = QUuid::createUuid();
    other.name = QStringLiteral("Other");
    other.location = base + QStringLiteral("/other");
    writeTestFile(*other.location + QStringLiteral("/theme.json"), "{}");
    // Lists both designs, so each of the two moves has an entry of its own to mark.
    writeIndex({legacy, other});
    // The first move already holds the turn's future, so emptying the list does not release it, as
    // the isFinished() check below confirms.
    sessions.clear();
    EXPECT_EQ(awaited(migration().migrate(other, context(), designThisMachine())).name, QStringLiteral("other"));
    EXPECT_FALSE(first.isFinished());
    EXPECT_EQ(catalogEntries(), QStringList {QStringLiteral("other")});

    turn.finish();
    EXPECT_EQ(awaited(first).id, legacyID);
    EXPECT_EQ(catalogEntries(), (QStringList {QStringLiteral("other"), QStringLiteral("shop-front")}));
}

TEST_F(LegacyMigration, AMoveThatStoppedIsFinishedOrRefused)
{
    // Placed with a matching receipt but not marked: the marker is written, nothing copied.
    awaited(migration().migrate(legacy, context(), designThisMachine()));
    // Drops the marker but keeps the placed folder and its receipt: the state left when a move
    // stops between placing the design and marking the index.
    writeIndex({legacy});
    // The missing file is a probe. A second copy from the legacy folder would bring it back.
    QFile::remove(catalog + QStringLiteral("/shop-front/artboards/home.tsx"));
    EXPECT_EQ(awaited(migration().migrate(legacy, context(), designThisMachine())).id, legacyID);
    EXPECT_FALSE(QFile::exists(catalog + QStringLiteral("/shop-front/artboards/home.tsx")));
    EXPECT_EQ(index()["projects"][0]["migratedTo"]["relativePath"], ".mirovanti/design/shop-front");
    EXPECT_EQ(catalogEntries(), QStringList {QStringLiteral("shop-front")});

    // A receipt of another source name.
    writeIndex({legacy});
    // Only sourceName is altered. The id and the path still agree, so this shows that the receipt
    // has to match as a whole before an existing folder is adopted.
    const QString receipt = catalog + QStringLiteral("/shop-front/.local/migration.json");
    Json changed = parseJson(readTestFile(receipt));
    changed["sourceName"] = "Renamed";
    writeTestFile(receipt, dumpJson(changed));
    EXPECT_EQ(failureOf(migration().migrate(legacy, context(), designThisMachine())),
              QStringLiteral("A design with this UUID already exists without a matching migration receipt."));

    // A marker naming another Work project.
    DesignProject marked = legacy;
    // The marker's Work id is random, so it cannot equal the context's. A marked design is not
    // moved a second time to a new place; the call fails instead.
    marked.migratedTo = DesignMigration::Marker {QUuid::createUuid(), "local", ".mirovanti/design/x", legacyID, "Shop Front"};
    writeIndex({marked});
    EXPECT_EQ(failureOf(migration().migrate(marked, context(), designThisMachine())),
              QStringLiteral("Migration destination unavailable"));
    EXPECT_EQ(catalogEntries(), QStringList {QStringLiteral("shop-front")});
}

TEST_F(LegacyMigration, IntoAServersCatalogEverythingIsWrittenThroughTheHost)
{
    // An ordinary local folder plays the server's root, so /srv/app on the server is
    // <serverRoot>/srv/app here and results can be read back directly.
    const QString serverRoot = base + QStringLiteral("/server");
    QDir().mkpath(serverRoot + QStringLiteral("/srv/app"));
    auto server = std::make_shared<FakeRemoteHost>(QStringLiteral("server-1"), serverRoot);
    // The host id must equal the fake host's, as a mismatch is refused. The folder is written as
    // the server sees it, without serverRoot.
    const WorkDesignContext remote(workID, QStringLiteral("server-1"), QStringLiteral("/srv/app"), std::nullopt, std::nullopt);
    const DesignMetadata moved = awaited(migration().migrate(legacy, remote, server));
    EXPECT_EQ(moved.id, legacyID);
    const QString root = serverRoot + QStringLiteral("/srv/app/.mirovanti/design/shop-front");
    EXPECT_EQ(readTestFile(root + QStringLiteral("/artboards/home.tsx")), "export default function Home() {}\n");
    EXPECT_EQ(parseJson(readTestFile(root + QStringLiteral("/.local/migration.json")))["hostID"], "server-1");
    const QStringList calls = server->calls();
    // The write goes to a .migration- folder inside the catalog, while the finished file is read
    // above under shop-front. So files are gathered under a temporary name first and then moved
    // into place.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [](const QString& call) {
        return call.startsWith(QStringLiteral("write /srv/app/.mirovanti/design/.migration-"))
            && call.endsWith(QStringLiteral("/artboards/home.tsx"));
    }));
    // No server call names the legacy folder: it was read here.
    EXPECT_TRUE(calls.filter(directory).isEmpty());
    EXPECT_EQ(index()["projects"][0]["migratedTo"]["hostID"], "server-1");
    // The context's host decides the destination, so the local Work with the same id gets no
    // catalog.
    EXPECT_FALSE(QDir(work + QStringLiteral("/.mirovanti")).exists());
}

} // namespace
