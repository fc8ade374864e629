/*
 * Finds the command that serves a project's web app by searching its folders breadth first for a
 * package.json. An Expo app anywhere within the search limits wins; failing that, the root's own
 * script is used. detect walks the folders, build makes a command from what match finds in a
 * manifest, and chosenManager picks the prefix by lock file. One Listings object is shared by a
 * whole search, so they reuse each other's folder listings. An unreachable host ends the search
 * with its HostError, while other read errors count as nothing found.
 */
#include "app/Phone/ExpoProject.h"

#include "core/Foundation/Json.h"
#include "core/Host/HostFiles.h"
#include "core/Host/LocalHost.h"

#include <QDir>
#include <QSet>
#include <QStringList>
#include <deque>
#include <map>
#include <utility>

namespace mirovanti::ExpoProject {

namespace {

const QString expoCommand = QStringLiteral("expo start --web");
const QString expoURL = QStringLiteral("http://localhost:8081");
// In order of preference: a manifest with both `dev` and `start` gives `dev`.
const QStringList scriptNames = {QStringLiteral("web"), QStringLiteral("dev"), QStringLiteral("start")};
const QStringList groupFolders = {QStringLiteral("apps"), QStringLiteral("packages"), QStringLiteral("examples")};
const QSet<QString> skipped
    = {QStringLiteral("node_modules"), QStringLiteral("build"), QStringLiteral("dist"), QStringLiteral("vendor"),
        QStringLiteral("Pods"), QStringLiteral("target"), QStringLiteral("ios"), QStringLiteral("android"),
        QStringLiteral("coverage"), QStringLiteral("tmp"), QStringLiteral("out"), QStringLiteral("public")};
// The order decides when one folder holds several: `bun.lock` beside `package-lock.json` gives
// bun.
const std::pair<const char*, Manager> lockFiles[] = {
    {"bun.lock", Manager::bun},
    {"bun.lockb", Manager::bun},
    {"pnpm-lock.yaml", Manager::pnpm},
    {"yarn.lock", Manager::yarn},
    {"package-lock.json", Manager::npm},
};
constexpr int searchedFolders = 120;
// Folders down to this depth have their sub-folders queued, so manifests are read one level
// deeper, at depth 3.
constexpr int openedDepth = 2;

// Command prefixes by manager, in the enumeration's order: running a package's
// executable, and running a package.json script.
struct Prefixes {
    const char* exec;
    const char* run;
};
constexpr Prefixes prefixes[]
    = {{"bunx ", "bun run "}, {"pnpm exec ", "pnpm run "}, {"yarn ", "yarn "}, {"npx ", "npm run "}};

const Prefixes& prefixesOf(Manager manager)
{
    // The index is not checked, so a manager added to the enumeration needs its row in `prefixes`
    // at the same place.
    return prefixes[static_cast<int>(manager)];
}

// A host that cannot be reached must not pass for files that are not there.
bool hostUnreachable(const HostError& error)
{
    switch (error.kind()) {
    case HostError::Kind::Transport:
    case HostError::Kind::NotConnected:
    case HostError::Kind::Unauthorized:
    case HostError::Kind::TimedOut:
    case HostError::Kind::Cancelled:
        return true;
    default:
        return false;
    }
}

// The most a package.json is read to.
constexpr qint64 manifestLimit = 4'000'000;

// Each folder's listing, asked of the host once per search; a listing that
// fails is kept as an empty one.
class Listings {
public:
    explicit Listings(HostFiles& files)
        : files(files)
    {
    }
    HostFiles& files;

