// The design operations of a Work project on this machine: the context
// checks, the sessions, the export checks, the sample and the templates.
#include "app/Design/DesignWorkspaceServices.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Design/DesignPages.h"
#include "core/Design/DesignTemplates.h"
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/Json.h"
#include "tests/app/Design/DesignTestSupport.h"
#include "tests/support/FakeRemoteHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Exercises the design operations of a Work project on the local host, against real files in a
// temporary folder. The fixture makes a catalog with one desktop design and takes from it the
// context that every operation needs; tests pass that context on, or a copy with one field
// spoiled. Results arrive as futures, so a helper waits for each value or turns its failure into
// text to compare. Sessions and templates come from settings shared by the whole process, which
// the fixture replaces on entry and must put back on leaving. The last test stands apart and
// covers the choice of services by host.
void putServicesFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class LocalServices : public ::testing::Test {
protected:
    LocalServices()
    {
        // Resolved first, because contexts and export destinations are compared as text with paths
        // built from this one.
        work = QDir(folder.path()).canonicalPath() + QStringLiteral("/work");
        QDir().mkpath(work);
        catalog = std::make_unique<WorkDesignCatalog>(work, designThisMachine(), workID);
        const DesignMetadata made = awaited(catalog->create(QStringLiteral("landing"), DesignDevice::desktop, designID));
        // Taken from the catalog and not built by hand, so it is valid as it stands. Each refusal
        // below can then be blamed on the one field a test changes.
        context = catalog->context(made);
        services = DesignWorkspaceServiceFactory::services(designThisMachine());
        // This setting outlives the fixture, so the destructor clears it. The maker builds a real
        // design agent session from the arguments it is given.
        DesignWorkspaceServiceFactory::sessionMaker() = [](const QString& stateFile, const QString& workingDirectory,
                                                          const QUuid& id, const WorkDesignContext& designContext) {
            return std::shared_ptr<HarnessSession>(
                HarnessSession::designAgent(stateFile, workingDirectory, id, {}, designContext));
        };
        // The old value must be saved before the next line overwrites it.
        templates = DesignTemplates::directory();
        DesignTemplates::directory() = folder.path() + QStringLiteral("/templates");
    }
    // Without this, later tests in the same process would look for templates in a folder already
    // deleted. The remote factory is cleared too, since the last test counts on there being none.
    ~LocalServices() override
    {
        DesignWorkspaceServiceFactory::sessionMaker().reset();
        DesignWorkspaceServiceFactory::remoteFactory().reset();
        DesignTemplates::directory() = templates;
    }
    // A template is a folder with a description and a page. The id is used twice, as the folder's
    // name and inside the JSON; the device is the text that a test later expects to see applied.
    void addTemplate(const QString& id, const QString& device)
    {
        const QString base = folder.path() + QStringLiteral("/templates/app/") + id;
        putServicesFile(base + QStringLiteral("/template.json"),
                        QStringLiteral(R"({"id":"%1","type":"app","title":"Sign in","device":"%2","sections":["Form"],)"
                                       R"("pattern":"guide:patterns/app-ui.md","patternTitle":"App UI","uses":[],"motion":[]})")
                            .arg(id, device)
                            .toUtf8());
        putServicesFile(base + QStringLiteral("/page.tsx"), "export default function Page() { return null }\n");
    }
    // Asks the catalog again, because the context was taken earlier and cannot show a later
    // change. The first entry is enough: the catalog holds a single design.
    DesignDevice storedDevice()
    {
        return awaited(catalog->list(false)).designs.front().device;
    }

    // Declared first, hence destroyed last: the folder is deleted only after the services and the
    // catalog are gone.
    QTemporaryDir folder;
    QString work;
    QUuid workID = QUuid::createUuid();
    // Set before the constructor's body runs, which already needs both ids.
    QUuid designID = QUuid::createUuid();
    std::unique_ptr<WorkDesignCatalog> catalog;
    WorkDesignContext context;
    std::unique_ptr<DesignWorkspaceServices> services;
    std::optional<QString> templates;
};

