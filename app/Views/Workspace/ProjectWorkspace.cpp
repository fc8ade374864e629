/*
 * Turns changes of the store, the host connections, the design studio, meetings and the settings
 * into the work a project on screen needs. Most of those signals end in observe(), which compares
 * a fresh snapshot of watched values with the last one and runs the reactions that the differences
 * call for. While the workspace is hidden, observe() just keeps the snapshot current and passes
 * the news on; appear() then does the start-up steps itself. The methods fetch the project anew
 * from the store instead of holding a copy, since a step may have changed it. Keyboard focus is
 * settled on a later turn of the event loop, when the views have been built.
 */
#include "app/Views/Workspace/ProjectWorkspace.h"

#include "app/Design/WorkDesignStudioController.h"
#include "app/Editor/CodeTextView.h"
#include "app/Editor/EditorAgentContext.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "core/Foundation/Json.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Engines/ProjectEngineRoster.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Meet/MeetPresence.h"
#include "app/Models/AppSettings.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/GitStatusModel.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Views/TerminalCard/TerminalHostView.h"
#include "app/Web/ProjectBrowser.h"
#include "app/Web/WebController.h"
#include "app/Web/WebRegistry.h"

#include <QGuiApplication>
#include <QWebEngineView>

namespace mirovanti {

namespace {

// Runs git on the project's own host, so a runner belongs to one project and trackGit makes a new
// one each time.
std::shared_ptr<GitRunner> workspaceGitRunner(const Project& project)
{
    return std::make_shared<HostGitRunner>(ProjectStore::host(project));
}

QString workspaceUuidOrEmpty(const std::optional<QUuid>& id)
{
    return id ? uuidText(*id) : QString();
}

} // namespace

ProjectWorkspace::Sheet ProjectWorkspace::Sheet::signIn(HarnessProvider engine, const QUuid& profileID)
{
    // Any engine other than claude and codex gets the gemini sheet, so a new engine needs its own
    // case here.
    const Kind kind = engine == HarnessProvider::claude  ? Kind::claudeSignIn
                    : engine == HarnessProvider::codex ? Kind::codexSignIn
                                                       : Kind::geminiSignIn;
    return {kind, std::nullopt, profileID};
}

std::optional<HarnessProvider> ProjectWorkspace::Sheet::signInEngine() const
{
    // There is no default label, so a compiler can point out a kind that was left out.
    switch (kind) {
    case Kind::claudeSignIn: return HarnessProvider::claude;
    case Kind::codexSignIn: return HarnessProvider::codex;
    case Kind::geminiSignIn: return HarnessProvider::gemini;
    case Kind::renameSession:
    case Kind::runCommand: break;
    }
    return std::nullopt;
}

QString ProjectWorkspace::Sheet::identity() const
{
    // setSheet compares these texts to tell whether the sheet really changes. The prefix differs
    // per engine, so two engines' sheets stay apart even if their accounts had the same id.
    switch (kind) {
    case Kind::renameSession:
        return session ? QStringLiteral("rename-") + uuidText(session->id) : QStringLiteral("run");
    case Kind::runCommand: return QStringLiteral("run");
    case Kind::claudeSignIn: return QStringLiteral("signIn-") + uuidText(profileID);
    case Kind::codexSignIn: return QStringLiteral("codexSignIn-") + uuidText(profileID);
    case Kind::geminiSignIn: return QStringLiteral("geminiSignIn-") + uuidText(profileID);
    }
    return QStringLiteral("run");
}

// The git model starts on an empty project, so git() has something to return before trackGit
// points it at a real folder. Nothing is started here: m_shown is false until appear().
ProjectWorkspace::ProjectWorkspace(ProjectStore& store, TerminalRegistry& terminals, WebRegistry& web,
                                   AppSettings& settings, bool refreshAccounts, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_terminals(terminals)
    , m_web(web)
    , m_settings(settings)
    , m_refreshAccounts(refreshAccounts)
    , m_git(std::make_unique<GitStatusModel>(workspaceGitRunner(Project {})))
{
    // QTimer counts in milliseconds, so 60 seconds become 60000.
    m_usageTimer.setInterval(usagePollSeconds * 1000);
    connect(&m_usageTimer, &QTimer::timeout, this, &ProjectWorkspace::pollUsage);
    connect(this, &ProjectWorkspace::remoteUsageRefreshRequested, this,
            [](const QString& hostID, const std::optional<QString>& claude, const std::optional<QString>& codex,
               bool gemini) { RemoteEngineAccounts::shared().refreshUsage(hostID, claude, codex, gemini, false); });

    // One slot can serve all these signals because observe() works out for itself what changed; a
    // signal that alters no watched value costs a comparison and a changed().
    for (auto signal : {&ProjectStore::projectsChanged, &ProjectStore::generalChanged, &ProjectStore::selectedSessionChanged})
        connect(&store, signal, this, &ProjectWorkspace::observe);
    connect(&WorkDesignStudioController::shared(), &WorkDesignStudioController::changed, this, &ProjectWorkspace::observe);
    connect(&MeetPresence::shared(), &MeetPresence::changed, this, &ProjectWorkspace::observe);
    // A server project's header, usage and git follow its host.
    connect(&HostRegistry::shared(), &HostRegistry::connectionChanged, this, &ProjectWorkspace::observe);
    connect(&settings, &AppSettings::changed, this, &ProjectWorkspace::observe);
    // No watched value comes from the two registries, so their changes go straight to the views.
    connect(&terminals, &TerminalRegistry::changed, this, &ProjectWorkspace::changed);
    connect(&web, &WebRegistry::changed, this, &ProjectWorkspace::changed);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Timer ticks are ignored while the application is inactive. Asking on its return spares
        // the person a wait of up to a minute for fresh numbers.
        if (m_shown && state == Qt::ApplicationActive)
            refreshUsage(visibleEngines());
    });
}

