// A Work project's design catalog: listing, the path check, and the changes
// (claims, scaffold, create, rename, device, hiding, trash), on this machine
// and on a server.
#include "core/Design/WorkDesignCatalog.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "tests/support/FakeRemoteHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

using namespace mirovanti;

namespace {

using CatalogError = WorkDesignCatalog::Failure;

std::shared_ptr<ProjectHost> catalogThisMachine()
{
    return std::shared_ptr<ProjectHost>(&LocalHost::shared(), [](ProjectHost*) {});
}

void putCatalogFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray catalogFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QStringList catalogEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The sentence of what the work throws; empty when it succeeds.
QString catalogFailure(const std::function<void()>& work)
{
    try {
        work();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

DesignMetadata storedDesign(const QString& name, const QString& created = QStringLiteral("2025-01-02T03:04:05Z"),
                            QUuid id = QUuid::createUuid())
{
    const QDateTime when = QDateTime::fromString(created, Qt::ISODate);
    return {id, name, DesignDevice::desktop, when, when};
}

// The skipped-folders line of the listings while it lives.
struct SkipLines {
    static inline QStringList lines;
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.startsWith(QLatin1String("WorkDesignCatalog:")))
            lines << text;
    });
    SkipLines() { lines.clear(); }
    ~SkipLines() { qInstallMessageHandler(previous); }
};

class LocalCatalog : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString work = QDir(folder.path()).canonicalPath() + QStringLiteral("/app");
    QString designs = work + QStringLiteral("/.mirovanti/design");
    WorkDesignCatalog catalog {work, catalogThisMachine(), QUuid::createUuid()};
    HostFiles files {LocalHost::shared()};

    void SetUp() override { QDir().mkpath(work); }
    void store(const DesignMetadata& design, const QString& folderName = {})
    {
        putCatalogFile(designs + '/' + (folderName.isEmpty() ? design.name : folderName) + QStringLiteral("/design.json"),
                       design.encoded());
    }
    std::vector<QString> names(bool includeRemoved = false)
    {
        std::vector<QString> out;
        for (const DesignMetadata& design : catalog.list(files, includeRemoved))
            out.push_back(design.name);
        return out;
    }
};

// ---- Listing ----------------------------------------------------------------------------------

TEST_F(LocalCatalog, MissingFoldersListNothingButAMissingWorkFolderFails)
{
    EXPECT_TRUE(names().empty());
    QDir().mkpath(work + QStringLiteral("/.mirovanti"));
    EXPECT_TRUE(names().empty());
    const WorkDesignCatalog gone(work + QStringLiteral("/gone"), catalogThisMachine(), QUuid::createUuid());
    try {
        gone.list(files, false);
        ADD_FAILURE() << "listed";
    } catch (const HostError& error) {
        EXPECT_EQ(error.kind(), HostError::Kind::NotFound);
        EXPECT_EQ(error.path(), work + QStringLiteral("/gone"));
    }
}

TEST_F(LocalCatalog, ADesignJsonThatIsAFolderIsUnsafe)
{
    QDir().mkpath(designs + QStringLiteral("/hero/design.json"));
    EXPECT_EQ(catalogFailure([&] { catalog.list(files, false); }), QStringLiteral("Unsafe design path: ") + designs + QStringLiteral("/hero"));
}

TEST_F(LocalCatalog, OfTwoFoldersWithOneIdTheEarlierWinsThenTheName)
{
    const QUuid id = QUuid::createUuid();
    store(storedDesign(QStringLiteral("later"), QStringLiteral("2025-02-01T00:00:00Z"), id));
    store(storedDesign(QStringLiteral("b"), QStringLiteral("2025-01-01T00:00:00Z"), id));
    store(storedDesign(QStringLiteral("a"), QStringLiteral("2025-01-01T00:00:00Z"), id));
    SkipLines log;
    EXPECT_EQ(names(), std::vector<QString> {"a"});
    EXPECT_EQ(log.lines, QStringList {QStringLiteral("WorkDesignCatalog: 2 design folders were skipped in ") + designs});
}

