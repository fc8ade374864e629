#pragma once

// Signs one agy account in by running agy itself in a terminal: the person
// picks Google sign-in in agy, and the flow watches agy's log files in the
// account's home for the line that says it signed in; then agy is stopped
// and the account's e-mail recorded. Only lines logged after the start count.

#include "app/Models/GeminiProfiles.h"

#include <QObject>
#include <QTimer>

namespace mirovanti {

class TerminalSession;

class GeminiSignIn : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { succeeded, failed, running };
        Kind kind = Kind::running;
        QString text; // succeeded: the e-mail address; failed: why
        bool operator==(const Phase&) const = default;
    };

    static constexpr int checkIntervalMs = 2000;
    static inline const QString missingText = QStringLiteral("The `agy` command wasn't found. Install it and try again.");
    static inline const QString closedText
        = QStringLiteral("agy closed before sign-in completed. Close this window and try again.");

    // agy runs in `terminal`, which outlives the flow.
    GeminiSignIn(EngineProfile profile, TerminalSession& terminal, GeminiProfiles& store, QObject* parent = nullptr);

    const Phase& phase() const { return m_phase; }
    const EngineProfile& profile() const { return m_profile; }
    // The account's private home, else the person's own.
    QString home() const;
    bool isProcessRunning() const { return m_processRunning; }

    // Starts agy; at most once per flow.
    void start();
    // Reads the logs for a sign-in made since the start.
    void checkSignIn();
    // Stops the checks and agy; a later start does nothing.
    void cancel();
    // Types the code into agy while it runs and nothing is decided.
    void submitCode(const QString& code);
    // Types a code into a terminal: trimmed, bracketed when the program asked
    // for bracketed pastes, then a carriage return; a blank one is not sent.
    static void submitCode(const QString& code, TerminalSession& terminal);

Q_SIGNALS:
    void changed();

private:
    void processTerminated();
    void setPhase(const Phase& phase);

    EngineProfile m_profile;
    TerminalSession& m_terminal;
    GeminiProfiles& m_store;
    Phase m_phase;
    GeminiProfiles::LogOffsets m_logOffsets;
    QTimer m_timer;
    bool m_started = false;
    bool m_processRunning = false;
};

} // namespace mirovanti
