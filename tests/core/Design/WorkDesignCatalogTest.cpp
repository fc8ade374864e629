// A Work project's design catalog: listing, the path check, and the changes
// (claims, scaffold, create, rename, device, hiding, trash), on this machine
// and on a server.
#include "core/Design/WorkDesignCatalog.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Host/HostError.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/RelayHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <future>
#include <thread>
#include <unistd.h>

using namespace mirovanti;

namespace {

using CatalogError = WorkDesignCatalog::Failure;

std::shared_ptr<ProjectHost> catalogThisMachine()
{
    return LocalHost::sharedHost();
}

// Makes the parent folders first, so a test can store a design in a catalog that does not exist
// yet. ASSERT_TRUE ends only this helper, not the calling test.
void putCatalogFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that can't be opened gives a marker text, so it can't pass for an empty file in a
// comparison.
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
    // A future rethrows its stored exception from result() or waitForFinished(), which is why each
    // `work` ends in one of them. Only an Error is caught; anything else escapes to the test.
    try {
        work();
    } catch (const Error& error) {
        return error.message();
    }
    return {};
}

// Both times start equal and the default date lies in the past, so a later change shows as a newer
// `updated`.
DesignMetadata storedDesign(const QString& name, const QString& created = QStringLiteral("2025-01-02T03:04:05Z"),
                            QUuid id = QUuid::createUuid())
{
    const QDateTime when = QDateTime::fromString(created, Qt::ISODate);
    return {id, name, DesignDevice::desktop, when, when};
}

// The skipped-folders line of the listings while it lives.
struct SkipLines {
    // Static because a Qt message handler is a plain function pointer, so the lambda can't capture
    // the object. Messages without the prefix are dropped while it lives, and the constructor
    // clears lines left by an earlier test.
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
    // canonicalPath() takes links out of the temporary path, so the paths below hold no link but
    // the ones a test makes itself. `folder` must be declared before `work`, and `work` before
    // `designs` and `catalog`, which are built from it.
    QString work = QDir(folder.path()).canonicalPath() + QStringLiteral("/app");
    QString designs = work + QStringLiteral("/.mirovanti/design");
    WorkDesignCatalog catalog {work, catalogThisMachine(), QUuid::createUuid()};

    void SetUp() override { QDir().mkpath(work); }
    // Writes design.json straight to disk, past the catalog. A `folderName` other than the
    // design's own name builds the mismatch of a folder copied by hand.
    void store(const DesignMetadata& design, const QString& folderName = {})
    {
        putCatalogFile(designs + '/' + (folderName.isEmpty() ? design.name : folderName) + QStringLiteral("/design.json"),
                       design.encoded());
    }
    std::vector<QString> names(bool includeRemoved = false)
    {
        std::vector<QString> out;
        for (const DesignMetadata& design : catalog.list(includeRemoved).result().designs)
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
        gone.list(false).result();
        ADD_FAILURE() << "listed";
    } catch (const HostError& error) {
        EXPECT_EQ(error.kind(), HostError::Kind::NotFound);
        EXPECT_EQ(error.path(), work + QStringLiteral("/gone"));
    }
}

// Malformed JSON only gets its folder skipped, but a folder called design.json fails the whole
// listing, and the error names the design's folder above it.
TEST_F(LocalCatalog, ADesignJsonThatIsAFolderIsUnsafe)
{
    QDir().mkpath(designs + QStringLiteral("/hero/design.json"));
    EXPECT_EQ(catalogFailure([&] { catalog.list(false).result(); }), QStringLiteral("Unsafe design path: ") + designs + QStringLiteral("/hero"));
}

TEST_F(LocalCatalog, OfTwoFoldersWithOneIdTheEarlierWinsThenTheName)
{
    // Three folders hold one id. `a` and `b` share the earliest date, so the name decides and `a`
    // wins; `later` loses on its date.
    const QUuid id = QUuid::createUuid();
    store(storedDesign(QStringLiteral("later"), QStringLiteral("2025-02-01T00:00:00Z"), id));
    store(storedDesign(QStringLiteral("b"), QStringLiteral("2025-01-01T00:00:00Z"), id));
    store(storedDesign(QStringLiteral("a"), QStringLiteral("2025-01-01T00:00:00Z"), id));
    SkipLines log;
    EXPECT_EQ(names(), std::vector<QString> {"a"});
    EXPECT_EQ(log.lines, QStringList {QStringLiteral("WorkDesignCatalog: 2 design folders were skipped in ") + designs});
    const QString copied = QStringLiteral("Its design.json holds the same design as the folder “a”, as a folder copied by hand does.");
    EXPECT_EQ(catalog.list(false).result().leftOut,
              (std::vector<WorkDesignCatalog::LeftOut> {{designs + QStringLiteral("/b"), copied},
                                                        {designs + QStringLiteral("/later"), copied}}));
}

