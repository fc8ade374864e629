/*
 * Wraps a content widget in a frameless popup tied to an anchor widget. present() sizes, places
 * and shows it; when the content later changes size, the layout resizes the panel and resizeEvent
 * places it again. Closing ends in hideEvent, which runs the owner's callback at most once.
 */
#include "app/Views/Composer/ComposerPopover.h"

#include "app/Style/ComposerStyle.h"
#include "app/MacControl/X11Desktop.h"
#include "app/Widgets/PopoverPlacement.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace mirovanti {

namespace {

constexpr qreal cornerRadius = 10;

} // namespace

ComposerPopover::ComposerPopover(QWidget* content, QWidget* anchor, std::function<void()> onClose)
    : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_content(content)
    , m_anchor(anchor)
    , m_onClose(std::move(onClose))
{
    // close() also deletes the panel, so a holder needs a pointer that notices this, such as
    // QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    // The panel takes the size of what it shows now, also after a tab or
    // filter inside it changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

void ComposerPopover::present()
{
    // place() subtracts height() from the anchor's top, so the size must be settled first.
    adjustSize();
    place();
    show();
}

void ComposerPopover::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Without a compositor the clear corners outside the rounded panel would be black.
    if (!X11Desktop::compositorRuns()) {
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        setMask(QRegion(panel.toFillPolygon().toPolygon()));
    }
    if (isVisible())
        place();
}

void ComposerPopover::place()
{
    const QRect room = popoverRoom(*m_anchor);
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    // Leaves a gap of 6 pixels: an anchor top at 500 and a height of 200 give y 294.
    // QRect::bottom() is one less than top plus height, hence the extra 1 below.
    QPoint at(anchor.left(), anchor.top() - height() - 6);
    if (at.y() < room.top())
        at.setY(anchor.bottom() + 1 + 6);
    move(keptInside(QRect(at, size()), room));
}

void ComposerPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(ComposerStyle::primary(this), 0.12), 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
}

void ComposerPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ComposerPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    // m_onClose is emptied before the call, so a second hide finds nothing to run.
    if (auto close = std::exchange(m_onClose, nullptr))
        close();
}

} // namespace mirovanti
