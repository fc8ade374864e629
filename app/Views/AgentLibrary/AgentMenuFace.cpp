/*
 * Draws a menu control's face in one line: an optional dot, the text, an optional detail and the
 * chevron. set() stores the parts and works out the size hint; paintEvent() walks the same parts
 * from left to right, so a change to a width, gap or font must be made in both.
 */
#include "app/Views/AgentLibrary/AgentMenuFace.h"

#include "app/Style/Symbols.h"
#include "app/Style/SystemStyle.h"

#include <QFontMetricsF>
#include <QPainter>

namespace mirovanti {

namespace {

constexpr qreal faceDot = 6;
constexpr qreal faceGap = 4;
constexpr qreal faceChevron = 8;

} // namespace

AgentMenuFace::AgentMenuFace(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(systemFont(11, QFont::Medium));
}

void AgentMenuFace::set(const QString& text, const std::optional<QColor>& dot, const QString& detail)
{
    m_text = text;
    m_dot = dot;
    m_detail = detail;
    // The dot has no words of its own, so the spoken name is the text followed by the detail.
    setAccessibleName(detail.isEmpty() ? text : text + QLatin1Char(' ') + detail);
    const QFontMetricsF main(font());
    const QFontMetricsF small(systemFont(9));
    qreal width = main.horizontalAdvance(text) + faceGap + faceChevron;
    if (dot)
        width += faceDot + faceGap;
    if (!detail.isEmpty())
        width += small.horizontalAdvance(detail) + faceGap;
    // Rounds up and adds 1 for each side, matching the start at x = 1 when painting. Text 50 wide
    // with a dot and no detail gives 50 + 4 + 8 + 6 + 4 = 72, so the hint is 74 wide.
    m_hint = QSize(int(std::ceil(width)) + 2, int(std::ceil(main.height())) + 4);
    updateGeometry();
    update();
}

QSize AgentMenuFace::sizeHint() const
{
    return m_hint;
}

void AgentMenuFace::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const qreal middle = height() / 2.0;
    qreal x = 1;
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_dot);
        painter.drawEllipse(QRectF(x, middle - faceDot / 2, faceDot, faceDot));
        x += faceDot + faceGap;
    }
    painter.setFont(font());
    painter.setPen(labelColor(LabelLevel::primary, pal));
    const QFontMetricsF main(font());
    // The spare 1 keeps rounding from clipping the last letter; x moves on without it.
    painter.drawText(QRectF(x, 0, main.horizontalAdvance(m_text) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    x += main.horizontalAdvance(m_text) + faceGap;
    const QColor faint = withOpacity(labelColor(LabelLevel::secondary, pal), 0.65);
    if (!m_detail.isEmpty()) {
        const QFont small = systemFont(9);
        painter.setFont(small);
        painter.setPen(faint);
        const qreal width = QFontMetricsF(small).horizontalAdvance(m_detail) + 1;
        painter.drawText(QRectF(x, 0, width, height()), Qt::AlignVCenter | Qt::AlignLeft, m_detail);
        // Takes the spare 1 off again, so the chevron lands where set() reckoned.
        x += width - 1 + faceGap;
    }
    painter.drawPixmap(QPointF(x, middle - faceChevron / 2),
                       symbolPixmap(QStringLiteral("chevron.up.chevron.down"), faint, faceChevron, devicePixelRatioF()));
}

} // namespace mirovanti
