/*
 * Draws a checkable tab: a title, a fill while checked or hovered, and a dot while marked.
 * sizeHint and paintEvent must agree on the spacing, 10 pixels of padding on each side and, for
 * the dot, its 5 pixels plus a gap of 6. If only one of them changes, titles are elided early or
 * leave a gap. A change of mark therefore needs a new layout as well as a repaint.
 */
#include "app/Widgets/WorkspaceTabButton.h"

#include "app/Style/AppFonts.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"

#include <QPainter>

namespace mirovanti {

namespace {

constexpr int workspaceTabDot = 5;

} // namespace

WorkspaceTabButton::WorkspaceTabButton(const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    setFont(systemFont(11.5, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void WorkspaceTabButton::setMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    updateGeometry();
    update();
}

QSize WorkspaceTabButton::sizeHint() const
{
    const int textWidth = std::min(fontMetrics().horizontalAdvance(text()), 180);
    // A marked title 60 wide asks for 60 + 20 + 11 = 91; paintEvent takes the same 31 off again.
    return {textWidth + 20 + (m_marked ? workspaceTabDot + 6 : 0), 24};
}

void WorkspaceTabButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = labelColor(LabelLevel::primary, palette());
    const qreal fill = isChecked() ? 0.09 : underMouse() ? 0.05 : 0;
    if (fill > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(primary, fill));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    QRect textRect = rect().adjusted(10, 0, -10, 0);
    if (m_marked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::accent);
        // QRect::right() is left + width - 1, so the + 1 sets the dot flush with the padding.
        painter.drawEllipse(QRectF(textRect.right() - workspaceTabDot + 1, (height() - workspaceTabDot) / 2.0,
                                   workspaceTabDot, workspaceTabDot));
        textRect.setRight(textRect.right() - workspaceTabDot - 6);
    }
    painter.setPen(isChecked() || underMouse() ? primary : labelColor(LabelLevel::secondary, palette()));
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

void WorkspaceTabButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void WorkspaceTabButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace mirovanti
