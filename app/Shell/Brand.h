#pragma once

#include <QColor>

namespace mirovanti::Brand {

// The app's accent colour, sRGB 52, 211, 153: marks a chosen entry and the
// drop target under a drag.
inline QColor accent()
{
    return QColor(52, 211, 153);
}

} // namespace mirovanti::Brand
