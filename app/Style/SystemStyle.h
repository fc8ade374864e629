#pragma once

#include "core/Models/TintColor.h"
#include "app/Style/AppFonts.h"
#include "app/Style/AppPalette.h"

#include <QColor>
#include <QFont>

class QPainter;
class QPalette;
class QRectF;

namespace mirovanti {

// The design's colours by role (its fonts are in AppFonts).

// The named system colours in the palette's appearance (light or dark).
QColor systemColor(TintColor tint, const QPalette& palette);

// The label colours: primary text, and its dimmer secondary and tertiary forms.
enum class LabelLevel { primary, secondary, tertiary };
QColor labelColor(LabelLevel level, const QPalette& palette);
// A colour at a fraction of its own opacity.
QColor withOpacity(QColor color, qreal opacity);

// A card: the app surface in a rounded rectangle, edged inside by a 1-point
// line of the primary colour at `edgeOpacity`.
void paintSurfaceCard(QPainter& painter, const QRectF& rect, qreal radius, const QPalette& palette, qreal edgeOpacity);


} // namespace mirovanti
