/*
 * Takes items off the front until none remain, descending into nested layouts first.
 */
#include "app/Widgets/LayoutClearing.h"

#include <QLayout>
#include <QWidget>

namespace mirovanti {

void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            clearLayout(inner);
        }
        // takeAt hands over ownership. A nested layout is its own item, so this deletes it too,
        // after it was emptied.
        delete item;
    }
}

} // namespace mirovanti
