/*
 * Follows the storage catalog through its stages. `catalog` builds the rows for a home folder and
 * asks a predicate which tools are installed; `resolve` adds measured sizes, found project folders
 * and snapshots, and decides which rows still offer a cleanup; `StorageCleanup::validate` throws
 * when it refuses one. Tools and sizes are passed in as plain data, so no tool has to be installed
 * and nothing is measured or removed. Real folders are made in a temporary home where `resolve` is
 * expected to go by what is on disk.
 */
#include "core/Storage/StorageCatalogTable.h"
#include "core/Storage/StorageCleanup.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

using namespace mirovanti;

namespace {

// Used as text in expected paths; the tests that need folders on disk take a temporary home.
const QString catalogHome = QStringLiteral("/home/ann");
// Decimal, and 64 bits wide because ten of them would overflow a 32-bit integer.
constexpr int64_t gigabyte = 1'000'000'000;

// The result points into the vector, so callers keep the vector in a variable for as long as they
// use the row.
const StorageCategory& categoryOf(const std::vector<StorageCategory>& categories, const char* id)
{
    const auto found = std::find_if(categories.begin(), categories.end(),
                                    [&](const StorageCategory& c) { return c.id == QLatin1String(id); });
    EXPECT_NE(found, categories.end()) << id;
    return *found;
}

// An empty list means no cleanup is offered. A cleanup of another kind gives a marker that matches
// no real path, so a command cannot pass for "nothing offered".
QStringList trashPathsOf(const StorageCategory& category)
{
    if (!category.cleanup)
        return {};
    const auto* move = std::get_if<CleanupAction::MoveToTrash>(&category.cleanup->step);
    return move ? move->paths : QStringList { QStringLiteral("<not a move>") };
}

// Returns void because ASSERT_TRUE leaves the function without a value.
void makeFolders(const QString& root, const QStringList& relative)
{
    for (const QString& path : relative)
        ASSERT_TRUE(QDir().mkpath(root + QLatin1Char('/') + path)) << path.toStdString();
}

} // namespace

TEST(StorageCatalogTable, HoldsTheRowsThisSystemCanHaveInOrderWithItsPlacesAfterTheirOwn)
{
    // With no tool installed, the rows have to come from the home path alone.
    const auto categories = StorageCatalog::catalog(catalogHome, [](const QString&) { return false; });
    ASSERT_EQ(categories.size(), 17u);
    EXPECT_EQ(categories.front().id, QStringLiteral("docker"));
    EXPECT_EQ(categories.back().id, QStringLiteral("project-build-products"));
    QStringList ids;
    for (const StorageCategory& category : categories) {
        ids << category.id;
        EXPECT_FALSE(category.explanation.isEmpty()) << category.id.toStdString();
        EXPECT_FALSE(category.explanation.contains(QLatin1String("Finder"))) << category.id.toStdString();
        // Building the catalog measures nothing; sizes arrive with `resolve`.
        EXPECT_EQ(category.measuredBytes, 0);
    }
    // These two positions are pinned as well as the ends, so a row added or moved ahead of them is
    // noticed.
    EXPECT_EQ(ids.indexOf(QStringLiteral("user-caches")), 11);
    EXPECT_EQ(ids.indexOf(QStringLiteral("system-temporary")), 14);

    struct Row {
        const char* id;
        QStringList locations;
    };
    // A row may name several places, since a tool may keep its data in an older and a newer
    // folder. The node_modules row starts with none, because its folders are found by searching
    // and handed to `resolve`.
    const Row rows[] = {
        { "pip-cache", { "/home/ann/.cache/pip" } },
        { "docker", { "/home/ann/.docker", "/home/ann/.local/share/docker" } },
        { "homebrew-cache", { "/home/ann/.cache/Homebrew" } },
        { "pnpm-store", { "/home/ann/.pnpm-store", "/home/ann/.local/share/pnpm/store" } },
        { "yarn-cache", { "/home/ann/.yarn/berry/cache", "/home/ann/.cache/yarn" } },
        { "swiftpm-cache", { "/home/ann/.cache/org.swift.swiftpm" } },
        { "user-caches", { "/home/ann/.cache" } },
        { "trash", { "/home/ann/.local/share/Trash" } },
        { "system-temporary", { "/tmp", "/var/tmp" } },
        { "project-node-modules", {} },
    };
    for (const Row& row : rows)
        EXPECT_EQ(categoryOf(categories, row.id).locations, row.locations) << row.id;
    const StorageCategory& browsers = categoryOf(categories, "browser-caches");
    EXPECT_EQ(browsers.locations,
              (QStringList { "/home/ann/.cache/google-chrome", "/home/ann/.cache/chromium", "/home/ann/.cache/mozilla",
                             "/home/ann/.cache/BraveSoftware" }));
    // The browser folders are moved whole, so the paths to trash equal the locations.
    EXPECT_EQ(trashPathsOf(browsers), browsers.locations);
    // The browsers named are those whose caches this system has.
    EXPECT_TRUE(browsers.explanation.startsWith(QStringLiteral("Web caches for Chrome, Chromium, Firefox and Brave")));
    // The first list holds the folder names to look for, the second the roots to look under.
    EXPECT_EQ(categoryOf(categories, "project-build-products").discovery,
              (StorageDiscovery { StorageDiscovery::ProjectArtifacts {
                  { ".build", "DerivedData" },
                  { "/home/ann/Developer", "/home/ann/Projects", "/home/ann/Code", "/home/ann/Sites" } } }));
    // Homebrew and Docker are cleaned by their own command, which is not offered without the tool.
    // The Trash has no cleanup here either, though it needs no tool.
    EXPECT_EQ(categoryOf(categories, "homebrew-cache").cleanup, std::nullopt);
    EXPECT_EQ(categoryOf(categories, "docker").cleanup, std::nullopt);
    EXPECT_EQ(categoryOf(categories, "trash").cleanup, std::nullopt);
}

