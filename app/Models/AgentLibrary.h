#pragma once

#include "Foundation/EnumNames.h"
#include "Harness/ThreadOptions.h"
#include "Models/TintColor.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace mirovanti {

// A reusable agent the person wrote down: one Markdown file with a front-matter
// block, in the project's ".mirovanti/agents" or the global "agents" folder.
struct AgentDefinition {
    enum class Scope { project, global };

    QString slug; // the file name without ".md"
    QString name;
    QString description;
    QString instructions;
    ThreadRole role;
    ThreadKind kind = ThreadKind::build;
    Scope scope = Scope::project;
    QString icon = QStringLiteral("sparkles");
    TintColor tint = TintColor::blue;
    // Front-matter keys that are not fields above, in file order.
    std::vector<std::pair<QString, QString>> extras;

    QString id() const;
    // The "tools" extra as an allow-list; none when absent or not bracketed.
    std::optional<QStringList> tools() const;

    bool operator==(const AgentDefinition&) const = default;
};

template <>
struct EnumNames<AgentDefinition::Scope> {
    static constexpr std::pair<AgentDefinition::Scope, const char*> table[] = {
        {AgentDefinition::Scope::project, "project"},
        {AgentDefinition::Scope::global, "global"},
    };
};

namespace AgentLibrary {

QString folder(AgentDefinition::Scope scope, const QString& projectPath);
// The project's definitions, then the global ones, each sorted by name; files
// that cannot be read are left out.
std::vector<AgentDefinition> load(const QString& projectPath);
// None when the file cannot be read as UTF-8; every other text makes a definition.
std::optional<AgentDefinition> parse(const QString& filePath, AgentDefinition::Scope scope);

} // namespace AgentLibrary
} // namespace mirovanti
