#pragma once

#include <QColor>
#include <QPalette>

namespace mirovanti {

// The app's surface colour under the palette's appearance: behind terminals,
// cards and the message box.
inline QColor appSurface(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(29, 31, 33) : QColor(244, 245, 247);
}

} // namespace mirovanti
