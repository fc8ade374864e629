#pragma once

#include "app/Style/AppPalette.h"

#include <QColor>
#include <QString>
#include <array>

namespace mirovanti {

// A named set of colours for the embedded terminals.
struct TerminalTheme {
    QString name; // display name and lookup key
    bool isDark = true;
    QColor background;
    QColor foreground;
    QColor cursor;
    QColor selection;
    // Black, red, green, yellow, blue, magenta, cyan, white, then their bright forms.
    std::array<QColor, 16> ansi;

    static const TerminalTheme& midnight();
    static const TerminalTheme& graphite();
    static const TerminalTheme& nord();
    static const TerminalTheme& solarizedDark();
    static const TerminalTheme& paper();
    // The five built-in themes, in the order pickers list them.
    static const std::array<TerminalTheme, 5>& all();
    // The theme of exactly that name, else Midnight.
    static const TerminalTheme& named(const QString& name);
    // What a terminal shows of the chosen theme: on the app's surface the
    // text has to stand out from it, so a theme of the other side (a dark
    // theme on the light surface) gives way to the built-in theme of the
    // surface's side.
    static const TerminalTheme& shown(const TerminalTheme& chosen, bool onAppBackground, bool darkSurface);
};


} // namespace mirovanti
