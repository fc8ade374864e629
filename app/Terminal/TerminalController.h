#pragma once

// One live terminal session of a project: its view, the program running in it
// (the login shell, or an agent CLI inside it, here or over ssh on the
// project's host) and the state the rest of the app watches. The registry
// creates and keeps one per session; the canvas design agent makes its own.
// Lives on the main thread.

#include "core/Foundation/Environment.h"
#include "core/Harness/HarnessProvider.h"
#include "app/Models/SessionSpec.h"
#include "app/Host/RemoteProjectCLIs.h"

#include <QObject>
#include <QTimer>
#include <QUuid>
#include <memory>
#include <optional>

namespace mirovanti {

class AppTerminalView;
struct HostConnectionState;
struct HostRecord;

class TerminalController : public QObject {
    Q_OBJECT
public:
    // Creates the view (800 × 480) and listens to it; applies nothing and starts nothing.
    TerminalController(const QUuid& sessionID, const QUuid& projectID, const SessionSpec::Kind& kind,
                       const QString& workingDirectory, const std::optional<QUuid>& claudeProfileID,
                       const std::optional<SessionRole>& role, HarnessProvider provider,
                       const std::optional<QUuid>& engineProfileID, const std::optional<QString>& hostID,
                       QObject* parent = nullptr);
    // Owners terminate a running session before they let it go.
    ~TerminalController() override;

    const QUuid& sessionID() const { return m_sessionID; }
    const QUuid& projectID() const { return m_projectID; }
    const QString& workingDirectory() const { return m_workingDirectory; }
    // Where the next start runs: a folder prepared after the session was made.
    void setWorkingDirectory(const QString& folder) { m_workingDirectory = folder; }
    const SessionSpec::Kind& kind() const { return m_kind; }
    const std::optional<SessionRole>& role() const { return m_role; }
    const std::optional<QUuid>& claudeProfileID() const { return m_claudeProfileID; }
    HarnessProvider provider() const { return m_provider; }
    const std::optional<QUuid>& engineProfileID() const { return m_engineProfileID; }
    const std::optional<QString>& hostID() const { return m_hostID; }
    AppTerminalView* termView() const { return m_termView.get(); }

    // The window title the program set; none when empty.
    const std::optional<QString>& reportedTitle() const { return m_reportedTitle; }
    // The program runs (also while its start waits: for a remote host's
    // tools, for a design session's codebase).
    bool isRunning() const { return m_isRunning; }
    // A project's agent tab whose engine has ended: only its shell is left,
    // with nothing running under it, so a quit cuts nothing off.
    bool isAgentTabAtRest() const;
    // A project's agent tab whose engine ended and in whose shell the person
    // entered a line: a shell of theirs, named and counted as one.
    bool isShellNow() const { return m_isShellNow; }
    // How the last program ended: its exit status, or minus the signal that
    // stopped it; none while running or before the first run.
    const std::optional<qint32>& exitCode() const { return m_exitCode; }
    // Output arrived while the session's pane was not shown.
    bool hasUnseenOutput() const { return m_hasUnseenOutput; }
    void clearUnseenOutput();
    // Written by the view that lays out the project's panes.
    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible) { m_isVisible = visible; }
    // The view draws with QPainter; no accelerated renderer is offered, so this stays false.
    bool isUsingMetal() const { return m_isUsingMetal; }
    // Factor on the configured font size (0.82 in the compact panel beside a chat); applyAppearance() uses it.
    double fontScale() const { return m_fontScale; }
    void setFontScale(double scale) { m_fontScale = scale; }

    // Starts the session unless it runs.
    void start();
    // Stops a running session with SIGTERM.
    void terminate();
    // Terminate when running, reset the emulator, start again; the new
    // program starts once the old one has ended.
    void restart();
    // The last non-empty-ended lines of the terminal's text, each trimmed.
    QString recentOutput(int lines) const;
    // Theme, font, colours and background from the settings.
    void applyAppearance();
    void configureRenderer();
    // A new Claude account; a running Claude Code session restarts under it.
    void applyClaudeProfile(const std::optional<QUuid>& profileID);

    // ---- Launch commands and environment ----------------------------------------------------

    struct Launch {
        QString executable;
        QStringList arguments;
        bool operator==(const Launch&) const = default;
    };

