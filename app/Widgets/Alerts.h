#pragma once

#include <QString>

class QMessageBox;
class QWidget;

namespace mirovanti {

// A modal warning of the app over the window: its message, the sentences
// under it and width enough that a short sentence stays on one line. The
// caller adds the buttons and owns the box.
QMessageBox* makeWarningAlert(const QString& message, const QString& informative, QWidget* parent);

} // namespace mirovanti