TEST_F(LocalCatalog, BadFoldersAreCountedInOneLine)
{
    // One good design and three bad folders: a name that differs from its folder, malformed JSON
    // and an upper-case name. The folder without a design.json is neither listed nor counted.
    store(storedDesign(QStringLiteral("hero")));
    store(storedDesign(QStringLiteral("other")), QStringLiteral("named-elsewhere"));
    putCatalogFile(designs + QStringLiteral("/broken/design.json"), "{");
    // Patched in the encoded bytes so that the name and its folder agree and only the capital
    // letter is wrong.
    putCatalogFile(designs + QStringLiteral("/Upper/design.json"), storedDesign(QStringLiteral("hero")).encoded().replace("hero", "Upper"));
    QDir().mkpath(designs + QStringLiteral("/empty"));
    SkipLines log;
    EXPECT_EQ(names(), std::vector<QString> {"hero"});
    EXPECT_EQ(log.lines, QStringList {QStringLiteral("WorkDesignCatalog: 3 design folders were skipped in ") + designs});
    const std::vector<WorkDesignCatalog::LeftOut> leftOut = catalog.list(false).result().leftOut;
    ASSERT_EQ(leftOut.size(), 3u) << "each bad folder, in folder order";
    EXPECT_EQ(leftOut[0].folder, designs + QStringLiteral("/Upper"));
    EXPECT_EQ(leftOut[0].reason, QStringLiteral("Its design.json could not be read: Invalid design name: Upper."));
    EXPECT_EQ(leftOut[1].folder, designs + QStringLiteral("/broken"));
    EXPECT_TRUE(leftOut[1].reason.startsWith(QStringLiteral("Its design.json could not be read: The given data was not valid JSON.")))
        << leftOut[1].reason.toStdString();
    EXPECT_TRUE(leftOut[1].reason.endsWith(QLatin1Char('.')));
    EXPECT_EQ(leftOut[2], (WorkDesignCatalog::LeftOut {designs + QStringLiteral("/named-elsewhere"),
                                                       QStringLiteral("Its design.json names another folder, “other”, as a "
                                                                      "folder copied by hand does.")}))
        << "a folder copied by hand is said too";
}

TEST_F(LocalCatalog, TheContextOfADesignIsItsFolderInTheCatalog)
{
    // The trailing slash must not reach workRoot or double up in designRoot. Nothing is stored
    // under this path, so the context comes from the path and the metadata alone.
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
    // The temporary folder is the fake server's disk, so `/w/p` on the server is `/w/p` below that
    // folder. The fake also records its calls, which shows that a refused path costs none.
    const auto server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), folder.path());
    const WorkDesignCatalog catalog(QStringLiteral("/w/p"), server, QUuid::createUuid());
    const auto check = [&](const QString& path) {
        return catalogFailure([&] {
            catalog.validateDirectory(path).waitForFinished();
        });
    };
    // `..` is resolved before the check, so `/w/p/../q` is refused as `/w/q`. `/w/pq` begins with
    // the letters of `/w/p` but is not below it, which a plain prefix test would miss.
    EXPECT_EQ(check(QStringLiteral("/w/p/../q")), QStringLiteral("Unsafe design path: /w/q"));
    EXPECT_EQ(check(QStringLiteral("/w/pq")), QStringLiteral("Unsafe design path: /w/pq"));
    EXPECT_TRUE(server->calls().isEmpty()) << server->calls().join(';').toStdString();
    QDir().mkpath(folder.path() + QStringLiteral("/w/p/a"));
    putCatalogFile(folder.path() + QStringLiteral("/w/p/a/file"), "x");
    EXPECT_EQ(check(QStringLiteral("/w/p/a")), QString());
    // The error names the first part that is not a folder, `/w/p/a/file`, and not the full path.
    EXPECT_EQ(check(QStringLiteral("/w/p/a/file/b")), QStringLiteral("Unsafe design path: /w/p/a/file"));
}

