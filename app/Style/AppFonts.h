#pragma once

#include <QFont>

namespace mirovanti {

// Fonts sized as the design sizes them: one point is one device-independent
// pixel, whatever the screen's dots per inch, so they follow the desktop's
// font scaling.
QFont sizedFont(QFont font, qreal size);
// The application's font at a size and weight (main thread only: made once each).
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(qreal size, QFont::Weight weight = QFont::Normal);
// The small text under controls.
inline QFont captionFont() { return systemFont(10); }

} // namespace mirovanti
