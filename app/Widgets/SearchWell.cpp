/*
 * Paints the rounded well behind a search field and strips a line edit of its own frame and
 * background.
 */
#include "app/Widgets/SearchWell.h"

#include "app/Style/SystemStyle.h"

#include <QLineEdit>
#include <QPainter>

namespace mirovanti {

void SearchWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(labelColor(LabelLevel::primary, palette()), 0.07));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
}

void makeClearField(QLineEdit& field)
{
    field.setFrame(false);
    QPalette clear = field.palette();
    // Only the base colour is changed in the copied palette; text and selection colours stay as
    // they were.
    clear.setColor(QPalette::Base, Qt::transparent);
    field.setPalette(clear);
}

} // namespace mirovanti
