#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// The command that serves a project's web build, and where it runs.
struct DevCommand {
    QString line; // the full command line, package-manager prefix included
    QString label; // the short form shown to the person
    std::optional<QString> expectedURL;
    QString directory; // the folder holding the matching package.json
    bool isExpo = false;

    bool operator==(const DevCommand&) const = default;
};

} // namespace mirovanti
