#pragma once

// Signs an agy account in with agy itself running in a terminal in the sheet:
// the person picks Google sign-in there and finishes in the browser or pastes
// the code into the field below, which types it into agy. The sheet closes
// itself 1.5 s after agy has logged the sign-in.

#include "app/Models/EngineProfileStore.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;

namespace mirovanti {

class ActionButton;
class AppTerminalView;
class GeminiProfiles;
class GeminiSignIn;
class SignInSpinner;
class SymbolView;
class TerminalContainerView;

class GeminiSignInSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int closeDelayMs = 1500;
    static constexpr int terminalWidth = 660;
    static constexpr int terminalHeight = 380;

    // `onSuccess` runs once, when the account has signed in.
    GeminiSignInSheet(const EngineProfile& profile, GeminiProfiles& store, std::function<void()> onSuccess = {},
                      QWidget* parent = nullptr);
    ~GeminiSignInSheet() override;

    GeminiSignIn& model() const { return *m_model; }
    AppTerminalView* terminal() const { return m_terminal; }
    QLineEdit* codeField() const { return m_code; }
    ActionButton* submitButton() const { return m_submit; }
    ActionButton* cancelButton() const { return m_cancel; }
    ActionButton* doneButton() const { return m_done; }
    QLabel* statusText() const { return m_status; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyAppearance();
    void submit();

    std::function<void()> m_onSuccess;
    AppTerminalView* m_terminal;
    TerminalContainerView* m_container;
    GeminiSignIn* m_model;
    SignInSpinner* m_spinner;
    SymbolView* m_symbol;
    QLabel* m_status;
    QLineEdit* m_code;
    ActionButton* m_submit;
    ActionButton* m_cancel;
    ActionButton* m_done;
    bool m_notifiedSuccess = false;
};

} // namespace mirovanti