TEST_F(LocalCatalog, BadFoldersAreCountedInOneLine)
{
    store(storedDesign(QStringLiteral("hero")));
    store(storedDesign(QStringLiteral("other")), QStringLiteral("named-elsewhere"));
    putCatalogFile(designs + QStringLiteral("/broken/design.json"), "{");
    putCatalogFile(designs + QStringLiteral("/Upper/design.json"), storedDesign(QStringLiteral("hero")).encoded().replace("hero", "Upper"));
    QDir().mkpath(designs + QStringLiteral("/empty"));
    SkipLines log;
    EXPECT_EQ(names(), std::vector<QString> {"hero"});
    EXPECT_EQ(log.lines, QStringList {QStringLiteral("WorkDesignCatalog: 3 design folders were skipped in ") + designs});
}

TEST_F(LocalCatalog, TheContextOfADesignIsItsFolderInTheCatalog)
{
    const WorkDesignCatalog other(QStringLiteral("/w/p/"), catalogThisMachine(), QUuid::createUuid());
    const DesignMetadata hero = storedDesign(QStringLiteral("hero"));
    const WorkDesignContext context = other.context(hero);
    EXPECT_EQ(context.designRoot, QStringLiteral("/w/p/.mirovanti/design/hero"));
    EXPECT_EQ(context.workRoot, QStringLiteral("/w/p"));
    EXPECT_EQ(context.designID, hero.id);
    EXPECT_EQ(context.hostID, QStringLiteral("local"));
}

TEST(WorkDesignCatalogPaths, APathOutsideTheWorkFolderFailsBeforeAnyHostCall)
{
    QTemporaryDir folder;
    const auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), folder.path());
    const WorkDesignCatalog catalog(QStringLiteral("/w/p"), server, QUuid::createUuid());
    const auto check = [&](const QString& path) {
        return catalogFailure([&] {
            withHostFiles(std::shared_ptr<ProjectHost>(server), [&](HostFiles& files) { catalog.validateDirectory(files, path); })
                .waitForFinished();
        });
    };
    EXPECT_EQ(check(QStringLiteral("/w/p/../q")), QStringLiteral("Unsafe design path: /w/q"));
    EXPECT_EQ(check(QStringLiteral("/w/pq")), QStringLiteral("Unsafe design path: /w/pq"));
    EXPECT_TRUE(server->calls().isEmpty()) << server->calls().join(';').toStdString();
    QDir().mkpath(folder.path() + QStringLiteral("/w/p/a"));
    putCatalogFile(folder.path() + QStringLiteral("/w/p/a/file"), "x");
    EXPECT_EQ(check(QStringLiteral("/w/p/a")), QString());
    EXPECT_EQ(check(QStringLiteral("/w/p/a/file/b")), QStringLiteral("Unsafe design path: /w/p/a/file"));
}

TEST_F(LocalCatalog, ALinkOnTheWayIsUnsafe)
{
    QDir().mkpath(work + QStringLiteral("/real"));
    ASSERT_TRUE(QFile::link(work + QStringLiteral("/real"), work + QStringLiteral("/.mirovanti")));
    EXPECT_EQ(catalogFailure([&] { catalog.validateDirectory(files, designs); }),
              QStringLiteral("Unsafe design path: ") + work + QStringLiteral("/.mirovanti"));
    EXPECT_EQ(catalogFailure([&] { catalog.reserve(files, QStringLiteral("hero")); }),
              QStringLiteral("Unsafe design path: ") + work + QStringLiteral("/.mirovanti"));
    EXPECT_TRUE(catalogEntries(work + QStringLiteral("/real")).isEmpty());
}

// ---- Theme ------------------------------------------------------------------------------------

