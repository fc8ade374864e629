#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace mirovanti {

// Asks for a command line to run as a new session in the project folder.
// The typed text belongs to the presenter (`textEdited`), so closing the
// sheet without running keeps it for the next time.
class CommandPromptSheet : public QDialog {
    Q_OBJECT
public:
    CommandPromptSheet(const QString& text, std::function<void(const QString&)> onRun, QWidget* parent = nullptr);

    // The command without spaces and tabs around it; line breaks stay.
    static QString trimmedCommand(const QString& text);

    QLineEdit* field() const { return m_field; }
    QPushButton* runButton() const { return m_run; }
    // Runs a command that is not blank, empties the text and closes the sheet.
    void run();

Q_SIGNALS:
    void textEdited(const QString& text);

private:
    std::function<void(const QString&)> m_onRun;
    QLineEdit* m_field;
    QPushButton* m_run;
};

} // namespace mirovanti
