#pragma once

// How a workspace arranges its session panes, and which view it shows.

#include "core/Foundation/EnumNames.h"

namespace mirovanti {

enum class PaneLayout { single, columns, rows, grid };

enum class ProjectViewMode { terminals, browser, editor, tasks, agent };

template <>
struct EnumNames<PaneLayout> {
    static constexpr std::pair<PaneLayout, const char*> table[] = {
        {PaneLayout::single, "single"}, {PaneLayout::columns, "columns"},
        {PaneLayout::rows, "rows"},     {PaneLayout::grid, "grid"}};
};

template <>
struct EnumNames<ProjectViewMode> {
    static constexpr std::pair<ProjectViewMode, const char*> table[] = {
        {ProjectViewMode::terminals, "terminals"}, {ProjectViewMode::browser, "browser"},
        {ProjectViewMode::editor, "editor"},       {ProjectViewMode::tasks, "tasks"},
        {ProjectViewMode::agent, "agent"}};
};

// Number of session panes the layout shows at once.
constexpr int paneCount(PaneLayout layout)
{
    switch (layout) {
    case PaneLayout::single: return 1;
    case PaneLayout::columns:
    case PaneLayout::rows: return 2;
    case PaneLayout::grid: return 4;
    }
    return 1;
}

} // namespace mirovanti
