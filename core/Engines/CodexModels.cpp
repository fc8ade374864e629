/*
 * Lists the Codex models an account can use, read from the cache file in the Codex home directory.
 * Parsed results are kept per home and reused while the file's time and size stay the same, so the
 * lookups by slug can go through the whole list each time. A file that cannot be read gives no
 * list at all, which is distinct from an empty one: the catalog then offers a built-in list marked
 * as not discovered, while the lookups fall back to general values.
 */
#include "core/Engines/CodexModels.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/StoredFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <mutex>

namespace mirovanti::CodexModels {

namespace {

// Tells whether the file changed since it was read. The defaults, with size -1, stand for a
// missing file, so absence is cached as well and compares equal until the file appears.
struct Stamp {
    QDateTime modified;
    qint64 size = -1;
    bool operator==(const Stamp&) const = default;
};

struct CacheEntry {
    Stamp stamp;
    // None records a failed read, which is then not repeated until the stamp changes.
    std::optional<std::vector<Model>> models;
};

std::mutex cacheLock;
QHash<QString, CacheEntry>& cache()
{
    static QHash<QString, CacheEntry> entries;
    return entries;
}

QString defaultHome()
{
    return QDir::homePath() + QStringLiteral("/.codex");
}

std::optional<QString> text(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<std::vector<Model>> parse(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return std::nullopt;
    const Json root = Json::parse(bytes->toStdString(), nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    const auto models = root.find("models");
    // One entry that is not an object rejects the whole file; no partial list is made from it.
    if (models == root.end() || !models->is_array()
        || !std::all_of(models->begin(), models->end(), [](const Json& m) { return m.is_object(); }))
        return std::nullopt;
    // These point into `root`, which must stay alive and unchanged until the models are built.
    std::vector<const Json*> listed;
    // An entry without a visibility counts as listed.
    for (const Json& m : *models)
        if (text(m, "visibility").value_or(QStringLiteral("list")) == QLatin1String("list"))
            listed.push_back(&m);
    const auto priority = [](const Json* m) {
        const auto it = m->find("priority");
        return it != m->end() && it->is_number_integer() ? it->get<qint64>() : qint64(99);
    };
    // Lower numbers come first and a missing priority counts as 99: 5, none, 1 is ordered 1, 5,
    // none. The stable sort keeps the file's order among equals.
    std::stable_sort(listed.begin(), listed.end(),
                     [&](const Json* a, const Json* b) { return priority(a) < priority(b); });
    std::vector<Model> out;
    for (const Json* m : listed) {
        const QString slug = text(*m, "slug").value_or(QString());
        if (slug.isEmpty())
            continue;
        Model model {slug, text(*m, "display_name").value_or(slug), text(*m, "description").value_or(QString()),
                     {}, text(*m, "default_reasoning_level"), true};
        const auto levels = m->find("supported_reasoning_levels");
        // If any level is not an object, all are left out, and efforts() then answers with its
        // general list.
        if (levels != m->end() && levels->is_array()
            && std::all_of(levels->begin(), levels->end(), [](const Json& l) { return l.is_object(); }))
            for (const Json& level : *levels)
                if (const auto effort = text(level, "effort"))
                    model.efforts << *effort;
        out.push_back(std::move(model));
    }
    return out;
}

const std::vector<Model>& fallback()
{
    static const std::vector<Model> list = [] {
        std::vector<Model> out;
        for (const auto& [slug, name] : {std::pair {"gpt-6-astra", "GPT-6-Astra"}, {"gpt-6-sol", "GPT-6-Sol"},
                                         {"gpt-6-luna", "GPT-6-Luna"}, {"gpt-5.6-sol", "GPT-5.6-Sol"},
                                         {"gpt-5.6-terra", "GPT-5.6-Terra"}, {"gpt-5.6-luna", "GPT-5.6-Luna"}})
            out.push_back({QString::fromLatin1(slug), QString::fromLatin1(name),
                           QStringLiteral("Unverified — not read from this account"), {}, std::nullopt, false});
        return out;
    }();
    return list;
}

} // namespace

std::optional<std::vector<Model>> discovered(const QString& home)
{
    const QString path = home + QStringLiteral("/models_cache.json");
    const QFileInfo info(path);
    // Taken before the file is read: if it is rewritten in between, the entry carries the old
    // stamp and the next call reads again.
    Stamp stamp;
    if (info.exists()) {
        stamp.modified = info.lastModified();
        stamp.size = info.size();
    }
    {
        // The lock is not held during parsing, so a slow read does not block other threads. Two of
        // them may parse the same file; the later insert stays.
        std::lock_guard guard(cacheLock);
        if (const auto it = cache().constFind(home); it != cache().cend() && it->stamp == stamp)
            return it->models;
    }
    auto models = parse(path);
    std::lock_guard guard(cacheLock);
    cache().insert(home, {stamp, models});
    return models;
}

std::vector<Model> available(const std::optional<QString>& home)
{
    // Unlike catalog, this gives an empty list when nothing could be read, so built-in models are
    // not passed off as the account's.
    return discovered(home.value_or(defaultHome())).value_or(std::vector<Model> {});
}

Catalog catalog(const std::optional<QString>& home)
{
    // A readable file that lists no models still counts as discovered and gives an empty catalog.
    if (auto models = discovered(home.value_or(defaultHome())))
        return {std::move(*models), true};
    return {fallback(), false};
}

QStringList efforts(const QString& slug, const std::optional<QString>& home)
{
    // An unknown slug and a known model without levels get the same four efforts.
    for (const Model& model : available(home))
        if (model.slug == slug)
            return model.efforts.isEmpty() ? QStringList {"low", "medium", "high", "xhigh"} : model.efforts;
    return {"low", "medium", "high", "xhigh"};
}

// Built-in names are not consulted, so without a readable file "gpt-6-sol" is shown as that slug.
QString label(const QString& slug, const std::optional<QString>& home)
{
    for (const Model& model : available(home))
        if (model.slug == slug)
            return model.name;
    return slug;
}

} // namespace mirovanti::CodexModels
