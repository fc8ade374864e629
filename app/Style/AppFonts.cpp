#include "app/Style/AppFonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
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

// fontconfig answers any name with some face, not always a fixed-pitch one:
// the face the font resolves to is what counts.
bool resolvesToFixedPitch(const QFont& font)
{
    return QFontInfo(font).fixedPitch();
}

// The system's fixed font when it resolves to a fixed-pitch face, else the
// first installed family that does.
QFont fixedPitchBase()
{
    static const QFont base = [] {
        QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (resolvesToFixedPitch(fixed))
            return fixed;
        for (const QString& family : QFontDatabase::families())
            if (QFontDatabase::isFixedPitch(family))
                if (const QFont candidate(family); resolvesToFixedPitch(candidate))
                    return candidate;
        fixed.setStyleHint(QFont::Monospace);
        return fixed;
    }();
    return base;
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
    return styledFont(fixedPitchBase(), size, weight);
}

QString familyName(const QString& family)
{
    const qsizetype tag = family.lastIndexOf(QLatin1String(" ["));
    return tag > 0 && family.endsWith(u']') ? family.left(tag) : family;
}

QFont fixedPitchFont(const QString& family, qreal size)
{
    QStringList installed = QFontDatabase::families();
    for (QString& each : installed)
        each = familyName(each);
    if (!family.isEmpty() && installed.contains(family))
        if (const QFont named = sizedFont(QFont(family), size); resolvesToFixedPitch(named))
            return named;
    return monospacedFont(size);
}

} // namespace mirovanti
