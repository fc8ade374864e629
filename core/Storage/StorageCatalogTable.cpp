/*
 * Builds the list of storage categories and works out what each one occupies and may clean.
 * catalog() turns the fixed rows into categories with full paths and a planned cleanup; once the
 * places have been measured, resolve() takes those categories and the sizes. It first fills in
 * locations and cleanups that depend on what was found, then subtracts places that belong to other
 * categories, and narrows each move to the Trash to what exists and isn't protected. Both stages
 * match places by path text, so locations and measured paths must be written the same way.
 */
#include "core/Storage/StorageCatalogTable.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Storage/StorageCatalog.h"
#include "core/Storage/StorageCleanup.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <algorithm>

namespace mirovanti::StorageCatalog {

namespace {

// One fixed row of the catalogue, before the home folder, the installed tools and the explanation
// are filled in by catalog().
struct CatalogRow {
    const char* id;
    const char* title;
    const char* symbol;
    StorageSafety safety;
    QStringList locations; // relative ones lie in the home folder
    // How catalog() plans the cleanup: trash moves the row's locations, docker and brew run a
    // command if the tool is installed, and none plans nothing, though resolve() may still add a
    // cleanup for a row with a discovery.
    enum class Cleanup { trash, none, docker, brew } cleanup;
    std::optional<StorageDiscovery> discovery;
};

// The keys must equal the ids in catalogRows(). The texts are UTF-16 literals because some hold
// characters outside ASCII, which fromUtf16 then takes over unchanged.
const std::pair<const char*, const char16_t*> catalogExplanations[] = {
    { "docker", u"Docker Desktop keeps every image, container, volume and build cache in its disk image under ~/.docker/desktop, and a rootless Docker engine keeps them in ~/.local/share/docker; the size shown is what those occupy. The system's Docker engine keeps its data in /var/lib/docker, which belongs to the system and is not measured here. The cleanup removes stopped containers, unused networks, dangling images and build cache, but leaves volumes, so databases survive. Docker must be running." },
    { "homebrew-cache", u"Downloaded bottles and source archives from past installs and upgrades. Installed packages don't read them; the cleanup also removes outdated versions Homebrew keeps beside current ones. You'd only miss them reinstalling an old version offline." },
    { "npm-cache", u"Every package tarball npm has downloaded. Projects don't depend on it after install; npm downloads again what it needs. Removing it slows the next install on a slow connection, nothing more." },
    { "pnpm-store", u"pnpm's content-addressed store, hard-linked into every project's node_modules. Because of the links, removing it frees less than shown until those node_modules go too; existing projects keep working, and the next install downloads again." },
    { "yarn-cache", u"Yarn's global download cache. Installed projects don't need it, and projects using zero-installs keep their own .yarn/cache in the repository, which this doesn't touch." },
    { "bun-cache", u"Bun's global install cache. Bun downloads again what the next install needs; installed projects are unaffected." },
    { "pip-cache", u"Wheels and downloads pip keeps between installs. Existing virtual environments don't use it." },
    { "uv-cache", u"uv's package cache. Environments already created keep working; uv downloads again on the next sync that needs a package." },
    { "cargo-registry", u"Crate sources and the registry index Cargo has downloaded. The next build fetches what it needs again, which needs a network connection. Leave it if you build offline." },
    { "gradle-caches", u"Dependencies, transformed artifacts and build caches for every Gradle version you've used. The next build downloads and transforms them again, which can take a long time for Android projects. Stop Gradle daemons and Android Studio first." },
    { "swiftpm-cache", u"Clones of package repositories SwiftPM resolves from. The next resolve clones them again, which is slow for large packages." },
    { "user-caches", u"Caches of the other apps, excluding the categories listed separately and the caches of this program and of the agents it runs. Most apps rebuild them silently, but a few keep things there they shouldn't — offline downloads, sign-in state — so expect to sign in again here and there. Quit apps before cleaning; the folders themselves stay." },
    { "browser-caches", u"Web caches for Chrome, Chromium, Firefox and Brave — not history, cookies or passwords, which live elsewhere. Pages load a little slower until the cache refills. Quit the browser first." },
    { "trash", u"Files already moved to the Trash, including anything cleaned up here. They still occupy the disk until the Trash is emptied. Empty it from the file manager once you're sure nothing in it is wanted." },
    { "system-temporary", u"Per-user temporary and cache folders Linux assigns to running apps. The system clears them on restart and when space is low; deleting them while apps run breaks those apps. Restarting is the safe way to reclaim this." },
    { "project-node-modules", u"Installed JavaScript dependencies in your projects. An install from the lockfile restores them, at the cost of download time. Skip projects where a dependency was patched in place, or that you need to run offline." },
    { "project-build-products", u"SwiftPM .build folders and project-local DerivedData. The next build recreates them; only build time is lost." },
};

QString catalogExplanation(const char* id)
{
    for (const auto& [key, text] : catalogExplanations)
        if (qstrcmp(key, id) == 0)
            return QString::fromUtf16(text);
    // An id without an entry gets an empty explanation rather than an error, so a new row needs
    // its text added above by hand.
    return {};
}

// The first candidate of the allowed-cleanup table's row for these arguments
// that is installed, so a category never offers a command the gate refuses.
std::optional<QString> installedTool(const QStringList& arguments, const QString& home,
                                     const std::function<bool(const QString&)>& isExecutable)
{
    // The argument lists must be equal word for word and in order. Candidates are tried in the
    // order of the table, so the first installed one wins; if a matching entry has none installed,
    // later entries are still looked at.
    for (const StorageCleanup::AllowedCommand& form : StorageCleanup::allowedCommands())
        if (form.arguments == arguments)
            for (const QString& candidate : form.candidates)
                if (const QString path = cleanedPath(candidate, home); isExecutable(path))
                    return path;
    return std::nullopt;
}

// The order of the rows is the order of the categories returned by catalog(). Rows may overlap:
// ".cache" also contains ".cache/pip" and the browser folders, and resolve() later takes those out
// of the outer row's size and cleanup.
std::vector<CatalogRow> catalogRows(const QStringList& projectRoots)
{
    using S = StorageSafety;
    using C = CatalogRow::Cleanup;
    // Rows made with this have no locations of their own; resolve() sets them from the folders
    // that carry one of these names below a project root.
    const auto artifacts = [&](QStringList names) {
        return StorageDiscovery { StorageDiscovery::ProjectArtifacts { std::move(names), projectRoots } };
    };
    // Marks a row whose folder stays in place while the entries inside it are cleaned one by one.
    const StorageDiscovery trashContents { StorageDiscovery::TrashContents {} };
    return {
        { "docker", "Docker", "shippingbox", S::risky, { ".docker", ".local/share/docker" }, C::docker, {} },
        { "homebrew-cache", "Homebrew cache", "mug", S::safe, { ".cache/Homebrew" }, C::brew, {} },
        { "npm-cache", "npm cache", "cube.box", S::safe, { ".npm/_cacache" }, C::trash, {} },
        { "pnpm-store", "pnpm store", "cube.box", S::regenerates,
          { ".pnpm-store", ".local/share/pnpm/store" }, C::trash, {} },
        { "yarn-cache", "Yarn cache", "cube.box", S::safe, { ".yarn/berry/cache", ".cache/yarn" }, C::trash, {} },
        { "bun-cache", "Bun cache", "cube.box", S::safe, { ".bun/install/cache" }, C::trash, {} },
        { "pip-cache", "pip cache", "cube.box", S::safe, { ".cache/pip" }, C::trash, {} },
        { "uv-cache", "uv cache", "cube.box", S::safe, { ".cache/uv" }, C::trash, {} },
        { "cargo-registry", "Cargo registry", "cube.box", S::regenerates, { ".cargo/registry" }, C::trash, {} },
        { "gradle-caches", "Gradle caches", "cube.box", S::regenerates, { ".gradle/caches" }, C::trash, {} },
        { "swiftpm-cache", "Swift Package Manager cache", "swift", S::regenerates,
          { ".cache/org.swift.swiftpm" }, C::trash, {} },
        { "user-caches", "Other app caches", "internaldrive", S::safe, { ".cache" }, C::none, trashContents },
        { "browser-caches", "Browser caches", "globe", S::safe,
          { ".cache/google-chrome", ".cache/chromium", ".cache/mozilla", ".cache/BraveSoftware" }, C::trash, {} },
        { "trash", "Trash", "trash", S::safe, { ".local/share/Trash" }, C::none, {} },
        { "system-temporary", "System temporary files", "folder.badge.gearshape", S::readOnly,
          { "/tmp", "/var/tmp" }, C::none, {} },
        { "project-node-modules", "node_modules in projects", "shippingbox", S::regenerates, {}, C::none,
          artifacts({ QStringLiteral("node_modules") }) },
        { "project-build-products", "Build products in projects", "hammer", S::regenerates, {}, C::none,
          artifacts({ QStringLiteral(".build"), QStringLiteral("DerivedData") }) },
    };
}

// True only strictly below the folder, not for the folder itself. The added "/" keeps siblings
// apart: "/h/.cache/pip" is inside "/h/.cache", but "/h/.cache2" is not.
bool isInsidePath(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'));
}

bool existsOnDisk(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a link whose target is gone; the second test keeps
    // such a link, which can still be moved to the Trash.
    return info.exists() || info.isSymLink();
}

} // namespace

// resolve() uses this list twice, to take the sizes off the total and to leave the folders out of
// the cleanup. One list for both keeps the number shown in line with what is moved.
const QStringList& keptCacheNames()
{
    // The program's own (named as set, or after its executable before that),
    // Qt's shader cache it writes, and the Claude engine's.
    static const QStringList names {QStringLiteral("Mirovanti"), QStringLiteral("mirovanti"),
                                    QStringLiteral("qtshadercache-") + QSysInfo::buildAbi(),
                                    QStringLiteral("claude-cli-nodejs")};
    return names;
}

// Orders paths by the code points of their composed form, so an accented letter sorts the same
// whether stored as one character or as letter plus accent. Comparing QStrings directly would go
// by UTF-16 units and put U+1F600, stored as 0xD83D 0xDE00, before U+FF21.
void sortPaths(QStringList& paths)
{
    std::vector<std::pair<QList<uint>, QString>> keyed;
    keyed.reserve(paths.size());
    for (const QString& path : paths)
        keyed.emplace_back(path.normalized(QString::NormalizationForm_C).toUcs4(), path);
    // Only the normalized key is compared; the path itself stays as spelled, since the file on
    // disk is found by that spelling. Paths with equal keys keep their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (qsizetype i = 0; i < paths.size(); ++i)
        paths[i] = keyed[size_t(i)].second;
}

// The test for an installed tool is passed in, so the same rows can be built for another home or
// another set of tools.
std::vector<StorageCategory> catalog(const QString& home, const std::function<bool(const QString&)>& isExecutable)
{
    // These arguments must equal those of the command built for the brew row below, because the
    // lookup is what ties the command to its entry in the allowed table. The same holds for
    // docker.
    const std::optional<QString> brew =
        installedTool({ QStringLiteral("cleanup"), QStringLiteral("--prune=all") }, home, isExecutable);
    const std::optional<QString> docker =
        installedTool({ QStringLiteral("system"), QStringLiteral("prune"), QStringLiteral("--force") }, home,
                      isExecutable);
    QStringList projectRoots;
    // The folders aren't checked for existence; one that is missing simply matches no found
    // artifact later.
    for (const char* root : { "Developer", "Projects", "Code", "Sites" })
        projectRoots << home + QLatin1Char('/') + QLatin1String(root);

    std::vector<StorageCategory> categories;
    for (CatalogRow& row : catalogRows(projectRoots)) {
        StorageCategory category;
        category.id = QString::fromLatin1(row.id);
        category.title = QString::fromUtf8(row.title);
        category.symbol = QString::fromLatin1(row.symbol);
        category.safety = row.safety;
        category.explanation = catalogExplanation(row.id);
        // With the home "/home/u", ".cache/pip" becomes "/home/u/.cache/pip", while "/var/tmp"
        // starts with "/" and stays as it is.
        for (const QString& location : row.locations)
            category.locations << (location.startsWith(QLatin1Char('/')) ? location : home + QLatin1Char('/') + location);
        category.discovery = row.discovery;
        switch (row.cleanup) {
        case CatalogRow::Cleanup::trash:
            // Lists every location, present or not; resolve() later drops the missing and the
            // protected ones.
            category.cleanup = CleanupAction::moveToTrash(category.locations);
            break;
        case CatalogRow::Cleanup::none:
            break;
        case CatalogRow::Cleanup::docker:
            // Without the tool the category is still listed and measured, only without a cleanup.
            if (docker)
                category.cleanup = CleanupAction::command(
                    *docker, { QStringLiteral("system"), QStringLiteral("prune"), QStringLiteral("--force") },
                    QStringLiteral("Remove stopped containers, unused networks, dangling images and build cache."));
            break;
        case CatalogRow::Cleanup::brew:
            if (brew)
                category.cleanup = CleanupAction::command(
                    *brew, { QStringLiteral("cleanup"), QStringLiteral("--prune=all") },
                    QStringLiteral("Remove Homebrew's download cache and outdated package versions."));
            break;
        }
        categories.push_back(std::move(category));
    }
    return categories;
}

std::vector<StorageCategory> catalog(const QString& home)
{
    return catalog(home, StorageCleanup::isInstalled);
}

const std::vector<StorageCategory>& all()
{
    // Built on first use and kept while the program runs, so a tool installed or removed after
    // that doesn't change this list. Callers get a reference to the shared list, and resolve()
    // works on a copy.
    static const std::vector<StorageCategory> categories = catalog(homeFolder());
    return categories;
}

// Both tables map a path to its bytes. walkedApart names a folder whose size was measured on its
// own and is missing from the size of the folders around it; empty means there is none.
std::vector<StorageCategory> resolve(std::vector<StorageCategory> categories, const QHash<QString, int64_t>& sizes,
                                     const QHash<QString, int64_t>& artifacts,
                                     const std::vector<LocalSnapshot>& snapshots, const QString& walkedApart)
{
    // This first pass must finish for all categories before the second one starts, because the
    // second compares each category's locations with those of all others, including the ones found
    // here.
    for (StorageCategory& category : categories) {
        if (!category.discovery)
            continue;
        if (std::holds_alternative<StorageDiscovery::LocalSnapshots>(category.discovery->kind)) {
            std::vector<CleanupAction> steps;
            // A snapshot without a stamp is passed over, as the stamp is the argument that tells
            // the command which one to delete.
            for (const LocalSnapshot& snapshot : snapshots)
                if (snapshot.name.startsWith(QLatin1String("com.apple.TimeMachine.")) && snapshot.stamp)
                    steps.push_back(CleanupAction::command(
                        QStringLiteral("/usr/bin/tmutil"), { QStringLiteral("deletelocalsnapshots"), *snapshot.stamp },
                        QStringLiteral("Delete local snapshot %1.").arg(snapshot.name)));
            category.cleanup.reset();
            // One snapshot gives a plain command, several a sequence, and none leaves the category
            // without a cleanup.
            if (steps.size() == 1)
                category.cleanup = steps.front();
            else if (steps.size() > 1)
                category.cleanup = CleanupAction::sequence(std::move(steps));
        } else if (const auto* found = std::get_if<StorageDiscovery::ProjectArtifacts>(&category.discovery->kind)) {
            QStringList paths;
            for (auto it = artifacts.begin(); it != artifacts.end(); ++it) {
                const QString& path = it.key();
                // The last part of the path must be one of the names, and the path must lie below
                // a root: "/h/Code/app/node_modules" fits the name "node_modules" and the root
                // "/h/Code", but the same folder under "/h/Music" does not.
                if (found->names.contains(path.section(QLatin1Char('/'), -1))
                    && std::any_of(found->roots.begin(), found->roots.end(),
                                   [&](const QString& root) { return isInsidePath(path, root); }))
                    paths << path;
            }
            // A QHash has no fixed order, so without sorting the list could change from one run to
            // the next.
            sortPaths(paths);
            category.locations = paths;
            category.cleanup.reset();
            if (!paths.isEmpty())
                category.cleanup = CleanupAction::moveToTrash(paths);
        }
    }

    // Where a path is in both tables, the value from sizes wins, because insert() replaces the
    // earlier one: 5 in artifacts and 7 in sizes gives 7.
    QHash<QString, int64_t> table = artifacts;
    for (auto it = sizes.begin(); it != sizes.end(); ++it)
        table.insert(it.key(), it.value());

    for (size_t position = 0; position < categories.size(); ++position) {
        StorageCategory& category = categories[position];
        // The outermost places of other categories inside each of this one's.
        const auto nestedIn = [&](const QString& location) {
            QStringList inside;
            // A place outside the folder walked apart was measured without it.
            const bool apart = !walkedApart.isEmpty() && isInsidePath(walkedApart, location);
            // When the folder walked apart lies inside this location, that folder and what is
            // below it are skipped. Their bytes were never part of the location's size, so
            // subtracting them would make it too small.
            for (size_t other = 0; other < categories.size(); ++other)
                if (other != position)
                    for (const QString& path : categories[other].locations)
                        if (isInsidePath(path, location)
                            && !(apart && (path == walkedApart || isInsidePath(path, walkedApart))))
                            inside << path;
            QStringList outermost;
            // Only the topmost places count, as their size already includes what is below. If both
            // "/h/.cache/a" and "/h/.cache/a/b" are listed, subtracting both would take the bytes
            // of b off twice.
            for (const QString& path : inside)
                if (std::none_of(inside.begin(), inside.end(),
                                 [&](const QString& outer) { return isInsidePath(path, outer); }))
                    outermost << path;
            return outermost;
        };

        const bool contentsOnly
            = category.discovery && std::holds_alternative<StorageDiscovery::TrashContents>(category.discovery->kind);
        int64_t measured = 0;
        QStringList contents;
        // Say "/h/.cache" measures 1000, its pip folder 200, its google-chrome folder 300 and a
        // kept cache 50: the other app caches then show 1000 - 200 - 300 - 50 = 450. A path
        // missing from the table counts as 0.
        for (const QString& location : category.locations) {
            const QStringList nested = nestedIn(location);
            measured += table.value(location);
            for (const QString& path : nested)
                measured -= table.value(path);
            if (contentsOnly) {
                // Caches in use by this program or its engines are neither counted nor cleaned.
                for (const QString& name : keptCacheNames())
                    measured -= table.value(location + QLatin1Char('/') + name);
                QStringList children;
                // Hidden entries are asked for because cache folders may start with a dot, and
                // QDir::System brings in broken links, which a plain listing leaves out.
                const QStringList names =
                    supportFolderNames(location, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                for (const QString& name : names) {
                    if (keptCacheNames().contains(name))
                        continue;
                    const QString child = location + QLatin1Char('/') + name;
                    // An entry that is another category's place, or has one somewhere inside, is
                    // left out as a whole, since moving it would clean that other category too.
                    const bool holdsNested = std::any_of(nested.begin(), nested.end(), [&](const QString& path) {
                        return path == child || isInsidePath(path, child);
                    });
                    // The app's own cache folder lives among the other caches.
                    if (!holdsNested && !isProtected(child))
                        children << child;
                }
                sortPaths(children);
                contents << children;
            }
        }
        // The subtractions can exceed the location's own size, for example when it wasn't
        // measured: 0 - 120 becomes 0, not -120. A result of 0 also withdraws the cleanup at the
        // end of this pass if the category has locations.
        category.measuredBytes = std::max<int64_t>(measured, 0);

        if (contentsOnly) {
            // The folder itself is never the thing moved, only the entries collected from it; with
            // none left there is nothing to offer.
            category.cleanup.reset();
            if (!contents.isEmpty())
                category.cleanup = CleanupAction::moveToTrash(contents);
        } else if (category.cleanup) {
            // Only a plain move is narrowed here. Commands and sequences pass through with their
            // steps unchanged.
            if (const auto* move = std::get_if<CleanupAction::MoveToTrash>(&category.cleanup->step)) {
                // A protected place would refuse the whole cleanup when it runs.
                QStringList present;
                for (const QString& path : move->paths)
                    if (existsOnDisk(path) && !isProtected(path))
                        present << path;
                // move points into the cleanup being reset, so the paths have to be copied into
                // present before this line.
                category.cleanup.reset();
                if (!present.isEmpty())
                    category.cleanup = CleanupAction::moveToTrash(present);
            }
        }
        // Nothing measured at its places, nothing to win: no command is offered on a guess.
        if (category.safety == StorageSafety::readOnly || (!category.locations.isEmpty() && category.measuredBytes == 0))
            category.cleanup.reset();
    }
    return categories;
}

} // namespace mirovanti::StorageCatalog
