#pragma once

#include "core/Harness/ThreadOptions.h"

#include <QByteArrayView>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QStringList>
#include <optional>
#include <vector>

namespace mirovanti {

// The brain picture's own units: 1448 × 1086, origin top left, y downwards.
inline constexpr double brainPictureWidth = 1448;
inline constexpr double brainPictureHeight = 1086;

// Picture units to view points: a picture point p is drawn at origin + scale × p.
struct BrainTransform {
    double scale = 0;
    QPointF origin;

    QPointF toView(QPointF picture) const { return origin + picture * scale; }
    QRectF toView(const QRectF& picture) const
    {
        return QRectF(toView(picture.topLeft()), picture.size() * scale);
    }
    // Without a positive scale every view point is the picture's corner.
    QPointF toPicture(QPointF view) const { return scale > 0 ? (view - origin) / scale : QPointF(); }
};

// One region of the picture, standing for a thread kind.
struct BrainRegion {
    ThreadKind kind = ThreadKind::orchestrate;
    QPointF labelPosition;
    QPointF calloutAnchor;
    QRectF visibleBounds; // what the region's picture covers
    QPolygonF hitPolygon;
    QPainterPath hitPath; // the polygon closed, for hit tests

    QString id() const { return toString(kind); }
};

// The regions of regions.json, in file order.
class BrainGeometry {
public:
    BrainGeometry() = default;
    explicit BrainGeometry(std::vector<BrainRegion> regions) : m_regions(std::move(regions)) {}

    // Decodes the file; a malformed region is left out and what was wrong is
    // added to `problems`, one of no thread kind is left out silently. A file
    // that is no such object gives no regions.
    static BrainGeometry fromJson(QByteArrayView bytes, QStringList& problems);

    const std::vector<BrainRegion>& regions() const { return m_regions; }
    // The first region of a kind; none when the resources lack it.
    const BrainRegion* region(ThreadKind kind) const;
    // The kind of the first region whose polygon holds a view point.
    std::optional<ThreadKind> hit(QPointF view, const BrainTransform& transform) const;

private:
    std::vector<BrainRegion> m_regions;
};

} // namespace mirovanti
