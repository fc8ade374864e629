#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace mirovanti {

// One entry of the sidebar's context popover. Ids are unique over the whole
// tree and never begin with "color-" (the colour swatches' ids). An entry
// with children opens them inline, one level deep, and runs no action.
struct SidebarMenuItem {
    QString id;
    QString title;
    QString symbol;
    bool isSelected = false;
    bool isDisabled = false;
    bool isDestructive = false;
    bool separatorBefore = false;
    std::vector<SidebarMenuItem> children;
    std::function<void()> action = [] {};
};

} // namespace mirovanti
