#pragma once

#include "core/Harness/HarnessProvider.h"

class QImage;
class QPainter;
class QPainterPath;
class QPalette;
class QRectF;

namespace mirovanti {

// The outlines of the Claude and Codex marks, designed on a 24 × 24 grid.
struct ProviderMark {
    // The provider's outline stretched over the rectangle (width and height
    // scaled on their own); empty for Gemini, whose mark is a bitmap.
    static QPainterPath path(HarnessProvider provider, const QRectF& rect);
};

// An engine's mark, drawn into a square by the views that show it: Claude's
// starburst in its orange, the Codex mark in black or white as the palette
// is light or dark, Gemini's application icon.
struct ProviderChipLogo {
    static void paint(QPainter& painter, const QRectF& square, HarnessProvider provider, const QPalette& palette);
    // The bitmap of the Gemini engine, read once; null when it is missing.
    static const QImage& antigravityIcon();
    // Draws the icon fitted into the square, aspect kept; nothing for a null one.
    static void paintIcon(QPainter& painter, const QRectF& square, const QImage& icon);
};

} // namespace mirovanti
