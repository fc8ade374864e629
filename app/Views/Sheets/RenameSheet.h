#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mirovanti {

// The one sheet that asks for a name: a heading, a field, Cancel and Save.
// It takes any text, an empty one too: what the name means is the presenter's.
// The presenter keeps the text it edits through `textEdited`, so a cancelled
// sheet leaves what was typed.
class RenameSheet : public QDialog {
    Q_OBJECT
public:
    RenameSheet(const QString& title, const QString& text, std::function<void(const QString&)> onSave,
                QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    // Why a text cannot be saved, shown under the field while it holds it;
    // Save and Return then do nothing. None by default.
    void setRefusal(std::function<std::optional<QString>(const QString&)> refusal);
    QLabel* refusalLine() const { return m_refusalLine; }
    // Calls onSave with the text and closes the sheet; Return does the same.
    void save();

Q_SIGNALS:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void checkText();

    std::function<void(const QString&)> m_onSave;
    std::function<std::optional<QString>(const QString&)> m_refusal;
    QLineEdit* m_field;
    QLabel* m_refusalLine;
    QPushButton* m_saveButton;
};

} // namespace mirovanti
