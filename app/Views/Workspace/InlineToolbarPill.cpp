/*
 * Wraps one widget in a padded row and paints a capsule behind it.
 */
#include "app/Views/Workspace/InlineToolbarPill.h"

#include "app/Style/SystemStyle.h"

#include <QHBoxLayout>
#include <QPainter>

namespace mirovanti {

InlineToolbarPill::InlineToolbarPill(QWidget* content, int horizontalPadding, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, 2, horizontalPadding, 2);
    row->setSpacing(0);
    // Adding the content to the layout makes it a child of the pill, which then deletes it.
    row->addWidget(content);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void InlineToolbarPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the one-wide outline inside the widget, and half the capsule's height as
    // radius makes the ends round.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withOpacity(labelColor(LabelLevel::primary, palette()), 0.14), 1));
    painter.setBrush(appSurface(colorScheme(palette())));
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);
}

} // namespace mirovanti
