// A Work project's designs as the studio's list: reloads and the selection,
// a server out of reach shown from its mirror, and the Work operations.
#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Host/RemoteDesignMirror.h"
#include "core/Foundation/Json.h"
#include "core/Host/HostError.h"
#include "tests/app/Design/DesignTestSupport.h"
#include "tests/support/FakeRemoteHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// The fixed time is the same for each design, so no order between two of them can come from their
// dates. The id is fresh on each call, and as it names the design's folder in the mirror, two
// designs never share one.
DesignMetadata mirroredDesign(const QString& name)
{
    DesignMetadata design;
    design.id = QUuid::createUuid();
    design.name = name;
    design.created = design.updated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    return design;
}

// Names come in the store's own order, so comparing the result with a list checks the order as
// well as the content.
QStringList designNames(const DesignProjectStore& store)
{
    QStringList names;
    for (const DesignProject& project : store.projects())
        names << project.name;
    return names;
}

class WorkDesignStore : public ::testing::Test {
protected:
    // The Work folder has to exist before a test opens a store over it; the members below are
    // already initialised when this body runs.
    WorkDesignStore() { QDir().mkpath(work); }

    QTemporaryDir folder;
    // canonicalPath() gives an empty string for a path that does not exist, so it is taken of the
    // temporary folder and the new part is added after it. This member must stay below `folder`,
    // which it reads.
    QString work = QDir(folder.path()).canonicalPath() + QStringLiteral("/work");
    QUuid workID = QUuid::createUuid();
};

TEST_F(WorkDesignStore, AReloadAfterTheSelectedDesignWentSelectsTheFirst)
{
    DesignProjectStore store(work, designThisMachine(), workID);
    EXPECT_TRUE(store.projects().empty());
    EXPECT_FALSE(store.selectedProject());
    const DesignProject older = awaited(store.createWorkProject(QStringLiteral("Older"), std::nullopt, QUuid::createUuid()));
    const DesignProject newer = awaited(store.createWorkProject(QStringLiteral("Newer"), std::nullopt, QUuid::createUuid()));
    // The design made last holds the selection, so removing it below takes away the selected one.
    EXPECT_EQ(store.selectedID(), newer.id);
    EXPECT_EQ(store.currentID(), newer.id);
    ASSERT_TRUE(store.context(newer.id));
    // The folder takes the name in lower case: "Newer" becomes newer.
    EXPECT_EQ(store.context(newer.id)->designRoot, work + QStringLiteral("/.mirovanti/design/newer"));

    // Removed elsewhere: another store over the same catalog.
    DesignProjectStore other(work, designThisMachine(), workID);
    // A store starts with an empty list, so this one loads the catalog before it is asked to
    // remove a design by id.
    awaited(other.reload());
    awaited(other.removeWorkProject(newer.id, false));
    awaited(store.reload());
    ASSERT_EQ(designNames(store), QStringList { QStringLiteral("older") });
    // With newer gone, the only design left takes over both the selection and the current id.
    EXPECT_EQ(store.selectedID(), older.id);
    EXPECT_EQ(store.currentID(), older.id);
    EXPECT_TRUE(store.isMissing(newer.id));
    EXPECT_FALSE(store.isMissing(older.id));

    awaited(store.renameWorkProject(older.id, QStringLiteral("Renamed")));
    EXPECT_EQ(designNames(store), QStringList { QStringLiteral("renamed") });
}

TEST_F(WorkDesignStore, AServerOutOfReachShowsItsMirror)
{
    const auto box = std::make_shared<FakeRemoteHost>(QStringLiteral("box"), folder.path());
    box->disconnected = true;
    // Listed in reverse of the expected order, so apple before zebra must come from the store's
    // ordering.
    const std::vector<DesignMetadata> mirrored = { mirroredDesign(QStringLiteral("zebra")),
                                                   mirroredDesign(QStringLiteral("apple")) };
    // `failure` is what the reload itself reports: empty when the mirror gave something to show,
    // the connection sentence when it did not.
    const struct {
        const char* name;
        std::vector<DesignMetadata> mirror;
        QStringList shown;
        QString failure;
    } cases[] = {
        { "two designs mirrored", mirrored, { QStringLiteral("apple"), QStringLiteral("zebra") }, QString() },
        { "an empty mirror", {}, {}, QStringLiteral("The server is not connected. Reconnect it in Settings → Hosts and try again.") },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Each case its own Work project, so its mirror folder holds only its designs.
        const QUuid projectID = QUuid::createUuid();
        // The project id, host and Work path must match those the store gets below, since the
        // cache folder is worked out from them.
        const QString cache = RemoteDesignMirror::cacheDirectory(
            WorkDesignContext(projectID, box->id(), QStringLiteral("/srv/app"), std::nullopt, std::nullopt));
        for (const DesignMetadata& design : row.mirror) {
            const QString at = cache + QLatin1Char('/') + uuidText(design.id);
            ASSERT_TRUE(QDir().mkpath(at));
            // The file closes at the end of each pass, which flushes its bytes to disk before the
            // store reads them.
            QFile file(at + QStringLiteral("/design.json"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(design.encoded());
        }
        DesignProjectStore store(QStringLiteral("/srv/app"), box, projectID);
        EXPECT_EQ(failureOf(store.reload()), row.failure);
        EXPECT_EQ(designNames(store), row.shown);
        // Set in both cases: even a reload that succeeded from the mirror still tells that the
        // server is out of reach.
        EXPECT_EQ(store.catalogError(),
                  QStringLiteral("The server is not connected. Reconnect it in Settings → Hosts and try again."));
        if (!row.shown.isEmpty())
            EXPECT_EQ(store.selectedProject()->name, row.shown.front());
    }
}

TEST_F(WorkDesignStore, ATemplateWithoutServicesLeavesNoFolder)
{
    const auto box = std::make_shared<FakeRemoteHost>(QStringLiteral("box"), folder.path());
    // The Work folder is really there on the host's side, so the failure below comes from the
    // absent services and not from an absent folder.
    QDir().mkpath(box->local(QStringLiteral("/srv/app")));
    DesignProjectStore store(QStringLiteral("/srv/app"), box, workID);
    EXPECT_EQ(failureOf(store.createWorkProject(QStringLiteral("Shop"), QStringLiteral("sign-in"), QUuid::createUuid())),
              QStringLiteral("Design services unavailable on box."));
    const QDir catalog(box->local(QStringLiteral("/srv/app/.mirovanti/design")));
    // "Shop" would have become the folder shop, as names are lowered.
    EXPECT_FALSE(catalog.exists(QStringLiteral("shop")));
    EXPECT_TRUE(store.projects().empty());
    EXPECT_FALSE(store.selectedID());
}

TEST_F(WorkDesignStore, ExistenceTheHostCannotTellIsNotMissing)
{
    const auto box = std::make_shared<FakeRemoteHost>(QStringLiteral("box"), folder.path());
    QDir().mkpath(box->local(QStringLiteral("/srv/app")));
    DesignProjectStore store(QStringLiteral("/srv/app"), box, workID);
    const DesignProject made = awaited(store.createWorkProject(QStringLiteral("Shop"), std::nullopt, QUuid::createUuid()));
    box->knowsExistence = false;
    // A design in the list gets the benefit of the doubt when the host cannot tell, while an id
    // that was never listed is missing whatever the host knows.
    EXPECT_FALSE(store.isMissing(made.id));
    EXPECT_TRUE(store.isMissing(QUuid::createUuid()));
}

} // namespace
