#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

// The models a Codex account may use, as the Codex CLI lists them in
// `models_cache.json` of the account's home. Any thread.
namespace CodexModels {

struct Model {
    QString slug;
    QString name;
    friend bool operator==(const Model&, const Model&) = default;
};

// The listed models of the home's file, by priority; none when it cannot be read.
std::optional<std::vector<Model>> discovered(const QString& home);
// The discovered models of a home (none: the default home); empty when unreadable.
std::vector<Model> available(const std::optional<QString>& home);

} // namespace CodexModels
} // namespace mirovanti
