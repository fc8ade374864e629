/*
 * Restyles the vertical bar of one scroll area through a style sheet set on the bar itself,
 * leaving the horizontal bar alone.
 */
#include "app/Views/Brain/BrainScrollIndicator.h"

#include <QScrollArea>
#include <QScrollBar>

namespace mirovanti {

// The handle keeps at least 28 px, so it can still be grabbed on a very long page.
void useBrainScrollIndicator(QScrollArea& area)
{
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // palette() in the sheet keeps the indicator following light and dark.
    area.verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 1px; }"
        "QScrollBar::handle:vertical { background: palette(mid); border-radius: 3px; min-height: 28px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

} // namespace mirovanti
