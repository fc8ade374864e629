#pragma once

// How a workspace arranges its session panes, and which view it shows.

#include "Foundation/EnumNames.h"

namespace mirovanti {

enum class PaneLayout { Single, Columns, Rows, Grid };

enum class ProjectViewMode { Terminals, Browser, Editor, Tasks, Agent };

template <>
struct EnumNames<PaneLayout> {
    static constexpr std::pair<PaneLayout, const char*> table[] = {
        {PaneLayout::Single, "single"}, {PaneLayout::Columns, "columns"},
        {PaneLayout::Rows, "rows"},     {PaneLayout::Grid, "grid"}};
};

template <>
struct EnumNames<ProjectViewMode> {
    static constexpr std::pair<ProjectViewMode, const char*> table[] = {
        {ProjectViewMode::Terminals, "terminals"}, {ProjectViewMode::Browser, "browser"},
        {ProjectViewMode::Editor, "editor"},       {ProjectViewMode::Tasks, "tasks"},
        {ProjectViewMode::Agent, "agent"}};
};

// Number of session panes the layout shows at once.
constexpr int paneCount(PaneLayout layout)
{
    switch (layout) {
    case PaneLayout::Single: return 1;
    case PaneLayout::Columns:
    case PaneLayout::Rows: return 2;
    case PaneLayout::Grid: return 4;
    }
    return 1;
}

} // namespace mirovanti
