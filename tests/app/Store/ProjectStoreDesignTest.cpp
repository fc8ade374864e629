// Linking a design to a project: the selection file, the record and the
// design studio's choice together, after the checks.
#include "core/Design/DesignSelection.h"
#include "core/Design/WorkDesignCatalog.h"
#include "app/Design/WorkDesignStudioController.h"
#include "tests/support/FakeRemoteHost.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "core/Models/AppPaths.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using Failure = WorkDesignCatalog::Failure;

// Everything before the last slash is created as folders first, so a test can name a deep path
// straight away. Opening with WriteOnly truncates, so a second call on the same path replaces its
// text. A failed ASSERT here returns from this helper alone, and the calling test runs on.
void writeText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that is missing or cannot be opened reads as empty bytes, so this cannot tell it from an
// empty file. Tests that care about absence ask QFile::exists instead.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::shared_ptr<ProjectHost> thisMachine()
{
    return LocalHost::sharedHost();
}

// Waits for the link and answers its failure's kind, none on success.
std::optional<Failure::Kind> outcome(QFuture<void> link)
{
    EXPECT_TRUE(test::waitUntil([&] { return link.isFinished(); }));
    try {
        // On a finished future this does not block but rethrows the exception stored in it. Only
        // Failure is turned into a kind; another exception type escapes from here and fails the
        // test.
        link.waitForFinished();
    } catch (const Failure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// Gives each test a temporary folder holding a project at "app" and a store that already knows it.
// Tests write designs into the project's catalog with addDesign, describe them with contextOf and
// pass that to setDesignProject, then look at the selection file and the store's record.
class DesignLinks : public ::testing::Test {
protected:
    DesignLinks()
    {
        // The temporary folder may itself be reached through a link. The path is resolved here
        // because a context whose root is spelled through a link is refused with wrongHost, which
        // would break the tests that expect success.
        projectPath = QDir(folder.path()).canonicalPath() + QStringLiteral("/app");
        QDir().mkpath(projectPath);
        projectID = store.addProject(projectPath).id;
    }
    // A design of the project's catalog.
    QUuid addDesign(const QString& name, const QString& created = QStringLiteral("2025-01-02T03:04:05Z"))
    {
        const QUuid id = QUuid::createUuid();
        // The folder takes the design's name, and the record inside carries the same name and the
        // new id. The placeholder %1 stands twice, so the updated time equals the created time.
        writeText(projectPath + QStringLiteral("/.mirovanti/design/") + name + QStringLiteral("/design.json"),
                  QStringLiteral(R"({"created":"%1","device":"desktop","id":"%2","name":"%3","updated":"%1"})")
                      .arg(created, uuidText(id), name)
                      .toUtf8());
        return id;
    }
    WorkDesignContext contextOf(const QUuid& design, const QString& name) const
    {
        // Every field agrees with the fixture's project, so a test can spoil one field and know
        // what caused the refusal. Nothing checks that the design exists, which lets a test name
        // one that was never written.
        return WorkDesignContext(projectID, QStringLiteral("local"), projectPath, design,
                                 projectPath + QStringLiteral("/.mirovanti/design/") + name);
    }
    QString selectionFile() const { return DesignSelection::fileURL(projectPath); }

    QTemporaryDir folder;
    // Must stay declared after folder: the path is taken from it on construction, and members are
    // destroyed in reverse order, so the store goes while its folder still exists.
    ProjectStore store {folder.filePath(QStringLiteral("projects.json"))};
    QString projectPath;
    QUuid projectID;
};

TEST_F(DesignLinks, LinkingAndUnlinkingOnThisMachine)
{
    const QUuid design = addDesign(QStringLiteral("landing"));
    ASSERT_EQ(outcome(store.setDesignProject(contextOf(design, QStringLiteral("landing")), projectID)), std::nullopt);
    // The link shows in three places that must agree: this file, the project's record and the
    // studio's state for the project. The file is compared byte for byte, so spacing and key order
    // count as well.
    EXPECT_EQ(readBytes(selectionFile()), QByteArray("{\"designID\":\"") + uuidText(design).toUtf8() + "\"}");
    EXPECT_EQ(store.project(projectID)->designProjectID, design);
    EXPECT_EQ(WorkDesignStudioController::shared().state(projectID).selectedID, design);

    ASSERT_EQ(outcome(store.setDesignProject(std::nullopt, projectID)), std::nullopt);
    // Unlinking does not delete the selection file but replaces its text with a cleared mark,
    // while the record and the studio both go back to holding no design.
    EXPECT_EQ(readBytes(selectionFile()), QByteArray("{\"cleared\":true}"));
    EXPECT_EQ(store.project(projectID)->designProjectID, std::nullopt);
    EXPECT_EQ(WorkDesignStudioController::shared().state(projectID).selectedID, std::nullopt);
}

TEST_F(DesignLinks, ContextsThatDoNotNameThisProjectAreRefusedBeforeAnyWrite)
{
    const QUuid design = addDesign(QStringLiteral("landing"));
    // Each of these three starts as a context that would be accepted and has a single field
    // changed: no design, a foreign project id, or a root one folder below the project's.
    WorkDesignContext noDesign = contextOf(design, QStringLiteral("landing"));
    noDesign.designID.reset();
    WorkDesignContext otherProject = contextOf(design, QStringLiteral("landing"));
    otherProject.workProjectID = QUuid::createUuid();
    WorkDesignContext otherRoot = contextOf(design, QStringLiteral("landing"));
    otherRoot.workRoot = projectPath + QStringLiteral("/sub");
    for (const WorkDesignContext& context : {noDesign, otherProject, otherRoot})
        EXPECT_EQ(outcome(store.setDesignProject(context, projectID)), Failure::Kind::wrongHost);
    // The context is right this time, but the host handed in is "srv" while the project lies on
    // this machine, so the host argument is checked as well as the context.
    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), folder.path());
    EXPECT_EQ(outcome(store.setDesignProject(contextOf(design, QStringLiteral("landing")), projectID, server)),
              Failure::Kind::wrongHost)
        << "another machine's host";
    // Even clearing needs a known project: with no context to compare, an unknown id answers
    // unavailable and not wrongHost.
    EXPECT_EQ(outcome(store.setDesignProject(std::nullopt, QUuid::createUuid())), Failure::Kind::unavailable);

    // The design's id exists in the catalog, but under "landing", while this context points at
    // "other". Id and folder have to match, or the design counts as missing.
    const WorkDesignContext elsewhere(projectID, QStringLiteral("local"), projectPath, design,
                                      projectPath + QStringLiteral("/.mirovanti/design/other"));
    EXPECT_EQ(outcome(store.setDesignProject(elsewhere, projectID)), Failure::Kind::missing);
    EXPECT_EQ(outcome(store.setDesignProject(contextOf(QUuid::createUuid(), QStringLiteral("gone")), projectID)),
              Failure::Kind::missing);
    // Checked once after all the refusals above: had a single one written before its check, the
    // file or the record would show it here.
    EXPECT_FALSE(QFile::exists(selectionFile()));
    EXPECT_EQ(store.project(projectID)->designProjectID, std::nullopt);
}

