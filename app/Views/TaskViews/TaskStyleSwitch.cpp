/*
 * Draws a two-segment switch and turns a press into a choice. segmentRect() serves both the
 * painting and the hit test, so the area that is drawn is the area that can be pressed. A press
 * stores the style first and then emits chosen, so a receiver that asks for style() already gets
 * the new one.
 */
#include "app/Views/TaskViews/TaskStyleSwitch.h"

#include "app/Style/SystemStyle.h"
#include "app/Views/TaskViews/TaskComponents.h"

#include <QMouseEvent>
#include <QPainter>

namespace mirovanti {

namespace {

constexpr int styleSegmentWidth = 28;
constexpr int styleSwitchHeight = 20;

QString styleSymbol(TaskViewStyle style)
{
    return style == TaskViewStyle::board ? QStringLiteral("rectangle.split.3x1") : QStringLiteral("list.bullet.indent");
}

} // namespace

TaskStyleSwitch::TaskStyleSwitch(TaskViewStyle style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("List or board"));
    setAccessibleName(QStringLiteral("View"));
    setCursor(Qt::PointingHandCursor);
}

void TaskStyleSwitch::setStyle(TaskViewStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    update();
}

QRect TaskStyleSwitch::segmentRect(TaskViewStyle style) const
{
    const int index = style == TaskViewStyle::board ? 1 : 0;
    // The 2 px inset leaves a rim of the track around the segments: the list spans x 2 to 30, the
    // board 30 to 58, each 20 - 4 = 16 px high inside the 60 x 20 size hint.
    return {2 + index * styleSegmentWidth, 2, styleSegmentWidth, styleSwitchHeight - 4};
}

QSize TaskStyleSwitch::sizeHint() const
{
    return {2 * styleSegmentWidth + 4, styleSwitchHeight};
}

void TaskStyleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(primary, 0.06));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    for (TaskViewStyle style : allCases<TaskViewStyle>()) {
        const QRectF segment = segmentRect(style);
        const bool chosen = style == m_style;
        if (chosen) {
            painter.setBrush(colorScheme(palette()) == ColorScheme::dark ? withOpacity(primary, 0.16)
                                                                         : palette().color(QPalette::Base));
            painter.setPen(QPen(withOpacity(primary, 0.08), 0.5));
            painter.drawRoundedRect(segment, 4.5, 4.5);
            // Back to no pen, so the raised segment's hairline does not carry into what is drawn
            // after it.
            painter.setPen(Qt::NoPen);
        }
        TaskPaint::paintSymbol(painter, segment, styleSymbol(style), 11,
            chosen ? primary : labelColor(LabelLevel::secondary, palette()), devicePixelRatioF());
    }
}

void TaskStyleSwitch::mousePressEvent(QMouseEvent* event)
{
    for (TaskViewStyle style : allCases<TaskViewStyle>())
        if (segmentRect(style).contains(event->position().toPoint())) {
            setStyle(style);
            // Emitted for a press on the style already shown too, where setStyle() returned early,
            // so receivers must accept a repeat. A press on the rim matches no segment and does
            // nothing.
            Q_EMIT chosen(style);
            return;
        }
}

} // namespace mirovanti