TEST(WorkDesignCatalogTheme, TheDefaultTheme)
{
    const QString text = WorkDesignCatalog::defaultTheme();
    const Json theme = Json::parse(text.toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : theme.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string> {"colors", "font", "radius", "shadow", "surface"}));
    EXPECT_EQ(theme["colors"].size(), 2u);
    EXPECT_EQ(theme["colors"]["brand"].size(), 11u);
    EXPECT_EQ(theme["colors"]["ink"].size(), 11u);
    EXPECT_EQ(theme["colors"]["brand"]["500"], "#10b981");
    EXPECT_EQ(theme["colors"]["ink"]["950"], "#020617");
    EXPECT_EQ(theme["radius"]["pill"], "9999px");
    EXPECT_EQ(theme["font"].size(), 2u);
    EXPECT_EQ(theme["font"]["sans"][0], "Inter");
    EXPECT_TRUE(text.contains(QStringLiteral("\"https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700&display=swap\"")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("}\n")));
    EXPECT_FALSE(text.endsWith(QStringLiteral("\n\n")));
    EXPECT_EQ(text, WorkDesignCatalog::defaultTheme());
}

// ---- Claims and scaffold ----------------------------------------------------------------------

TEST_F(LocalCatalog, ClaimsTakeTheFirstFreeNumberedName)
{
    EXPECT_EQ(catalog.reserve(files, QStringLiteral("My Hero")), QStringLiteral("my-hero"));
    EXPECT_EQ(catalog.reserve(files, QStringLiteral("My Hero")), QStringLiteral("my-hero-2"));
    QDir().mkpath(designs + QStringLiteral("/hero"));
    putCatalogFile(designs + QStringLiteral("/hero-2"), "a file");
    EXPECT_EQ(catalog.reserve(files, QStringLiteral("hero")), QStringLiteral("hero-3"));
    EXPECT_EQ(catalog.reserve(files, QString()), QStringLiteral("untitled"));
    EXPECT_EQ(catalogFailure([&] { catalog.reserve(files, QStringLiteral("a/b")); }), QStringLiteral("Invalid design name: a/b"));
    EXPECT_TRUE(catalogEntries(designs + QStringLiteral("/my-hero")).isEmpty());
}

TEST_F(LocalCatalog, ConcurrentClaimsGetDifferentNames)
{
    std::vector<QString> claimed(8);
    std::vector<std::thread> claimants;
    for (std::size_t index = 0; index < claimed.size(); ++index)
        claimants.emplace_back([&, index] {
            HostFiles mine(LocalHost::shared());
            claimed[index] = catalog.reserve(mine, QStringLiteral("hero"));
        });
    for (std::thread& claimant : claimants)
        claimant.join();
    std::sort(claimed.begin(), claimed.end());
    EXPECT_EQ(std::adjacent_find(claimed.begin(), claimed.end()), claimed.end());
    EXPECT_EQ(catalogEntries(designs).size(), claimed.size());
}

TEST_F(LocalCatalog, TheScaffoldWritesOnlyWhatIsMissing)
{
    const QString root = designs + '/' + catalog.reserve(files, QStringLiteral("My Hero"));
    catalog.scaffold(files, root, QStringLiteral("my-hero"));
    EXPECT_EQ(catalogEntries(root), (QStringList {".gitignore", ".local", "art-direction.md", "artboards", "assets",
                                                  "brief.md", "memory.md", "sessions", "theme.json"}));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/.gitignore")), QByteArray(".shots/\n.index/\nsessions/\n.local/\n"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/brief.md")), QByteArray("# my-hero\n"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/memory.md")), QByteArray("# Decisions\n"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/art-direction.md")), QByteArray("# Art direction\n"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/theme.json")), WorkDesignCatalog::defaultTheme().toUtf8());
    putCatalogFile(root + QStringLiteral("/brief.md"), "mine");
    QFile::remove(root + QStringLiteral("/memory.md"));
    catalog.scaffold(files, root, QStringLiteral("my-hero"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/brief.md")), QByteArray("mine"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/memory.md")), QByteArray("# Decisions\n"));
    EXPECT_EQ(catalogFailure([&] { catalog.scaffold(files, work + QStringLiteral("/elsewhere"), QStringLiteral("x")); }),
              QStringLiteral("Unsafe design path: ") + work + QStringLiteral("/elsewhere"));
}

