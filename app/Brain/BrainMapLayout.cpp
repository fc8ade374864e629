/*
 * Works out where the picture, the six cards and their leader lines go, from the size alone and
 * afresh at each call. wide() chooses between side columns and rows above and below, and each
 * function asks it, so they agree on the arrangement. The picture is fitted between the cards; a
 * leader then joins a region's anchor, moved through the same transform, to the facing edge of its
 * card.
 */
#include "app/Brain/BrainMapLayout.h"

#include <algorithm>

namespace mirovanti {

namespace {

// The group and place of each kind's card: the left column (wide) or top
// row (tall) first, then the other, each in order.
struct CardPlace {
    bool first;
    int index;
};

// Within one arrangement each kind needs its own pair of group and index, or two cards would cover
// each other.
CardPlace cardPlace(ThreadKind kind, bool wide)
{
    switch (kind) {
    case ThreadKind::design: return {true, 0};
    case ThreadKind::execute: return wide ? CardPlace {true, 1} : CardPlace {false, 0};
    case ThreadKind::build: return wide ? CardPlace {true, 2} : CardPlace {false, 1};
    case ThreadKind::orchestrate: return wide ? CardPlace {false, 0} : CardPlace {true, 1};
    case ThreadKind::research: return wide ? CardPlace {false, 1} : CardPlace {true, 2};
    case ThreadKind::long_: return {false, 2};
    }
    return {true, 0};
}

} // namespace

QRectF BrainMapLayout::pictureArea() const
{
    const double w = size.width();
    const double h = size.height();
    if (wide()) {
        // The same width as in card(), and likewise the height r below; they must change together
        // or the picture slides under the cards. At 1000 × 400 the column is 164 wide, which
        // leaves 640 for the picture from x 180.
        const double c = std::min(0.21 * w, 164.0);
        return QRectF(c + 16, 0, std::max(0.0, w - 2 * c - 32), h);
    }
    const double r = std::min(0.25 * h, 118.0);
    return QRectF(0, r + 12, w, std::max(0.0, h - 2 * r - 24));
}

BrainTransform BrainMapLayout::transform() const
{
    const QRectF area = pictureArea();
    // The tighter side decides, so the whole picture fits undistorted. An area of 640 × 400 allows
    // 0.442 across but 0.368 down, so 0.368 is used. An empty area gives scale 0.
    const double scale =
        std::max(0.0, std::min(area.height() / brainPictureHeight, area.width() / brainPictureWidth));
    const QPointF centre = area.center();
    return {scale, QPointF(centre.x() - scale * brainPictureWidth * 0.5, centre.y() - scale * brainPictureHeight * 0.5)};
}

QRectF BrainMapLayout::card(ThreadKind kind) const
{
    const double w = size.width();
    const double h = size.height();
    const bool isWide = wide();
    const CardPlace place = cardPlace(kind, isWide);
    if (isWide) {
        const double cardWidth = std::min(0.21 * w, 164.0);
        const double cardHeight = std::min((h - 24) / 3, 106.0);
        // Index 0 sits at the top, 1 in the middle and 2 at the bottom: at height 400 the cards
        // are 106 high and start at 0, 147 and 294.
        return QRectF(place.first ? 0 : w - cardWidth, (h - cardHeight) * place.index * 0.5, cardWidth, cardHeight);
    }
    const double cardWidth = std::clamp((w - 32) / 3, 70.0, 190.0);
    const double cardHeight = std::min(0.25 * h, 118.0);
    // Each card is centred in its third of the width: at 800 wide the centres lie at 133, 400 and
    // 667.
    return QRectF(w * (place.index + 0.5) / 3 - cardWidth / 2, place.first ? 0 : h - cardHeight, cardWidth, cardHeight);
}

QPointF BrainMapLayout::leaderEnd(ThreadKind kind) const
{
    const QRectF rect = card(kind);
    if (wide())
        return {rect.center().x() < size.width() / 2 ? rect.right() : rect.left(), rect.center().y()};
    return {rect.center().x(), rect.center().y() < size.height() / 2 ? rect.bottom() : rect.top()};
}

QPainterPath BrainMapLayout::leader(ThreadKind kind, const BrainGeometry& geometry) const
{
    QPainterPath path;
    const BrainRegion* region = geometry.region(kind);
    if (!region)
        return path;
    const QPointF start = transform().toView(region->calloutAnchor);
    const QPointF end = leaderEnd(kind);
    path.moveTo(start);
    // The bend lies halfway across and 12 points short of the card's end height, on the start's
    // side. From (500, 200) to (164, 53) it is at (332, 65).
    path.lineTo((start.x() + end.x()) / 2, end.y() < start.y() ? end.y() + 12 : end.y() - 12);
    path.lineTo(end);
    return path;
}

} // namespace mirovanti
