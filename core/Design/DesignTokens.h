#pragma once

#include "core/Design/DesignTheme.h"

#include <QString>

namespace mirovanti::DesignTokens {

// Colors, fonts, radius, shadow and surface as pretty-printed JSON with sorted keys.
QString tokensJSON(const DesignTheme& theme);
// The theme's Tailwind configuration object, pretty-printed; "{}" when the
// script is not of its usual form.
QString tailwindConfig(const DesignTheme& theme);

} // namespace mirovanti::DesignTokens