TEST_F(LocalServices, RefusesContextsThatNameNoDesignOfThisCatalogBeforeTouchingFiles)
{
    WorkDesignContext otherHost = context;
    otherHost.hostID = QStringLiteral("box");
    WorkDesignContext noDesign = context;
    noDesign.designID.reset();
    WorkDesignContext trailingSlash = context;
    // The same folder on disk, but the root is matched as exact text, so the extra slash is
    // refused.
    trailingSlash.designRoot += QLatin1Char('/');
    WorkDesignContext unlisted = context;
    // Well formed, but the catalog has no such design. The check gets further than for the other
    // rows and fails with a message that names the id.
    unlisted.designID = QUuid::createUuid();
    const QString refused = QStringLiteral("Select a design in this Work project first.");
    const struct {
        const char* name;
        WorkDesignContext context;
        QString failure;
    } cases[] = {
        { "another host", otherHost, refused },
        { "no design id", noDesign, refused },
        { "design root with a trailing slash", trailingSlash, refused },
        { "unlisted design", unlisted, QStringLiteral("Design unavailable: ") + uuidText(*unlisted.designID) },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(failureOf(services->preparePresentation(row.context)), row.failure);
        EXPECT_EQ(failureOf(services->writeSample(row.context)), row.failure);
        EXPECT_EQ(failureOf(services->createSession(row.context, QUuid::createUuid())), row.failure);
        // Looked up under the valid design root, whatever the row's context says: neither the
        // sample nor a session file may appear there.
        EXPECT_FALSE(QFile::exists(context.designRoot + QStringLiteral("/artboards/welcome.tsx")));
        EXPECT_TRUE(QDir(context.designRoot + QStringLiteral("/sessions")).isEmpty());
    }
}

TEST_F(LocalServices, PresentsTheDesignFolderAndWritesTheSampleOnce)
{
    EXPECT_EQ(awaited(services->preparePresentation(context)), context.designRoot);
    EXPECT_EQ(awaited(services->writeSample(context)), QStringLiteral("artboards/welcome.tsx"));
    // Stands for a person's edit of the sample. The second call must return the same path and
    // leave these bytes alone.
    putServicesFile(context.designRoot + QStringLiteral("/artboards/welcome.tsx"), "mine");
    EXPECT_EQ(awaited(services->writeSample(context)), QStringLiteral("artboards/welcome.tsx"));
    QFile sample(context.designRoot + QStringLiteral("/artboards/welcome.tsx"));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    EXPECT_EQ(sample.readAll(), "mine");
}

TEST_F(LocalServices, MakesADesignAgentInTheDesignFolder)
{
    const QUuid id = QUuid::createUuid();
    const std::shared_ptr<HarnessSession> session = awaited(services->createSession(context, id));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->id, id);
    EXPECT_EQ(session->designContext, context);
    EXPECT_TRUE(session->isDesignAgent);
    // The session is on disk as soon as it is made, under its own id in the design's folder.
    EXPECT_TRUE(QFile::exists(context.designRoot + QStringLiteral("/sessions/") + uuidText(id) + QStringLiteral(".json")));

    // Each call gives one session with a new id, different from the other call's and from the one
    // created above. An id from this list therefore cannot be used to recognise a session in a
    // later call.
    const auto first = awaited(services->sessions(context));
    const auto second = awaited(services->sessions(context));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first.front()->id, second.front()->id);
    EXPECT_NE(first.front()->id, id);
}

