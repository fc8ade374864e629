#pragma once

#include "core/Foundation/EnumNames.h"

#include <QString>

namespace mirovanti {

// The pages of a project's settings, in the order the sidebar lists them;
// callers name the page to open with it.
enum class ProjectSettingsSection { general, engines, mcp, clis, danger };

template <>
struct EnumNames<ProjectSettingsSection> {
    static constexpr std::pair<ProjectSettingsSection, const char*> table[] = {
        {ProjectSettingsSection::general, "General"}, {ProjectSettingsSection::engines, "Engines"},
        {ProjectSettingsSection::mcp, "MCP"},         {ProjectSettingsSection::clis, "CLIs"},
        {ProjectSettingsSection::danger, "Remove Project"},
    };
};

// The raw value, also the page's title.
QString title(ProjectSettingsSection section);
QString subtitle(ProjectSettingsSection section);
// Name of the symbol image of the page's sidebar row.
QString symbol(ProjectSettingsSection section);

} // namespace mirovanti
