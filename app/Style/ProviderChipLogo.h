#pragma once

#include "core/Harness/HarnessProvider.h"

class QPainter;
class QPalette;
class QRectF;

namespace mirovanti {

// An engine's mark, drawn into a square by the views that show it; it follows
// light and dark through the palette.
struct ProviderChipLogo {
    static void paint(QPainter& painter, const QRectF& square, HarnessProvider provider, const QPalette& palette);
};

} // namespace mirovanti
