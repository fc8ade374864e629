/*
 * Draws a row of exclusive choices and keeps two independent indices, the current and the marked
 * one. Clicks and arrow keys go through choose, which announces the result, while setCurrentIndex
 * changes the choice silently. Painting and hit testing both use segmentRect, so what is seen and
 * what is clicked stay aligned.
 */
#include "app/Widgets/SegmentedControl.h"

#include "app/Style/AppPalette.h"
#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace mirovanti {

SegmentedControl::SegmentedControl(const QStringList& choices, QWidget* parent)
    : QWidget(parent)
    , m_choices(choices)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentedControl::setCurrentIndex(int index)
{
    // An index out of range is ignored and leaves the current choice alone; -1 passes and clears
    // it.
    if (index < -1 || index >= m_choices.size() || index == m_current)
        return;
    m_current = index;
    update();
}

QSize SegmentedControl::sizeHint() const
{
    int widest = 0;
    for (const QString& choice : m_choices)
        widest = std::max(widest, fontMetrics().horizontalAdvance(choice));
    // Every segment gets the width of the longest label plus 20, and 4 covers the inset of 2 at
    // both ends: three choices, the widest 40, give 3 * 60 + 4 = 184.
    return {int(m_choices.size()) * (widest + 20) + 4, 24};
}

QRectF SegmentedControl::segmentRect(int index) const
{
    const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
    // The max avoids dividing by zero when there are no choices. At a width of 184 with three
    // choices the inner width is 180, so segments are 60 wide and start at 2, 62 and 122.
    const qreal width = inner.width() / std::max<qsizetype>(1, m_choices.size());
    return {inner.left() + index * width, inner.top(), width, inner.height()};
}

void SegmentedControl::choose(int index)
{
    if (index < 0 || index >= m_choices.size())
        return;
    m_current = index;
    update();
    // Emitted last, so a slot reading currentIndex() sees the new choice. A slot may call
    // setCurrentIndex without setting off another signal.
    Q_EMIT activated(index);
}

void SegmentedControl::setMarkedIndex(int index)
{
    // There is no range check here: an index outside the list matches no segment while painting,
    // so no dot appears.
    if (index == m_marked)
        return;
    m_marked = index;
    update();
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = colorScheme(palette()) == ColorScheme::dark;
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);

    for (int i = 0; i < m_choices.size(); ++i) {
        const QRectF segment = segmentRect(i);
        if (i == m_current) {
            // A dark copy shifted down by 0.5 goes first and shows as a thin shadow under the
            // raised segment.
            painter.setBrush(QColor(0, 0, 0, dark ? 60 : 22));
            painter.drawRoundedRect(segment.translated(0, 0.5), 5, 5);
            painter.setBrush(dark ? QColor(0x63, 0x63, 0x68) : QColor(Qt::white));
            painter.drawRoundedRect(segment, 5, 5);
        } else if (i > 0 && i - 1 != m_current) {
            // A separator stands at a segment's left edge, left out on both sides of the raised
            // one. With four choices and the second current, only the line before the fourth is
            // drawn.
            painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.12));
            painter.drawRect(QRectF(segment.left() - 0.5, segment.top() + 5, 1, segment.height() - 10));
        }
    }
    // Labels take a second pass so that they lie on top of all segment backgrounds and separators.
    QFont font = this->font();
    for (int i = 0; i < m_choices.size(); ++i) {
        font.setWeight(i == m_current ? QFont::DemiBold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(withOpacity(labelColor(LabelLevel::primary, palette()), isEnabled() ? 1 : 0.4));
        painter.drawText(segmentRect(i), Qt::AlignCenter, m_choices[i]);
        if (i == m_marked) {
            const QRectF segment = segmentRect(i);
            // The label is centred, so its right end is the segment's centre plus half its width,
            // measured in the weight just used for drawing; the dot follows 5 further on.
            const qreal labelRight = segment.center().x() + QFontMetricsF(font).horizontalAdvance(m_choices[i]) / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(Brand::accent);
            painter.drawEllipse(QPointF(labelRight + 5, segment.center().y() - 4), 2.5, 2.5);
        }
    }
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.5f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_choices.size(); ++i)
        if (segmentRect(i).contains(event->position()))
            choose(i);
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    // Keys other than left and right go to the base class, which lets the parent have them.
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (step == 0)
        QWidget::keyPressEvent(event);
    else if (m_current + step >= 0 && m_current + step < m_choices.size())
        choose(m_current + step);
}

} // namespace mirovanti