    // The arguments of the local shell: a login shell (a shell named bash on
    // its start-up file), with the agent or command run in it and a fresh
    // shell after it. `codebase` is the design agent's reference
    // codebase, as designCodebase read it.
    QStringList launchArguments(const QString& shell, const std::optional<QString>& codebase = std::nullopt) const;
    // The child's environment.
    Environment environment() const;
    // What a remote session runs: ssh through the host's control connection,
    // or a script that prints why it cannot and ends with status 1.
    Launch remoteLaunch(const HostRecord* host, const HostConnectionState& state,
                        const RemoteProjectCLIs::TerminalEnvironment& toolEnvironment) const;
    // The same for the host as it is now, once its server project's tool
    // environment is known (a folder no project has loads none).
    QFuture<Launch> remoteLaunch();

    // Variables a terminal never inherits from the app (besides every ITERM_ one).
    static const QStringList& inheritedNoise();
    // The folder of the zsh wrapper, written afresh; none when it cannot be written.
    static std::optional<QString> promptDirectory();
    // The file bash starts on in place of a login shell's start, written
    // afresh; none when it cannot be written (bash then starts with -l).
    static std::optional<QString> bashStartupFile();
    // The file every other POSIX shell reads through ENV as it starts
    // interactively, written afresh; none when it cannot be written.
    static std::optional<QString> posixStartupFile();
    static QStringList toolDirectories(const std::optional<SessionRole>& role, const QUuid& projectID);
    // `PATH="<tools>:<engine folder>:$PATH" `, or empty without tool folders.
    // `engine`, when given, is a program name ("claude", "codex", "agy"):
    // the folder where the engine status found it comes before the login
    // shell's own search path, which may not list it.
    static QString toolPathPrefix(const std::optional<SessionRole>& role, const QUuid& projectID,
                                  const QString& engine = {});
    // A backslash before every ", \, $ and `.
    static QString doubleQuoteSafe(const QString& text);
    // `CODEX_HOME='…' ` or agy's `HOME='…' ` selecting the account; empty for the default account and for Claude.
    static QString engineAccountPrefix(HarnessProvider provider, const std::optional<QUuid>& profileID,
                                       const QString& workingDirectory);
    // The Claude Code command line with its flags and system prompt file; a
    // design session's may read `codebase` too.
    static QString claudeCommand(const std::optional<SessionRole>& role, const QUuid& projectID,
                                 const QString& workingDirectory,
                                 const std::optional<QString>& codebase = std::nullopt);
    // The reference codebase a design session in `workingDirectory` may
    // read, while its folder exists: read on the host layer's pool in the
    // canvas's file turns, after the writes asked before, so a codebase just
    // chosen is the one read.
    static QFuture<std::optional<QString>> designCodebase(const QString& workingDirectory);
    static QString interactiveCommand(HarnessProvider provider, const std::optional<QString>& model,
                                      const std::optional<QString>& prompt);
    // The engine a command line's first word names: "codex" or "agy".
    static std::optional<HarnessProvider> commandProvider(const QString& command);
    static std::optional<QString> remoteCommand(const SessionSpec::Kind& kind, HarnessProvider provider);

Q_SIGNALS:
    void reportedTitleChanged();
    void isRunningChanged();
    void exitCodeChanged();
    void hasUnseenOutputChanged();
    // After any of the above.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An agent tab's engine has ended: only its shell runs.
    bool engineEnded() const;
    void startRemote();
    void startLocal(const std::optional<QString>& codebase);
    void setRunning(bool running);
    void setExitCode(const std::optional<qint32>& code);
    void setReportedTitle(const std::optional<QString>& title);
    void outputArrived();

    const QUuid m_sessionID;
    const QUuid m_projectID;
    const SessionSpec::Kind m_kind;
    QString m_workingDirectory;
    std::optional<QUuid> m_claudeProfileID;
    const std::optional<SessionRole> m_role;
    const HarnessProvider m_provider;
    const std::optional<QUuid> m_engineProfileID;
    const std::optional<QString> m_hostID;
    std::unique_ptr<AppTerminalView> m_termView;

    std::optional<QString> m_reportedTitle;
    bool m_isRunning = false;
    std::optional<qint32> m_exitCode;
    bool m_hasUnseenOutput = false;
    bool m_isShellNow = false;
    bool m_isVisible = true;
    // What the terminal showed when it was last resized while hidden: the
    // program draws itself again at the new size, and output that leaves
    // this as it was is no output to see.
    std::optional<QString> m_textAtResize;
    QTimer m_shownNote;
    bool m_isUsingMetal = false;
    double m_fontScale = 1;
    // Counts starts that wait (for a remote host's tools, for a design
    // session's codebase), so one terminated while it waits never launches.
    quint64 m_waitingStart = 0;
};

} // namespace mirovanti