// Defined here because the header only declares GitStatusModel, and unique_ptr needs the complete
// type to delete it.
ProjectWorkspace::~ProjectWorkspace() = default;

// ---- The project --------------------------------------------------------------------

std::optional<Project> ProjectWorkspace::project() const
{
    return m_projectID.isNull() ? std::nullopt : m_store.project(m_projectID);
}

void ProjectWorkspace::setProjectID(const QUuid& projectID)
{
    if (projectID == m_projectID)
        return;
    m_projectID = projectID;
    m_focusedEmptySlot.reset();
    // The snapshot must move to the new project before any signal arrives, or observe() would take
    // the differences between two projects for changes within one.
    m_watched = watched();
    // The texts are cleared before the signal goes out, so a listener already reads them empty.
    const bool hadSheet = m_sheet.has_value();
    m_sheet.reset();
    renameText.clear();
    commandText.clear();
    if (hadSheet)
        Q_EMIT sheetChanged();
    // A hidden workspace skips these steps, as appear() runs the same ones later.
    if (m_shown) {
        trackGit();
        spawnMissingTerminals();
        prepareBrowserIfNeeded();
        focusSelected();
        restartUsagePolling();
    }
    Q_EMIT changed();
}

// ---- Life on screen ------------------------------------------------------------------

void ProjectWorkspace::appear()
{
    // Set first, because restartUsagePolling does nothing while the workspace is not shown.
    m_shown = true;
    m_watched = watched();
    // observe() records a project when its studio or meeting opens on screen; one that was open
    // before the workspace appeared is recorded here.
    if (isStudioOpen())
        m_openedDesignProjects.insert(m_projectID);
    if (isMeetingOpen())
        m_openedMeetProjects.insert(m_projectID);
    trackGit();
    spawnMissingTerminals();
    prepareBrowserIfNeeded();
    focusSelected();
    restartUsagePolling();
}

