#pragma once

// Signs one Codex account in through `codex login`: by browser (a login
// server on port 1455), by device code, or with an API key written to the
// CLI's input. Once the CLI has ended the account is confirmed through the
// profile store. Stopping a run frees the login port of what the run started.

#include "app/Models/BrowserSignIn.h"

namespace mirovanti {

class CodexProfiles;

class CodexSignIn : public BrowserSignIn {
    Q_OBJECT
public:
    static std::shared_ptr<CodexSignIn> make(EngineProfile profile, CodexProfiles& store);

    static constexpr quint16 loginPort = 1455;
    static constexpr qsizetype transcriptLimit = 8192;
    static inline const QString missingText = QStringLiteral("The `codex` command wasn't found. Install it and try again.");
    static inline const QString deviceStartText = QStringLiteral("Starting device-code login…");

    const QString& apiKey() const { return m_apiKey; }
    void setAPIKey(const QString& key);
    // The device-code login's output without colour codes; none outside it.
    const std::optional<QString>& deviceAuthOutput() const { return m_deviceAuthOutput; }
    void setDeviceAuthOutput(const std::optional<QString>& text);
    // Awaiting the browser with a key that is not blank.
    bool canSubmitKey() const;

    // A fresh run of `codex` with the arguments; `input`, when given, is
    // written to it and its input then closed.
    void run(const QStringList& arguments, const std::optional<QString>& input = std::nullopt);
    // The browser login, the device-code login.
    void startBrowserLogin();
    void startDeviceLogin();
    // The API-key login with the typed key.
    void submitKey();
    void cancel() override;

    // What a signed-in account shows: its method and masked key, else "Signed in".
    static QString accountText(const QString& method, const std::optional<QString>& maskedKey);
    // The first line beginning "Error:" or "error:".
    static std::optional<QString> failureMessage(const QString& text);
    // The last meaningful line: not a link alone on its line, nor the
    // "Starting local login" banner.
    static std::optional<QString> tail(const QString& text);

Q_SIGNALS:
    // A stopped run's processes that still listened on the login port were signalled.
    void loginPortReleased(const QList<qint32>& signalled);

private:
    CodexSignIn(EngineProfile profile, CodexProfiles& store);

    void consume(const QString& chunk) override;
    void processEnded() override;

    CodexProfiles& m_store;
    QString m_apiKey;
    std::optional<QString> m_deviceAuthOutput;
};

} // namespace mirovanti
