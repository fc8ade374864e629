#pragma once

// Signs one Claude account in through `claude auth login --claudeai`: the
// link the CLI prints, a code pasted into its input, and, once it has ended,
// the account confirmed through the profile store.

#include "app/Models/BrowserSignIn.h"

namespace mirovanti {

class ClaudeProfiles;

class ClaudeSignIn : public BrowserSignIn {
    Q_OBJECT
public:
    static std::shared_ptr<ClaudeSignIn> make(EngineProfile profile, ClaudeProfiles& store);

    static inline const QString missingText = QStringLiteral("The `claude` command wasn't found. Check Settings → Claude.");

    const QString& code() const { return m_code; }
    void setCode(const QString& code);
    // Awaiting the browser with a code that is not blank.
    bool canSubmit() const;
    // A fresh run of the CLI (the earlier one is stopped).
    void start();
    // Writes the trimmed code and a line feed to the CLI.
    void submitCode();

    // The first line reporting a failure ("Login failed…", "Error:…").
    static std::optional<QString> failureMessage(const QString& text);
    // The last meaningful line, without the prompt, links and browser notes.
    static std::optional<QString> tail(const QString& text);

private:
    ClaudeSignIn(EngineProfile profile, ClaudeProfiles& store);

    void consume(const QString& chunk) override;
    void processEnded() override;

    ClaudeProfiles& m_store;
    QString m_code;
    bool m_didSubmitCode = false;
};

} // namespace mirovanti