TEST_F(DesignLinks, AProjectReachedThroughALinkIsCheckedByItsRealFolder)
{
    const QString link = folder.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(projectPath, link));
    const QUuid linked = store.addProject(link).id;
    const QUuid design = addDesign(QStringLiteral("landing"));
    // The root and the design folder are spelled through the link. They lead to the very same
    // files, yet the context is refused, because the project's resolved folder is what its root is
    // compared with.
    const WorkDesignContext unresolved(linked, QStringLiteral("local"), link, design,
                                       link + QStringLiteral("/.mirovanti/design/landing"));
    EXPECT_EQ(outcome(store.setDesignProject(unresolved, linked)), Failure::Kind::wrongHost);
    // Same project record and same design, now with the real path in both places, and the link is
    // accepted.
    const WorkDesignContext resolved(linked, QStringLiteral("local"), projectPath, design,
                                     projectPath + QStringLiteral("/.mirovanti/design/landing"));
    EXPECT_EQ(outcome(store.setDesignProject(resolved, linked)), std::nullopt);
}

TEST_F(DesignLinks, TheCatalogListsRealDesignFoldersOnly)
{
    const QUuid older = addDesign(QStringLiteral("older"), QStringLiteral("2024-01-01T00:00:00Z"));
    const QUuid hidden = addDesign(QStringLiteral("hidden"));
    // An empty marker file is enough to count the design as removed; its design.json stays where
    // it is.
    writeText(projectPath + QStringLiteral("/.mirovanti/design/hidden/.local/removed"), {});
    // The record is complete and its name matches its folder, so the capital letter is what keeps
    // it out: a slug is lower case, and "Upper" would have to be "upper".
    writeText(projectPath + QStringLiteral("/.mirovanti/design/Upper/design.json"),
              QStringLiteral(R"({"created":"2025-01-01T00:00:00Z","device":"desktop","id":"%1","name":"Upper","updated":"2025-01-01T00:00:00Z"})")
                  .arg(uuidText(QUuid::createUuid()))
                  .toUtf8());
    // A plain file among the design folders must be passed over without failing the listing.
    writeText(projectPath + QStringLiteral("/.mirovanti/design/notes.txt"), "x");
    const QUuid newer = addDesign(QStringLiteral("newer"), QStringLiteral("2025-06-01T00:00:00Z"));
    WorkDesignCatalog catalog(projectPath, thisMachine(), projectID);
    std::vector<QUuid> listed;
    for (const DesignMetadata& design : catalog.list(false).result().designs)
        listed.push_back(design.id);
    // The vector comparison checks order too. The newer design was written last and is dated
    // 2025-06-01, the older one 2024-01-01, so the order cannot come from the order of creation on
    // disk.
    EXPECT_EQ(listed, (std::vector<QUuid> {newer, older})) << "newest first; removed and misnamed left out";
    // Passing true brings the removed design back: newer, older and hidden make three, while the
    // misnamed folder and the plain file still do not count.
    EXPECT_EQ(catalog.list(true).result().designs.size(), 3u);
    // A removed design cannot be linked either, although its folder and record are still on disk.
    EXPECT_EQ(outcome(store.setDesignProject(contextOf(hidden, QStringLiteral("hidden")), projectID)),
              Failure::Kind::missing);

    // This link leads out of the catalog to the temporary folder above the project. Unlike a
    // misnamed folder it is not skipped: it fails the whole listing, and the message names the
    // link's own path, not its target.
    ASSERT_TRUE(QFile::link(folder.path(), projectPath + QStringLiteral("/.mirovanti/design/escape")));
    try {
        catalog.list(false).result();
        FAIL() << "a link in the catalog was listed";
    } catch (const Failure& failure) {
        EXPECT_EQ(QString::fromUtf8(failure.what()),
                  QStringLiteral("Unsafe design path: ") + projectPath + QStringLiteral("/.mirovanti/design/escape"));
    }
}

