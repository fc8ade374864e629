/*
 * Fits the common browser sheet to ClaudeSignIn, passing its hooks on to that model and copying
 * the model's code back into the field.
 */
#include "app/Views/SignIn/ClaudeSignInSheet.h"

#include "app/Models/ClaudeProfiles.h"
#include "app/Models/ClaudeSignIn.h"

#include <QLineEdit>

namespace mirovanti {

ClaudeSignInSheet::ClaudeSignInSheet(const EngineProfile& profile, ClaudeProfiles& store, QWidget* parent)
    : BrowserSignInSheet(ClaudeSignIn::make(profile, store), store.displayDirectory(profile),
                         {QStringLiteral("Opening claude.ai in your browser…"),
                          QStringLiteral("Sign in with the account you want for this profile."),
                          QStringLiteral("Browser didn't come back? Paste the code instead"),
                          QStringLiteral("Authorization code"), QStringLiteral("Continue"),
                          QStringLiteral("Projects on this profile now run Claude Code as this account.")},
                         false, parent)
{
    // The comparison stops the echo: setText() triggers fieldEdited(), which hands the same code
    // back to the model. It also keeps the cursor in place while the user types, since setText()
    // would move it to the end.
    connect(&model(), &BrowserSignIn::changed, this, [this] {
        if (field()->text() != model().code())
            field()->setText(model().code());
    });
    refresh();
}

// The cast holds because the constructor passes the base a flow from ClaudeSignIn::make().
ClaudeSignIn& ClaudeSignInSheet::model() const
{
    return static_cast<ClaudeSignIn&>(flow());
}

void ClaudeSignInSheet::startFlow()
{
    model().start();
}

void ClaudeSignInSheet::tryAgain()
{
    model().start();
}

void ClaudeSignInSheet::fieldEdited(const QString& text)
{
    model().setCode(text);
}

bool ClaudeSignInSheet::canConfirm() const
{
    return model().canSubmit();
}

void ClaudeSignInSheet::confirmField()
{
    model().submitCode();
}

} // namespace mirovanti
