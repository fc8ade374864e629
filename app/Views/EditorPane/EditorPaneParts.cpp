/*
 * Draws the pane's elided one-line texts and its filled dots, asking a colour function for the
 * colour at each paint so that a changed palette needs no stored state. A text keeps both its
 * whole string and the cut one, and each change of text, font or width has to run cut() before the
 * next paint. The colour functions are called unchecked, so they must not be empty.
 */
#include "app/Views/EditorPane/EditorPaneParts.h"

#include <QPainter>
#include <QTextDocument>

namespace mirovanti {

PaneColor paneLabel(LabelLevel level)
{
    return [level](const QPalette& palette) { return labelColor(level, palette); };
}

PaneText::PaneText(const QString& text, const QFont& font, PaneColor color, QWidget* parent, Qt::TextElideMode elide)
    : QWidget(parent)
    , m_text(text)
    , m_color(std::move(color))
    , m_elide(elide)
{
    QWidget::setFont(font);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    cut();
}

void PaneText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    cut();
    updateGeometry();
}

void PaneText::setColor(PaneColor color)
{
    m_color = std::move(color);
    update();
}

void PaneText::setFont(const QFont& font)
{
    // Hides QWidget's non-virtual setFont, so a call has to go through PaneText for the text to be
    // cut again.
    QWidget::setFont(font);
    cut();
    updateGeometry();
}

QSize PaneText::sizeHint() const
{
    // The extra pixel keeps a text given just its hinted width from being elided over rounding.
    return { fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height() };
}

QSize PaneText::minimumSizeHint() const
{
    // An eliding text may shrink to nothing in a layout, while one that never elides holds its
    // full width.
    return { m_elide == Qt::ElideNone ? sizeHint().width() : 0, fontMetrics().height() };
}

void PaneText::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    cut();
}

void PaneText::cut()
{
    m_shown = m_elide == Qt::ElideNone ? m_text : fontMetrics().elidedText(m_text, m_elide, width());
    // A cut text has the whole of it as its tooltip, shown as plain text.
    setToolTip(m_shown != m_text ? Qt::convertFromPlainText(m_text) : QString());
    update();
}

void PaneText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color(palette()));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_shown);
}

PaneDot::PaneDot(qreal diameter, PaneColor color, QSize box, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_color(std::move(color))
    , m_box(box)
{
    setFixedSize(box);
}

void PaneDot::setColor(PaneColor color)
{
    m_color = std::move(color);
    update();
}

void PaneDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color(palette()));
    // Halving the spare room centres the dot: diameter 8 in a 14 wide box starts at 3.
    painter.drawEllipse(QRectF((width() - m_diameter) / 2, (height() - m_diameter) / 2, m_diameter, m_diameter));
}

} // namespace mirovanti
