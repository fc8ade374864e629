#pragma once

#include "Shell/AppPalette.h"

#include <QColor>
#include <QString>

namespace mirovanti {

// A terminal colour theme.
struct TerminalTheme {
    QString name;
    QColor background;

    static const TerminalTheme& midnight();
    // The built-in theme of exactly that name, else Midnight.
    static const TerminalTheme& named(const QString& name);
};

// The app's surface colour: behind terminals that follow the app, and behind
// cards, panels and the settings.
QColor appSurface(ColorScheme scheme);

} // namespace mirovanti
