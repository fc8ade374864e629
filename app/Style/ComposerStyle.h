#pragma once

// Colours, type and symbols of the message box and its pickers, derived from
// the palette so light and dark follow the application, and the small views
// built on them.

#include "app/Style/SystemStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class QPainter;
class QRectF;

namespace mirovanti::ComposerStyle {

// The label colours of the widget's palette, as the text colour callbacks take them.
QColor primary(const QWidget* widget);
QColor secondary(const QWidget* widget);
QColor tertiary(const QWidget* widget);
// The symbol drawn in a colour, `points` tall, for the widget's screen scale.
QPixmap symbol(const QString& sfName, qreal points, const QColor& color, const QWidget* widget);
// Draws the symbol centred in a rectangle.
void drawSymbol(QPainter& painter, const QRectF& rect, const QString& sfName, qreal points, const QColor& color,
                const QWidget* widget);

} // namespace mirovanti::ComposerStyle

namespace mirovanti {

// A line (or wrapped paragraph) of text whose colour is derived from the
// current palette on every paint, so it follows light and dark.
class ComposerText : public QWidget {
    Q_OBJECT
public:
    using Color = std::function<QColor(const QWidget*)>;
    ComposerText(QString text, QFont font, Color color, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setWrapping(bool wraps);
    void setElide(Qt::TextElideMode mode) { m_elide = mode; update(); }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; update(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Color m_color;
    bool m_wraps = false;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A symbol in a colour derived from the current palette.
class ComposerSymbol : public QWidget {
    Q_OBJECT
public:
    ComposerSymbol(QString sfName, qreal points, ComposerText::Color color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_points;
    ComposerText::Color m_color;
};

// A borderless button that is only a symbol, in a colour derived from the palette.
class ComposerGlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    ComposerGlyphButton(QString sfName, qreal points, ComposerText::Color color, QSize size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    qreal m_points;
    ComposerText::Color m_color;
    QSize m_size;
};

// A thin separating line in the primary colour at a low strength.
class ComposerDivider : public QWidget {
    Q_OBJECT
public:
    explicit ComposerDivider(qreal strength = 0.1, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_strength;
};

} // namespace mirovanti