void ProjectWorkspace::disappear()
{
    // From here observe() runs no reactions, and restartUsagePolling cannot start the timer again.
    m_shown = false;
    m_usageTimer.stop();
}

void ProjectWorkspace::trackGit()
{
    const auto current = project();
    if (!current)
        return;
    // Called again when a server project's host connects, with a runner made from the project as
    // it stands then.
    m_git->track(current->path, workspaceGitRunner(*current));
}

// ---- What the workspace does --------------------------------------------------------------

void ProjectWorkspace::spawnMissingTerminals()
{
    const auto current = project();
    if (!current)
        return;
    // The call is made for its effect: asking the registry for a controller creates the one that
    // is missing.
    for (const SessionSpec& session : current->sessions)
        m_terminals.controller(session, *current);
    // New controllers need their visibility set too.
    updateVisibility();
}

void ProjectWorkspace::updateVisibility()
{
    const auto current = project();
    if (!current)
        return;
    QSet<QUuid> visible;
    // The panes show the first sessions in order. Two panes and three sessions make the first two
    // visible; four panes and three sessions make all three visible, the smaller count keeping the
    // index inside the list.
    if (!isStudioOpen() && !isMeetingOpen())
        for (int i = 0; i < std::min<int>(paneCount(current->layout), int(current->sessions.size())); ++i)
            visible.insert(current->sessions[i].id);
    for (const SessionSpec& session : current->sessions) {
        // This lookup creates nothing, so a session without a terminal is passed over.
        TerminalController* controller = m_terminals.existingController(session.id);
        if (!controller)
            continue;
        const bool shown = visible.contains(session.id);
        controller->setVisible(shown);
        // Output that arrived in a hidden terminal keeps its unseen mark until its pane is shown.
        if (shown)
            controller->clearUnseenOutput();
    }
}

void ProjectWorkspace::pauseHiddenBrowserTabs(bool pauseAll)
{
    const auto current = project();
    if (!current)
        return;
    // With no tab kept, because of pauseAll or because none is selected, the loop pauses every
    // live tab.
    const std::optional<BrowserTab> kept = pauseAll ? std::nullopt : ProjectStore::selectedBrowserTab(*current);
    for (const BrowserTab& tab : current->browserTabs)
        if (!kept || tab.id != kept->id)
            if (WebController* controller = m_web.existingController(tab.id))
                controller->pauseMedia();
}

void ProjectWorkspace::prepareBrowserIfNeeded()
{
    const auto before = project();
    // Outside the browser mode nothing is prepared, so callers need not check the mode first.
    if (!before || before->viewMode != ProjectViewMode::browser)
        return;
    if (auto browser = ProjectBrowser::make(m_store, m_web, m_projectID))
        browser->prepare();
}

void ProjectWorkspace::focusSelected()
{
    if (isStudioOpen() || isMeetingOpen())
        return;
    // After the views of the new state are built.
    QTimer::singleShot(0, this, [this, projectID = m_projectID] {
        // The project may have been switched since this step was queued. The step is then dropped,
        // and the one queued for the new project decides.
        const auto current = project();
        if (!current || current->id != projectID)
            return;
        // The agent mode sets no target, so the keyboard stays where it is.
        QWidget* target = nullptr;
        if (current->viewMode == ProjectViewMode::terminals) {
            if (const TerminalController* controller = selectedController())
                target = controller->termView();
        } else if (current->viewMode == ProjectViewMode::browser) {
            if (const auto tab = ProjectStore::selectedBrowserTab(*current))
                if (const WebController* controller = m_web.existingController(tab->id))
                    target = controller->webView();
        } else if (current->viewMode == ProjectViewMode::editor) {
            if (const auto path = editorSelectedPath(*current))
                if (const EditorDocument* document = EditorRegistry::shared().document(*current, *path))
                    target = document->textView();
        }
        // A terminal still waiting from an earlier step gives up its claim; otherwise it would
        // take the keyboard when shown, after the person had moved on.
        if (m_focusWhenShown)
            m_focusWhenShown->removeEventFilter(this);
        m_focusWhenShown = nullptr;
        if (!target)
            return;
        if (target->isVisible()) {
            target->setFocus(Qt::OtherFocusReason);
        } else if (current->viewMode == ProjectViewMode::terminals) {
            // A terminal moving into a pane slot of a new layout is shown once the slot is.
            m_focusWhenShown = target;
            target->installEventFilter(this);
        }
    });
}