TEST_F(DesignLinks, ADesignOfTheOlderStoreIsLinkedWhereItLies)
{
    const QUuid legacy = QUuid::createUuid();
    // The older store keeps each design in a folder named by its id, with one index file beside
    // those folders listing them all. Both are set up here, outside the project.
    const QString legacyFolder = AppPaths::support(QStringLiteral("design/projects/"), true) + uuidText(legacy);
    writeText(AppPaths::support(QStringLiteral("design/projects.json")),
              QStringLiteral(R"({"projects":[{"created":"2025-01-02T03:04:05Z","device":"desktop","id":"%1",)"
                             R"("linkedFolders":[],"name":"Old","updated":"2025-01-02T03:04:05Z"}]})").arg(uuidText(legacy)).toUtf8());
    const WorkDesignContext context(projectID, QStringLiteral("local"), projectPath, legacy, legacyFolder);
    // The path starts with the right folder but its ".." leads to a sibling called "x", so
    // comparing only the beginning of the text would let it through.
    EXPECT_EQ(outcome(store.setDesignProject(context, projectID, nullptr, legacyFolder + QStringLiteral("/../x"))),
              Failure::Kind::unavailable)
        << "another folder than the store's";
    // A trailing slash is tolerated, and the selection file below holds the folder without it.
    ASSERT_EQ(outcome(store.setDesignProject(context, projectID, nullptr, legacyFolder + QLatin1Char('/'))), std::nullopt);
    // Slashes inside the stored root are escaped, so /a/b is written as \/a\/b. The escaping is
    // applied to the root alone, as the rest of the text has no slashes.
    const QByteArray expected = QByteArray("{\"designID\":\"") + uuidText(legacy).toUtf8() + "\",\"legacyRoot\":\""
        + legacyFolder.toUtf8().replace("/", "\\/") + "\"}";
    EXPECT_EQ(readBytes(selectionFile()), expected);
    EXPECT_EQ(store.project(projectID)->designProjectID, legacy);
}

