#pragma once

#include "core/Engines/RemoteSignInScreen.h"
#include "app/Harness/Remote/RemoteEngineSignInTarget.h"

#include <QObject>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class HostdClient;
struct HostdEngineSignInState;

// One sign-in of an engine account on a server: the host daemon runs the
// engine's own login in a terminal there, this follows it twice a second,
// draws its output on a screen here, opens its sign-in page once and sends
// the person's keys and pasted code. Main thread; one per presentation of
// the sheet.
class RemoteEngineSignIn : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { starting, running, verifying, succeeded, failed, needsHostUpdate, offline };
        Kind kind = Kind::starting;
        std::optional<QString> account; // succeeded: as the server reported it
        QString message;                // failed: the sentence shown

        static Phase failed(const QString& message) { return {Kind::failed, std::nullopt, message}; }
        bool isFinished() const
        {
            return kind != Kind::starting && kind != Kind::running && kind != Kind::verifying;
        }
        bool operator==(const Phase&) const = default;
    };

    // `client`: the daemon client of the host's live connection; none offline.
    RemoteEngineSignIn(RemoteEngineSignInTarget target, HostdClient* client, QObject* parent = nullptr);
    ~RemoteEngineSignIn() override;

    const RemoteEngineSignInTarget& target() const { return m_target; }
    const Phase& phase() const { return m_phase; }
    // The address the server reported, shown as text.
    const std::optional<QUrl>& url() const { return m_url; }
    // The same address when it may be opened: an http or https page fit for the engine.
    const std::optional<QUrl>& page() const { return m_page; }
    const std::optional<QString>& deviceCode() const { return m_deviceCode; }
    bool wantsCode() const { return m_wantsCode; }
    bool codeSent() const { return m_codeSent; }
    const QString& screen() const { return m_screen; }
    const QString& code() const { return m_code; }
    void setCode(const QString& code);
    bool showsOutput() const { return m_showsOutput; }
    void setShowsOutput(bool shows);
    const std::optional<QUuid>& signInID() const { return m_signInID; }
    qint64 offset() const { return m_offset; }

    // How a page is opened; the system's handler by default.
    std::function<void(const QUrl&)> openURL;
    // Runs once each time the sign-in succeeds.
    std::function<void()> onSucceeded;
    std::chrono::milliseconds pollInterval {500};

    // Asks the host to start the login; nothing while one runs or has answered.
    void start();
    // Raw bytes typed to the engine, while it runs.
    void send(const QByteArray& bytes);
    bool canSubmitCode() const;
    void submitCode();
    // Starts over after a finished phase.
    void retry();
    // Stops following and asks the host to stop a sign-in still under way.
    void cancel();

    // The sentence of an error.
    static QString describe(const std::exception_ptr& error);

Q_SIGNALS:
    void changed();

private:
    void apply(const HostdEngineSignInState& state);
    void pollLater(int run, int failures);
    void pollFailed(int run, int failures, const std::exception_ptr& error);
    // The client while it is still the host's live one: a lost connection deletes it.
    HostdClient* liveClient() const;
    void setPhase(const Phase& phase);

    RemoteEngineSignInTarget m_target;
    HostdClient* m_client;
    Phase m_phase;
    std::optional<QUrl> m_url;
    std::optional<QUrl> m_page;
    std::optional<QString> m_deviceCode;
    bool m_wantsCode = false;
    bool m_codeSent = false;
    QString m_screen;
    QString m_code;
    bool m_showsOutput = false;
    std::optional<QUuid> m_signInID;
    qint64 m_offset = 0;
    bool m_openedPage = false;
    // The start-and-poll run under way; a cancel or retry makes its replies stale.
    bool m_polling = false;
    int m_run = 0;
    std::unique_ptr<RemoteSignInScreen> m_screenBuffer;
};

} // namespace mirovanti
