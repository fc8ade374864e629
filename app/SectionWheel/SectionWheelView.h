#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

namespace mirovanti {

class SectionWheelController;
struct SectionWheel;

// The wheel as its controller has it: a dark disc with a segment and symbol
// per section, the hub naming what is under the pointer, and the hovered
// section's bubbles. It takes no input of its own; everything it draws is
// laid out when the controller changes, never while painting.
class SectionWheelView : public QWidget {
public:
    explicit SectionWheelView(SectionWheelController& controller, QWidget* parent = nullptr);

    // A frameless translucent window that never takes the keyboard; where no
    // compositor blends it, it is cut to what it draws and cannot fade.
    void makeFloating(bool cutToShape);
    // Whether closing fades it out: not in a window cut to its shape, where fading draws black.
    bool fades() const { return !(isWindow() && m_cutToShape); }

    // A symbol's name without its "fill" parts: "folder.fill" is "folder".
    static QString outline(const QString& symbol);
    // The outline of one segment, `gap` points from its neighbours and
    // `hubGap` outside the hub; one section fills the whole annulus.
    static QPainterPath segmentPath(const SectionWheel& wheel, int index, double gap, double hubGap);

    // The hub's lines as laid out: the project's name, then the section's.
    QStringList hubTexts() const;
    // Whether the current section's dot shows under a glyph, by ring index.
    std::optional<int> dotIndex() const;
    int segmentCount() const { return int(m_segments.size()); }
    // What the bubbles read, by slot.
    QStringList bubbleLabels() const;
    // Closed, the wheel shrinks and fades out; the animation runs only then.
    bool isFading() const { return m_fade.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void relayout();
    void applyShape();

    struct Glyph {
        QPointF centre;
        QPixmap symbol;
        bool dot = false;
    };
    struct HubLine {
        QString text;
        QFont font;
        QColor color;
        QRectF rect;
    };
    struct Bubble {
        QPointF centre;
        double radius = 0;
        std::optional<QColor> tint;
        QColor fill;
        QColor border;
        double borderWidth = 1;
        QString label;
        QFont font;
        QColor ink;
        QPixmap plus;
    };

    SectionWheelController& m_controller;
    bool m_open = false;
    QPointF m_centre;
    double m_discRadius = 0;
    double m_hubRadius = 0;
    std::vector<QPainterPath> m_segments;
    std::optional<int> m_hovered;
    std::vector<Glyph> m_glyphs;
    std::vector<HubLine> m_hub;
    std::vector<Bubble> m_bubbles;
    QRegion m_shape;
    bool m_cutToShape = true;
    // 1 while open, down to 0 as the closed wheel fades out.
    double m_shown = 1;
    QVariantAnimation m_fade;
};

} // namespace mirovanti
