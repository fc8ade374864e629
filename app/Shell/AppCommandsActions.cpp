/*
 * Carries out the menu commands by turning the context at the moment of the call into requests to
 * the project store, the editor, web and terminal controllers or the shared windows. The tab
 * commands share one pattern: they leave early when no project is selected or a design studio is
 * visible, then branch on the project's view mode. Opening and closing tabs tests for the browser
 * section before that, because its tabs belong to no project. A selected project is held as a
 * copy, so code that changes the store and needs the result must fetch the project again.
 */
#include "app/Shell/AppCommands.h"

#include "app/Design/WorkDesignStudioController.h"
#include "app/Diagnostics/HangWatchdog.h"
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Editor/EditorPaneSettings.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AppSettings.h"
#include "app/Widgets/Alerts.h"
#include "app/Shell/AppDelegate.h"
#include "app/Widgets/AppWindows.h"
#include "app/Views/AgentPanel/AgentPanelController.h"
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TaskStore.h"
#include "core/Foundation/ReceivedFuture.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Update/AppUpdater.h"
#include "app/Views/UpdatePanel/UpdateWindow.h"
#include "app/System/AppActions.h"
#include "app/Views/ProjectSettings/ProjectSettingsWindows.h"
#include "app/Views/Sheets/ProjectSwitcherController.h"
#include "app/Views/TaskViews/TaskDetailView.h"
#include "app/Harness/Commands/BrowserColumn.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"
#include "core/Foundation/SupportFiles.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <algorithm>
#include <memory>

