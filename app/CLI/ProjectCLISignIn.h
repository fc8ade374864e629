#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <functional>
#include <optional>

namespace mirovanti {

class ProjectCLIs;
class TerminalSession;

// One attempt at a project tool's own sign-in command, run in a terminal with
// the project's isolated configuration. What the command prints gives the
// device code and the sign-in address; the terminal is asked for when the
// command waits for typed input or prints nothing recognisable for 2 s; its
// end decides the outcome, has the logins service capture the new token and
// probes the project's tools again. The flow never types into the terminal.
// Main thread only; every change of the fields below is announced by `changed`.
class ProjectCLISignIn : public QObject {
    Q_OBJECT
public:
    // Where the command runs: a session, and what holds it (the view that
    // shows it, or the session itself). The flow deletes the holder.
    struct Terminal {
        TerminalSession* session = nullptr;
        QObject* holder = nullptr;
    };
    // A session without a view.
    static Terminal bareTerminal();

    static constexpr std::chrono::milliseconds fallbackDelay {2000};
    // User-perceived characters of output kept and searched.
    static constexpr qsizetype outputLimit = 16384;
    // User-perceived characters of an output line taken as the failure message.
    static constexpr qsizetype messageLimit = 240;

    ProjectCLISignIn(QString cliID, QUuid projectID, QString name, ProjectCLIs& clis, QString projectName,
                     bool preview, Terminal terminal, QObject* parent = nullptr);
    // A command still running is stopped as by cancel(), without a word.
    ~ProjectCLISignIn() override;

    // Runs `check` once `delay` has passed on a monotonic clock, on the main
    // thread; tests run it when they choose.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> check)> schedule;

    const QUuid& id() const { return m_id; }
    const QString& cliID() const { return m_cliID; }
    const QUuid& projectID() const { return m_projectID; }
    const QString& name() const { return m_name; }
    const QString& projectName() const { return m_projectName; }
    bool preview() const { return m_preview; }
    ProjectCLIs& clis() const { return m_clis; }
    // None once the holder was deleted elsewhere.
    TerminalSession* terminal() const;
    QObject* terminalHolder() const { return m_holder; }

    bool terminalExpanded() const { return m_terminalExpanded; }
    void setTerminalExpanded(bool expanded);
    bool succeeded() const { return m_succeeded; }
    bool finished() const { return m_finished; }
    const std::optional<QString>& deviceCode() const { return m_deviceCode; }
    const std::optional<QUrl>& browserURL() const { return m_browserURL; }
    const std::optional<QString>& message() const { return m_message; }
    bool started() const { return m_started; }
    bool cancelled() const { return m_cancelled; }
    // The tail of what the command printed, escape sequences included.
    const QString& output() const { return m_output; }

    // Launches the command once per attempt; a tool that cannot sign in here
    // finishes at once with "Sign-in is unavailable for this CLI on this host.".
    void start();
    // Ends a running attempt's whole process group (SIGTERM, SIGKILL 2 s
    // later to what is left); its end is then ignored.
    void cancel();
    // A finished attempt, cleared (the terminal too) and started again.
    void retry();
    // One decoded piece of output.
    void consume(const QString& text);

Q_SIGNALS:
    void changed();

private:
    void processEnded(std::optional<int> code);
    void fallbackCheck(quint64 attempt);
    void stopProcess();

    const QUuid m_id = QUuid::createUuid();
    const QString m_cliID;
    const QUuid m_projectID;
    const QString m_name;
    ProjectCLIs& m_clis;
    const QString m_projectName;
    const bool m_preview;
    QPointer<TerminalSession> m_session;
    QPointer<QObject> m_holder;

    bool m_terminalExpanded = false;
    bool m_succeeded = false;
    bool m_fallbackPending = false;
    std::optional<QString> m_deviceCode;
    std::optional<QUrl> m_browserURL;
    bool m_finished = false;
    std::optional<QString> m_message;
    bool m_started = false;
    bool m_cancelled = false;
    QString m_output;
    // Kept across reads, so a character split between two reads stays whole.
    QStringDecoder m_decoder {QStringDecoder::Utf8};
    // Counts starts, so the late end of an earlier attempt is never taken for this one's.
    quint64 m_attempt = 0;
};

} // namespace mirovanti