TEST_F(LocalCatalog, ALinkOnTheWayIsUnsafe)
{
    // The link points to a folder inside the Work folder and is still refused, so it is the link
    // itself that counts, not where it leads.
    QDir().mkpath(work + QStringLiteral("/real"));
    ASSERT_TRUE(QFile::link(work + QStringLiteral("/real"), work + QStringLiteral("/.mirovanti")));
    EXPECT_EQ(catalogFailure([&] { catalog.validateDirectory(designs).waitForFinished(); }),
              QStringLiteral("Unsafe design path: ") + work + QStringLiteral("/.mirovanti"));
    EXPECT_EQ(catalogFailure([&] { catalog.reserve(QStringLiteral("hero")).result(); }),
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
    // The quotes are part of the search, so the address has to be a whole JSON string with its
    // slashes and `&` unescaped.
    EXPECT_TRUE(text.contains(QStringLiteral("\"https://fonts.googleapis.com/css2?family=Inter:wght@400;500;600;700&display=swap\"")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("}\n")));
    EXPECT_FALSE(text.endsWith(QStringLiteral("\n\n")));
    EXPECT_EQ(text, WorkDesignCatalog::defaultTheme());
}

// ---- Claims and scaffold ----------------------------------------------------------------------

TEST_F(LocalCatalog, ClaimsTakeTheFirstFreeNumberedName)
{
    // reserve() turns the title into `my-hero` and makes that folder, so the second claim finds it
    // taken and numbering starts at 2.
    EXPECT_EQ(catalog.reserve(QStringLiteral("My Hero")).result(), QStringLiteral("my-hero"));
    EXPECT_EQ(catalog.reserve(QStringLiteral("My Hero")).result(), QStringLiteral("my-hero-2"));
    // A name is taken by whatever bears it: the folder `hero` and the plain file `hero-2` together
    // push the claim to `hero-3`.
    QDir().mkpath(designs + QStringLiteral("/hero"));
    putCatalogFile(designs + QStringLiteral("/hero-2"), "a file");
    EXPECT_EQ(catalog.reserve(QStringLiteral("hero")).result(), QStringLiteral("hero-3"));
    // An empty title falls back to `untitled`, while a slash is an error and is not turned into a
    // dash.
    EXPECT_EQ(catalog.reserve(QString()).result(), QStringLiteral("untitled"));
    EXPECT_EQ(catalogFailure([&] { catalog.reserve(QStringLiteral("a/b")).result(); }), QStringLiteral("Invalid design name: a/b"));
    EXPECT_TRUE(catalogEntries(designs + QStringLiteral("/my-hero")).isEmpty());
}

TEST_F(LocalCatalog, ConcurrentClaimsGetDifferentNames)
{
    // Eight threads ask for one title at once. Each writes only its own slot of `claimed`, so the
    // vector needs no lock, and it is read only after the joins.
    std::vector<QString> claimed(8);
    std::vector<std::thread> claimants;
    for (std::size_t index = 0; index < claimed.size(); ++index)
        claimants.emplace_back([&, index] {
            claimed[index] = catalog.reserve(QStringLiteral("hero")).result();
        });
    for (std::thread& claimant : claimants)
        claimant.join();
    std::sort(claimed.begin(), claimed.end());
    // Sorting puts equal names side by side, so adjacent_find reaching the end proves that no two
    // threads got one name. The folder count then shows that the race left no extra folder behind.
    EXPECT_EQ(std::adjacent_find(claimed.begin(), claimed.end()), claimed.end());
    EXPECT_EQ(catalogEntries(designs).size(), claimed.size());
}

TEST_F(LocalCatalog, TheScaffoldWritesOnlyWhatIsMissing)
{
    const QString root = designs + '/' + catalog.reserve(QStringLiteral("My Hero")).result();
    catalog.scaffold(root, QStringLiteral("my-hero")).waitForFinished();
    EXPECT_EQ(catalogEntries(root), (QStringList {".gitignore", ".local", "art-direction.md", "artboards", "assets",
                                                  "brief.md", "memory.md", "sessions", "theme.json"}));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/.gitignore")), QByteArray(".shots/\n.index/\nsessions/\n.local/\n"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/brief.md")), QByteArray("# my-hero\n"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/memory.md")), QByteArray("# Decisions\n"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/art-direction.md")), QByteArray("# Art direction\n"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/theme.json")), WorkDesignCatalog::defaultTheme().toUtf8());
    // The second scaffold meets one changed and one missing file: `brief.md` keeps `mine`, while
    // `memory.md` is written again.
    putCatalogFile(root + QStringLiteral("/brief.md"), "mine");
    QFile::remove(root + QStringLiteral("/memory.md"));
    catalog.scaffold(root, QStringLiteral("my-hero")).waitForFinished();
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/brief.md")), QByteArray("mine"));
    EXPECT_EQ(catalogFileBytes(root + QStringLiteral("/memory.md")), QByteArray("# Decisions\n"));
    // `elsewhere` lies below the Work folder but not in the catalog, and nothing has made it;
    // scaffold() refuses it rather than creating it.
    EXPECT_EQ(catalogFailure([&] { catalog.scaffold(work + QStringLiteral("/elsewhere"), QStringLiteral("x")).waitForFinished(); }),
              QStringLiteral("Unsafe design path: ") + work + QStringLiteral("/elsewhere"));
}