TEST(StorageCatalogTable, LeavesOutWhatOnlyAMacHasAndOffersNoCommandWithoutItsTool)
{
    const auto categories = StorageCatalog::catalog(catalogHome, [](const QString&) { return false; });
    for (const StorageCategory& category : categories) {
        for (const char* word : { "Xcode", "Simulator", "Device Support", "iPhone", "Mail", "Messages", "Time Machine",
                                  "sleep image" })
            EXPECT_FALSE(category.title.contains(QLatin1String(word))) << category.title.toStdString();
        // macOS keeps the real folders behind /tmp and /var under /private, so such a path would
        // have no meaning on this system.
        for (const QString& location : category.locations)
            EXPECT_FALSE(location.startsWith(QLatin1String("/private/"))) << location.toStdString();
        // Without any tool installed, a category can only move to the Trash.
        EXPECT_TRUE(!category.cleanup || std::holds_alternative<CleanupAction::MoveToTrash>(category.cleanup->step))
            << category.id.toStdString();
    }
}

TEST(StorageCatalogTable, NamesOnlyThisSystemsPlacesAndOffersNothingWhereNothingWasMeasured)
{
    const QString docker = QStringLiteral("/usr/bin/docker");
    const QString brew = QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew");
    // Both tools count as installed here, so the texts of rows that offer a command are checked
    // too, which the test before this one does not reach.
    const auto installed = [&](const QString& path) { return path == docker || path == brew; };
    const auto categories = StorageCatalog::catalog(catalogHome, installed);
    for (const StorageCategory& category : categories) {
        for (const QString& location : category.locations)
            for (const char* macPlace : { "/home/ann/Library/", "/home/ann/.Trash", "/private/", "/Library/", "/Volumes/" })
                EXPECT_FALSE(location.startsWith(QLatin1String(macPlace)))
                    << category.id.toStdString() << ": " << location.toStdString();
        for (const char* macWord : { "Docker.raw", "Docker Desktop must", "Xcode", "Finder", "CocoaPods" })
            EXPECT_FALSE(category.explanation.contains(QLatin1String(macWord)) || category.title.contains(QLatin1String(macWord)))
                << category.id.toStdString() << " says " << macWord;
    }
    EXPECT_FALSE(categoryOf(categories, "docker").explanation.isEmpty());
    // These rows must be missing altogether, not just empty or without a cleanup.
    for (const char* gone : { "cocoapods-cache", "user-logs" })
        EXPECT_TRUE(std::none_of(categories.begin(), categories.end(),
                                 [&](const StorageCategory& c) { return c.id == QLatin1String(gone); }))
            << gone;

    // A command, a move to the Trash and a folder's contents, each measured at 0, at 1 byte, or not at all.
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString home = temporary.path();
    makeFolders(home, { ".docker", ".cache/pip", ".cache/an-app" });
    // Built again for the temporary home, so that the locations in the rows match folders that
    // exist.
    const auto onDisk = StorageCatalog::catalog(home, installed);
    struct Case {
        const char* id;
        // Bytes by path. A path left out was not measured, which differs from a path measured at
        // 0.
        QHash<QString, int64_t> sizes;
        bool offered;
    };
    // One byte is enough for an offer, while 0 or no measurement gives none, even with the tool
    // installed. For user-caches the nested pip folder is taken off first: 4 - 4 leaves 0 and no
    // offer, 5 - 4 leaves 1 and an offer.
    const Case cases[] = {
        { "docker", {}, false },
        { "docker", { { home + "/.docker", 0 } }, false },
        { "docker", { { home + "/.docker", 1 } }, true },
        { "homebrew-cache", {}, false },
        { "pip-cache", { { home + "/.cache/pip", 0 } }, false },
        { "pip-cache", { { home + "/.cache/pip", 1 } }, true },
        { "user-caches", { { home + "/.cache", 0 } }, false },
        { "user-caches", { { home + "/.cache", 4 }, { home + "/.cache/pip", 4 } }, false },
        { "user-caches", { { home + "/.cache", 5 }, { home + "/.cache/pip", 4 } }, true },
    };
    for (const Case& row : cases) {
        // Kept in a variable because `resolved` refers into it.
        const std::vector<StorageCategory> all = StorageCatalog::resolve(onDisk, row.sizes, {}, {});
        const StorageCategory& resolved = categoryOf(all, row.id);
        EXPECT_EQ(resolved.cleanup.has_value(), row.offered) << row.id << " measured at " << resolved.measuredBytes;
    }
}

