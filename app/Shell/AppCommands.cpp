/*
 * Builds the menu bar and keeps its items' titles, enabled states and shortcuts in step with what
 * is selected and focused. The constructor makes the menus, then connects the change signals, then
 * refreshes once; refresh finds items by name, so they must exist before it runs. The context
 * methods work out which project, document, page or terminal the commands apply to. Shortcuts take
 * a path of their own: each item's keys are recorded apart from its action, and the focus decides
 * which form the action gets.
 */
#include "app/Shell/AppCommands.h"

#include "app/Design/WorkDesignStudioController.h"
#include "app/Editor/EditorAgentContext.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorPaneSettings.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Harness/Session/HarnessPanels.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalKeys.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Harness/Commands/BrowserColumn.h"
#include "app/Web/BrowserSplit.h"
#include "app/Web/GlobalBrowser.h"
#include "app/Web/WebRegistry.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

namespace mirovanti {

namespace {

// A Command shortcut is Ctrl here and Option is Alt. Control with Command
// would be Ctrl+Super, which desktops keep for themselves: it is
// Ctrl+Alt+Shift, which they leave to applications.
QKeySequence commandKey(int key, Qt::KeyboardModifiers more = {})
{
    // Meta stands for the Control key of a shortcut and is swapped for Alt and Shift. Key A with
    // Meta therefore gives Ctrl+Alt+Shift+A.
    if (more & Qt::MetaModifier)
        more = (more & ~Qt::MetaModifier) | Qt::AltModifier | Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(Qt::ControlModifier | more, Qt::Key(key)));
}

// One row serves twice: the View menu makes the item from it, and refresh finds the item again by
// the same name.
struct PanelItem {
    HarnessPanels::Panel panel;
    const char* name;
    int key; // with Command and Option; 0 for none
};

// The rows stand in menu order.
const PanelItem panelItems[] = {
    { HarnessPanels::Panel::phone, "panel.phone", Qt::Key_P },
    { HarnessPanels::Panel::terminal, "panel.terminal", Qt::Key_T },
    { HarnessPanels::Panel::orchestrator, "panel.orchestrator", Qt::Key_G },
    { HarnessPanels::Panel::changes, "panel.changes", Qt::Key_L },
    { HarnessPanels::Panel::threads, "panel.threads", 0 },
    { HarnessPanels::Panel::editor, "panel.editor", Qt::Key_E },
    { HarnessPanels::Panel::tasks, "panel.tasks", Qt::Key_K },
};

} // namespace

// The menu bar owns this object, so the items' connections end with it. The store and the delegate
// are kept by reference and must outlive the bar.
AppCommands::AppCommands(ProjectStore& store, AppDelegate& delegate, QMenuBar& menuBar)
    : QObject(&menuBar)
    , m_store(store)
    , m_delegate(delegate)
{
    buildApplicationMenu(*menuBar.addMenu(QStringLiteral("Mirovanti")));
    buildFileMenu(*menuBar.addMenu(QStringLiteral("File")));
    buildEditMenu(*menuBar.addMenu(QStringLiteral("Edit")));
    buildViewMenu(*menuBar.addMenu(QStringLiteral("View")));
    buildAppsMenu(*menuBar.addMenu(QStringLiteral("Apps")));
    buildSessionMenu(*menuBar.addMenu(QStringLiteral("Session")));
    buildHelpMenu(*menuBar.addMenu(QStringLiteral("Help")));
    // This looks for the menus already on the bar, so it comes after the last of them is built.
    returnFocusAfter(menuBar);
    observe();
    // Many items are built without a title, and this first refresh supplies it.
    refresh();
}

// Makes an item and registers it under its name in both tables, the actions and their own
// shortcuts. The name has to be unique, since a second item with the same name would replace the
// first in both.
QAction* AppCommands::add(
    QMenu& menu, const QString& name, const QString& title, const QKeySequence& shortcut, std::function<void()> run)
{
    QAction* action = menu.addAction(title);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // An item without a shortcut records an empty list, not a list holding one empty sequence, so
    // the shortcut pass has nothing to work on for it.
    setOwnShortcuts(name, shortcut.isEmpty() ? QList<QKeySequence> {} : QList {shortcut});
    // Shortcuts work wherever the focus is in the window.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions.insert(name, action);
    return action;
}

