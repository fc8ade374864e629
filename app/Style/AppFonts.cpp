#include "app/Style/AppFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHash>
#include <QScreen>

namespace mirovanti {

namespace {

QFont styledFont(QFont font, qreal size, QFont::Weight weight)
{
    font = sizedFont(font, size);
    font.setWeight(weight);
    font.setItalic(false);
    return font;
}

} // namespace

QFont sizedFont(QFont font, qreal size)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
    font.setPointSizeF(size * 72 / dpi);
    return font;
}

QFont systemFont(qreal size, QFont::Weight weight)
{
    // Views ask for the same few fonts very often; they are made once for
    // the application font in force.
    static QFont base;
    static QHash<quint64, QFont> made;
    const QFont application = QApplication::font();
    if (!(application == base)) {
        base = application;
        made.clear();
    }
    const quint64 key = (quint64(qRound64(size * 100)) << 16) | quint64(weight);
    if (const auto found = made.constFind(key); found != made.cend())
        return *found;
    return made.insert(key, styledFont(application, size, weight)).value();
}

QFont monospacedFont(qreal size, QFont::Weight weight)
{
    return styledFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), size, weight);
}

} // namespace mirovanti