bool ProjectWorkspace::eventFilter(QObject* watched, QEvent* event)
{
    // This happens once per wait: the filter comes off before the focus is given, so showing the
    // terminal again later takes nothing. The event is passed on, and the widget still handles it.
    if (event->type() == QEvent::Show && watched == m_focusWhenShown) {
        watched->removeEventFilter(this);
        m_focusWhenShown->setFocus(Qt::OtherFocusReason);
        m_focusWhenShown = nullptr;
    }
    return QObject::eventFilter(watched, event);
}

void ProjectWorkspace::refreshUsage(const std::vector<HarnessProvider>& engines)
{
    const auto current = project();
    if (!m_refreshAccounts || !current)
        return;
    const auto wants = [&](HarnessProvider provider) {
        return std::find(engines.begin(), engines.end(), provider) != engines.end();
    };
    if (current->hostID) {
        // Nothing is lost by leaving here: the connection is part of usagePollKey, so connecting
        // restarts the polling and asks at once.
        if (!remoteHostConnected())
            return;
        // No value and an empty name mean different things here. For claude alone, claude gets its
        // name or an empty text, codex gets no value and gemini gets false.
        const auto remoteName = [&](HarnessProvider provider) -> std::optional<QString> {
            if (!wants(provider))
                return std::nullopt;
            return RemoteEngineAccounts::liveProfileName(provider, *current).value_or(QString());
        };
        // A server project sends one signal for all its engines, while a local one sends a signal
        // per engine below.
        Q_EMIT remoteUsageRefreshRequested(*current->hostID, remoteName(HarnessProvider::claude),
                                           remoteName(HarnessProvider::codex), wants(HarnessProvider::gemini));
        return;
    }
    // The project may have no account chosen for an engine, so the id sent is that of the profile
    // the store answers with.
    for (HarnessProvider provider : engines)
        Q_EMIT usageRefreshRequested(provider, EngineProfileStore::of(provider).profile(current->profileID(provider)).id);
}

void ProjectWorkspace::restartUsagePolling()
{
    // Stopping first gives the timer a full interval after the immediate poll below, and ends the
    // polling when the conditions no longer hold.
    m_usageTimer.stop();
    if (!m_refreshAccounts || !m_shown)
        return;
    pollUsage();
    m_usageTimer.start();
}

void ProjectWorkspace::pollUsage()
{
    // The timer keeps running while the application is in the background; its ticks just ask for
    // nothing.
    if (QGuiApplication::applicationState() == Qt::ApplicationActive)
        refreshUsage(visibleEngines());
}

// ---- Derived values ---------------------------------------------------------------------------

bool ProjectWorkspace::isStudioOpen() const
{
    return WorkDesignStudioController::shared().state(m_projectID).isOpen;
}

bool ProjectWorkspace::isMeetingOpen() const
{
    return MeetPresence::shared().isOpen(m_projectID);
}

bool ProjectWorkspace::remoteHostConnected() const
{
    const auto current = project();
    // False for a local project as well, which has no host to be connected to.
    return current && current->hostID
        && HostRegistry::shared().states.value(*current->hostID).kind == HostConnectionState::Kind::connected;
}