TEST(StorageCatalogTable, OtherAppCachesLeaveOutThisProgramsOwnAndItsEnginesAndCountThemNowhere)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString home = temporary.path();
    const QString caches = home + "/.cache";
    // Qt names its shader cache after the ABI of the build, so just the folder for the running
    // build is this program's own. The one called "other-abi" is treated like any other app's
    // cache.
    const QString shaders = QStringLiteral("qtshadercache-") + QSysInfo::buildAbi();
    makeFolders(home, { ".cache/" + shaders, ".cache/claude-cli-nodejs", ".cache/mirovanti", ".cache/Mirovanti",
                        ".cache/an-app", ".cache/qtshadercache-other-abi" });
    // The two folders that may be cleaned get no size of their own, so their share has to come out
    // of the total by subtraction.
    const QHash<QString, int64_t> sizes {
        { caches, 100 },
        { caches + "/" + shaders, 10 },
        { caches + "/claude-cli-nodejs", 20 },
        { caches + "/mirovanti", 30 },
        { caches + "/Mirovanti", 5 },
    };
    const auto resolved = StorageCatalog::resolve(StorageCatalog::catalog(home, [](const QString&) { return false; }),
                                                  sizes, {}, {});
    const StorageCategory& userCaches = categoryOf(resolved, "user-caches");
    // 100 - 10 - 20 - 30 - 5 = 35: the excluded folders are taken off the total, so the size shown
    // is not more than the cleanup covers.
    EXPECT_EQ(userCaches.measuredBytes, 35);
    // The contents are named one by one. Moving .cache itself would take the excluded folders
    // along.
    EXPECT_EQ(trashPathsOf(userCaches), (QStringList { caches + "/an-app", caches + "/qtshadercache-other-abi" }));
    // The row has to tell the person that something was left out.
    EXPECT_TRUE(userCaches.explanation.contains(QLatin1String("this program")));
}

