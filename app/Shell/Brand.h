#pragma once

#include <QColor>

namespace mirovanti::Brand {

// The app's accent: marks a chosen entry.
inline QColor accent()
{
    return QColor(52, 211, 153);
}

} // namespace mirovanti::Brand
