/*
 * Fits the common browser sheet to CodexSignIn and adds a second way in, a device login with its
 * output shown in the extra rows. The field carries an API key instead of a code. The override of
 * refresh() lets the base update first, then sets the two extra widgets from the model's output
 * and phase.
 */
#include "app/Views/SignIn/CodexSignInSheet.h"

#include "app/Models/CodexProfiles.h"
#include "app/Models/CodexSignIn.h"
#include "app/Style/AppFonts.h"
#include "app/Widgets/ActionButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace mirovanti {

CodexSignInSheet::CodexSignInSheet(const EngineProfile& profile, CodexProfiles& store, QWidget* parent)
    : BrowserSignInSheet(CodexSignIn::make(profile, store), store.displayDirectory(profile),
                         {QStringLiteral("Starting the login server…"),
                          QStringLiteral("Sign in with the ChatGPT account you want for this profile."),
                          QStringLiteral("No ChatGPT subscription? Use an API key instead"), QStringLiteral("sk-…"),
                          QStringLiteral("Use Key"),
                          QStringLiteral("Projects on this profile now run Codex as this account.")},
                         true, parent)
{
    m_deviceOutput = new QLabel;
    m_deviceOutput->setFont(monospacedFont(11));
    m_deviceOutput->setWordWrap(true);
    // Plain text keeps the login's output from being read as rich text if it contains markup.
    m_deviceOutput->setTextFormat(Qt::PlainText);
    m_deviceOutput->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The side margins match signInSheetInset in BrowserSignInSheet.cpp.
    m_deviceOutput->setContentsMargins(22, 0, 22, 14);
    extras()->addWidget(m_deviceOutput);
    m_deviceButton = new ActionButton(QStringLiteral("Use device code instead"), ActionButton::Size::regular);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(22, 0, 22, 14);
    row->addWidget(m_deviceButton);
    row->addStretch(1);
    extras()->addLayout(row);
    connect(m_deviceButton, &QAbstractButton::clicked, this, [this] { model().startDeviceLogin(); });
    refresh();
}

CodexSignIn& CodexSignInSheet::model() const
{
    return static_cast<CodexSignIn&>(flow());
}

void CodexSignInSheet::startFlow()
{
    model().startBrowserLogin();
}

void CodexSignInSheet::tryAgain()
{
    // Try Again takes the browser way, whichever kind of login failed.
    model().startBrowserLogin();
}

void CodexSignInSheet::fieldEdited(const QString& text)
{
    model().setAPIKey(text);
}

bool CodexSignInSheet::canConfirm() const
{
    return model().canSubmitKey();
}

void CodexSignInSheet::confirmField()
{
    model().submitKey();
}

void CodexSignInSheet::refresh()
{
    BrowserSignInSheet::refresh();
    // The label is null until the constructor body has made it; a refresh before that stops after
    // the base's part.
    if (!m_deviceOutput)
        return;
    const auto& output = model().deviceAuthOutput();
    // A code whose sign-in failed is not offered again; the failure says what happened.
    m_deviceOutput->setVisible(output.has_value() && model().phase().kind != BrowserSignIn::Phase::Kind::failed);
    // Unchanged output is not set again, so a refresh leaves the user's selection in the label
    // alone.
    if (output && m_deviceOutput->text() != *output)
        m_deviceOutput->setText(*output);
    // Nor is the device code offered again under its own failure.
    const bool deviceFailed = output.has_value() && model().phase().kind == BrowserSignIn::Phase::Kind::failed;
    // After a failed browser login without device output the button stays, beside Try Again; after
    // a failure with device output it goes.
    m_deviceButton->setVisible(model().phase().kind != BrowserSignIn::Phase::Kind::succeeded && !deviceFailed);
}

} // namespace mirovanti
