#pragma once

// The canvas plane's arithmetic: a plane point p lies on screen at
// offset + scale × p. Zooming about a point, the zoom buttons and wheel,
// fitting an artboard, the plane's size and the dotted grid. Pure.

#include "core/Brisenta/BrisentaArtboard.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

struct BrisentaPlaneView {
    double scale = 0.55;
    QPointF offset;

    bool operator==(const BrisentaPlaneView&) const = default;
};

namespace BrisentaPlaneGeometry {

inline constexpr double minScale = 0.05;
inline constexpr double maxScale = 4;
// A fitted artboard is never shown larger.
inline constexpr double maxFitScale = 2;
inline constexpr double gutter = 80;
inline constexpr double titleHeight = 22;
// Between a tile's title row and its artboard.
inline constexpr double titleGap = 6;
inline constexpr double gridSpacing = 24;

// Multiplies the scale about a view point, which keeps the plane point
// under it; none when the clamped scale does not change.
std::optional<BrisentaPlaneView> zoom(const BrisentaPlaneView& view, double factor, QPointF at);
// The plus and minus buttons: × or ÷ 1.25, clamped, the offset kept.
double stepped(double scale, bool in);
// The scale in percent, halves away from zero.
QString zoomLabel(double scale);
// A wheel of `delta` lines, or a trackpad's pixels already × 0.1.
double wheelFactor(double delta);
// The artboard centred across the viewport, its tile's top 48 below the top;
// none for a viewport without area.
std::optional<BrisentaPlaneView> fit(QSizeF viewport, const BrisentaArtboard& board);
QSizeF planeSize(const std::vector<BrisentaArtboard>& artboards);

// Dots every `step` view points from `first` (each coordinate in (-step, step));
// none at 25 % and below.
struct Grid {
    double step = 0;
    QPointF first;
};
std::optional<Grid> grid(const BrisentaPlaneView& view);

} // namespace BrisentaPlaneGeometry
} // namespace mirovanti