TEST_F(DesignLinks, TheOlderStoreIsReadAsTheDesignStoreReadsIt)
{
    const QUuid legacy = QUuid::createUuid();
    const QString legacyFolder = AppPaths::support(QStringLiteral("design/projects/"), true) + uuidText(legacy);
    const QString index = AppPaths::support(QStringLiteral("design/projects.json"));
    const QString entry = QStringLiteral(R"({"created":"2025-01-02T03:04:05Z","device":"%1","id":"%2",)"
                                         R"("linkedFolders":[],"name":"Old","updated":"2025-01-02T03:04:05Z"})");
    // An entry the store skips leaves the others linkable.
    writeText(index, QStringLiteral(R"({"projects":[%1,%2]})")
                         .arg(entry.arg(QStringLiteral("watch"), uuidText(QUuid::createUuid())),
                              entry.arg(QStringLiteral("desktop"), uuidText(legacy)))
                         .toUtf8());
    const WorkDesignContext context(projectID, QStringLiteral("local"), projectPath, legacy, legacyFolder);
    // The index holds two entries, and the first has the device "watch", which the store does not
    // accept. Linking the second one still succeeds, so one bad entry does not spoil the index.
    ASSERT_EQ(outcome(store.setDesignProject(context, projectID, nullptr, legacyFolder)), std::nullopt);
    EXPECT_EQ(store.project(projectID)->designProjectID, legacy);

    // A file that does not parse fails the link, which leaves it and the rest as they were.
    ASSERT_EQ(outcome(store.setDesignProject(std::nullopt, projectID)), std::nullopt);
    // The project was unlinked just before, so these bytes are the cleared mark. Starting from a
    // known unlinked state lets the checks below show that the failed link changed neither file
    // nor record.
    const QByteArray selection = readBytes(selectionFile());
    writeText(index, "{\"projects\": [");
    // The future is checked by hand because outcome() catches only Failure, and here any exception
    // type will do.
    QFuture<void> link = store.setDesignProject(context, projectID, nullptr, legacyFolder);
    ASSERT_TRUE(test::waitUntil([&] { return link.isFinished(); }));
    EXPECT_ANY_THROW(link.waitForFinished());
    EXPECT_EQ(readBytes(index), "{\"projects\": [");
    EXPECT_EQ(readBytes(selectionFile()), selection);
    EXPECT_EQ(store.project(projectID)->designProjectID, std::nullopt);
}