TEST_F(LocalCatalog, ScaffoldsRacingALinkSwapNeverWriteOutside)
{
    const QString outside = QDir(folder.path()).canonicalPath() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    QDir().mkpath(designs);
    // Each round uses a fresh folder, so what one race leaves behind can't affect the next. Many
    // rounds give the swap more chances to land between a check and a write.
    for (int round = 0; round < 100; ++round) {
        const QString name = QStringLiteral("d%1").arg(round);
        const QString root = designs + '/' + name;
        QDir().mkpath(root);
        const QByteArray real = QFile::encodeName(root);
        const QByteArray parked = QFile::encodeName(root + QStringLiteral("-parked"));
        const QByteArray target = QFile::encodeName(outside);
        std::atomic<bool> done = false;
        std::thread swapper([&] {
            // One turn parks the real folder, puts a link to `outside` in its place, removes the
            // link and moves the folder back. Scaffold may meet the folder, the link or nothing at
            // all under that name.
            while (!done) {
                ::rename(real.constData(), parked.constData());
                ::symlink(target.constData(), real.constData());
                ::unlink(real.constData());
                ::rename(parked.constData(), real.constData());
            }
        });
        // Scaffold may finish or fail with an Error, depending on when the swap hits. Both are
        // accepted, since the test is only about what lands in `outside`.
        try {
            catalog.scaffold(root, name).waitForFinished();
        } catch (const Error&) {
        }
        // Set after the try block, so the swapper is also stopped when scaffold fails. The thread
        // uses this round's locals by reference and must be joined before they go.
        done = true;
        swapper.join();
    }
    QStringList written;
    // Subfolders and hidden entries are searched, so a stray `.gitignore` would be found. Folders
    // alone don't count here; the next test looks at those.
    for (QDirIterator files(outside, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); files.hasNext();)
        written << files.next();
    EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
}

TEST_F(LocalCatalog, AFolderSwappedForALinkJustBeforeAFolderIsMadeGetsNothingMadeOutside)
{
    // Where the test above leaves the swap to chance, this one makes it at one exact moment, from
    // a hook that gets the path of the folder about to be made.
    struct Case {
        QString swapped; // below the Work folder, swapped for a link to an outside folder
        QString madeLast; // the folder being made at that moment
        std::function<void(WorkDesignCatalog&, const QString& designs)> work;
    };
    // scaffold() is caught while making `artboards`, with its own root swapped; reserve() while
    // making `hero`, with the catalog folder above it swapped.
    const Case cases[] = {
        {QStringLiteral(".mirovanti/design/hero"), QStringLiteral("/artboards"),
         [](WorkDesignCatalog& relayed, const QString& designs) {
             relayed.scaffold(designs + QStringLiteral("/hero"), QStringLiteral("hero")).waitForFinished();
         }},
        {QStringLiteral(".mirovanti/design"), QStringLiteral("/hero"),
         [](WorkDesignCatalog& relayed, const QString&) { relayed.reserve(QStringLiteral("hero")).waitForFinished(); }},
    };
    const QString top = QDir(folder.path()).canonicalPath();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swapped.toStdString());
        const QString root = top + QStringLiteral("/work-") + QString::number(&c - cases);
        const QString outside = root + QStringLiteral("-outside");
        const QString swapped = root + '/' + c.swapped;
        QDir().mkpath(outside);
        QDir().mkpath(swapped);
        auto relay = std::make_shared<test::RelayHost>();
        bool swappedIn = false;
        // Swaps on the first path that ends in `madeLast` and leaves the link in place.
        // `swappedIn` turns true only if both the rename and the link succeed, so the check below
        // also proves that the swap took place.
        relay->beforeCreateDirectory = [&](const QString& path) {
            if (swappedIn || !path.endsWith(c.madeLast))
                return;
            swappedIn = QDir().rename(swapped, swapped + QStringLiteral("-parked")) && QFile::link(outside, swapped);
        };
        WorkDesignCatalog relayed {root, relay, QUuid::createUuid()};
        EXPECT_FALSE(catalogFailure([&] { c.work(relayed, root + QStringLiteral("/.mirovanti/design")); }).isEmpty());
        EXPECT_TRUE(swappedIn);
        EXPECT_EQ(catalogEntries(outside), QStringList());
    }
}

