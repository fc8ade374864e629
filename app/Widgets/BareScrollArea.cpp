/*
 * Wraps a widget in a scroll area that leaves nothing of itself to see; hiding the bars does not
 * stop the wheel from scrolling.
 */
#include "app/Widgets/BareScrollArea.h"

#include <QScrollArea>

namespace mirovanti {

QScrollArea* bareScrollArea(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // setWidget turns the content's background filling on, so this has to come after it.
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace mirovanti
