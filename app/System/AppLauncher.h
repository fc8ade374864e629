#pragma once

#include "app/System/AppSection.h"

#include <vector>

namespace mirovanti {

// The sections the launcher offers as tiles.
struct AppLauncher {
    // Always first, and never shown with a pin badge: Work, Browser, Storage.
    static std::vector<AppSection> core();
    // The core, then each web app of the pinned and then the available
    // sections, once; without the web sections, Work alone.
    static std::vector<AppSection> sections(const std::vector<AppSection>& pinned,
        const std::vector<AppSection>& available, bool browserAndStorage);
};

} // namespace mirovanti