TEST(StorageCatalogTable, OffersAToolsCleanupOnlyAtACandidateTheGateAllows)
{
    const QString brew = QStringLiteral("/home/linuxbrew/.linuxbrew/bin/brew");
    const QString docker = QStringLiteral("/usr/bin/docker");
    // A brew in an unusual place is reported as installed too, yet the row has to name the one
    // under /home/linuxbrew.
    const auto installed
        = [&](const QString& path) { return path == brew || path == docker || path == "/elsewhere/brew"; };
    const auto categories = StorageCatalog::catalog(catalogHome, installed);
    const StorageCategory& homebrew = categoryOf(categories, "homebrew-cache");
    ASSERT_TRUE(homebrew.cleanup);
    // Compares the program, its arguments and the sentence shown to the person, all of which are
    // part of the step.
    EXPECT_EQ(homebrew.cleanup->step,
              (CleanupAction::command(brew, { "cleanup", "--prune=all" },
                                      "Remove Homebrew's download cache and outdated package versions.")
                   .step));
    // The gate gets the same home and the same predicate as the catalog, so what one offers the
    // other has to accept.
    EXPECT_NO_THROW(StorageCleanup::validate(*homebrew.cleanup, catalogHome, installed));
    const StorageCategory& dockerRow = categoryOf(categories, "docker");
    ASSERT_TRUE(dockerRow.cleanup);
    EXPECT_EQ(dockerRow.cleanup->commandLine(), QStringLiteral("/usr/bin/docker system prune --force"));
    EXPECT_NO_THROW(StorageCleanup::validate(*dockerRow.cleanup, catalogHome, installed));
}

TEST(StorageCatalogTable, FindsHomebrewInThePersonsOwnFolder)
{
    // The one brew reported as installed lies inside the home folder, so the candidates have to
    // depend on the home passed in.
    const QString brew = catalogHome + QStringLiteral("/.linuxbrew/bin/brew");
    const auto installed = [&](const QString& path) { return path == brew; };
    const auto categories = StorageCatalog::catalog(catalogHome, installed);
    const auto& cleanup = categoryOf(categories, "homebrew-cache").cleanup;
    ASSERT_TRUE(cleanup);
    EXPECT_EQ(cleanup->commandLine(), brew + QStringLiteral(" cleanup --prune=all"));
    EXPECT_NO_THROW(StorageCleanup::validate(*cleanup, catalogHome, installed));
    // The same command is refused for another home: the path under /home/ann is no candidate for
    // /home/bob, although the predicate still says it is installed.
    EXPECT_THROW(StorageCleanup::validate(*cleanup, QStringLiteral("/home/bob"), installed), StorageCleanupError);
}

