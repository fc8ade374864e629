#pragma once

// What the selected project's workspace does besides drawing: it starts the
// project's terminals and marks the visible ones, wires the browser tabs,
// gives the keyboard to what its view mode shows, polls usage limits, holds
// its sheets, the focused pane slot and the bindings its header uses, and
// reacts to every change of its project. The pane view (ProjectDetailView)
// draws from it and calls it.

#include "app/Design/WorkTab.h"
#include "core/Harness/HarnessProvider.h"
#include "app/Models/PaneLayout.h"
#include "app/Models/Project.h"
#include "app/Models/SessionSpec.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>

class QWidget;
#include <memory>
#include <optional>
#include <vector>

namespace mirovanti {

class AppSettings;
class GitStatusModel;
class ProjectStore;
class TerminalController;
class TerminalRegistry;
class WebRegistry;

class ProjectWorkspace : public QObject {
    Q_OBJECT
public:
    // A sheet over the workspace; one at a time, known by its identity.
    struct Sheet {
        enum class Kind { renameSession, runCommand, claudeSignIn, codexSignIn, geminiSignIn };
        Kind kind = Kind::runCommand;
        std::optional<SessionSpec> session; // the session a rename sheet renames
        QUuid profileID;                    // the account a sign-in sheet signs in

        static Sheet renameSession(const SessionSpec& session) { return {Kind::renameSession, session, {}}; }
        static Sheet runCommand() { return {Kind::runCommand, std::nullopt, {}}; }
        // The engine's sign-in sheet for one of its accounts.
        static Sheet signIn(HarnessProvider engine, const QUuid& profileID);
        // The engine of a sign-in sheet.
        std::optional<HarnessProvider> signInEngine() const;
        // "rename-<session id>", "run", or "signIn-", "codexSignIn-" or
        // "geminiSignIn-" and the account's id; another identity is another sheet.
        QString identity() const;
        bool operator==(const Sheet&) const = default;
    };

    static constexpr int usagePollSeconds = 60;

    // `refreshAccounts` false: this workspace never polls usage.
    ProjectWorkspace(ProjectStore& store, TerminalRegistry& terminals, WebRegistry& web, AppSettings& settings,
                     bool refreshAccounts, QObject* parent = nullptr);
    ~ProjectWorkspace() override;

    ProjectStore& store() const { return m_store; }
    TerminalRegistry& terminals() const { return m_terminals; }
    WebRegistry& web() const { return m_web; }
    bool refreshAccounts() const { return m_refreshAccounts; }
    GitStatusModel& git() const { return *m_git; }

    // ---- The project ---------------------------------------------------------------

    const QUuid& projectID() const { return m_projectID; }
    // Shows another project: its sheet closes and the sheets' texts clear.
    void setProjectID(const QUuid& projectID);
    // The store's current copy; none once the store no longer holds it.
    std::optional<Project> project() const;

    // ---- Life on screen ----------------------------------------------------------------

    // The workspace comes on screen: git follows the folder, the terminals
    // start, the browser is prepared, the keyboard goes to the view mode's
    // content and the usage polling starts.
    void appear();
    // Stops the polling; terminals and web views live on in their registries.
    void disappear();
    bool isShown() const { return m_shown; }

    // ---- What the workspace does -----------------------------------------------------------

    // Creates and starts the terminal of every session that has none.
    void spawnMissingTerminals();
    // Marks the terminals of the panes on screen visible (none while the
    // studio or the meeting covers them) and their output seen.
    void updateVisibility();
    // Pauses the media of every browser tab not on screen (of every tab with `pauseAll`).
    void pauseHiddenBrowserTabs(bool pauseAll);
    // In the browser mode: a tab exists, the selected one is live and wired,
    // and so are the tabs already live.
    void prepareBrowserIfNeeded();
    // On the next turn of the event loop, gives the keyboard to the selected
    // terminal (as it comes on screen, when it is on its way), web view or
    // editor text of the view mode; nothing while the studio or the meeting is open.
    void focusSelected();
    // Asks for fresh usage limits of the engines' accounts of the project.
    void refreshUsage(const std::vector<HarnessProvider>& engines);

    // ---- Derived values --------------------------------------------------------------------

