#pragma once

#include "Shell/AppPalette.h"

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
};


} // namespace mirovanti
