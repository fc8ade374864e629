#pragma once

#include "app/Models/Project.h"
#include "app/System/AppSection.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QMenu;
class QMenuBar;

namespace mirovanti {

class AppDelegate;
class EditorDocument;
class ProjectStore;
class TerminalController;
class WebController;

// The application's menu commands: the items it adds to the standard menus
// and its own "Apps" and "Session" menus. Titles, enabled states and actions
// are derived from the shared stores whenever they change; each action works
// out its context again before it acts.
class AppCommands : public QObject {
    Q_OBJECT
public:
    AppCommands(ProjectStore& store, AppDelegate& delegate, QMenuBar& menuBar);

    // An item by its name ("newTab", "close", "panel.terminal", "tab3", ...).
    QAction* action(const QString& name) const { return m_actions.value(name); }

    // ---- Context, computed afresh each time -----------------------------------
    AppSection section() const;
    std::optional<Project> project() const;
    bool designIsVisible() const;
    QString newTabTitle() const;
    QString closeTitle() const;
    static std::optional<QString> currentEditorPath(const Project& project);
    EditorDocument* document() const;
    WebController* webController() const;
    TerminalController* controller() const;
    bool editorShowsAgent() const;

    // ---- Operations of the Session menu ------------------------------------------
    void cycleTab(int step);
    void selectTab(int index);

    // Titles and enabled states from the context now.
    void refresh();

private:
    QAction* add(QMenu& menu, const QString& name, const QString& title, const QKeySequence& shortcut,
        std::function<void()> run);
    // A menu of the bar that closes gives the keyboard back to where it was before the bar took it.
    void returnFocusAfter(QMenuBar& menuBar);
    void buildApplicationMenu(QMenu& menu);
    void buildFileMenu(QMenu& menu);
    void buildEditMenu(QMenu& menu);
    void buildViewMenu(QMenu& menu);
    void buildAppsMenu(QMenu& menu);
    void buildSessionMenu(QMenu& menu);
    void buildHelpMenu(QMenu& menu);
    void observe();
    bool editorContext() const;
    // Each item's own shortcuts; the items show and take them in the form
    // that works where the focus is (TerminalKeys).
    void setOwnShortcuts(const QString& name, const QList<QKeySequence>& keys);
    void applyShortcuts();

    // Actions.
    void openProjectSettings();
    void newProject();
    void toggleBrowserView();
    void toggleEditorView();
    void toggleTasksView();
    void toggleView(ProjectViewMode mode);
    void showAgent();
    void toggleEditorShowsAgent();
    void newArea();
    void newTab();
    void goToProject();
    void quickOpen();
    void newShellSession();
    void save();
    void saveAll();
    void revertToSaved();
    void close();
    void reloadOrRestart();
    void openLocation();
    void clearScreen();
    void toggleComment();
    void checkForUpdates();
    void openClaudeAccounts();
    void openCodexAccounts();
    void openGeminiAccounts();
    void openManager();
    void toggleMacAgent();
    void quit();
    void toggleBrowserColumn();
    void increaseFontSize();
    void decreaseFontSize();
    void stepFontSize(double step);
    void nextTab();
    void previousTab();
    void revealProject();
    void revealLogs();

    ProjectStore& m_store;
    AppDelegate& m_delegate;
    QHash<QString, QAction*> m_actions;
    QHash<QString, QList<QKeySequence>> m_ownShortcuts;
    QPointer<QWidget> m_focusOutsideMenus;
};

} // namespace mirovanti