// Works in two halves: every focus change notes the last widget outside the menus, and every
// closing menu may give the keyboard back to it.
void AppCommands::returnFocusAfter(QMenuBar& menuBar)
{
    // The last place of the keyboard in the window outside the bar and its menus.
    const auto isBar
        = [&menuBar](const QWidget* widget) { return widget == &menuBar || qobject_cast<const QMenu*>(widget); };
    connect(qApp, &QApplication::focusChanged, this, [this, isBar, &menuBar](QWidget*, QWidget* now) {
        // Focus that goes to nothing, to the bar, to a menu or to another window is not noted, so
        // the earlier widget is still known when the menu closes.
        if (now && !isBar(now) && now->window() == menuBar.window())
            m_focusOutsideMenus = now;
    });
    // Only the menus directly on the bar are followed, not menus nested inside them.
    for (QMenu* menu : menuBar.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        // Told once the menu is up and holds the keyboard, for whoever types into it from outside.
        connect(menu, &QMenu::aboutToShow, menu, [menu] {
            QTimer::singleShot(0, menu, [menu] {
                Diagnostics::note(QStringLiteral("menu"), menu->title());
                // Where it lies on the screen, for a driver that looks at what it covers.
                const QRect at = menu->geometry();
                Diagnostics::note(QStringLiteral("area.menu"),
                    QStringLiteral("%1,%2,%3,%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height()));
            });
        });
        // Once the menu is gone: the bar takes the keyboard when a menu is left with Escape,
        // and a chosen item that opened a window of its own keeps what it focused.
        connect(menu, &QMenu::aboutToHide, this, [this, &menuBar] {
            Diagnostics::note(QStringLiteral("menu"), QStringLiteral("none"));
            // Read one turn of the event loop later, when the hiding is over and the focus has
            // settled.
            QTimer::singleShot(0, this, [this, &menuBar] {
                QWidget* focus = QApplication::focusWidget();
                QWidget* before = m_focusOutsideMenus;
                // Nothing is moved when another popup is open, as when the person goes from one
                // menu to the next, when no visible widget was noted, or when a widget other than
                // the bar already has the focus. That leaves two cases to repair: focus on the
                // bar, and focus nowhere.
                if (QApplication::activePopupWidget() || !before || !before->isVisible()
                    || (focus && focus != &menuBar))
                    return;
                // Without a window manager to hand it back, the window is no longer the active one.
                if (QApplication::activeWindow() != before->window())
                    before->window()->activateWindow();
                before->setFocus(Qt::PopupFocusReason);
            });
        });
    }
}

void AppCommands::observe()
{
    // Every source leads to the same full refresh, so a new one needs only a line here and no code
    // that knows what changed.
    const auto follow = [this](auto* sender, auto signal) { connect(sender, signal, this, &AppCommands::refresh); };
    follow(&m_store, &ProjectStore::projectsChanged);
    follow(&m_store, &ProjectStore::generalChanged);
    follow(&m_store, &ProjectStore::selectedProjectIDChanged);
    follow(&m_store, &ProjectStore::selectedSessionChanged);
    follow(&AppSettings::shared(), &AppSettings::changed);
    follow(&TerminalRegistry::shared(), &TerminalRegistry::changed);
    follow(&WebRegistry::shared(), &WebRegistry::changed);
    follow(&EditorRegistry::shared(), &EditorRegistry::changed);
    follow(&EditorPaneSettings::shared(), &EditorPaneSettings::changed);
    follow(&HarnessPanels::shared(), &HarnessPanels::layoutsChanged);
    follow(&BrowserSplit::shared(), &BrowserSplit::changed);
    follow(&GlobalBrowser::shared(), &GlobalBrowser::changed);
    // Whether a terminal is in a window changes with what is on screen.
    connect(qApp, &QApplication::focusChanged, this, &AppCommands::refresh);
}

// ---- Context ---------------------------------------------------------------------------

AppSection AppCommands::section() const
{
    return AppSection::current(AppSettings::shared());
}

std::optional<Project> AppCommands::project() const
{
    const auto id = m_store.selectedProjectID();
    // Returned by value, so a caller can go on reading it after the store has changed.
    return id ? m_store.project(*id) : std::nullopt;
}

bool AppCommands::designIsVisible() const
{
    // The open state is kept per project and counts only in the work section; in another section
    // an open design covers nothing.
    const auto selected = project();
    return section() == AppSection::work() && selected
        && WorkDesignStudioController::shared().state(selected->id).isOpen;
}

bool AppCommands::editorShowsAgent() const
{
    return EditorPaneSettings::shared().showsAgent();
}

QString AppCommands::newTabTitle() const
{
    // The section is asked before the project, because the browser section has tabs of its own
    // even when no project is selected.
    if (section() == AppSection::browser())
        return QStringLiteral("New Browser Tab");
    const auto selected = project();
    if (!selected)
        return QStringLiteral("New Claude Session");
    // With no default branch, the compiler can warn when a view mode is added without a title.
    switch (selected->viewMode) {
    case ProjectViewMode::terminals:
        return QStringLiteral("New Claude Session");
    case ProjectViewMode::browser:
        return QStringLiteral("New Browser Tab");
    case ProjectViewMode::editor:
        return QStringLiteral("Open File…");
    case ProjectViewMode::tasks:
        return QStringLiteral("New Task");
    case ProjectViewMode::agent:
        break;
    }
    return QStringLiteral("New Session");
}

QString AppCommands::closeTitle() const
{
    // Same order of questions as newTabTitle, so both items speak of the same kind of thing.
    if (section() == AppSection::browser())
        return QStringLiteral("Close Tab");
    const auto selected = project();
    if (!selected)
        return QStringLiteral("Close Session");
    switch (selected->viewMode) {
    case ProjectViewMode::terminals:
        return QStringLiteral("Close Session");
    case ProjectViewMode::browser:
        return QStringLiteral("Close Tab");
    case ProjectViewMode::editor:
        return QStringLiteral("Close File");
    case ProjectViewMode::tasks:
        return QStringLiteral("Delete Task");
    case ProjectViewMode::agent:
        break;
    }
    return QStringLiteral("Close");
}

std::optional<QString> AppCommands::currentEditorPath(const Project& project)
{
    return editorSelectedPath(project);
}

EditorDocument* AppCommands::document() const
{
    // An open design covers the editor, so its file must not take Save or Revert while it is out
    // of sight.
    if (designIsVisible() || section() != AppSection::work())
        return nullptr;
    const auto selected = project();
    if (!selected || selected->viewMode != ProjectViewMode::editor)
        return nullptr;
    const auto path = currentEditorPath(*selected);
    return path ? EditorRegistry::shared().document(*selected, *path) : nullptr;
}

// The browser section's selected tab comes first; in the work section it is the selected tab of a
// project in browser mode, unless a design covers it.
WebController* AppCommands::webController() const
{
    if (section() == AppSection::browser())
        if (const auto tab = GlobalBrowser::shared().selectedTab())
            return WebRegistry::shared().existingController(tab->id);
    if (designIsVisible())
        return nullptr;
    const auto selected = project();
    if (!selected || selected->viewMode != ProjectViewMode::browser)
        return nullptr;
    const auto tab = ProjectStore::selectedBrowserTab(*selected);
    return tab ? WebRegistry::shared().existingController(tab->id) : nullptr;
}

TerminalController* AppCommands::controller() const
{
    if (designIsVisible() || section() != AppSection::work())
        return nullptr;
    const auto selected = project();
    if (!selected)
        return nullptr;
    // The Terminal tab shows the selected session; the Agent tab only in its terminal panel.
    if (selected->viewMode == ProjectViewMode::agent) {
        // Which panels are open is kept per conversation, so the terminal panel is looked up under
        // the id of the project's current session.
        const QUuid conversation = HarnessSession::session(*selected).id;
        if (!HarnessPanels::shared().layout(conversation).open.contains(HarnessPanels::Panel::terminal))
            return nullptr;
    } else if (selected->viewMode != ProjectViewMode::terminals) {
        return nullptr;
    }
    const auto sessionID = m_store.selectedSessionID(*selected);
    // A session may have no controller, a controller may have no view, and a view may sit in no
    // window or in a hidden one. Each is checked in that order, since each check relies on the one
    // before.
    TerminalController* terminal = sessionID ? TerminalRegistry::shared().existingController(*sessionID) : nullptr;
    // Only a terminal the person can see.
    if (!terminal || !terminal->termView() || !terminal->termView()->parentWidget()
        || !terminal->termView()->window()->isVisible())
        return nullptr;
    return terminal;
}

// Unlike document(), this does not ask for a file, so Quick Open stays available while the editor
// is still empty.
bool AppCommands::editorContext() const
{
    const auto selected = project();
    return section() == AppSection::work() && !designIsVisible() && selected
        && selected->viewMode == ProjectViewMode::editor;
}

// ---- Titles and enabled states ------------------------------------------------------------

void AppCommands::refresh()
{
    // The context is read once at the top, so all items describe the same moment.
    const auto selected = project();
    const AppSection current = section();
    const bool work = current == AppSection::work();
    const bool browser = current == AppSection::browser();
    const bool design = designIsVisible();
    // In editor mode the editor item reads "Show Agent", because choosing it leads back; in other
    // modes it reads "Show Editor". While a design covers the project, the mode is not what the
    // person sees, so the title is "Show" with the view's name.
    const auto viewToggleTitle = [&](ProjectViewMode mode, const QString& word) {
        return !design && selected && selected->viewMode == mode ? QStringLiteral("Show Agent")
                                                                 : QStringLiteral("Show ") + word;
    };
    // The lookup is not checked for null, so each name used below must have been added by one of
    // the menu builders.
    const auto set = [this](const char* name, const QString& title, bool enabled) {
        QAction* item = m_actions.value(QLatin1String(name));
        item->setText(title);
        item->setEnabled(enabled);
    };
    set("projectSettings", QStringLiteral("Project Settings…"), selected && work);
    set("showBrowser", viewToggleTitle(ProjectViewMode::browser, QStringLiteral("Browser")), bool(selected));
    set("showEditor", viewToggleTitle(ProjectViewMode::editor, QStringLiteral("Editor")), bool(selected));
    set("showTasks", viewToggleTitle(ProjectViewMode::tasks, QStringLiteral("Tasks")), bool(selected));
    set("showAgent", QStringLiteral("Show Agent"), bool(selected));
    set("toggleAIAgent", editorShowsAgent() ? QStringLiteral("Hide AI Agent") : QStringLiteral("Show AI Agent"),
        editorContext());
    set("newTab", newTabTitle(), !design && (selected || browser));
    set("goToProject", QStringLiteral("Go to Project…"), !m_store.projects().empty());
    set("newProject", QStringLiteral("New Project…"), !m_store.isReadOnly());
    // No refusal gives an empty text, which clears the reason left by an earlier refresh.
    m_actions.value(QStringLiteral("newProject"))->setToolTip(m_store.projectChangeRefusal().value_or(QString()));
    // In the browser section Ctrl+N belongs to the agent header's new session.
    setOwnShortcuts(QStringLiteral("newProject"), browser ? QList<QKeySequence> {} : QList {commandKey(Qt::Key_N)});
    set("quickOpen", QStringLiteral("Quick Open File…"), editorContext());
    set("newShell", QStringLiteral("New Shell Session"), bool(selected));

    // Looked up once for Save, Revert and Toggle Comment, so the three agree on the file.
    EditorDocument* current_document = document();
    set("save", QStringLiteral("Save"), current_document && current_document->isDirty());
    set("saveAll", QStringLiteral("Save All"), !EditorRegistry::shared().dirtyFiles().isEmpty());
    set("revert", QStringLiteral("Revert to Saved"), current_document && current_document->isDirty());
    set("close", closeTitle(), selected || browser);
    // A page wins over a terminal: the title speaks of the page if there is one, and the item is
    // enabled if there is either.
    WebController* page = webController();
    set("reload", page ? QStringLiteral("Reload Page") : QStringLiteral("Restart Session"), page || controller());
    set("openLocation", QStringLiteral("Open Location…"), page != nullptr);
    set("clearScreen", QStringLiteral("Clear Screen"), controller() != nullptr);
    set("toggleComment", QStringLiteral("Toggle Comment"), current_document && !current_document->loadError());

    const std::optional<QUuid> projectID = selected ? std::optional(selected->id) : std::nullopt;
    set("browserColumn",
        BrowserColumn::isOpen(projectID) ? QStringLiteral("Hide Browser Column")
                                         : QStringLiteral("Show Browser Column"),
        !design && work && !(selected && selected->viewMode == ProjectViewMode::browser));
    const bool panelsEnabled = work && !design && selected && selected->viewMode == ProjectViewMode::agent;
    // The titles follow the open panels even while the items are disabled, so they are right as
    // soon as the Agent tab is back.
    for (const PanelItem& item : panelItems)
        set(item.name,
            (HarnessPanels::isOpenInCurrentSession(item.panel, projectID) ? QStringLiteral("Hide ") : QStringLiteral("Show "))
                + HarnessPanels::label(item.panel),
            panelsEnabled);
    // Setting the check mark emits toggled but not triggered, so it does not run the item's
    // command. The setting decides the mark, whatever the click did to it.
    m_actions.value(QStringLiteral("macAgent"))->setChecked(AppSettings::shared().macAgentEnabled());
    m_actions.value(QStringLiteral("revealProject"))->setEnabled(bool(selected));
    // Comes last, because it reads the list that was just changed for the new-project item.
    applyShortcuts();
}

void AppCommands::setOwnShortcuts(const QString& name, const QList<QKeySequence>& keys)
{
    // Replaces the item's earlier keys but only records them; the action itself changes at the
    // next applyShortcuts.
    m_ownShortcuts.insert(name, keys);
}

void AppCommands::applyShortcuts()
{
    // With a terminal focused, an item's Ctrl+letter belongs to the shell:
    // the item shows and takes the Ctrl+Shift form, or none when that is
    // another item's own.
    const bool terminal = TerminalKeys::haveFocus();
    // Collects the keys as they were recorded, not as they are shown, so the result does not
    // depend on the order in which items are handled.
    QList<QKeySequence> owned;
    for (const QList<QKeySequence>& keys : std::as_const(m_ownShortcuts))
        owned += keys;
    for (auto it = m_ownShortcuts.cbegin(); it != m_ownShortcuts.cend(); ++it) {
        QList<QKeySequence> others = owned;
        // Takes out one copy of each key, so a key that a second item also owns still counts as
        // another's.
        for (const QKeySequence& key : it.value())
            others.removeOne(key);
        QList<QKeySequence> shown;
        for (const QKeySequence& key : it.value()) {
            // With a terminal focused, Ctrl+T of the new-tab item would become Ctrl+Shift+T. The
            // new-shell item owns that, so the form is empty and new-tab shows no shortcut until
            // the focus leaves the terminal.
            const QKeySequence form = terminal ? TerminalKeys::passing(key, others) : key;
            if (!form.isEmpty() && !shown.contains(form))
                shown << form;
        }
        QAction* item = m_actions.value(it.key());
        // This runs at every focus change, so an action whose keys are the same is left alone.
        if (item->shortcuts() != shown)
            item->setShortcuts(shown);
    }
}

// ---- Menus ---------------------------------------------------------------------------------

void AppCommands::buildApplicationMenu(QMenu& menu)
{
    add(menu, QStringLiteral("about"), QStringLiteral("About Mirovanti"), {}, [] {
        QMessageBox::about(QApplication::activeWindow(), QStringLiteral("About Mirovanti"),
            QStringLiteral("Mirovanti %1").arg(QApplication::applicationVersion()));
    });
    add(menu, QStringLiteral("checkForUpdates"), QStringLiteral("Check for Updates…"), {},
        [this] { checkForUpdates(); });
    menu.addSeparator();
    // This action is not made by add, so it is entered in both tables by hand. The shortcut pass
    // looks up an action for every recorded name, which is why the two entries belong together.
    QAction* settings = SettingsCommands::settingsAction(&menu);
    menu.addAction(settings);
    m_actions.insert(QStringLiteral("settings"), settings);
    setOwnShortcuts(QStringLiteral("settings"), settings->shortcuts());
    add(menu, QStringLiteral("claudeAccounts"), QStringLiteral("Claude Accounts…"),
        commandKey(Qt::Key_A, Qt::MetaModifier), [this] { openClaudeAccounts(); });
    add(menu, QStringLiteral("codexAccounts"), QStringLiteral("Codex Accounts…"), {}, [this] { openCodexAccounts(); });
    add(menu, QStringLiteral("geminiAccounts"), QStringLiteral("Gemini Accounts…"), {},
        [this] { openGeminiAccounts(); });
    add(menu, QStringLiteral("manager"), QStringLiteral("Mirovanti Manager…"), commandKey(Qt::Key_M, Qt::ShiftModifier),
        [this] { openManager(); });
    QAction* macAgent = add(menu, QStringLiteral("macAgent"), QStringLiteral("Computer Agent"),
        commandKey(Qt::Key_M, Qt::MetaModifier), [this] { toggleMacAgent(); });
    // A click now flips the mark by itself, and refresh sets it again from the setting.
    macAgent->setCheckable(true);
    menu.addSeparator();
    add(menu, QStringLiteral("quit"), QStringLiteral("Quit Mirovanti"), QKeySequence::Quit, [this] { quit(); });
}

void AppCommands::buildFileMenu(QMenu& menu)
{
    add(menu, QStringLiteral("projectSettings"), QStringLiteral("Project Settings…"),
        commandKey(Qt::Key_Comma, Qt::AltModifier), [this] { openProjectSettings(); });
    menu.addSeparator();
    add(menu, QStringLiteral("newProject"), QStringLiteral("New Project…"), commandKey(Qt::Key_N),
        [this] { newProject(); });
    // The title is left empty because it depends on the view mode; refresh writes it.
    add(menu, QStringLiteral("showBrowser"), {}, commandKey(Qt::Key_B, Qt::ShiftModifier),
        [this] { toggleBrowserView(); });
    add(menu, QStringLiteral("showEditor"), {}, commandKey(Qt::Key_E, Qt::ShiftModifier),
        [this] { toggleEditorView(); });
    add(menu, QStringLiteral("showTasks"), {}, commandKey(Qt::Key_K, Qt::ShiftModifier), [this] { toggleTasksView(); });
    add(menu, QStringLiteral("showAgent"), {}, commandKey(Qt::Key_J, Qt::ShiftModifier), [this] { showAgent(); });
    add(menu, QStringLiteral("toggleAIAgent"), {}, commandKey(Qt::Key_A, Qt::AltModifier),
        [this] { toggleEditorShowsAgent(); });
    add(menu, QStringLiteral("newArea"), QStringLiteral("New Area…"), commandKey(Qt::Key_A, Qt::ShiftModifier),
        [this] { newArea(); });
    menu.addSeparator();
    add(menu, QStringLiteral("newTab"), {}, commandKey(Qt::Key_T), [this] { newTab(); });
    add(menu, QStringLiteral("goToProject"), {}, commandKey(Qt::Key_P), [this] { goToProject(); });
    add(menu, QStringLiteral("quickOpen"), {}, commandKey(Qt::Key_O, Qt::ShiftModifier), [this] { quickOpen(); });
    add(menu, QStringLiteral("newShell"), {}, commandKey(Qt::Key_T, Qt::ShiftModifier), [this] { newShellSession(); });
    menu.addSeparator();
    add(menu, QStringLiteral("save"), {}, commandKey(Qt::Key_S), [this] { save(); });
    add(menu, QStringLiteral("saveAll"), {}, commandKey(Qt::Key_S, Qt::AltModifier), [this] { saveAll(); });
    add(menu, QStringLiteral("revert"), {}, {}, [this] { revertToSaved(); });
    menu.addSeparator();
    add(menu, QStringLiteral("close"), {}, commandKey(Qt::Key_W), [this] { close(); });
    add(menu, QStringLiteral("reload"), {}, commandKey(Qt::Key_R), [this] { reloadOrRestart(); });
    add(menu, QStringLiteral("openLocation"), {}, commandKey(Qt::Key_L), [this] { openLocation(); });
}

void AppCommands::buildEditMenu(QMenu& menu)
{
    // The standard editing items act on the text field with the focus.
    const auto forward = [](const char* slot) {
        // Keeps only the pointer to the slot's name, which is fine for the string literals passed
        // below as they last as long as the program.
        return [slot] {
            // The focus is read when the item is chosen, not when the menu is built. A widget
            // without a slot of that name is left as it is.
            if (QWidget* focus = QApplication::focusWidget())
                QMetaObject::invokeMethod(focus, slot);
        };
    };
    add(menu, QStringLiteral("undo"), QStringLiteral("Undo"), QKeySequence::Undo, forward("undo"));
    add(menu, QStringLiteral("redo"), QStringLiteral("Redo"), QKeySequence::Redo, forward("redo"));
    menu.addSeparator();
    add(menu, QStringLiteral("cut"), QStringLiteral("Cut"), QKeySequence::Cut, forward("cut"));
    add(menu, QStringLiteral("copy"), QStringLiteral("Copy"), QKeySequence::Copy, forward("copy"));
    add(menu, QStringLiteral("paste"), QStringLiteral("Paste"), QKeySequence::Paste, forward("paste"));
    add(menu, QStringLiteral("selectAll"), QStringLiteral("Select All"), QKeySequence::SelectAll, forward("selectAll"));
    menu.addSeparator();
    // K serves three commands: plain Ctrl here, with Shift for the tasks view and with Alt for the
    // tasks panel.
    add(menu, QStringLiteral("clearScreen"), {}, commandKey(Qt::Key_K), [this] { clearScreen(); });
    add(menu, QStringLiteral("toggleComment"), {}, commandKey(Qt::Key_Slash), [this] { toggleComment(); });
}

void AppCommands::buildViewMenu(QMenu& menu)
{
    add(menu, QStringLiteral("browserColumn"), {}, commandKey(Qt::Key_B, Qt::AltModifier),
        [this] { toggleBrowserColumn(); });
    for (const PanelItem& item : panelItems) {
        const HarnessPanels::Panel panel = item.panel;
        // A key of 0 gives an empty sequence, so the threads panel is reached without a shortcut.
        add(menu, QLatin1String(item.name), {}, item.key ? commandKey(item.key, Qt::AltModifier) : QKeySequence(),
            [this, panel] {
                // The project is looked up at the click, so the panel is toggled for the one
                // selected then.
                if (const auto selected = project())
                    HarnessPanels::toggleInCurrentSession(panel, selected->id);
            });
    }
    menu.addSeparator();
    // add records the plus key alone; the call after it replaces that entry with both keys.
    add(menu, QStringLiteral("increaseFontSize"), QStringLiteral("Increase Font Size"), commandKey(Qt::Key_Plus),
        [this] { increaseFontSize(); });
    // "+" shares its key with "=": Ctrl and that key alone steps up too.
    setOwnShortcuts(QStringLiteral("increaseFontSize"), { commandKey(Qt::Key_Plus), commandKey(Qt::Key_Equal) });
    add(menu, QStringLiteral("decreaseFontSize"), QStringLiteral("Decrease Font Size"), commandKey(Qt::Key_Minus),
        [this] { decreaseFontSize(); });
}

void AppCommands::buildAppsMenu(QMenu& menu)
{
    // The fixed sections: the rail reaches the others.
    for (const AppSection& section : AppSection::fixed()) {
        // The shortcut is read without a check, so every fixed section must have one. The section
        // is captured by copy, because the loop's reference does not last until the click.
        QAction* item = add(menu, QStringLiteral("section.") + section.rawValue(), section.title(), *section.shortcut(),
                            [section] { AppSection::select(section, AppSettings::shared()); });
        item->setToolTip(section.titleWithShortcut());
        // Read back from the tool tip, so the two texts cannot differ.
        item->setStatusTip(item->toolTip());
    }
}

void AppCommands::buildSessionMenu(QMenu& menu)
{
    add(menu, QStringLiteral("nextTab"), QStringLiteral("Next Tab"),
        commandKey(Qt::Key_BracketRight, Qt::ShiftModifier), [this] { nextTab(); });
    add(menu, QStringLiteral("previousTab"), QStringLiteral("Previous Tab"),
        commandKey(Qt::Key_BracketLeft, Qt::ShiftModifier), [this] { previousTab(); });
    menu.addSeparator();
    // Titles and keys count from 1 and tabs from 0: n = 3 gives "Tab 3", Ctrl+3 and index 2. The
    // range ends at 9 because the key is found by adding n to the 0 key, and there is no digit key
    // past 9.
    for (int n = 1; n <= 9; ++n)
        add(menu, QStringLiteral("tab%1").arg(n), QStringLiteral("Tab %1").arg(n), commandKey(Qt::Key_0 + n),
            [this, n] { selectTab(n - 1); });
    menu.addSeparator();
    add(menu, QStringLiteral("revealProject"), QStringLiteral("Show Project in File Manager"),
        commandKey(Qt::Key_F, Qt::ShiftModifier), [this] { revealProject(); });
}

void AppCommands::buildHelpMenu(QMenu& menu)
{
    add(menu, QStringLiteral("revealLogs"), QStringLiteral("Show Logs in File Manager"), {}, [this] { revealLogs(); });
}

} // namespace mirovanti