TEST_F(LocalServices, ExportsOnlyIntoTheWorkFolderOutsideTheCatalog)
{
    // With no destination given, the plan falls back to the Work folder itself, the one place the
    // export below accepts.
    const DesignExportPlan plan = awaited(services->planExport(context, {}));
    EXPECT_EQ(plan.root, context.designRoot);
    EXPECT_EQ(plan.destination, work);
    // The design has no artboards yet, so only the theme's files are written. The order is
    // compared too.
    const QStringList themeFiles { QStringLiteral("design/theme.css"), QStringLiteral("design/tokens.json"),
                                   QStringLiteral("tailwind.design.config.js") };
    EXPECT_EQ(awaited(services->exportPlan(context, plan)).written, themeFiles);
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/design/tokens.json")));

    QDir().mkpath(work + QStringLiteral("/sub"));
    const QString refused = QStringLiteral("Export must target the Work folder outside its design catalog.");
    // A subfolder, the catalog and the parent of the Work folder: being inside the Work folder is
    // not enough, the destination has to be that folder.
    for (const QString& destination : { work + QStringLiteral("/sub"), work + QStringLiteral("/.mirovanti/design"),
                                        folder.path() }) {
        SCOPED_TRACE(destination.toStdString());
        DesignExportPlan elsewhere = plan;
        elsewhere.destination = destination;
        EXPECT_EQ(failureOf(services->exportPlan(context, elsewhere)), refused);
        // The refusal has to come before the first write.
        EXPECT_FALSE(QFile::exists(destination + QStringLiteral("/design/tokens.json")));
    }

    DesignExportPlan otherDesign = plan;
    // The destination is still the valid one here, so it is the foreign design root that is
    // refused, with the message for a wrong context.
    otherDesign.root = work + QStringLiteral("/.mirovanti/design/other");
    EXPECT_EQ(failureOf(services->exportPlan(context, otherDesign)),
              QStringLiteral("Select a design in this Work project first."));
}

TEST_F(LocalServices, AppliesATemplateWithItsDevice)
{
    addTemplate(QStringLiteral("sign-in"), QStringLiteral("phone"));
    awaited(services->applyTemplate(context, QStringLiteral("sign-in")));
    // The design was created for desktop, so phone can only have come from the template.
    EXPECT_EQ(storedDevice(), DesignDevice::phone);
    const std::vector<DesignPage> pages = DesignPages::read(context.designRoot);
    ASSERT_EQ(pages.size(), 1u);
    // The artboard is named after the template's id, not after its page.tsx.
    EXPECT_EQ(pages.front().artboard, QStringLiteral("artboards/sign-in.tsx"));
    QFile page(context.designRoot + QStringLiteral("/artboards/sign-in.tsx"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // The template's page starts with its export line, so this marker was put in front while
    // applying. The template says phone where the marker says mobile.
    EXPECT_TRUE(page.readAll().startsWith("// @device: mobile\n"));
}

TEST_F(LocalServices, AnUnknownTemplateFailsAndLeavesTheDevice)
{
    // One template is present so that the message has a name to list, and so that a phone device
    // is at hand which must not be applied.
    addTemplate(QStringLiteral("sign-in"), QStringLiteral("phone"));
    EXPECT_EQ(failureOf(services->applyTemplate(context, QStringLiteral("pricing"))),
              QStringLiteral("No template pricing — templates: sign-in"));
    EXPECT_EQ(storedDevice(), DesignDevice::desktop);
    EXPECT_FALSE(QDir(context.designRoot + QStringLiteral("/artboards")).exists(QStringLiteral("pricing.tsx")));
}

TEST(DesignServiceFactory, ARemoteHostNeedsTheInstalledFactory)
{
    QTemporaryDir root;
    const auto box = std::make_shared<FakeRemoteHost>(QStringLiteral("box"), root.path());
    EXPECT_FALSE(DesignWorkspaceServiceFactory::available(*box));
    try {
        // The failure is thrown by the call itself and not carried by a future, so a plain try
        // block catches it.
        DesignWorkspaceServiceFactory::services(box);
        ADD_FAILURE() << "services for a remote host without a factory";
    } catch (const DesignWorkspaceServiceFactory::Failure& failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("Design services unavailable on box."));
    }
    // The local host needs no installed factory.
    EXPECT_TRUE(DesignWorkspaceServiceFactory::available(LocalHost::shared()));
}

} // namespace