    // The reference stays good while further folders are listed, since a std::map does not move
    // its elements. An unreachable host throws before anything is kept, so its failure is never
    // remembered as an empty folder.
    const std::vector<HostFileEntry>& of(const QString& folder)
    {
        if (const auto held = m_listed.find(folder); held != m_listed.end())
            return held->second;
        std::vector<HostFileEntry> listed;
        try {
            listed = files.list(folder);
        } catch (const HostError& error) {
            if (hostUnreachable(error))
                throw;
        }
        return m_listed.emplace(folder, std::move(listed)).first->second;
    }
    // Whether the folder's listing shows an entry of the name that is not a folder.
    bool holdsFile(const QString& folder, const QString& name)
    {
        for (const HostFileEntry& entry : of(folder))
            if (entry.name == name && entry.attributes.kind != HostFileKind::Directory)
                return true;
        return false;
    }

private:
    std::map<QString, std::vector<HostFileEntry>> m_listed;
};

Manager chosenManager(Listings& listings, const QString& folder)
{
    // Paths of the project's host: worked out as text, never looked up here.
    QStringList folders {QDir::cleanPath(folder)};
    // The folder and up to three parents, without `/`: `/work/shop/apps/web` also tries
    // `/work/shop/apps`, `/work/shop` and `/work`. A package in a monorepo often has its lock file
    // further up.
    while (folders.size() < 4) {
        const QString parent = QDir::cleanPath(folders.last() + QStringLiteral("/.."));
        if (parent == folders.last() || parent == QLatin1String("/"))
            break;
        folders << parent;
    }
    // Nearest folder first, so a lock file beside the package outranks any kind found higher up.
    for (const QString& candidate : folders) {
        QSet<QString> names;
        for (const HostFileEntry& entry : listings.of(candidate))
            names.insert(entry.name);
        for (const auto& [lockFile, manager] : lockFiles)
            if (names.contains(QLatin1String(lockFile)))
                return manager;
    }
    return Manager::npm;
}

// "expo" for an app that depends on Expo, else the preferred script's name.
std::optional<QString> match(Listings& listings, const QString& folder)
{
    const QString packageFile = QStringLiteral("package.json");
    // Answered from the kept listing, so a folder without a manifest costs no read.
    if (!listings.holdsFile(folder, packageFile))
        return std::nullopt;
    Json package;
    try {
        package = parseJson(listings.files.read(folder + QLatin1Char('/') + packageFile, manifestLimit));
    } catch (const HostError& error) {
        // A host lost during the read is passed on; any other read error, like text that does not
        // parse, makes the folder one without an app.
        if (hostUnreachable(error))
            throw;
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!package.is_object())
        return std::nullopt;
    const auto hasKey = [&](const char* object, const QString& key) {
        const auto found = package.find(object);
        return found != package.end() && found->is_object() && found->contains(key.toStdString());
    };
    // Expo outranks scripts, even when the manifest has a `web` script. scriptNames holds no
    // `expo`, so build can tell the two results apart.
    if (hasKey("dependencies", QStringLiteral("expo")) || hasKey("devDependencies", QStringLiteral("expo")))
        return QStringLiteral("expo");
    for (const QString& script : scriptNames)
        if (hasKey("scripts", script))
            return script;
    return std::nullopt;
}

std::optional<DevCommand> build(Listings& listings, const QString& folder)
{
    const std::optional<QString> found = match(listings, folder);
    if (!found)
        return std::nullopt;
    // Looked up only after a match, as it may list several more folders.
    const Manager manager = chosenManager(listings, folder);
    if (*found != QLatin1String("expo")) {
        // With pnpm and a `dev` script the line is `pnpm run dev`. The address stays unset here,
        // because a script's port is not known from its name.
        const QString line = QLatin1String(prefixesOf(manager).run) + *found;
        return DevCommand {.line = line, .label = line, .directory = folder};
    }
    // With yarn the line is `yarn expo start --web`, while the label leaves the prefix out.
    return DevCommand {.line = QLatin1String(prefixesOf(manager).exec) + expoCommand,
        .label = expoCommand,
        .expectedURL = expoURL,
        .directory = folder,
        .isExpo = true};
}

// The sub-folders worth visiting: those of the group folders, then the
// folder's own apart from dot-folders and the heavy ones. Links are not followed.
QStringList children(Listings& listings, const QString& path)
{
    QStringList folders;
    const std::vector<HostFileEntry> own = listings.of(path);
    // Group members come first because the search stops after a set number of folders, and these
    // are the likelier homes of an app. The group folder itself follows among the folder's own,
    // unless it is left out there.
    for (const QString& group : groupFolders)
        for (const HostFileEntry& entry : own)
            if (entry.name == group && entry.attributes.kind == HostFileKind::Directory)
                for (const HostFileEntry& child : listings.of(path + QLatin1Char('/') + group))
                    if (child.attributes.kind == HostFileKind::Directory)
                        folders << path + QLatin1Char('/') + group + QLatin1Char('/') + child.name;
    for (const HostFileEntry& entry : own)
        if (entry.attributes.kind == HostFileKind::Directory && !entry.name.startsWith(QLatin1Char('.'))
            && !skipped.contains(entry.name))
            folders << path + QLatin1Char('/') + entry.name;
    return folders;
}

} // namespace

Manager packageManager(HostFiles& files, const QString& folder)
{
    Listings listings(files);
    return chosenManager(listings, folder);
}

std::optional<DevCommand> detect(const QString& root)
{
    HostFiles files(LocalHost::shared(), root);
    return detect(files, root);
}

std::optional<DevCommand> detect(HostFiles& hostFiles, const QString& root)
{
    // Every manifest and folder searched is a project's: reached without following a link.
    HostFiles files = hostFiles.below(root);
    Listings listings(files);
    // A plain script at the root is not returned yet: with `dev` at the root and an Expo app in
    // `apps/mobile`, the latter is the answer.
    if (auto command = build(listings, root); command && command->isExpo)
        return command;
    QSet<QString> visited {root};
    std::deque<std::pair<QString, int>> queue {{root, 0}};
    // The limit counts folders taken from the queue, the root among them, not those still waiting.
    for (int processed = 0; !queue.empty() && processed < searchedFolders; ++processed) {
        const auto [path, depth] = queue.front();
        queue.pop_front();
        if (path != root)
            if (auto command = build(listings, path); command && command->isExpo)
                return command;
        // By now the folder's own manifest has been tried; only its sub-folders are left out.
        if (depth > openedDepth)
            continue;
        for (const QString& child : children(listings, path))
            if (!visited.contains(child)) {
                // Marked when queued rather than when visited, so `apps/web`, reached through the
                // group and again from `apps`, is queued once.
                visited.insert(child);
                queue.emplace_back(child, depth + 1);
            }
    }
    // No Expo app turned up, so the root's script counts after all, or none. Plain scripts in
    // sub-folders are never offered.
    return build(listings, root);
}

} // namespace mirovanti::ExpoProject
