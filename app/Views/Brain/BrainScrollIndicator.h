#pragma once

class QScrollArea;

namespace mirovanti {

// The brain window's scroll areas show a slim indicator without arrows or a
// groove, in the palette's text colour at a low opacity.
void useBrainScrollIndicator(QScrollArea& area);

} // namespace mirovanti
