#pragma once

// What the Claude and Codex sign-ins share: the engine's login command run in
// a profile's environment, a phase that alone decides what the sheet shows,
// the sign-in link read from the output, and the confirmation through the
// profile store's published state once the command has ended. Every run has
// a number; output, the end and the confirmation of an earlier run never
// change a newer one.

#include "app/Models/EngineProfileStore.h"

#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class SignInProcess;

class BrowserSignIn : public QObject, public std::enable_shared_from_this<BrowserSignIn> {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { starting, awaitingBrowser, verifying, succeeded, failed };
        Kind kind = Kind::starting;
        QString text; // succeeded: the account; failed: why

        static Phase succeeded(const QString& text) { return {Kind::succeeded, text}; }
        static Phase failed(const QString& text) { return {Kind::failed, text}; }
        bool operator==(const Phase&) const = default;
    };

    static constexpr int confirmIntervalMs = 250;
    static constexpr int confirmChecks = 40;
    static inline const QString timedOutText = QStringLiteral("Timed out waiting for the sign-in to be confirmed.");

    ~BrowserSignIn() override;

    const EngineProfile& profile() const { return m_profile; }
    const Phase& phase() const { return m_phase; }
    const std::optional<QUrl>& authorizeURL() const { return m_authorizeURL; }
    // A command of this flow runs.
    bool isRunning() const { return m_process != nullptr; }
    // The process id of the running command; 0 when none runs.
    qint32 processID() const;
    // Stops the command without a verdict; a confirmation under way goes on.
    virtual void cancel();
    // Opens the link in the browser when it is an http or https address.
    void openInBrowser() const;
    // Puts the link on the clipboard as plain text.
    void copyURL() const;

Q_SIGNALS:
    // The phase, the link or a field the sheet shows changed.
    void changed();

protected:
    explicit BrowserSignIn(EngineProfile profile);
    // A model is shared: a confirmation keeps it alive until its verdict,
    // and it is deleted on the event loop, never inside its own callbacks.
    template <class Flow>
    static std::shared_ptr<Flow> shared(Flow* flow)
    {
        return std::shared_ptr<Flow>(flow, [](Flow* made) { made->deleteLater(); });
    }

    // Begins a new run: any earlier one is cancelled, the phase starts over,
    // the link and the transcript are cleared. False when the command could
    // not be started (the phase tells why).
    bool launch(const QString& executable, const QStringList& arguments, const Environment& environment);
    SignInProcess* process() const { return m_process.get(); }
    virtual void consume(const QString& chunk) = 0;
    virtual void processEnded() = 0;
    void setPhase(const Phase& phase);
    // Takes the first "https://" link of the text once a character ending it
    // has arrived (white space, or one of `ends`).
    void takeLink(const QString& text, const QString& ends = {});
    // Asks for the verdict every 0.25 s, at most 40 times, while this run is
    // the current one; a verdict becomes the phase, and none at the end the
    // time-out.
    void confirm(std::function<std::optional<Phase>()> verdict);
    void forgetProcess();
    // The output's lines split at line feeds, empty pieces dropped, spaces and tabs trimmed.
    static QStringList outputLines(const QString& text);

    EngineProfile m_profile;
    QString m_transcript;

private:
    Phase m_phase;
    std::optional<QUrl> m_authorizeURL;
    std::unique_ptr<SignInProcess, void (*)(SignInProcess*)> m_process;
    quint64 m_run = 0;
};

} // namespace mirovanti
