#pragma once

class QScrollArea;
class QWidget;

namespace mirovanti {

// A scroll area around `content` with no frame, no scroll bars and no
// background of its own: the card behind shows through the rows, and the
// content is as wide as the area.
QScrollArea* bareScrollArea(QWidget* content, QWidget* parent);

} // namespace mirovanti
