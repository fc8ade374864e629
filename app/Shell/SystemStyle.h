#pragma once

#include "Models/TintColor.h"

#include <QColor>
#include <QFont>

class QPalette;

namespace mirovanti {

// The design's fonts and colours by role. Sizes are the design's points, one
// device-independent pixel each at the usual 96 dpi, so they follow the
// desktop's font scaling.
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(qreal size, QFont::Weight weight = QFont::Normal);

// The named system colours in the palette's appearance (light or dark).
QColor systemColor(TintColor tint, const QPalette& palette);

enum class LabelLevel { primary, secondary, tertiary };
QColor labelColor(LabelLevel level, const QPalette& palette);
// A colour at a fraction of its own opacity.
QColor withOpacity(QColor color, qreal opacity);

// The window surface behind panes and fades.
QColor appSurface(const QPalette& palette);

} // namespace mirovanti
