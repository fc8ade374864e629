#pragma once

#include <functional>

namespace mirovanti {

// A two-way Boolean a side panel reads and writes (whether it is open,
// whether it is wide); the session pane keeps the value.
struct PanelBinding {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

} // namespace mirovanti