// ---- Create and change ------------------------------------------------------------------------

TEST_F(LocalCatalog, CreatingTwiceWithOneIdMakesOneDesign)
{
    // create() goes by the id: the second call asks for another title and device, yet returns the
    // stored design unchanged and makes no `other` folder.
    const QUuid id = QUuid::createUuid();
    const DesignMetadata first = catalog.create(QStringLiteral("Hero"), DesignDevice::phone, id).result();
    EXPECT_EQ(first.name, QStringLiteral("hero"));
    EXPECT_EQ(first.device, DesignDevice::phone);
    const DesignMetadata second = catalog.create(QStringLiteral("Other"), DesignDevice::tablet, id).result();
    EXPECT_EQ(second, first);
    EXPECT_EQ(catalogEntries(designs), QStringList {"hero"});
    EXPECT_EQ(catalog.list(false).result().designs, std::vector<DesignMetadata> {first});
    EXPECT_TRUE(QFileInfo(designs + QStringLiteral("/hero/design.json")).isFile());
}

TEST_F(LocalCatalog, RenamingMovesTheFolderAndItsMetadata)
{
    const DesignMetadata taken = catalog.create(QStringLiteral("landing"), DesignDevice::desktop, QUuid::createUuid()).result();
    const DesignMetadata hero = storedDesign(QStringLiteral("my-hero"), QStringLiteral("2024-05-06T07:08:09Z"));
    store(hero);
    // `MY-HERO` comes down to the name the design already has, so nothing changes: the date on
    // disk stays, and the design's own folder doesn't push it to `my-hero-2`.
    EXPECT_EQ(catalog.rename(hero.id, QStringLiteral("MY-HERO")).result(), hero);
    EXPECT_EQ(DesignMetadata::decode(catalogFileBytes(designs + QStringLiteral("/my-hero/design.json"))).updated, hero.updated);

    // `Landing` becomes `landing`, which is taken, so the design moves to `landing-2`, numbered as
    // a claim is. The folder, the name in design.json and the date change together.
    const DesignMetadata renamed = catalog.rename(hero.id, QStringLiteral("Landing")).result();
    EXPECT_EQ(renamed.name, QStringLiteral("landing-2"));
    EXPECT_NE(renamed.updated, hero.updated);
    EXPECT_FALSE(QFile::exists(designs + QStringLiteral("/my-hero")));
    EXPECT_EQ(DesignMetadata::decode(catalogFileBytes(designs + QStringLiteral("/landing-2/design.json"))), renamed);
    EXPECT_EQ(catalog.list(false).result().designs.size(), 2u);
    EXPECT_EQ(DesignMetadata::decode(catalogFileBytes(designs + QStringLiteral("/landing/design.json"))), taken);
    // The id is random, so only the first 20 characters are compared, the length of the fixed text
    // with its closing space.
    EXPECT_EQ(catalogFailure([&] { catalog.rename(QUuid::createUuid(), QStringLiteral("x")).result(); }).left(20),
              QStringLiteral("Design unavailable: "));
}

TEST_F(LocalCatalog, ADeviceChangeAlwaysTouchesTheDate)
{
    const DesignMetadata hero = storedDesign(QStringLiteral("hero"));
    store(hero);
    // The design is a desktop one already, so this sets no new value; the date moves on all the
    // same, unlike in a rename to the same name.
    catalog.setDevice(DesignDevice::desktop, hero.id).waitForFinished();
    const DesignMetadata same = DesignMetadata::decode(catalogFileBytes(designs + QStringLiteral("/hero/design.json")));
    EXPECT_EQ(same.device, DesignDevice::desktop);
    EXPECT_GT(same.updated, hero.updated);
    catalog.setDevice(DesignDevice::tablet, hero.id).waitForFinished();
    EXPECT_EQ(catalog.list(false).result().designs.front().device, DesignDevice::tablet);
}

