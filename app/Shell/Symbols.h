#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace mirovanti {

// Symbol images by the names the design uses ("doc.on.doc", "terminal", ...):
// small SVGs bundled under :/symbols, one file per name. An unknown name gives
// a null icon.
QIcon symbolIcon(const QString& sfName);
// The symbol drawn in one colour, `side` device-independent pixels square.
QPixmap symbolPixmap(const QString& sfName, qreal side, const QColor& color, qreal devicePixelRatio);

} // namespace mirovanti
