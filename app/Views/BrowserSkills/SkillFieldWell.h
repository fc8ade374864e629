#pragma once

class QWidget;

namespace mirovanti {

// A text field or editor of the skills views on the rounded well of the
// app's search fields, framed by nothing else, so it reads in light and dark.
QWidget* skillFieldWell(QWidget* field, QWidget* parent);

} // namespace mirovanti
