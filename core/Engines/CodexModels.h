#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

// The Codex models an account may use, read from "models_cache.json" in its
// Codex home and cached until the file changes; a built-in list stands in for
// a home whose file cannot be read. Safe from any thread.
namespace CodexModels {

struct Model {
    QString slug;
    QString name;
    QString detail;
    QStringList efforts;
    std::optional<QString> defaultEffort;
    bool verified = false;

    bool operator==(const Model&) const = default;
};

struct Catalog {
    std::vector<Model> models;
    bool verified = false; // read from the home's file
};

// The models of the home's file; none when it cannot be read.
std::optional<std::vector<Model>> discovered(const QString& home);
// The file's models, empty when it cannot be read (none: the default home).
std::vector<Model> available(const std::optional<QString>& home);
// The file's models, or the built-in list when it cannot be read.
Catalog catalog(const std::optional<QString>& home);
// The reasoning levels to offer for a model; the usual four when it lists none.
QStringList efforts(const QString& slug, const std::optional<QString>& home);
// The model's display name, else the slug.
QString label(const QString& slug, const std::optional<QString>& home);

} // namespace CodexModels
} // namespace mirovanti
