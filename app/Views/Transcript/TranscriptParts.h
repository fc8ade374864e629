#pragma once

// Small pieces the transcript's rows and cards are made of: selectable text
// in a colour taken from the palette, the framed monospaced text block, and
// the rounded card and capsule shapes.

#include "app/Style/AppFonts.h"

#include "core/Models/TintColor.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QLabel>
#include <QRectF>
#include <functional>

class QLayout;
class QPainter;
class QScrollArea;

namespace mirovanti {

// A filled rounded rectangle with a border drawn inside its edge.
void paintRoundedCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                      qreal borderWidth = 1);
// A layout's height at a width, also when none of its shown items wraps.
int layoutHeightForWidth(const QLayout& layout, int width);
// A capsule badge: text on a pill of the colour at 16 %.
qreal badgeWidth(const QFont& font, const QString& text);
void paintBadge(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color);

// A button without chrome, drawn by its subclass: a pointing hand over it,
// no keyboard focus, and drawn again as the pointer comes and goes.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
};

// Text alone, in the secondary colour; with `highlights`, in the primary
// colour while the pointer is over it.
class PlainTextButton : public PlainButton {
    Q_OBJECT
public:
    PlainTextButton(const QString& title, QMargins padding = {}, bool highlights = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMargins m_padding;
    bool m_highlights;
};

// A prominent button: white text on a capsule of the tint; disabled, faint
// text on a faint capsule.
class TintCapsuleButton : public PlainButton {
    Q_OBJECT
public:
    explicit TintCapsuleButton(TintColor tint, QWidget* parent = nullptr);
    void setTint(TintColor tint);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TintColor m_tint;
};

// Plain text the person can select and copy; its colour follows the palette.
class SelectableText : public QLabel {
    Q_OBJECT
public:
    using Color = std::function<QColor(const QPalette&)>;
    SelectableText(const QString& text, const QFont& font, Color color, QWidget* parent = nullptr);
    void setColor(Color color);
    // Kept per width: QLabel measures by re-laying out its document, which
    // repaints the label, so a measure from a paint would paint for ever.
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
    Color m_color;
    bool m_applying = false;
    mutable QString m_measuredText;
    mutable QFont m_measuredFont;
    mutable QHash<int, int> m_heights;
};

// Text shown verbatim in a monospaced face on a faint rounded card, at most
// 240 points high, its lines wrapped at the card's width; a word longer than
// that scrolls it sideways.
class TranscriptTextBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxHeight = 240;
    TranscriptTextBlock(const QString& text, SelectableText::Color tone, QWidget* parent = nullptr);
    QString text() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int labelWidth(int width) const;

    QScrollArea* m_scroll;
    SelectableText* m_label;
};

} // namespace mirovanti
