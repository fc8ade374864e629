#pragma once

#include <QRectF>
#include <algorithm>

namespace mirovanti {

// Where a page's picture lies when it fills a box: scaled to cover it, its
// aspect kept, from the box's top-left corner, so what the box cuts is on the
// right and at the foot and a page's heading keeps its first letters.
inline QRectF pictureFill(QSizeF picture, QSizeF box)
{
    if (picture.isEmpty())
        return {};
    const qreal scale = std::max(box.width() / picture.width(), box.height() / picture.height());
    return { 0, 0, picture.width() * scale, picture.height() * scale };
}

} // namespace mirovanti