TEST_F(DesignLinks, AServerProjectsSelectionIsWrittenThroughItsHost)
{
    QTemporaryDir serverFiles;
    auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), serverFiles.path());
    // The folder is given with a trailing slash, yet the context below and the calls recorded by
    // the host use /srv/app without it.
    const QUuid remote = store.addRemoteProject(QStringLiteral("srv"), QStringLiteral("/srv/app/"), QStringLiteral("App")).id;
    const WorkDesignContext legacy(remote, QStringLiteral("srv"), QStringLiteral("/srv/app"), QUuid::createUuid(),
                                   QStringLiteral("/x"));
    // A root of the older store is refused for a server project, even though the context and the
    // host both name "srv".
    EXPECT_EQ(outcome(store.setDesignProject(legacy, remote, server, QStringLiteral("/x"))), Failure::Kind::unavailable);
    EXPECT_TRUE(server->calls().isEmpty()) << "refused before anything is written";

    ASSERT_EQ(outcome(store.setDesignProject(std::nullopt, remote, server)), std::nullopt);
    // The full list is compared: the folder has to be made before the file is written into it, and
    // no further call may reach the server.
    EXPECT_EQ(server->calls(), (QStringList {"mkdir /srv/app/.mirovanti/design/.local",
                                             "write /srv/app/.mirovanti/design/.local/selection.json"}));
    // local() gives the place on this disk where the fake host keeps a server path, so the written
    // bytes can be read back directly.
    EXPECT_EQ(readBytes(server->local(QStringLiteral("/srv/app/.mirovanti/design/.local/selection.json"))),
              QByteArray("{\"cleared\":true}"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/srv/app"))) << "nothing on this disk";
}

TEST(DesignSelection, ALegacyRootInsideAnotherProjectsCatalogIsRefused)
{
    QTemporaryDir folder;
    const QString root = QDir(folder.path()).canonicalPath();
    // The choice is recorded for project "a", but its root lies in the catalog of project "b". The
    // refusal has to come before the write, which the missing file confirms.
    const DesignSelection::Choice other {QUuid::createUuid(), root + QStringLiteral("/b/.mirovanti/design/x")};
    EXPECT_THROW(DesignSelection::record(other, root + QStringLiteral("/a")), Failure);
    EXPECT_FALSE(QFile::exists(DesignSelection::fileURL(root + QStringLiteral("/a"))));
    // The same kind of root is accepted once it lies in the project's own catalog.
    const DesignSelection::Choice own {QUuid::createUuid(), root + QStringLiteral("/a/.mirovanti/design/x")};
    EXPECT_NO_THROW(DesignSelection::record(own, root + QStringLiteral("/a")));
}

TEST(DesignMetadata, NamesAndFailures)
{
    // Outer whitespace is trimmed, each inner run, whether two spaces or a tab, becomes one
    // hyphen, and letters are lowered. A name with nothing left after trimming becomes "untitled".
    EXPECT_EQ(DesignMetadata::slug(QStringLiteral("  My  Landing\tPage ")), QStringLiteral("my-landing-page"));
    EXPECT_EQ(DesignMetadata::slug(QStringLiteral("   ")), QStringLiteral("untitled"));
    // Names that could act as paths are refused, not repaired. The leading space in " .hidden"
    // shows that blanks do not shield a leading dot.
    for (const QString& refused : {QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("c:d"), QStringLiteral(" .hidden")})
        EXPECT_THROW(DesignMetadata::slug(refused), Failure) << refused.toStdString();
    // The message quotes the name as given, untrimmed, hence the two spaces after the colon.
    EXPECT_EQ(QString::fromUtf8(Failure::invalidName(QStringLiteral(" x ")).what()), QStringLiteral("Invalid design name:  x "));
    EXPECT_EQ(QString::fromUtf8(Failure::missing(QUuid::fromString(u"0f0e0d0c-0b0a-4908-8706-050403020100")).what()),
              QStringLiteral("Design unavailable: 0F0E0D0C-0B0A-4908-8706-050403020100"));
    // Equality looks at the details and not just the kind: two unsafe paths differ when their
    // paths do, while two separately made busy failures are equal.
    EXPECT_FALSE(Failure::unsafePath(QStringLiteral("/a")) == Failure::unsafePath(QStringLiteral("/b")));
    EXPECT_TRUE(Failure::busy() == Failure::busy());
}

} // namespace
