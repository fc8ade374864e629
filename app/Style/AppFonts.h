#pragma once

#include <QFont>
#include <QString>

namespace mirovanti {

// Fonts sized as the design sizes them: one point is one device-independent
// pixel, whatever the screen's dots per inch, so they follow the desktop's
// font scaling.
QFont sizedFont(QFont font, qreal size);
// The application's font at a size and weight (main thread only: made once each).
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
// Always a fixed-pitch face: the system's fixed font, else any installed one.
QFont monospacedFont(qreal size, QFont::Weight weight = QFont::Normal);
// The named family when it is installed and fixed-pitch, else `monospacedFont`.
QFont fixedPitchFont(const QString& family, qreal size);
// A family as a person names it: the database's foundry tag ("Nimbus Mono PS
// [urw]", listed once per foundry) left off.
QString familyName(const QString& family);
// The small text under controls.
inline QFont captionFont() { return systemFont(10); }

} // namespace mirovanti
