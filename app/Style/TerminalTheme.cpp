/*
 * Keeps the built-in terminal themes in one fixed array and picks among them by position, by name
 * or by the surface they are shown on. The array is built on the first call of all() and lives
 * until the program ends, so the references handed out from it stay valid and themes need not be
 * copied.
 */
#include "app/Style/TerminalTheme.h"

namespace mirovanti {

namespace {

TerminalTheme makeTheme(const char* name, bool isDark, const char* background, const char* foreground,
                        const char* cursor, const char* selection, const std::array<const char*, 16>& ansi)
{
    TerminalTheme theme {QString::fromLatin1(name), isDark, QColor(QLatin1String(background)),
                         QColor(QLatin1String(foreground)), QColor(QLatin1String(cursor)),
                         QColor(QLatin1String(selection)), {}};
    // Copied in order, so the position of a string in the list is its ANSI colour index: the first
    // row of eight holds 0 to 7, the second 8 to 15.
    for (size_t index = 0; index < ansi.size(); ++index)
        theme.ansi[index] = QColor(QLatin1String(ansi[index]));
    return theme;
}

} // namespace

const std::array<TerminalTheme, 5>& TerminalTheme::all()
{
    static const std::array<TerminalTheme, 5> themes = {
        makeTheme("Midnight", true, "#0E1116", "#D7DCE3", "#7AA2F7", "#2A3550",
                  {"#1B1F27", "#F7768E", "#9ECE6A", "#E0AF68", "#7AA2F7", "#BB9AF7", "#7DCFFF", "#A9B1D6",
                   "#414868", "#FF7A93", "#B9F27C", "#FF9E64", "#8DB0FF", "#C7A9FF", "#A4DAFF", "#E6EAF3"}),
        makeTheme("Graphite", true, "#16181A", "#E4E4E4", "#E4E4E4", "#3A3D42",
                  {"#232629", "#E05252", "#74C36A", "#D1A44B", "#5B94E0", "#B07CD6", "#54B5C4", "#C8C8C8",
                   "#4A4E54", "#FF6E6E", "#8FE07F", "#F0C060", "#7FB0FF", "#CE9BF0", "#6FD3E2", "#F2F2F2"}),
        makeTheme("Nord", true, "#2E3440", "#D8DEE9", "#88C0D0", "#434C5E",
                  {"#3B4252", "#BF616A", "#A3BE8C", "#EBCB8B", "#81A1C1", "#B48EAD", "#88C0D0", "#E5E9F0",
                   "#4C566A", "#BF616A", "#A3BE8C", "#EBCB8B", "#81A1C1", "#B48EAD", "#8FBCBB", "#ECEFF4"}),
        makeTheme("Solarized Dark", true, "#002B36", "#93A1A1", "#93A1A1", "#073642",
                  {"#073642", "#DC322F", "#859900", "#B58900", "#268BD2", "#D33682", "#2AA198", "#EEE8D5",
                   "#002B36", "#CB4B16", "#586E75", "#657B83", "#839496", "#6C71C4", "#93A1A1", "#FDF6E3"}),
        makeTheme("Paper", false, "#FBFBFA", "#2B2B2B", "#0A66C2", "#D6E4F7",
                  {"#2B2B2B", "#C5221F", "#1E7B34", "#9A6700", "#0A66C2", "#8250DF", "#0F7C8A", "#C9C9C9",
                   "#6E6E6E", "#E5484D", "#2DA44E", "#BF8700", "#2F81F7", "#A475F9", "#1BA0B0", "#1A1A1A"}),
    };
    return themes;
}

// These accessors rely on the order of the array above, so inserting or moving a theme there means
// changing the indices here as well.
const TerminalTheme& TerminalTheme::midnight() { return all()[0]; }
const TerminalTheme& TerminalTheme::graphite() { return all()[1]; }
const TerminalTheme& TerminalTheme::nord() { return all()[2]; }
const TerminalTheme& TerminalTheme::solarizedDark() { return all()[3]; }
const TerminalTheme& TerminalTheme::paper() { return all()[4]; }

// The match is exact and case-sensitive. An empty or unknown name gives Midnight, so the caller
// always gets a usable theme.
const TerminalTheme& TerminalTheme::named(const QString& name)
{
    for (const TerminalTheme& theme : all()) {
        if (theme.name == name)
            return theme;
    }
    return midnight();
}

// Replaces the chosen theme just when it sits on the app's background and its darkness disagrees
// with the surface: Nord on a light surface becomes Paper, and Paper on a dark one becomes
// Midnight. Otherwise it returns the very reference it was given, so the argument must outlive the
// result; a temporary would leave it dangling.
const TerminalTheme& TerminalTheme::shown(const TerminalTheme& chosen, bool onAppBackground, bool darkSurface)
{
    if (!onAppBackground || chosen.isDark == darkSurface)
        return chosen;
    return darkSurface ? midnight() : paper();
}

} // namespace mirovanti