// ---- Create and change ------------------------------------------------------------------------

TEST_F(LocalCatalog, CreatingTwiceWithOneIdMakesOneDesign)
{
    const QUuid id = QUuid::createUuid();
    const DesignMetadata first = catalog.create(files, QStringLiteral("Hero"), DesignDevice::phone, id);
    EXPECT_EQ(first.name, QStringLiteral("hero"));
    EXPECT_EQ(first.device, DesignDevice::phone);
    const DesignMetadata second = catalog.create(files, QStringLiteral("Other"), DesignDevice::tablet, id);
    EXPECT_EQ(second, first);
    EXPECT_EQ(catalogEntries(designs), QStringList {"hero"});
    EXPECT_EQ(catalog.list(files, false), std::vector<DesignMetadata> {first});
    EXPECT_TRUE(QFileInfo(designs + QStringLiteral("/hero/design.json")).isFile());
}

TEST_F(LocalCatalog, RenamingMovesTheFolderAndItsMetadata)
{
    const DesignMetadata taken = catalog.create(files, QStringLiteral("landing"), DesignDevice::desktop, QUuid::createUuid());
    const DesignMetadata hero = storedDesign(QStringLiteral("my-hero"), QStringLiteral("2024-05-06T07:08:09Z"));
    store(hero);
    EXPECT_EQ(catalog.rename(files, hero.id, QStringLiteral("MY-HERO")), hero);
    EXPECT_EQ(DesignMetadata::decode(catalogFileBytes(designs + QStringLiteral("/my-hero/design.json"))).updated, hero.updated);

    const DesignMetadata renamed = catalog.rename(files, hero.id, QStringLiteral("Landing"));
    EXPECT_EQ(renamed.name, QStringLiteral("landing-2"));
    EXPECT_NE(renamed.updated, hero.updated);
    EXPECT_FALSE(QFile::exists(designs + QStringLiteral("/my-hero")));
    EXPECT_EQ(DesignMetadata::decode(catalogFileBytes(designs + QStringLiteral("/landing-2/design.json"))), renamed);
    EXPECT_EQ(catalog.list(files, false).size(), 2u);
    EXPECT_EQ(DesignMetadata::decode(catalogFileBytes(designs + QStringLiteral("/landing/design.json"))), taken);
    EXPECT_EQ(catalogFailure([&] { catalog.rename(files, QUuid::createUuid(), QStringLiteral("x")); }).left(20),
              QStringLiteral("Design unavailable: "));
}

TEST_F(LocalCatalog, ADeviceChangeAlwaysTouchesTheDate)
{
    const DesignMetadata hero = storedDesign(QStringLiteral("hero"));
    store(hero);
    catalog.setDevice(files, DesignDevice::desktop, hero.id);
    const DesignMetadata same = DesignMetadata::decode(catalogFileBytes(designs + QStringLiteral("/hero/design.json")));
    EXPECT_EQ(same.device, DesignDevice::desktop);
    EXPECT_GT(same.updated, hero.updated);
    catalog.setDevice(files, DesignDevice::tablet, hero.id);
    EXPECT_EQ(catalog.list(files, false).front().device, DesignDevice::tablet);
}

TEST_F(LocalCatalog, AHiddenDesignKeepsItsFilesAndRefusesChanges)
{
    const DesignMetadata hero = catalog.create(files, QStringLiteral("hero"), DesignDevice::desktop, QUuid::createUuid());
    catalog.removeFromList(files, hero.id);
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(names(true), std::vector<QString> {"hero"});
    EXPECT_TRUE(QFileInfo(designs + QStringLiteral("/hero/theme.json")).isFile());
    const QString unavailable = QStringLiteral("Design unavailable: ") + uuidText(hero.id);
    EXPECT_EQ(catalogFailure([&] { catalog.rename(files, hero.id, QStringLiteral("x")); }), unavailable);
    EXPECT_EQ(catalogFailure([&] { catalog.setDevice(files, DesignDevice::phone, hero.id); }), unavailable);
    EXPECT_EQ(catalogFailure([&] { catalog.removeFromList(files, hero.id); }), unavailable);
    EXPECT_EQ(catalogFailure([&] { catalog.trash(files, hero.id); }), unavailable);
}

