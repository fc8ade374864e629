/*
 * Builds the interface's proportional and fixed-width fonts, turning sizes given in pixels into
 * points through one shared conversion.
 */
#include "Shell/AppFonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

namespace mirovanti {

QFont sizedFont(QFont font, qreal size)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
    // At 96 dots per inch, a size of 10 becomes 7.5 points, which is 10 pixels again. Without a
    // screen, 96 is assumed.
    font.setPointSizeF(size * 72 / dpi);
    return font;
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    QFont font = sizedFont(QGuiApplication::font(), size);
    font.setWeight(weight);
    return font;
}

QFont monospacedSystemFont(qreal size, QFont::Weight weight)
{
    QFont font = sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), size);
    font.setWeight(weight);
    return font;
}

} // namespace mirovanti
