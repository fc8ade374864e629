#pragma once

#include <QDialog>
#include <functional>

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
    // Calls onSave with the text and closes the sheet; Return does the same.
    void save();

Q_SIGNALS:
    void textEdited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(const QString&)> m_onSave;
    QLineEdit* m_field;
};

} // namespace mirovanti
