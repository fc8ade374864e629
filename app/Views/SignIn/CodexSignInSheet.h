#pragma once

#include "app/Views/SignIn/BrowserSignInSheet.h"

class QLabel;

namespace mirovanti {

class CodexSignIn;
class CodexProfiles;

// Signs a Codex account in: by the browser, by a device code shown as the
// CLI prints it, or with an API key.
class CodexSignInSheet : public BrowserSignInSheet {
    Q_OBJECT
public:
    CodexSignInSheet(const EngineProfile& profile, CodexProfiles& store, QWidget* parent = nullptr);
    CodexSignIn& model() const;

    QLabel* deviceOutput() const { return m_deviceOutput; }
    ActionButton* deviceButton() const { return m_deviceButton; }

protected:
    void startFlow() override;
    void tryAgain() override;
    void fieldEdited(const QString& text) override;
    bool canConfirm() const override;
    void confirmField() override;
    void refresh() override;

private:
    QLabel* m_deviceOutput = nullptr;
    ActionButton* m_deviceButton = nullptr;
};

} // namespace mirovanti