TEST_F(LocalCatalog, TrashMovesTheFolderToTheTrash)
{
    const DesignMetadata hero = catalog.create(files, QStringLiteral("hero"), DesignDevice::desktop, QUuid::createUuid());
    catalog.trash(files, hero.id);
    EXPECT_FALSE(QFile::exists(designs + QStringLiteral("/hero")));
    EXPECT_TRUE(QFileInfo(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/hero/design.json")).isFile());
    EXPECT_TRUE(names().empty());
}

// ---- On a server ------------------------------------------------------------------------------

class ServerCatalog : public ::testing::Test {
protected:
    QTemporaryDir folder;
    std::shared_ptr<test::FakeRemoteHost> server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), folder.path());
    WorkDesignCatalog catalog {QStringLiteral("/w/p"), server, QUuid::createUuid()};
    QString designs = folder.path() + QStringLiteral("/w/p/.mirovanti/design");

    void SetUp() override { QDir().mkpath(folder.path() + QStringLiteral("/w/p")); }
    template <typename Work>
    auto onServer(Work work)
    {
        return withHostFiles(std::shared_ptr<ProjectHost>(server), work).result();
    }
};

TEST_F(ServerCatalog, AFailedThemeWriteLeavesNoFolder)
{
    server->beforeWrite = [](const QString& path) {
        if (path.endsWith(QLatin1String("/theme.json")))
            throw HostError::permissionDenied(path);
    };
    EXPECT_THROW(onServer([&](HostFiles& files) {
                     return catalog.create(files, QStringLiteral("hero"), DesignDevice::desktop, QUuid::createUuid());
                 }),
                 HostError);
    EXPECT_TRUE(catalogEntries(designs).isEmpty());
}

TEST_F(ServerCatalog, AFailedMetadataWritePutsTheFolderBack)
{
    const DesignMetadata hero = onServer([&](HostFiles& files) {
        return catalog.create(files, QStringLiteral("hero"), DesignDevice::desktop, QUuid::createUuid());
    });
    const QByteArray before = catalogFileBytes(designs + QStringLiteral("/hero/design.json"));
    server->beforeWrite = [](const QString& path) {
        if (path.endsWith(QLatin1String("/villain/design.json")))
            throw HostError::permissionDenied(path);
    };
    EXPECT_THROW(onServer([&](HostFiles& files) { return catalog.rename(files, hero.id, QStringLiteral("villain")); }), HostError);
    EXPECT_EQ(catalogEntries(designs), QStringList {"hero"});
    EXPECT_EQ(catalogFileBytes(designs + QStringLiteral("/hero/design.json")), before);
    EXPECT_EQ(onServer([&](HostFiles& files) { return catalog.list(files, false); }), std::vector<DesignMetadata> {hero});
}

TEST_F(ServerCatalog, ListingThroughTheHost)
{
    EXPECT_TRUE(onServer([&](HostFiles& files) { return catalog.list(files, false); }).empty());
    const DesignMetadata older = storedDesign(QStringLiteral("older"), QStringLiteral("2024-01-01T00:00:00Z"));
    const DesignMetadata newer = storedDesign(QStringLiteral("newer"), QStringLiteral("2025-01-01T00:00:00Z"));
    putCatalogFile(designs + QStringLiteral("/older/design.json"), older.encoded());
    putCatalogFile(designs + QStringLiteral("/newer/design.json"), newer.encoded());
    EXPECT_EQ(onServer([&](HostFiles& files) { return catalog.list(files, false); }),
              (std::vector<DesignMetadata> {newer, older}));
}

} // namespace