TEST(StorageCatalogTable, ResolveSubtractsNestedPlacesAndLeavesThemOutOfTheContentsCleanup)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString home = temporary.path();
    // Environment variables belong to the whole process, so this one is set for the temporary home
    // and removed again at the end of the test.
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    // b-app is made before a-app, so the sorted list below does not come from the order of
    // creation.
    makeFolders(home, { ".cache/Homebrew", ".cache/google-chrome", ".cache/mozilla", ".cache/b-app", ".cache/a-app",
                        ".cache/pip", ".cache/Mirovanti", ".cache/fontconfig", ".local/share/pnpm/store",
                        ".local/share/Trash/files", ".local/share/Trash/files/nested-bigger", "Projects/app/node_modules",
                        "Projects/app/.build" });
    const auto categories = StorageCatalog::catalog(home, [](const QString&) { return false; });
    const QString caches = home + "/.cache";
    const QString trash = home + "/.local/share/Trash";
    // Sizes are given for whole trees, so the 10 GB of .cache contain those of the folders listed
    // after it. The nested Trash folder is larger than its parent on purpose.
    const QHash<QString, int64_t> sizes {
        { caches, 10 * gigabyte },
        { caches + "/Homebrew", 2 * gigabyte },
        { caches + "/google-chrome", gigabyte },
        { caches + "/mozilla", gigabyte / 2 },
        { caches + "/pip", 0 },
        { trash, 5 },
        { trash + "/files/nested-bigger", 9 },
        { home + "/.local/share/pnpm/store", 7 },
    };
    // The last entry lies under Documents, which is none of the searched roots, and it is not on
    // disk either. It must not add its 3 bytes to the row.
    const QHash<QString, int64_t> artifacts {
        { home + "/Projects/app/node_modules", 400 },
        { home + "/Projects/app/.build", gigabyte },
        { home + "/Documents/x/node_modules", 3 },
    };
    // A copy gets one more row, made from the Trash row with a new id and a place inside the
    // Trash, to test a nested place that measures more than the one around it.
    auto withNested = categories;
    withNested.push_back(categoryOf(categories, "trash"));
    withNested.back().id = QStringLiteral("inside-trash");
    withNested.back().locations = QStringList { trash + "/files/nested-bigger" };
    const auto resolved = StorageCatalog::resolve(withNested, sizes, artifacts, {});

    const StorageCategory& userCaches = categoryOf(resolved, "user-caches");
    // 10 - 2 - 1 - 0.5 - 0 = 6.5 GB. Homebrew's folder is taken off although its row offers no
    // cleanup here, because its bytes are already counted there.
    EXPECT_EQ(userCaches.measuredBytes, 6 * gigabyte + gigabyte / 2);
    // Folders with a row of their own are gone from the list, and so is Mirovanti, this program's
    // cache. fontconfig has no row and stays.
    EXPECT_EQ(trashPathsOf(userCaches), (QStringList { caches + "/a-app", caches + "/b-app", caches + "/fontconfig" }));
    // 5 - 9 would be negative, so the result stops at 0.
    EXPECT_EQ(categoryOf(resolved, "trash").measuredBytes, 0);

    const StorageCategory& modules = categoryOf(resolved, "project-node-modules");
    // Found folders are sorted into rows by their last name: node_modules goes here, .build to the
    // build products.
    EXPECT_EQ(modules.locations, QStringList { home + "/Projects/app/node_modules" });
    EXPECT_EQ(trashPathsOf(modules), modules.locations);
    EXPECT_EQ(modules.measuredBytes, 400);
    EXPECT_EQ(categoryOf(resolved, "project-build-products").locations, QStringList { home + "/Projects/app/.build" });

    const StorageCategory& pnpm = categoryOf(resolved, "pnpm-store");
    // The row knows two places, and just the one that exists on disk is offered.
    EXPECT_EQ(trashPathsOf(pnpm), QStringList { home + "/.local/share/pnpm/store" });
    EXPECT_EQ(pnpm.measuredBytes, 7);
    // Neither a folder nor a size exists for this row.
    EXPECT_EQ(categoryOf(resolved, "npm-cache").cleanup, std::nullopt);
    // There on disk, but nothing measured in it.
    EXPECT_EQ(categoryOf(resolved, "pip-cache").cleanup, std::nullopt);
    EXPECT_EQ(categoryOf(resolved, "system-temporary").cleanup, std::nullopt);
    qunsetenv("XDG_CACHE_HOME");
}

