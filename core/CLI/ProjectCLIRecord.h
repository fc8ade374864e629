#pragma once

#include "core/CLI/CLICatalog.h"
#include "core/Foundation/Json.h"

#include <QString>
#include <optional>

namespace mirovanti {

// A tool the user defined for a project rather than picked from the catalog.
struct CustomCLI {
    QString name;
    QString command;
    QString signInCommand;
    QString configEnvVar;

    // A name a shell can hold, other than HOME, PATH and XDG_CONFIG_HOME.
    static bool validConfigVariable(const QString& name);

    bool operator==(const CustomCLI&) const = default;

    Json toJson() const;
    static CustomCLI fromJson(const JsonDecoder& decoder);
};

// One command-line tool of a project: a catalog id or a custom tool.
struct ProjectCLIRecord {
    QString id;
    std::optional<CustomCLI> custom;
    bool agents = true; // whether the project's agents may use it

    // A custom tool's one folder variable; a catalog tool's own isolation;
    // for an id the catalog does not know, none and "Unknown CLI".
    CLIIsolation isolation() const;

    bool operator==(const ProjectCLIRecord&) const = default;

    Json toJson() const;
    static ProjectCLIRecord fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