namespace mirovanti {

void AppCommands::openProjectSettings()
{
    if (const auto selected = project(); selected && section() == AppSection::work())
        ProjectSettingsWindows::shared().show(*selected, m_store, ProjectSettingsSection::general);
}

void AppCommands::newProject()
{
    const auto selected = project();
    // Set before the sheet is presented, so the area is in place by then. With no project selected
    // this writes an empty value, which also clears an area left by an earlier call.
    m_store.addLocalProjectAreaID = selected ? selected->areaID : std::nullopt;
    m_store.setPresentingAddLocalProject(true);
}

void AppCommands::toggleBrowserView()
{
    toggleView(ProjectViewMode::browser);
}

void AppCommands::toggleEditorView()
{
    toggleView(ProjectViewMode::editor);
}

void AppCommands::toggleTasksView()
{
    toggleView(ProjectViewMode::tasks);
}

// Choosing the mode already in view leads back to the agent: tasks from the browser gives tasks,
// tasks again gives the agent.
void AppCommands::toggleView(ProjectViewMode mode)
{
    const auto selected = project();
    if (!selected)
        return;
    // From an open design studio it always goes to the mode.
    const ProjectViewMode next = !designIsVisible() && selected->viewMode == mode ? ProjectViewMode::agent : mode;
    m_store.setViewMode(next, selected->id);
}

void AppCommands::showAgent()
{
    if (const auto selected = project())
        m_store.setViewMode(ProjectViewMode::agent, selected->id);
}

void AppCommands::toggleEditorShowsAgent()
{
    // The new value is the opposite of what editorShowsAgent() reports, so the command flips the
    // state that method works out. It is one shared setting, not one per project.
    EditorPaneSettings::shared().setShowsAgent(!editorShowsAgent());
}

void AppCommands::newArea()
{
    m_store.setPresentingNewArea(true);
}

void AppCommands::newTab()
{
    if (section() == AppSection::browser()) {
        GlobalBrowser::shared().addTab(std::nullopt, false, true);
        return;
    }
    const auto selected = project();
    if (designIsVisible() || !selected)
        return;
    switch (selected->viewMode) {
    case ProjectViewMode::browser:
        m_store.addBrowserTab(selected->id, std::nullopt, true);
        return;
    // A new editor tab needs a file, so the command asks for one through quick open and adds
    // nothing itself.
    case ProjectViewMode::editor:
        m_store.setPresentingQuickOpen(true);
        return;
    case ProjectViewMode::tasks: {
        // Before the board is read the store refuses edits.
        TaskStore& tasks = TaskStore::store(*selected);
        // The store is chosen before the wait, so selecting another project meanwhile does not
        // send the task there. The lambda holds the store by reference, which is why the store is
        // also the context of the continuation.
        receivedBy(&tasks, tasks.answered()).then(&tasks, [&tasks] {
            // When no task could be added, the selection and the focus stay as they were.
            if (const auto added = tasks.addTaskAnywhere(QStringLiteral("New task"))) {
                tasks.setSelectedTaskID(added);
                TaskDetailView::focusTitleSoon(*added);
            }
        });
        return;
    }
    // These two modes leave the switch instead of returning, so that both reach the session code
    // below it.
    case ProjectViewMode::terminals:
    case ProjectViewMode::agent:
        break;
    }
    if (selected->hostID)
        HarnessSession::newRemoteSession(*selected, true);
    else
        HarnessSession::open(*selected, std::nullopt, true);
}

void AppCommands::goToProject()
{
    ProjectSwitcherController& switcher = ProjectSwitcherController::shared();
    if (switcher.isShowing())
        switcher.close();
    else
        switcher.present();
}

void AppCommands::quickOpen()
{
    m_store.setPresentingQuickOpen(true);
}

void AppCommands::newShellSession()
{
    const auto selected = project();
    if (designIsVisible() || !selected)
        return;
    m_store.addSession(SessionSpec::Kind::shell(), std::nullopt, std::nullopt, selected->id);
    m_store.setViewMode(ProjectViewMode::agent, selected->id);
    // The copy in selected was taken before addSession and does not contain the new session, so
    // the project is read again before its harness session is looked up. If it is gone by now, no
    // panel opens.
    if (const auto updated = m_store.project(selected->id))
        HarnessPanels::shared().open(HarnessPanels::Panel::terminal, HarnessSession::session(*updated).id);
}

void AppCommands::save()
{
    if (EditorDocument* current = document())
        current->save();
}

void AppCommands::saveAll()
{
    EditorRegistry::shared().saveAll();
}

void AppCommands::revertToSaved()
{
    if (EditorDocument* current = document())
        current->reloadFromDisk();
}

void AppCommands::close()
{
    if (section() == AppSection::browser()) {
        if (const auto tab = GlobalBrowser::shared().selectedTab())
            GlobalBrowser::shared().closeTab(tab->id);
        return;
    }
    const auto selected = project();
    if (designIsVisible() || !selected)
        return;
    switch (selected->viewMode) {
    case ProjectViewMode::browser:
        if (const auto tab = ProjectStore::selectedBrowserTab(*selected))
            m_store.closeBrowserTab(tab->id, selected->id);
        return;
    case ProjectViewMode::editor:
        // Unsaved edits are saved or dropped first, or the file stays open.
        if (const auto path = currentEditorPath(*selected))
            AppActions::closeEditorTab(m_store, selected->id, *path);
        return;
    // Here the command removes the selected task, not a tab. The selection is read inside the
    // continuation, so the task that goes is the one selected once the store has answered.
    case ProjectViewMode::tasks: {
        TaskStore& tasks = TaskStore::store(*selected);
        receivedBy(&tasks, tasks.answered()).then(&tasks, [&tasks] {
            if (const auto taskID = tasks.selectedTaskID()) {
                // The selection is cleared first so that it never points to a removed task; taskID
                // is a separate copy and stays valid.
                tasks.setSelectedTaskID(std::nullopt);
                tasks.removeTask(*taskID);
            }
        });
        return;
    }
    case ProjectViewMode::terminals:
        // Without a dialog, as the tab's close button.
        if (const auto session = m_store.selectedSessionID(*selected))
            m_store.closeSession(*session, selected->id);
        return;
    case ProjectViewMode::agent:
        return;
    }
}

// A web page takes precedence; the terminal restarts only when there is no page.
void AppCommands::reloadOrRestart()
{
    if (WebController* page = webController()) {
        page->reload();
        return;
    }
    if (TerminalController* terminal = controller())
        terminal->restart();
}

void AppCommands::openLocation()
{
    if (WebController* page = webController())
        page->requestAddressFocus();
}

void AppCommands::clearScreen()
{
    // A form feed is what Ctrl+L sends. The program running in the terminal does the clearing, so
    // one that ignores the character leaves the screen as it is.
    if (TerminalController* terminal = controller())
        terminal->termView()->send(QStringLiteral("\f"));
}

void AppCommands::toggleComment()
{
    if (EditorDocument* current = document())
        current->textView()->toggleComment();
}

void AppCommands::checkForUpdates()
{
    AppUpdater::shared().check(false);
    UpdateWindow::present();
}

void AppCommands::openClaudeAccounts()
{
    AppWindows::shared().open(QStringLiteral("claude-accounts"));
}

void AppCommands::openCodexAccounts()
{
    AppWindows::shared().open(QStringLiteral("codex-accounts"));
}

void AppCommands::openGeminiAccounts()
{
    AppWindows::shared().open(QStringLiteral("gemini-accounts"));
}

void AppCommands::openManager()
{
    AppWindows::shared().open(QStringLiteral("mirovanti-manager"));
}

void AppCommands::toggleMacAgent()
{
    AppSettings& settings = AppSettings::shared();
    settings.setMacAgentEnabled(!settings.macAgentEnabled());
    // Read back after the write, so installing or removing the panel follows the stored setting.
    if (settings.macAgentEnabled())
        AgentPanelController::shared().install();
    else
        AgentPanelController::shared().uninstall();
}

void AppCommands::quit()
{
    m_delegate.requestQuit(AppDelegate::QuitSource::app);
}

void AppCommands::toggleBrowserColumn()
{
    const auto selected = project();
    BrowserColumn::toggle(selected ? std::optional(selected->id) : std::nullopt);
}

void AppCommands::increaseFontSize()
{
    stepFontSize(1);
}

void AppCommands::decreaseFontSize()
{
    stepFontSize(-1);
}

// Keeps the size between 9 and 24: a step of +1 at 24 gives 25 and is cut back to 24. The
// terminals take the new size through the registry call that follows.
void AppCommands::stepFontSize(double step)
{
    AppSettings& settings = AppSettings::shared();
    settings.setFontSize(std::min(std::max(settings.fontSize() + step, 9.0), 24.0));
    TerminalRegistry::shared().applyAppearanceToAll();
}

void AppCommands::nextTab()
{
    cycleTab(+1);
}

void AppCommands::previousTab()
{
    cycleTab(-1);
}

void AppCommands::cycleTab(int step)
{
    const auto selected = project();
    if (designIsVisible() || !selected)
        return;
    // The % operator keeps the sign of a negative left side, so count is added before the second
    // modulo. With three tabs, stepping back from 0 gives -1, then 2, the last tab. A count of 0
    // would divide by zero, so both uses come after a check for an empty list.
    const auto wrapped = [step](qsizetype at, qsizetype count) { return int(((at + step) % count + count) % count); };
    if (selected->viewMode == ProjectViewMode::editor) {
        const QStringList& files = selected->editorFiles;
        if (files.isEmpty())
            return;
        // With no file selected, or one missing from the list (indexOf gives -1), counting starts
        // at 0, so a step of +1 lands on the second file.
        const qsizetype at
            = selected->selectedEditorFile ? std::max<qsizetype>(0, files.indexOf(*selected->selectedEditorFile)) : 0;
        m_store.selectEditorFile(files[wrapped(at, files.size())], selected->id);
        return;
    }
    // All modes but the editor cycle through sessions. Unlike the files above, a selection that is
    // not in the list ends the command instead of counting from the first entry.
    const std::vector<SessionSpec>& sessions = selected->sessions;
    const auto current = m_store.selectedSessionID(*selected);
    const auto found = std::find_if(
        sessions.begin(), sessions.end(), [&](const SessionSpec& spec) { return current && spec.id == *current; });
    if (sessions.empty() || found == sessions.end())
        return;
    m_store.selectSession(
        sessions[size_t(wrapped(found - sessions.begin(), qsizetype(sessions.size())))].id, selected->id);
}

// The index counts from 0, and one beyond the end is ignored, such as 3 with three tabs. Negative
// values must be refused up front, since -1 would pass the size comparison for editor files and
// read outside the list.
void AppCommands::selectTab(int index)
{
    const auto selected = project();
    if (designIsVisible() || !selected || index < 0)
        return;
    if (selected->viewMode == ProjectViewMode::editor) {
        if (index < selected->editorFiles.size())
            m_store.selectEditorFile(selected->editorFiles[index], selected->id);
        return;
    }
    if (size_t(index) < selected->sessions.size())
        m_store.selectSession(selected->sessions[size_t(index)].id, selected->id);
}

void AppCommands::revealProject()
{
    if (const auto selected = project())
        AppActions::revealInFileManager(selected->path);
}

void AppCommands::revealLogs()
{
    const QString folder = HangWatchdog::directory();
    // The folder is created before it is opened, as there may be none yet. On failure the alert
    // names the path and nothing is opened.
    if (!makeSupportFolder(folder)) {
        // The pointer owns the alert, so it is deleted on return and does not linger until its
        // parent window goes. exec() blocks until the alert is dismissed, which keeps it alive
        // long enough.
        std::unique_ptr<QMessageBox> alert(makeWarningAlert(
            QStringLiteral("The log folder could not be created."), folder, AppWindows::shared().mainWindow()));
        alert->addButton(QMessageBox::Ok);
        alert->exec();
        return;
    }
    AppActions::openFolder(folder);
}

} // namespace mirovanti