std::vector<HarnessProvider> ProjectWorkspace::visibleEngines() const
{
    const auto current = project();
    std::vector<HarnessProvider> engines;
    // agy not installed here has no account to show in a local project (a server's engines are the host's).
    const bool agyMissing
        = current && !current->isRemote() && !EngineAvailability::shared().installed(HarnessProvider::gemini);
    // The fixed order matters to usagePollKey, where another order would look like a change.
    for (HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini})
        if (ProjectEngineRoster::isEnabled(provider, current ? &*current : nullptr)
            && !(provider == HarnessProvider::gemini && agyMissing))
            engines.push_back(provider);
    return engines;
}

QString ProjectWorkspace::appearanceToken() const
{
    return TerminalHostView::appearanceToken(m_settings);
}

QString ProjectWorkspace::usagePollKey() const
{
    const auto current = project();
    if (!current)
        return {};
    // A local project P with one engine E and one account A, chosen for claude, gives
    // "P||false|E|A||". Absent values keep their empty place, so an account moving from one engine
    // to another changes the key.
    QStringList parts {uuidText(current->id), current->hostID.value_or(QString()),
                       remoteHostConnected() ? QStringLiteral("true") : QStringLiteral("false")};
    const std::vector<HarnessProvider> engines = visibleEngines();
    for (HarnessProvider provider : engines)
        parts << toString(provider);
    for (HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini})
        parts << workspaceUuidOrEmpty(current->profileID(provider));
    // On a server the account in use can change while the project's own ids stay the same, so its
    // name is part of the key too.
    if (current->hostID)
        for (HarnessProvider provider : engines)
            parts << RemoteEngineAccounts::liveProfileName(provider, *current).value_or(QString());
    return parts.join(QLatin1Char('|'));
}

// ---- Reactions ----------------------------------------------------------------------------------

ProjectWorkspace::Watched ProjectWorkspace::watched() const
{
    Watched values;
    values.hostConnected = remoteHostConnected();
    values.studio = isStudioOpen();
    values.meeting = isMeetingOpen();
    values.appearance = appearanceToken();
    values.usageKey = usagePollKey();
    // Without a project the remaining values keep their defaults, so a project that vanishes from
    // the store shows up as a difference.
    if (const auto current = project()) {
        values.selectedSession = m_store.selectedSessionID(*current);
        values.layout = current->layout;
        values.viewMode = current->viewMode;
        for (const BrowserTab& tab : current->browserTabs)
            values.tabIDs << tab.id;
        values.selectedTab = current->selectedBrowserTabID;
        for (const SessionSpec& session : current->sessions)
            values.sessionIDs << session.id;
    }
    return values;
}

