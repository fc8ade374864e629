/*
 * Moves a dialog's top-left corner by half its size from the target's centre, so the size must be
 * final beforehand: 600 by 490 gives an offset of (300, 245).
 */
#include "app/Views/Handoff/HandoffPlacement.h"

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace mirovanti {

void placeHandoffDialog(QDialog& dialog)
{
    const QPoint half(dialog.width() / 2, dialog.height() / 2);
    if (QWidget* window = dialog.parentWidget()) {
        dialog.setWindowModality(Qt::WindowModal);
        dialog.move(window->geometry().center() - half);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        dialog.move(screen->availableGeometry().center() - half);
    }
}

} // namespace mirovanti
