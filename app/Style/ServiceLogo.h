#pragma once

#include "app/Style/AppPalette.h"
#include "core/Models/TintColor.h"

#include <QColor>
#include <QWidget>

namespace mirovanti {

// A known service's mark in a colour of its brand, adjusted to stay readable
// in light and dark, on a softly tinted tile or bare; a service without a
// mark shows the monogram of its title. See ServiceLogoCatalog.
class ServiceLogo : public QWidget {
public:
    enum class Style { tile, bare };

    ServiceLogo(const QString& slug, const QString& title, int size, Style style = Style::tile,
        QWidget* parent = nullptr);

    // The first two letters or digits of the title, upper case; "??" when it has none.
    static QString monogram(const QString& title);
    // The tint of a slug without a brand colour: FNV-1a 64 of its UTF-8 bytes,
    // modulo the nine tints.
    static TintColor fallbackTint(const QString& slug);
    // The logo's colour in the palette's scheme: near greys take the primary
    // label colour; a dark colour is lightened in dark, a bright one darkened in light.
    static QColor color(const QString& slug, const QPalette& palette);
    // The tile's corner radius, and the side of the mark in the logo's square.
    static qreal cornerRadius(qreal size) { return size * 10 / 36; }
    static qreal markSide(qreal size, Style style) { return style == Style::tile ? size * 20 / 36 : size; }

    // Grey instead of the service's colour, for a service that cannot be chosen.
    void setDesaturated(bool desaturated);
    bool isDesaturated() const { return m_desaturated; }
    // Whether it draws the service's mark (else its monogram).
    bool showsMark() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_slug;
    QString m_title;
    int m_size;
    Style m_style;
    bool m_desaturated = false;
};

} // namespace mirovanti
