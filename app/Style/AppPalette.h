#pragma once

#include <QPalette>
#include <functional>
#include <optional>

namespace mirovanti {

// Light and dark appearance are palettes of the Fusion style: Qt 6.4 has no
// colour-scheme API, so every view derives its colours from the palette.
enum class ColorScheme { light, dark };

QPalette appPalette(ColorScheme scheme);
// Sets the app's style (Fusion with its own touches) and the scheme's palette on the running application.
void applyColorScheme(ColorScheme scheme);
// The scheme the application's palette is in now (dark when its window colour is dark).
ColorScheme currentColorScheme();
// The scheme of a palette, by the same test.
ColorScheme colorScheme(const QPalette& palette);
// The desktop's preferred scheme (the settings portal's colour-scheme), none
// when the desktop states no preference.
std::optional<ColorScheme> systemColorScheme();
// Whether the desktop asks for less motion: the portal's "reduced-motion", else GNOME's animations
// switch; a desktop that says neither keeps its motion.
bool systemReducesMotion();
// Runs the action whenever the desktop's preferred scheme changes.
void watchSystemColorScheme(std::function<void()> changed);

// The app's surface colour: behind terminals that follow the app, and behind
// cards, panels, fades and the settings.
QColor appSurface(ColorScheme scheme);

} // namespace mirovanti
