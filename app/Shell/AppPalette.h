#pragma once

#include <QPalette>

namespace mirovanti {

// Light and dark appearance are palettes of the Fusion style: Qt 6.4 has no
// colour-scheme API, so every view derives its colours from the palette.
enum class ColorScheme { light, dark };

QPalette appPalette(ColorScheme scheme);
// Sets the Fusion style and the scheme's palette on the running application.
void applyColorScheme(ColorScheme scheme);
// The scheme the application's palette is in now (dark when its window colour is dark).
ColorScheme currentColorScheme();

} // namespace mirovanti
