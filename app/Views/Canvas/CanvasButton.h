#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>
#include <functional>

namespace mirovanti {

// The canvas screen's plain buttons: a symbol and/or a text on an optional
// rounded or capsule ground with an optional inner edge, the whole rectangle
// taking clicks. Colours are asked of the palette at every paint, so they
// follow light and dark.
class CanvasButton : public QAbstractButton {
public:
    using Colour = std::function<QColor(const QPalette&)>;
    struct Look {
        QString symbol;
        qreal symbolSize = 12;
        QFont font;
        // Between the symbol and the text.
        int spacing = 5;
        // A fixed size, or the content with this padding when empty.
        QSize size;
        QMargins padding;
        // Corner radius; a capsule when negative.
        qreal radius = 6;
        Colour foreground;
        Colour fill;
        Colour edge;
    };

    // The label is drawn as written (no "&" shortcut is made of it).
    CanvasButton(Look look, const QString& label = {}, QWidget* parent = nullptr);

    void setLook(Look look);
    const Look& look() const { return m_look; }
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    QString m_label;
};

// A ground behind other widgets: a fill and an optional inner edge in a
// rounded rectangle, or a capsule for a negative radius.
class CanvasGround : public QWidget {
public:
    CanvasGround(qreal radius, CanvasButton::Colour fill, CanvasButton::Colour edge, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
    CanvasButton::Colour m_fill;
    CanvasButton::Colour m_edge;
};

// A colour at an opacity, for looks: primary, secondary, or the accent.
CanvasButton::Colour primaryAt(qreal opacity);
CanvasButton::Colour secondaryAt(qreal opacity);
CanvasButton::Colour accentAt(qreal opacity);
CanvasButton::Colour surfaceColour();

} // namespace mirovanti
