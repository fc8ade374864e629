#pragma once

#include "app/Style/SystemStyle.h"

#include <QPalette>

namespace mirovanti {

// The regular translucent material behind bars and banners laid over content:
// the window colour, letting a little of what is below show through.
inline QColor regularMaterial(const QPalette& palette)
{
    return withOpacity(palette.color(QPalette::Window), 0.92);
}

} // namespace mirovanti
