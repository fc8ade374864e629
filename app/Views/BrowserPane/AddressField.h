#pragma once

#include <QLineEdit>
#include <functional>
#include <optional>

namespace mirovanti {

// The browser's one-line address text: every focus selects all of it, a
// counter from outside can ask for the focus, typed text is completed inline
// (the remainder after the caret, selected, so typing on replaces it), Return
// submits and keeps the focus, Escape gives the focus up and keeps the text.
class AddressField : public QLineEdit {
    Q_OBJECT
public:
    explicit AddressField(QWidget* parent = nullptr);

    // Asked with the typed text: a full completion of it, or none.
    std::function<std::optional<QString>(const QString&)> completion;
    // Every change of the text the person makes, completion included.
    std::function<void(const QString&)> onTextChange;
    std::function<void()> onSubmit;
    std::function<void(bool focused)> onFocusChange;

    bool isEditing() const { return m_isFocused; }
    // The bound text from outside; ignored while the person edits.
    void setBoundText(const QString& text);
    // Each new value (up or down) asks for the focus with everything selected.
    void setFocusRequest(int request);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void edited(const QString& typed);
    void selectAllLater();

    bool m_isFocused = false;
    int m_lastFocusRequest = 0;
    bool m_isDeleting = false;
    // Changes the person made, so a deferred select-all never swallows typing that came first.
    int m_edits = 0;
};

} // namespace mirovanti
