#include "Terminal/TerminalTheme.h"

namespace mirovanti {

const TerminalTheme& TerminalTheme::midnight()
{
    static const TerminalTheme theme {QStringLiteral("Midnight"), QColor(0x0e, 0x11, 0x16)};
    return theme;
}

const TerminalTheme& TerminalTheme::named(const QString&)
{
    // Midnight is the one built-in theme so far.
    return midnight();
}

QColor appSurface(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(0x1d, 0x1f, 0x21) : QColor(0xf4, 0xf5, 0xf7);
}

} // namespace mirovanti