TEST_F(LocalCatalog, AHiddenDesignKeepsItsFilesAndRefusesChanges)
{
    const DesignMetadata hero = catalog.create(QStringLiteral("hero"), DesignDevice::desktop, QUuid::createUuid()).result();
    catalog.removeFromList(hero.id).waitForFinished();
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(names(true), std::vector<QString> {"hero"});
    EXPECT_TRUE(QFileInfo(designs + QStringLiteral("/hero/theme.json")).isFile());
    // All four changes refuse a hidden design as they would an unknown id, even a second
    // removeFromList(). The error carries the id, not the name.
    const QString unavailable = QStringLiteral("Design unavailable: ") + uuidText(hero.id);
    EXPECT_EQ(catalogFailure([&] { catalog.rename(hero.id, QStringLiteral("x")).result(); }), unavailable);
    EXPECT_EQ(catalogFailure([&] { catalog.setDevice(DesignDevice::phone, hero.id).waitForFinished(); }), unavailable);
    EXPECT_EQ(catalogFailure([&] { catalog.removeFromList(hero.id).waitForFinished(); }), unavailable);
    EXPECT_EQ(catalogFailure([&] { catalog.trash(hero.id).waitForFinished(); }), unavailable);
}

TEST_F(LocalCatalog, TrashMovesTheFolderToTheTrash)
{
    const DesignMetadata hero = catalog.create(QStringLiteral("hero"), DesignDevice::desktop, QUuid::createUuid()).result();
    catalog.trash(hero.id).waitForFinished();
    EXPECT_FALSE(QFile::exists(designs + QStringLiteral("/hero")));
    // The trash is looked for under XDG_DATA_HOME, so the test environment has to set that
    // variable; if unset, this path would begin at `/Trash`.
    EXPECT_TRUE(QFileInfo(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/hero/design.json")).isFile());
    EXPECT_TRUE(names().empty());
}

// ---- On a server ------------------------------------------------------------------------------

class ServerCatalog : public ::testing::Test {
protected:
    // The temporary folder is the fake server's disk. `designs` is therefore a path on this
    // machine, while the catalog and the recorded calls use the server's `/w/p`.
    QTemporaryDir folder;
    std::shared_ptr<test::FakeRemoteHost> server = std::make_shared<test::FakeRemoteHost>(QStringLiteral("srv"), folder.path());
    WorkDesignCatalog catalog {QStringLiteral("/w/p"), server, QUuid::createUuid()};
    QString designs = folder.path() + QStringLiteral("/w/p/.mirovanti/design");

    void SetUp() override { QDir().mkpath(folder.path() + QStringLiteral("/w/p")); }
    // Counts the recorded listings of the catalog folder by their exact text. Tests read from it
    // whether an answer came from the server or from the cache.
    qsizetype reads() const { return server->calls().count(QStringLiteral("list /w/p/.mirovanti/design")); }
    void storeOnServer(const DesignMetadata& design)
    {
        putCatalogFile(designs + '/' + design.name + QStringLiteral("/design.json"), design.encoded());
    }
    // Holds the next listing of the catalog folder until `release` is set.
    std::promise<void> release;
    std::atomic<bool> held = false;
    // exchange() lets only the first listing wait; later ones pass. `held` tells the test that the
    // gate has been reached. The future is shared because the hook keeps it by value and a plain
    // std::future can't be copied. A test that calls this has to set `release`, or the held
    // listing never ends.
    void holdListing()
    {
        server->beforeList = [this, gate = release.get_future().share()](const QString&) {
            if (!held.exchange(true))
                gate.wait();
        };
    }
};

TEST_F(ServerCatalog, AFailedThemeWriteLeavesNoFolder)
{
    // Fails create() when its folder is already there, so the folder has to be taken away again,
    // with whatever was written before the theme.
    server->beforeWrite = [](const QString& path) {
        if (path.endsWith(QLatin1String("/theme.json")))
            throw HostError::permissionDenied(path);
    };
    EXPECT_THROW(catalog.create(QStringLiteral("hero"), DesignDevice::desktop, QUuid::createUuid()).result(), HostError);
    EXPECT_TRUE(catalogEntries(designs).isEmpty());
}

TEST_F(ServerCatalog, AFailedMetadataWritePutsTheFolderBack)
{
    const DesignMetadata hero = catalog.create(QStringLiteral("hero"), DesignDevice::desktop, QUuid::createUuid()).result();
    const QByteArray before = catalogFileBytes(designs + QStringLiteral("/hero/design.json"));
    // Matches only the path under the new name, so the write fails after the folder has moved to
    // `villain`. rename() then has to move it back with design.json byte for byte as before.
    server->beforeWrite = [](const QString& path) {
        if (path.endsWith(QLatin1String("/villain/design.json")))
            throw HostError::permissionDenied(path);
    };
    EXPECT_THROW(catalog.rename(hero.id, QStringLiteral("villain")).result(), HostError);
    EXPECT_EQ(catalogEntries(designs), QStringList {"hero"});
    EXPECT_EQ(catalogFileBytes(designs + QStringLiteral("/hero/design.json")), before);
    EXPECT_EQ(catalog.list(false).result().designs, std::vector<DesignMetadata> {hero});
}

TEST_F(ServerCatalog, ListingThroughTheHost)
{
    EXPECT_TRUE(catalog.list(false).result().designs.empty());
    const DesignMetadata older = storedDesign(QStringLiteral("older"), QStringLiteral("2024-01-01T00:00:00Z"));
    const DesignMetadata newer = storedDesign(QStringLiteral("newer"), QStringLiteral("2025-01-01T00:00:00Z"));
    putCatalogFile(designs + QStringLiteral("/older/design.json"), older.encoded());
    putCatalogFile(designs + QStringLiteral("/newer/design.json"), newer.encoded());
    EXPECT_EQ(catalog.list(false).result().designs,
              (std::vector<DesignMetadata> {newer, older}));
}

TEST_F(ServerCatalog, AWatchedListIsReadOnceUntilTheListCanHaveChanged)
{
    server->offersWatches = true;
    storeOnServer(storedDesign(QStringLiteral("hero")));
    putCatalogFile(designs + QStringLiteral("/broken/design.json"), "{");
    // The first call reads and fills the cache; the second is answered from it, skipped folder
    // included.
    EXPECT_EQ(catalog.list(false).result().designs.size(), 1u);
    const WorkDesignCatalog::Listing cached = catalog.list(false).result();
    EXPECT_EQ(cached.designs.size(), 1u);
    ASSERT_EQ(cached.leftOut.size(), 1u);
    EXPECT_EQ(cached.leftOut.front().folder, QStringLiteral("/w/p/.mirovanti/design/broken")) << "kept with the list";
    EXPECT_EQ(reads(), 1);
    ASSERT_EQ(server->watches().size(), 1u);
    EXPECT_EQ(server->watches().front()->path, QStringLiteral("/w/p/.mirovanti/design"));
    // Each number is the total of reads after the event and one more listing. A file in
    // `artboards` can't change the list, so the count stays; design.json, `.local/removed` and an
    // entry directly in the catalog folder each drop the cache and cost one read.
    const std::pair<const char*, qsizetype> events[] = {
        {"/w/p/.mirovanti/design/hero/artboards/a.tsx", 1},
        {"/w/p/.mirovanti/design/hero/design.json", 2},
        {"/w/p/.mirovanti/design/hero/artboards/b.tsx", 2},
        {"/w/p/.mirovanti/design/hero/.local/removed", 3},
        {"/w/p/.mirovanti/design/villain", 4},
    };
    for (const auto& [path, expected] : events) {
        server->watches().front()->send(QLatin1String(path));
        catalog.list(false).waitForFinished();
        EXPECT_EQ(reads(), expected) << path;
    }
    // The other flag has a list of its own.
    catalog.list(true).waitForFinished();
    EXPECT_EQ(reads(), 5);
}

// The cache lasts 30 s from its listing; a watch that ends keeps it until then, and the next read starts a
// new watch.
TEST_F(ServerCatalog, TheCacheExpiresAfterThirtySecondsAndAnEndedWatchStartsAgain)
{
    // The clock is shared by all catalogs and the lambda refers to the local `now`, so the saved
    // clock is put back at the end.
    const std::function<QDateTime()> savedClock = WorkDesignCatalog::clock();
    QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
    WorkDesignCatalog::clock() = [&now] { return now; };
    server->offersWatches = true;
    storeOnServer(storedDesign(QStringLiteral("hero")));
    catalog.list(false).waitForFinished();
    now = now.addSecs(29);
    catalog.list(false).waitForFinished();
    EXPECT_EQ(reads(), 1) << "within 30 s";
    // At 12:00:30 the cache is exactly 30 s old and already counts as expired. This read starts
    // the next 30 s, which run until 12:01:00.
    now = now.addSecs(1);
    catalog.list(false).waitForFinished();
    EXPECT_EQ(reads(), 2) << "at the deadline";

    ASSERT_EQ(server->watches().size(), 1u);
    server->watches().front()->stream->finish();
    // The end of the stream is handled on the catalog's queue, so draining it makes sure this is
    // done before `cancelled` is checked.
    WorkDesignCatalog::queue().drain();
    EXPECT_TRUE(server->watches().front()->cancelled) << "the ended watch is let go";
    catalog.list(false).waitForFinished();
    EXPECT_EQ(reads(), 2) << "the cache outlives its watch until the deadline";
    now = now.addSecs(30);
    catalog.list(false).waitForFinished();
    EXPECT_EQ(reads(), 3);
    EXPECT_EQ(server->watches().size(), 2u) << "the next read watches again";
    WorkDesignCatalog::clock() = savedClock;
}

TEST_F(ServerCatalog, WithoutAWatchNothingIsCached)
{
    // `offersWatches` is left unset, so nothing could tell the catalog of a change and it keeps no
    // list. Each listing asks for a watch again and reads again.
    storeOnServer(storedDesign(QStringLiteral("hero")));
    catalog.list(false).waitForFinished();
    catalog.list(false).waitForFinished();
    EXPECT_EQ(reads(), 2);
    EXPECT_EQ(server->calls().count(QStringLiteral("watch /w/p/.mirovanti/design")), 2);
}

TEST_F(ServerCatalog, ConcurrentListingsShareOneRead)
{
    storeOnServer(storedDesign(QStringLiteral("hero")));
    holdListing();
    QFuture<WorkDesignCatalog::Listing> first = catalog.list(false);
    ASSERT_TRUE(test::waitUntil([&] { return held.load(); }));
    QFuture<WorkDesignCatalog::Listing> second = catalog.list(false);
    // The first read is still at the gate. Draining lets the second request join it before the
    // gate opens; otherwise it might start after that read has ended and do one of its own.
    WorkDesignCatalog::queue().drain();
    release.set_value();
    EXPECT_EQ(first.result().designs.size(), 1u);
    EXPECT_EQ(second.result().designs, first.result().designs);
    EXPECT_EQ(reads(), 1);
}

TEST_F(ServerCatalog, AListingThatOverlapsAnInvalidationNeverFillsTheCache)
{
    server->offersWatches = true;
    storeOnServer(storedDesign(QStringLiteral("hero")));
    holdListing();
    QFuture<WorkDesignCatalog::Listing> first = catalog.list(false);
    ASSERT_TRUE(test::waitUntil([&] { return held.load(); }));
    // Comes while the read is held, so its result may be out of date. The caller still gets it,
    // but the next listing reads again, and that one is cached: 1 read, then 2, then still 2.
    catalog.invalidate();
    WorkDesignCatalog::queue().drain();
    release.set_value();
    EXPECT_EQ(first.result().designs.size(), 1u);
    catalog.list(false).waitForFinished();
    EXPECT_EQ(reads(), 2);
    catalog.list(false).waitForFinished();
    EXPECT_EQ(reads(), 2);
}

TEST_F(ServerCatalog, AFailedListingInvalidates)
{
    server->offersWatches = true;
    storeOnServer(storedDesign(QStringLiteral("hero")));
    // Fills the cache of the other flag, so the test shows that a failed list(false) drops this
    // list too. The two counted reads are the first and last list(true); the failed listing adds
    // none.
    catalog.list(true).waitForFinished();
    server->disconnected = true;
    try {
        catalog.list(false).waitForFinished();
        ADD_FAILURE() << "listed";
    } catch (const HostError& error) {
        EXPECT_EQ(error.kind(), HostError::Kind::NotConnected);
    }
    server->disconnected = false;
    catalog.list(true).waitForFinished();
    EXPECT_EQ(reads(), 2);
}

TEST_F(ServerCatalog, ConcurrentCreationsOfOneIdMakeOneDesign)
{
    const QUuid id = QUuid::createUuid();
    QDir().mkpath(designs);
    holdListing();
    QFuture<DesignMetadata> first = catalog.create(QStringLiteral("hero"), DesignDevice::desktop, id);
    ASSERT_TRUE(test::waitUntil([&] { return held.load(); }));
    // Asked for while the first creation is held in its listing. Were both to look for the id on
    // their own, neither would find it and two folders would be made.
    QFuture<DesignMetadata> second = catalog.create(QStringLiteral("other"), DesignDevice::phone, id);
    WorkDesignCatalog::queue().drain();
    release.set_value();
    EXPECT_EQ(second.result(), first.result());
    EXPECT_EQ(catalogEntries(designs), QStringList {"hero"});
}

TEST_F(ServerCatalog, AChangeInvalidatesTheCache)
{
    server->offersWatches = true;
    const DesignMetadata hero = storedDesign(QStringLiteral("hero"));
    storeOnServer(hero);
    // Caches the desktop version. The test sends no watch event, so setDevice() itself has to drop
    // that list, or the last listing would still say desktop.
    catalog.list(false).waitForFinished();
    catalog.setDevice(DesignDevice::phone, hero.id).waitForFinished();
    EXPECT_EQ(catalog.list(false).result().designs.front().device, DesignDevice::phone);
}

} // namespace
