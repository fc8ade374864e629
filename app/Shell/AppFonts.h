#pragma once

#include <QFont>

namespace mirovanti {

// Fonts sized as the design sizes them: one point is one device-independent
// pixel, whatever the screen's dots per inch.
QFont sizedFont(QFont font, qreal size);
QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospacedSystemFont(qreal size, QFont::Weight weight = QFont::Normal);
// The small text under controls.
inline QFont captionFont() { return systemFont(10); }

} // namespace mirovanti
