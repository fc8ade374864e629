// A Work project's design workspace presents the design its host's services
// prepare: the design folder on this machine, a mirror for a server.
#include "app/Design/DesignProjectStore.h"
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Harness/CatalogDesignWorkspace.h"
#include "tests/app/Design/DesignTestSupport.h"
#include "tests/support/FakeRemoteHost.h"

#include <QDir>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A server's services that present every design from one mirror folder.
struct MirrorServices : DesignWorkspaceServices {
    QFuture<QString> preparePresentation(const WorkDesignContext& context) override
    {
        // section with index -1 keeps what follows the last slash, so a design root ending in
        // "/design/shop" is presented from "/mirror/shop".
        return QtFuture::makeReadyFuture(QStringLiteral("/mirror/") + context.designRoot.section(QLatin1Char('/'), -1));
    }
    QFuture<std::shared_ptr<HarnessSession>> createSession(const WorkDesignContext&, const QUuid&) override
    {
        // A null session, already finished. The tests here only select projects, so the members
        // besides preparePresentation just need to return something valid.
        return QtFuture::makeReadyFuture(std::shared_ptr<HarnessSession>());
    }
    QFuture<DesignExport::Report> exportPlan(const WorkDesignContext&, const DesignExportPlan&) override
    {
        return QtFuture::makeReadyFuture(DesignExport::Report());
    }
    QFuture<QString> writeSample(const WorkDesignContext&) override { return QtFuture::makeReadyFuture(QString()); }
    QFuture<void> applyTemplate(const WorkDesignContext&, const QString&) override { return QtFuture::makeReadyFuture(); }
};

class DesignWorkspacePresentation : public ::testing::Test {
protected:
    // remoteFactory() hands out a reference to state that outlives the fixture. Without this
    // reset, services installed by one test would still be there for the next, and the check that
    // a server has none would depend on test order.
    ~DesignWorkspacePresentation() override { DesignWorkspaceServiceFactory::remoteFactory().reset(); }
    QTemporaryDir folder;
};

TEST_F(DesignWorkspacePresentation, ALocalDesignIsPresentedFromItsFolder)
{
    // Symbolic links are resolved up front because the presentation root is compared below as a
    // plain string.
    const QString work = QDir(folder.path()).canonicalPath();
    CatalogDesignWorkspace workspace(work, designThisMachine(), QUuid::createUuid());
    const DesignProject made = awaited(workspace.store().createWorkProject(QStringLiteral("Shop"), std::nullopt,
                                                                            QUuid::createUuid()));
    // An id the store doesn't hold fails the selection. The 20 characters are exactly the prefix
    // with its trailing space; the reason after it is left open.
    EXPECT_EQ(failureOf(workspace.selectWorkProject(QUuid::createUuid())).left(20), QStringLiteral("Design unavailable: "));
    awaited(workspace.selectWorkProject(made.id));
    EXPECT_EQ(workspace.presentationRoot(), work + QStringLiteral("/.mirovanti/design/shop"));
    EXPECT_EQ(workspace.store().selectedID(), made.id);
}

TEST_F(DesignWorkspacePresentation, AServerDesignNeedsTheRemoteServices)
{
    const auto box = std::make_shared<FakeRemoteHost>(QStringLiteral("box"), folder.path());
    QDir().mkpath(box->local(QStringLiteral("/srv/app")));
    CatalogDesignWorkspace workspace(QStringLiteral("/srv/app"), box, QUuid::createUuid());
    const DesignProject made = awaited(workspace.store().createWorkProject(QStringLiteral("Shop"), std::nullopt,
                                                                            QUuid::createUuid()));
    // Creating the project worked without any services; only selecting it for presentation needs
    // them.
    EXPECT_EQ(failureOf(workspace.selectWorkProject(made.id)), QStringLiteral("Design services unavailable on box."));
    EXPECT_EQ(workspace.presentationRoot(), std::nullopt);

    // Installed after the first selection failed and used by the same workspace, so this also
    // shows that a failure doesn't stick.
    DesignWorkspaceServiceFactory::remoteFactory() = [](const std::shared_ptr<ProjectHost>&) {
        return std::make_unique<MirrorServices>();
    };
    awaited(workspace.selectWorkProject(made.id));
    EXPECT_EQ(workspace.presentationRoot(), QStringLiteral("/mirror/shop"));
}

} // namespace