void ProjectWorkspace::observe()
{
    const Watched now = watched();
    // The new snapshot is stored before the reactions run. If one of them changes the store and
    // brings a call back into this method, that call compares against the new values and does not
    // repeat the same reactions.
    const Watched was = std::exchange(m_watched, now);
    // changed() goes out even when the snapshots are equal, because the views may draw things that
    // are not watched, such as a session's title.
    if (now == was || !m_shown) {
        Q_EMIT changed();
        return;
    }
    // Only gaining the connection matters here; losing it leaves the git model as it was.
    if (now.hostConnected != was.hostConnected && now.hostConnected)
        trackGit();
    // The studio covers the panes. Opening it marks every terminal hidden and pauses every tab's
    // media, and closing it brings the terminals back and returns the keyboard.
    if (now.studio != was.studio) {
        if (now.studio) {
            m_openedDesignProjects.insert(m_projectID);
            updateVisibility();
            pauseHiddenBrowserTabs(true);
        } else {
            updateVisibility();
            focusSelected();
        }
    }
    if (now.meeting != was.meeting) {
        if (now.meeting)
            m_openedMeetProjects.insert(m_projectID);
        updateVisibility();
        // focusSelected checks the studio as well, so closing a meeting over an open studio moves
        // no focus.
        if (!now.meeting)
            focusSelected();
    }
    if (now.selectedSession != was.selectedSession || now.layout != was.layout) {
        // An empty slot's focus would otherwise hide the newly selected session from
        // selectedController.
        m_focusedEmptySlot.reset();
        updateVisibility();
        focusSelected();
    }
    if (now.viewMode != was.viewMode) {
        updateVisibility();
        prepareBrowserIfNeeded();
        // Leaving the browser mode silences all its tabs, the selected one included.
        if (now.viewMode != ProjectViewMode::browser)
            pauseHiddenBrowserTabs(true);
        focusSelected();
    }
    // Beside the other modes the tabs are the browser column's, which keeps its own focus.
    const bool showsBrowser = now.viewMode == ProjectViewMode::browser;
    if (now.tabIDs != was.tabIDs) {
        prepareBrowserIfNeeded();
        if (showsBrowser)
            focusSelected();
    }
    if (now.selectedTab != was.selectedTab) {
        prepareBrowserIfNeeded();
        // The newly selected tab may go on playing; the one just left is paused.
        pauseHiddenBrowserTabs(false);
        if (showsBrowser)
            focusSelected();
    }
    // The focus steps queued above run on a later turn of the event loop, so a session added and
    // selected in one change has its terminal by then.
    if (now.sessionIDs != was.sessionIDs)
        spawnMissingTerminals();
    if (now.appearance != was.appearance)
        m_terminals.applyAppearanceToAll();
    // This polls at once and then starts a new interval.
    if (now.usageKey != was.usageKey)
        restartUsagePolling();
    // The reactions may have changed the project again (a tab made for the browser).
    m_watched = watched();
    Q_EMIT changed();
}

// ---- Sheets ----------------------------------------------------------------------------------------

void ProjectWorkspace::setSheet(const std::optional<Sheet>& sheet)
{
    // No sheet counts as an empty identity, so closing a closed sheet does nothing. Opening the
    // same rename sheet twice also ends here, which keeps the text typed so far.
    const auto identity = [](const std::optional<Sheet>& s) { return s ? s->identity() : QString(); };
    if (identity(sheet) == identity(m_sheet))
        return;
    m_sheet = sheet;
    if (sheet && sheet->kind == Sheet::Kind::renameSession)
        renameText = sheet->session->title;
    Q_EMIT sheetChanged();
}

void ProjectWorkspace::saveSessionRename(const QString& name)
{
    if (m_sheet && m_sheet->kind == Sheet::Kind::renameSession)
        m_store.renameSession(m_sheet->session->id, m_projectID, name);
    // The sheet closes whether or not there was a session to rename.
    setSheet(std::nullopt);
}

void ProjectWorkspace::runCommand(const QString& command)
{
    addSession(SessionSpec::Kind::command(command));
}

// ---- Bindings ---------------------------------------------------------------------------------------

WorkTab ProjectWorkspace::tab() const
{
    // The meeting is asked first, so it wins if the studio is open too.
    if (isMeetingOpen())
        return WorkTab::meet;
    if (isStudioOpen())
        return WorkTab::design;
    const auto current = project();
    // The browser and editor modes count as the agent tab.
    return current && current->viewMode == ProjectViewMode::terminals ? WorkTab::terminal : WorkTab::agent;
}

void ProjectWorkspace::setTab(WorkTab tab)
{
    auto& studio = WorkDesignStudioController::shared();
    // A copy of the saved state is changed and written back, so its other values survive the
    // change of isOpen.
    WorkDesignStudioController::Saved state = studio.state(m_projectID);
    // Each tab sets both covers, so choosing one closes the other, and choosing terminal or agent
    // closes both. Meet and design leave the view mode alone, and closing them returns to the mode
    // from before.
    MeetPresence::shared().setOpen(tab == WorkTab::meet, m_projectID);
    state.isOpen = tab == WorkTab::design;
    studio.save(state, m_projectID);
    if (tab == WorkTab::terminal || tab == WorkTab::agent)
        m_store.setViewMode(tab == WorkTab::terminal ? ProjectViewMode::terminals : ProjectViewMode::agent, m_projectID);
}

