#pragma once

#include "app/Views/SignIn/BrowserSignInSheet.h"

namespace mirovanti {

class ClaudeSignIn;
class ClaudeProfiles;

// Signs a Claude account in: the browser's approval, or a code pasted from it.
class ClaudeSignInSheet : public BrowserSignInSheet {
    Q_OBJECT
public:
    ClaudeSignInSheet(const EngineProfile& profile, ClaudeProfiles& store, QWidget* parent = nullptr);
    ClaudeSignIn& model() const;

protected:
    void startFlow() override;
    void tryAgain() override;
    void fieldEdited(const QString& text) override;
    bool canConfirm() const override;
    void confirmField() override;
};

} // namespace mirovanti
