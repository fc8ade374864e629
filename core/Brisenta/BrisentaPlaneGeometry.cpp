/*
 * Computes views of the canvas plane and keeps no state: each function works from its arguments
 * alone. zoom and fit return a complete new view, while stepped gives a clamped scale and
 * wheelFactor an unclamped factor of the kind zoom multiplies in. Scales from zoom, stepped and
 * fit stay between minScale and maxScale.
 */
#include "core/Brisenta/BrisentaPlaneGeometry.h"

#include <algorithm>
#include <cmath>

namespace mirovanti::BrisentaPlaneGeometry {

std::optional<BrisentaPlaneView> zoom(const BrisentaPlaneView& view, double factor, QPointF at)
{
    const double s = view.scale;
    const double n = std::clamp(factor * s, minScale, maxScale);
    if (n == s)
        return std::nullopt;
    // Solves offset + scale × p for the offset that leaves `at` in place: from scale 1 and offset
    // 0, doubling about x = 100 gives 100 - 2 × 100 = -100, and plane point 100 still lands at
    // 100.
    return BrisentaPlaneView {n, QPointF(at.x() - n * (at.x() - view.offset.x()) / s,
                                         at.y() - n * (at.y() - view.offset.y()) / s)};
}

double stepped(double scale, bool in)
{
    return std::clamp(in ? scale * 1.25 : scale / 1.25, minScale, maxScale);
}

QString zoomLabel(double scale)
{
    return QString::number(std::llround(scale * 100)) + QLatin1Char('%');
}

double wheelFactor(double delta) { return std::exp(0.12 * delta); }

std::optional<BrisentaPlaneView> fit(QSizeF viewport, const BrisentaArtboard& board)
{
    if (viewport.width() <= 0 || viewport.height() <= 0)
        return std::nullopt;
    const double fitWidth = (viewport.width() - 96) / board.width;
    const double fitHeight = (viewport.height() - 96 - titleHeight) / board.height;
    // A viewport narrower than the 96 of margins makes fitWidth negative; the clamp turns that
    // into minScale.
    const double s = std::clamp(std::min(fitWidth, fitHeight), minScale, maxFitScale);
    return BrisentaPlaneView {s, QPointF((viewport.width() - s * board.width) * 0.5 - board.x * s, 48 - board.y * s)};
}

QSizeF planeSize(const std::vector<BrisentaArtboard>& artboards)
{
    double right = 0;
    double bottom = 0;
    for (const BrisentaArtboard& board : artboards) {
        right = std::max(right, board.x + board.width);
        bottom = std::max(bottom, board.y + board.height + 40);
    }
    return {right + gutter, bottom + gutter};
}

std::optional<Grid> grid(const BrisentaPlaneView& view)
{
    if (view.scale <= 0.25)
        return std::nullopt;
    const double step = gridSpacing * view.scale;
    return Grid {step, QPointF(std::fmod(view.offset.x(), step), std::fmod(view.offset.y(), step))};
}

} // namespace mirovanti::BrisentaPlaneGeometry
