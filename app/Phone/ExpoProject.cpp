#include "Phone/ExpoProject.h"

#include "Foundation/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <deque>
#include <variant>

namespace mirovanti::ExpoProject {

namespace {

const QString expoCommand = QStringLiteral("expo start --web");
const QString expoURL = QStringLiteral("http://localhost:8081");
constexpr int maxFolders = 120;
constexpr int maxOpenedDepth = 2;

struct Expo {};
using Match = std::variant<Expo, QString>; // the Expo package, or the chosen script

std::optional<Match> match(const QString& folder)
{
    QFile file(folder + QStringLiteral("/package.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Json root;
    try {
        root = parseJson(file.readAll());
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    if (!root.is_object())
        return std::nullopt;
    const auto object = [&](const char* key) {
        const auto it = root.find(key);
        return it != root.end() && it->is_object() ? *it : Json::object();
    };
    if (object("dependencies").contains("expo") || object("devDependencies").contains("expo"))
        return Expo {};
    const Json scripts = object("scripts");
    for (const char* name : {"web", "dev", "start"})
        if (scripts.contains(name))
            return QString::fromLatin1(name);
    return std::nullopt;
}

std::optional<DevCommand> build(const QString& folder)
{
    const std::optional<Match> found = match(folder);
    if (!found)
        return std::nullopt;
    const Manager manager = packageManager(folder);
    if (const QString* script = std::get_if<QString>(&*found)) {
        const QString line = run(manager, *script);
        return DevCommand {line, line, std::nullopt, folder, false};
    }
    return DevCommand {exec(manager, expoCommand), expoCommand, expoURL, folder, true};
}

bool isFolder(const QString& path)
{
    return QFileInfo(path).isDir(); // a link to a folder counts
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                  QDir::Unsorted);
}

QStringList children(const QString& path)
{
    static const QSet<QString> skipped = {
        QStringLiteral("node_modules"), QStringLiteral("build"),  QStringLiteral("dist"),
        QStringLiteral("vendor"),       QStringLiteral("Pods"),   QStringLiteral("target"),
        QStringLiteral("ios"),          QStringLiteral("android"), QStringLiteral("coverage"),
        QStringLiteral("tmp"),          QStringLiteral("out"),    QStringLiteral("public")};
    QStringList candidates;
    for (const char* group : {"apps", "packages", "examples"}) {
        const QString groupFolder = path + QLatin1Char('/') + QLatin1String(group);
        for (const QString& name : entries(groupFolder))
            candidates << groupFolder + QLatin1Char('/') + name;
    }
    for (const QString& name : entries(path))
        if (!name.startsWith(QLatin1Char('.')) && !skipped.contains(name))
            candidates << path + QLatin1Char('/') + name;
    QStringList out;
    for (const QString& candidate : candidates)
        if (isFolder(candidate))
            out << candidate;
    return out;
}

} // namespace

QString exec(Manager manager, const QString& command)
{
    switch (manager) {
    case Manager::bun: return QStringLiteral("bunx ") + command;
    case Manager::pnpm: return QStringLiteral("pnpm exec ") + command;
    case Manager::yarn: return QStringLiteral("yarn ") + command;
    case Manager::npm: break;
    }
    return QStringLiteral("npx ") + command;
}

QString run(Manager manager, const QString& script)
{
    switch (manager) {
    case Manager::bun: return QStringLiteral("bun run ") + script;
    case Manager::pnpm: return QStringLiteral("pnpm run ") + script;
    case Manager::yarn: return QStringLiteral("yarn ") + script;
    case Manager::npm: break;
    }
    return QStringLiteral("npm run ") + script;
}

Manager packageManager(const QString& folder)
{
    static const std::pair<const char*, Manager> lockFiles[] = {{"bun.lock", Manager::bun},
                                                                {"bun.lockb", Manager::bun},
                                                                {"pnpm-lock.yaml", Manager::pnpm},
                                                                {"yarn.lock", Manager::yarn},
                                                                {"package-lock.json", Manager::npm}};
    QString current = QDir::cleanPath(QDir(folder).absolutePath());
    for (int level = 0; level < 4; ++level) {
        for (const auto& [name, manager] : lockFiles)
            if (QFileInfo::exists(current + QLatin1Char('/') + QLatin1String(name)))
                return manager;
        const QString parent = QFileInfo(current).path();
        if (parent == current || parent == QLatin1String("/"))
            break;
        current = parent;
    }
    return Manager::npm;
}

std::optional<DevCommand> detect(const QString& root)
{
    if (const auto command = build(root); command && command->isExpo)
        return command;
    QSet<QString> visited = {root};
    std::deque<std::pair<QString, int>> queue = {{root, 0}};
    for (int processed = 0; !queue.empty() && processed < maxFolders; ++processed) {
        const auto [path, depth] = queue.front();
        queue.pop_front();
        if (path != root)
            if (const auto command = build(path); command && command->isExpo)
                return command;
        if (depth > maxOpenedDepth)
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
