#pragma once

#include "app/System/AppSection.h"

#include <QImage>
#include <QWidget>

namespace mirovanti {

class AppIcons;
class WebAppStore;

// The square icon of a section: on a rounded square, the section's glyph, a
// web app's site icon, its monogram, or a symbol. Redrawn when a site icon
// arrives or the web apps change.
class SectionTile : public QWidget {
public:
    // What one drawing of the tile holds.
    struct Look {
        enum class Content { glyph, logo, monogram, symbol };
        Content content = Content::symbol;
        qreal cornerRadius = 0;
        // The side of the square the glyph or logo fits into, or the font size
        // of the monogram or symbol.
        qreal contentSize = 0;
        // The monogram, or the symbol's name.
        QString text;
        TintColor tint = TintColor::gray;
        QImage image;
    };

    static Look look(const AppSection& section, qreal size, WebAppStore& store, AppIcons& icons);

    SectionTile(const AppSection& section, qreal size, QWidget* parent = nullptr);
    SectionTile(const AppSection& section, qreal size, WebAppStore& store, AppIcons& icons, QWidget* parent = nullptr);

    const AppSection& section() const { return m_section; }
    const Look& currentLook() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppSection m_section;
    qreal m_size;
    WebAppStore& m_store;
    AppIcons& m_icons;
    Look m_look;
};

} // namespace mirovanti
