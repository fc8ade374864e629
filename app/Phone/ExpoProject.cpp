#include "app/Phone/ExpoProject.h"

#include "core/Foundation/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <deque>
#include <utility>

namespace mirovanti::ExpoProject {

namespace {

const QString expoCommand = QStringLiteral("expo start --web");
const QString expoURL = QStringLiteral("http://localhost:8081");
const QStringList scriptNames = {QStringLiteral("web"), QStringLiteral("dev"), QStringLiteral("start")};
const QStringList groupFolders = {QStringLiteral("apps"), QStringLiteral("packages"), QStringLiteral("examples")};
const QSet<QString> skipped
    = {QStringLiteral("node_modules"), QStringLiteral("build"), QStringLiteral("dist"), QStringLiteral("vendor"),
        QStringLiteral("Pods"), QStringLiteral("target"), QStringLiteral("ios"), QStringLiteral("android"),
        QStringLiteral("coverage"), QStringLiteral("tmp"), QStringLiteral("out"), QStringLiteral("public")};
const std::pair<const char*, Manager> lockFiles[] = {
    {"bun.lock", Manager::bun},
    {"bun.lockb", Manager::bun},
    {"pnpm-lock.yaml", Manager::pnpm},
    {"yarn.lock", Manager::yarn},
    {"package-lock.json", Manager::npm},
};
constexpr int searchedFolders = 120;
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
    return prefixes[static_cast<int>(manager)];
}

// "expo" for an app that depends on Expo, else the preferred script's name.
std::optional<QString> match(const QString& folder)
{
    QFile file(folder + QStringLiteral("/package.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Json package;
    try {
        package = parseJson(file.readAll());
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!package.is_object())
        return std::nullopt;
    const auto hasKey = [&](const char* object, const QString& key) {
        const auto found = package.find(object);
        return found != package.end() && found->is_object() && found->contains(key.toStdString());
    };
    if (hasKey("dependencies", QStringLiteral("expo")) || hasKey("devDependencies", QStringLiteral("expo")))
        return QStringLiteral("expo");
    for (const QString& script : scriptNames)
        if (hasKey("scripts", script))
            return script;
    return std::nullopt;
}

std::optional<DevCommand> build(const QString& folder)
{
    const std::optional<QString> found = match(folder);
    if (!found)
        return std::nullopt;
    const Manager manager = packageManager(folder);
    if (*found != QLatin1String("expo")) {
        const QString line = QLatin1String(prefixesOf(manager).run) + *found;
        return DevCommand {.line = line, .label = line, .directory = folder};
    }
    return DevCommand {.line = QLatin1String(prefixesOf(manager).exec) + expoCommand,
        .label = expoCommand,
        .expectedURL = expoURL,
        .directory = folder,
        .isExpo = true};
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

// The sub-folders worth visiting: the entries of the group folders, then the
// folder's own entries apart from dot-folders and the heavy ones.
QStringList children(const QString& path)
{
    QStringList candidates;
    for (const QString& group : groupFolders)
        for (const QString& name : entries(path + QLatin1Char('/') + group))
            candidates << path + QLatin1Char('/') + group + QLatin1Char('/') + name;
    for (const QString& name : entries(path))
        if (!name.startsWith(QLatin1Char('.')) && !skipped.contains(name))
            candidates << path + QLatin1Char('/') + name;
    QStringList folders;
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isDir())
            folders << candidate;
    return folders;
}

} // namespace

Manager packageManager(const QString& folder)
{
    QStringList folders {QDir::cleanPath(folder)};
    while (folders.size() < 4) {
        const QString parent = QFileInfo(folders.last()).path();
        if (parent == folders.last() || parent == QLatin1String("/"))
            break;
        folders << parent;
    }
    for (const QString& candidate : folders)
        for (const auto& [lockFile, manager] : lockFiles)
            if (QFileInfo::exists(candidate + QLatin1Char('/') + QLatin1String(lockFile)))
                return manager;
    return Manager::npm;
}

std::optional<DevCommand> detect(const QString& root)
{
    if (auto command = build(root); command && command->isExpo)
        return command;
    QSet<QString> visited {root};
    std::deque<std::pair<QString, int>> queue {{root, 0}};
    for (int processed = 0; !queue.empty() && processed < searchedFolders; ++processed) {
        const auto [path, depth] = queue.front();
        queue.pop_front();
        if (path != root)
            if (auto command = build(path); command && command->isExpo)
                return command;
        if (depth > openedDepth)
            continue;
        for (const QString& child : children(path))
            if (!visited.contains(child)) {
                visited.insert(child);
                queue.emplace_back(child, depth + 1);
            }
    }
    return build(root);
}

} // namespace mirovanti::ExpoProject
