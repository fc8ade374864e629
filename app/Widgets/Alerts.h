#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace mirovanti {

class ActionButton;

// A modal warning of the app over the window: its message, the sentences
// under it and width enough that a short sentence stays on one line. The
// caller adds the buttons and owns the box.
QMessageBox* makeWarningAlert(const QString& message, const QString& informative, QWidget* parent);

// The app's one rule for an alert's destructive buttons: drawn red and never
// the default, so Return takes the cancelling button. Call once the box has
// its buttons; a default the caller chose that is not destructive stays.
void markDestructiveButtons(QMessageBox* box);

// Adds one of the app's own buttons to an alert, in the role. The default one
// is filled with the accent and Return presses it wherever the focus is;
// Escape keeps to the alert's escape button.
ActionButton* addAlertButton(QMessageBox* box, const QString& title, QMessageBox::ButtonRole role, bool isDefault);

} // namespace mirovanti
