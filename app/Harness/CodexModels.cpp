/*
 * Reads the model list from a home's models_cache.json afresh on each call and keeps no state.
 * discovered() tells a file that is unreadable or has the wrong shape (none) from one that lists
 * nothing (an empty vector), while available() turns both into an empty vector.
 */
#include "Harness/CodexModels.h"

#include "Foundation/Json.h"

#include <QDir>
#include <QFile>

namespace mirovanti::CodexModels {

std::optional<std::vector<Model>> discovered(const QString& home)
{
    QFile file(home + QStringLiteral("/models_cache.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Json root;
    try {
        root = parseJson(file.readAll());
    } catch (const DecodeError&) {
        return std::nullopt;
    }
    if (!root.is_object() || !root.contains("models") || !root["models"].is_array())
        return std::nullopt;
    // These point into `root`, which must stay alive and unmodified until the models are built.
    std::vector<const Json*> listed;
    for (const Json& model : root["models"]) {
        if (!model.is_object())
            return std::nullopt;
        const Json visibility = model.value("visibility", Json());
        // An entry whose visibility is missing or not a string counts as listed; a string other
        // than "list" hides it.
        if (!visibility.is_string() || visibility == "list")
            listed.push_back(&model);
    }
    const auto priority = [](const Json* model) {
        const Json value = model->value("priority", Json());
        // Lower numbers come first, and the stable sort keeps file order among equals. Priorities
        // 5, missing, 1 come out as 1, 5, missing, since a missing one counts as 99.
        return value.is_number_integer() ? value.get<qint64>() : 99;
    };
    std::stable_sort(listed.begin(), listed.end(),
                     [&](const Json* a, const Json* b) { return priority(a) < priority(b); });
    std::vector<Model> models;
    for (const Json* model : listed) {
        const Json slug = model->value("slug", Json());
        // An entry without a usable slug is dropped alone, whereas a non-object entry above
        // rejects the whole file.
        if (!slug.is_string() || slug.get<std::string>().empty())
            continue;
        const Json name = model->value("display_name", Json());
        models.push_back({QString::fromStdString(slug.get<std::string>()),
                          QString::fromStdString(name.is_string() ? name.get<std::string>() : slug.get<std::string>())});
    }
    return models;
}

std::vector<Model> available(const std::optional<QString>& home)
{
    return discovered(home.value_or(QDir::homePath() + QStringLiteral("/.codex"))).value_or(std::vector<Model> {});
}

} // namespace mirovanti::CodexModels