PaneLayout ProjectWorkspace::layout() const
{
    const auto current = project();
    return current ? current->layout : PaneLayout::single;
}

void ProjectWorkspace::setLayout(PaneLayout layout)
{
    m_store.setLayout(layout, m_projectID);
    // A layout of fewer panes may leave the selected session out of sight: selecting it again brings it
    // into the panes shown, so the pane, the selected tab and the keyboard agree.
    if (const auto current = project())
        if (const auto selected = m_store.selectedSessionID(*current))
            m_store.selectSession(*selected, m_projectID);
}

std::optional<SessionSpec> ProjectWorkspace::renamingSession() const
{
    return m_sheet && m_sheet->kind == Sheet::Kind::renameSession ? m_sheet->session : std::nullopt;
}

void ProjectWorkspace::setRenamingSession(const std::optional<SessionSpec>& session)
{
    // Passing no session closes whichever sheet is open, not just a rename sheet.
    setSheet(session ? std::optional(Sheet::renameSession(*session)) : std::nullopt);
}

// ---- Panes -------------------------------------------------------------------------------------------

void ProjectWorkspace::focusEmptySlot(int slot)
{
    if (m_focusedEmptySlot == slot)
        return;
    // The store's selected session is left as it is; the slot merely takes precedence over it
    // until it is reset.
    m_focusedEmptySlot = slot;
    Q_EMIT changed();
}

TerminalController* ProjectWorkspace::selectedController() const
{
    const auto current = project();
    // With an empty slot focused there is no terminal to act on, so focusSelected and
    // restartSelected leave the selected session alone.
    if (m_focusedEmptySlot || !current)
        return nullptr;
    const auto selected = m_store.selectedSessionID(*current);
    return selected ? m_terminals.existingController(*selected) : nullptr;
}

bool ProjectWorkspace::isPaneFocused(int slot, const std::optional<SessionSpec>& session) const
{
    // An empty pane is known by its slot number, a filled one by its session, whatever slot it
    // sits in.
    if (!session)
        return m_focusedEmptySlot == slot;
    const auto current = project();
    return !m_focusedEmptySlot && current && m_store.selectedSessionID(*current) == session->id;
}

void ProjectWorkspace::focusSession(const QUuid& sessionID)
{
    const bool hadSlot = m_focusedEmptySlot.has_value();
    // Reset before the selection, so whoever reacts to the store's change already finds the
    // terminal focused.
    m_focusedEmptySlot.reset();
    m_store.selectSession(sessionID, m_projectID);
    // The slot is not part of the store, so its end has to be reported here, even when the session
    // was selected all along.
    if (hadSlot)
        Q_EMIT changed();
}

std::optional<SessionSpec> ProjectWorkspace::addSession(const SessionSpec::Kind& kind)
{
    return m_store.addSession(kind, std::nullopt, std::nullopt, m_projectID);
}

std::optional<SessionSpec> ProjectWorkspace::addPlanningSession()
{
    return m_store.addSession(SessionSpec::Kind::claude(), QStringLiteral("plan"), std::nullopt, m_projectID,
                              SessionRole::planning);
}

void ProjectWorkspace::addSessionFromEmptyPane(const SessionSpec::Kind& kind)
{
    // Cleared first, so the focus step that follows the new selection can reach the new session's
    // terminal.
    m_focusedEmptySlot.reset();
    addSession(kind);
}

void ProjectWorkspace::restartSelected()
{
    // The restarted program takes the keyboard as a new one does, from the banner's button.
    if (TerminalController* controller = selectedController()) {
        controller->restart();
        // The queued step looks up the terminal's view after the restart, so it does not rely on
        // one from before.
        focusSelected();
    }
}

} // namespace mirovanti