    bool isStudioOpen() const;
    bool isMeetingOpen() const;
    bool remoteHostConnected() const;
    // The engines the project's roster runs, in the order claude, codex, gemini.
    std::vector<HarnessProvider> visibleEngines() const;
    // Changes whenever a terminal appearance setting changes.
    QString appearanceToken() const;
    // Changes whenever the usage to poll changes: project, host, engines, accounts.
    QString usagePollKey() const;
    const QSet<QUuid>& openedDesignProjects() const { return m_openedDesignProjects; }
    const QSet<QUuid>& openedMeetProjects() const { return m_openedMeetProjects; }

    // ---- Sheets ----------------------------------------------------------------------------------

    const std::optional<Sheet>& sheet() const { return m_sheet; }
    // A rename sheet starts from the session's title.
    void setSheet(const std::optional<Sheet>& sheet);
    QString renameText;
    QString commandText;
    // The rename sheet's save: the session gets the name (trimmed; a blank one changes nothing).
    void saveSessionRename(const QString& name);
    // The command sheet's run: a new command session of the project, selected.
    void runCommand(const QString& command);

    // ---- Bindings of the header and the tab bars ---------------------------------------------

    // The meeting, else the studio, else terminals or the agent by view mode.
    WorkTab tab() const;
    void setTab(WorkTab tab);
    PaneLayout layout() const;
    void setLayout(PaneLayout layout);
    // The session whose rename sheet is open.
    std::optional<SessionSpec> renamingSession() const;
    void setRenamingSession(const std::optional<SessionSpec>& session);

    // ---- Panes -----------------------------------------------------------------------------------

    // The empty pane slot the person clicked last; none once a terminal takes the focus.
    const std::optional<int>& focusedEmptySlot() const { return m_focusedEmptySlot; }
    void focusEmptySlot(int slot);
    // The selected session's terminal; none while an empty slot has the focus.
    TerminalController* selectedController() const;
    // Whether a pane slot, showing the session or empty, has the focus.
    bool isPaneFocused(int slot, const std::optional<SessionSpec>& session) const;
    // A terminal pane took the focus: its session becomes the selected one.
    void focusSession(const QUuid& sessionID);
    // Appends a session of the kind (uniquely titled) and selects it; none
    // once the project is gone.
    std::optional<SessionSpec> addSession(const SessionSpec::Kind& kind);
    // A Claude Code session in the planning role, titled "plan" (made unique).
    std::optional<SessionSpec> addPlanningSession();
    // An empty pane's button: the slot's focus ends and a session is added.
    void addSessionFromEmptyPane(const SessionSpec::Kind& kind);
    // Runs the selected session again in a reset terminal once its old program ended.
    void restartSelected();

Q_SIGNALS:
    // Something the pane shows may have changed.
    void changed();
    void sheetChanged();
    // One account's usage limits are wanted now (a recent reading may serve).
    void usageRefreshRequested(mirovanti::HarnessProvider provider, const QUuid& profileID);
    // A server project's accounts: an engine given no name is not read; an
    // empty name is the engine's default account.
    void remoteUsageRefreshRequested(const QString& hostID, const std::optional<QString>& claude,
                                     const std::optional<QString>& codex, bool gemini);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The values whose changes the workspace reacts to.
    struct Watched {
        bool hostConnected = false;
        bool studio = false;
        bool meeting = false;
        std::optional<QUuid> selectedSession;
        PaneLayout layout = PaneLayout::single;
        ProjectViewMode viewMode = ProjectViewMode::agent;
        QList<QUuid> tabIDs;
        std::optional<QUuid> selectedTab;
        QList<QUuid> sessionIDs;
        QString appearance;
        QString usageKey;
        bool operator==(const Watched&) const = default;
    };
    Watched watched() const;
    // Runs the reactions to what changed since the last look.
    void observe();
    void trackGit();
    void restartUsagePolling();
    void pollUsage();

    ProjectStore& m_store;
    TerminalRegistry& m_terminals;
    WebRegistry& m_web;
    AppSettings& m_settings;
    const bool m_refreshAccounts;
    std::unique_ptr<GitStatusModel> m_git;
    QUuid m_projectID;
    bool m_shown = false;
    Watched m_watched;
    std::optional<Sheet> m_sheet;
    std::optional<int> m_focusedEmptySlot;
    QSet<QUuid> m_openedDesignProjects;
    QSet<QUuid> m_openedMeetProjects;
    QTimer m_usageTimer;
    // The terminal the last focus step found still off screen: it takes the
    // keyboard as it comes on screen.
    QPointer<QWidget> m_focusWhenShown;
};

} // namespace mirovanti