TEST(StorageCatalogTable, ResolveOffersNoCleanupOfProtectedPlaces)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    makeFolders(temporary.path(), { "cache" });
    StorageCategory category;
    category.id = QStringLiteral("mixed");
    category.safety = StorageSafety::safe;
    // Both are system folders, so nothing in this row may be moved.
    category.locations = { QStringLiteral("/etc"), QStringLiteral("/usr/bin") };
    category.cleanup = CleanupAction::moveToTrash(category.locations);
    // The same row with one ordinary folder added, to show that a protected place is dropped
    // without taking the others with it.
    StorageCategory mixed = category;
    mixed.locations << temporary.filePath(QStringLiteral("cache"));
    mixed.cleanup = CleanupAction::moveToTrash(mixed.locations);

    // /etc gets a size of 1, so the missing cleanup cannot be put down to nothing having been
    // measured.
    const QHash<QString, int64_t> sizes { { QStringLiteral("/etc"), 1 }, { temporary.filePath(QStringLiteral("cache")), 1 } };
    const auto resolved = StorageCatalog::resolve({ category, mixed }, sizes, {}, {});
    // With all its paths refused the cleanup goes entirely; an empty move is not left behind.
    EXPECT_EQ(resolved[0].cleanup, std::nullopt);
    EXPECT_EQ(trashPathsOf(resolved[1]), QStringList { temporary.filePath(QStringLiteral("cache")) });
}

TEST(StorageCatalogTable, ResolveMakesOneSnapshotDeletionPerTimeMachineSnapshot)
{
    // A summary written elsewhere may still carry a category found by snapshots.
    StorageCategory found;
    found.id = QStringLiteral("local-snapshots");
    found.safety = StorageSafety::regenerates;
    found.discovery = StorageDiscovery { StorageDiscovery::LocalSnapshots {} };
    const std::vector<StorageCategory> categories { found };
    // The middle field stays unset, as these cases differ just in name and stamp.
    const auto snapshot = [](const char* name, std::optional<QString> stamp) {
        return LocalSnapshot { QString::fromLatin1(name), std::nullopt, std::move(stamp) };
    };
    // Four snapshots go in and two deletions come out. The system update's snapshot has a stamp
    // but is not one of Time Machine's, and the one without a stamp has nothing that could be
    // passed to tmutil.
    const std::vector<LocalSnapshot> three {
        snapshot("com.apple.TimeMachine.2025-03-14-092653.local", "2025-03-14-092653"),
        snapshot("com.apple.os.update-2025-03-14-092653", "2025-03-14-092653"),
        snapshot("com.apple.TimeMachine.nostamp", std::nullopt),
        snapshot("com.apple.TimeMachine.2025-03-15-092653.local", "2025-03-15-092653"),
    };
    const auto resolved = StorageCatalog::resolve(categories, {}, {}, three);
    const auto& cleanup = categoryOf(resolved, "local-snapshots").cleanup;
    ASSERT_TRUE(cleanup);
    const auto* sequence = std::get_if<CleanupAction::Sequence>(&cleanup->step);
    ASSERT_TRUE(sequence);
    ASSERT_EQ(sequence->steps.size(), 2u);
    // tmutil is given the stamp, while the sentence for the person carries the full name.
    EXPECT_EQ(sequence->steps[0].step,
              (CleanupAction::command("/usr/bin/tmutil", { "deletelocalsnapshots", "2025-03-14-092653" },
                                      "Delete local snapshot com.apple.TimeMachine.2025-03-14-092653.local.")
                   .step));
    // A single snapshot gives its command directly and not a sequence of one step.
    const auto one = StorageCatalog::resolve(categories, {}, {}, { three[0] });
    EXPECT_EQ(categoryOf(one, "local-snapshots").cleanup, sequence->steps[0]);
}

TEST(StorageCatalogTable, SortsPathsByTheCodePointsOfTheirComposedForms)
{
    // The second and fourth entries look alike: one is an "e" with a combining accent, the other
    // the single character U+00E9, and both have the same composed form.
    QStringList paths { QStringLiteral("/b"), QStringLiteral("/e\u0301"), QStringLiteral("/Z"), QStringLiteral("/\u00e9"),
                        QStringLiteral("/a") };
    StorageCatalog::sortPaths(paths);
    // "Z" (U+005A) comes before "a" (U+0061), where a sort by language rules would put it last.
    // The two accented paths tie once composed and keep the order they came in, and their own
    // spelling is left unchanged.
    EXPECT_EQ(paths, (QStringList { "/Z", "/a", "/b", "/e\u0301", "/\u00e9" }));
}
