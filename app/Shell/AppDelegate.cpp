/*
 * Runs the application from launch to exit. Launch is a list of named steps run one after another,
 * in which callbacks are put in place before the servers and watchers that use them start. A quit
 * request is first decided (ask, save, cancel), then everything running is told to stop, and a
 * timer waits for processes and host connections before the last step writes the projects and
 * exits. The replies cancel, now and later carry that decision between the methods: now means the
 * caller must call terminate() itself, later means a timer or a finished save will. m_terminating
 * is the state they share, and it turns away further requests while a quit is under way.
 */
#include "app/Shell/AppDelegate.h"
#include "app/Shell/AgentApprovals.h"
#include "app/Widgets/WindowNotice.h"

#include "app/Agent/AgentResourceMonitor.h"
#include "app/Agent/BrowserBridge.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Agent/BrisentaAgentSession.h"
#include "app/Agent/DesignTeamRoutes.h"
#include "app/Agent/DesignTeamRunner.h"
#include "app/Agent/MacBridge.h"
#include "app/CLI/ProjectCLIs.h"
#include "core/Agent/ShellEnvironment.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/BrisentaDesignBridge.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Diagnostics/HangWatchdog.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Design/DesignStudioBridge.h"
#include "app/Harness/Workspaces/DesignWorkspace.h"
#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "core/Host/HostFutures.h"
#include "core/Session/TurnEndSteps.h"
#include "app/Harness/Remote/RemoteDesignActions.h"
#include "app/Harness/Remote/RemoteDesignBridge.h"
#include "app/PhoneAPI/AgentBridge.h"
#include "app/PhoneAPI/PhoneAPI.h"
#include "app/PhoneAPI/PhoneDailySummaries.h"
#include "app/PhoneAPI/SessionWatcher.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PhoneTunnel.h"
#include "core/Security/KeychainStore.h"
#include "app/Harness/Commands/BrowserRouting.h"
#include "app/Harness/Session/ContextBridge.h"
#include "app/Harness/Commands/ManagerCommands.h"
#include "app/Harness/Commands/PanelBridge.h"
#include "app/Harness/Phone/PhoneBridge.h"
#include "app/Harness/Workspaces/ProjectDevServer.h"
#include "app/Harness/Hooks/ProjectMoverLookups.h"
#include "app/Harness/Threads/ThreadWaitingNotifications.h"
#include "app/Harness/Hooks/TeamPresenceHooks.h"
#include "app/Harness/Phone/HarnessPhoneConversations.h"
#include "app/Host/HostPhoneRegistration.h"
#include "app/Host/HostRegistry.h"
#include "app/Remote/PhoneCaller.h"
#include "app/Harness/Hooks/RemoteEngineAccountsLookups.h"
#include "core/Foundation/Defaults.h"
#include "core/Models/AppPaths.h"
#include "app/Models/AppSettings.h"
#include "app/SectionWheel/SectionWheelController.h"
#include "app/Widgets/Alerts.h"
#include "app/Security/KeychainReach.h"
#include "core/System/DesktopNotifications.h"
#include "app/Widgets/AppWindows.h"
#include "app/System/AppSection.h"
#include "app/Meet/MeetRooms.h"
#include "app/Shell/BrainServices.h"
#include "app/System/WebAppStore.h"
#include "app/Web/PinnedSections.h"
#include "app/Web/WebRegistry.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "app/Terminal/DropInbox.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Update/AppUpdater.h"
#include "app/Views/AgentPanel/AgentPanelController.h"
#include "app/Views/Handoff/HandoffSheet.h"
#include "app/Views/UpdatePanel/UpdateWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QWindow>
#include <csignal>
#include <memory>

namespace mirovanti {

// Turned on by the updater's relaunch callback and read in applicationShouldTerminate(), where it
// removes the question that a quit from inside the app otherwise gets.
bool AppDelegate::quittingForUpdate = false;

namespace {

// The first check waits 8 seconds after the launch step.
constexpr int updateCheckDelayMs = 8000;
// 21,600 seconds in milliseconds, so six hours between checks; the product, 21,600,000, fits an
// int.
constexpr int updateCheckIntervalMs = 21600 * 1000;

// The default for confirmQuit. It runs the alert modally and turns the text of the clicked button
// back into an answer, so the titles compared here must match those quitAlert() produces.
AppDelegate::QuitAnswer askQuitAlert(const AppDelegate::QuitAlert& alert)
{
    // makeQuitAlert() hands over a heap object; the unique_ptr deletes it on return even though it
    // also has a parent.
    std::unique_ptr<QMessageBox> box(AppDelegate::makeQuitAlert(alert, AppWindows::shared().mainWindow()));
    // Noted once the alert holds the keyboard: a key pressed before that reaches the window below.
    QMessageBox* shown = box.get();
    // The box is the connection's context, so the connection ends when the box is deleted. The
    // message is captured by value.
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, shown, [shown, message = alert.message](QWindow* window) {
        // Qt passes a null window when the application loses the focus altogether.
        if (window && window == shown->windowHandle())
            Diagnostics::note(QStringLiteral("alert"), message);
    });
    box->exec();
    Diagnostics::note(QStringLiteral("alert"), QStringLiteral("none"));
    // The button carries "Save && Quit" because its ampersand was escaped; undoing that gives back
    // the plain title. If no button was clicked, the answer counts as Cancel.
    const QString title = box->clickedButton()
        ? box->clickedButton()->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
        : QStringLiteral("Cancel");
    if (title == QLatin1String("Save & Quit"))
        return AppDelegate::QuitAnswer::saveAndQuit;
    if (title == QLatin1String("Quit"))
        return AppDelegate::QuitAnswer::quit;
    // Whatever is not one of the two quitting titles keeps the app open.
    return AppDelegate::QuitAnswer::cancel;
}

const QString keychainNoticeTitle = QStringLiteral("Secrets are kept only until you quit");

// The default for reportSaveFailure. The title shows only the file name, the text below it the
// full path, followed by the reason on its own line if there is one.
void showSaveFailure(const QString& path, const QString& reason)
{
    // Path and reason go into one arg() call: a "%2" that happens to be part of the path is then
    // not taken for a placeholder.
    std::unique_ptr<QMessageBox> box(
        makeWarningAlert(QStringLiteral("“%1” could not be saved.").arg(QFileInfo(path).fileName()),
            reason.isEmpty() ? path : QStringLiteral("%1\n%2").arg(path, reason), AppWindows::shared().mainWindow()));
    box->addButton(QMessageBox::Ok);
    box->exec();
}

} // namespace

// The three callbacks get their real implementations here and can be replaced before a quit is
// requested. The store is held by reference and must outlive this object.
AppDelegate::AppDelegate(ProjectStore& store, QObject* parent)
    : QObject(parent)
    , confirmQuit(askQuitAlert)
    , reportSaveFailure(showSaveFailure)
    , exitApplication([] { QCoreApplication::exit(0); })
    , m_store(store)
{
    // Installed at construction, before a launch step can run.
    BrainServices::install();
}

// Only builds the list; nothing starts until the caller runs the steps. They capture this object,
// so it must still exist when they run.
std::vector<AppDelegate::LaunchStep> AppDelegate::launchSequence()
{
    // The steps outlive this function, but a captured reference refers to the shared settings
    // object itself, not to this local name.
    AppSettings& settings = AppSettings::shared();
    return {
        { QStringLiteral("AgentResourceMonitor.start"),
            [this] {
                // One monitor drives the reclaiming of idle processes for both kinds of session,
                // handing them the same time.
                AgentResourceMonitor::shared().start([](const QDateTime& now) {
                    HarnessSession::reclaimIdleProcesses(now);
                    BrisentaAgentSession::reclaimIdleProcesses(now);
                });
                // Read off this thread now, so the first launches find the project tool tokens in memory.
                for (const Project& project : m_store.projects())
                    ProjectCLIs::shared().loadTokens(project.id);
                // Exiting the event loop emits aboutToQuit, so keychain work still under way is
                // waited for before the process ends.
                connect(qApp, &QCoreApplication::aboutToQuit, this, [] { ProjectCLIs::shared().waitForKeychain(); });
            } },
        { QStringLiteral("HarnessSession.sweepEngineWorkspaces"),
            [this] {
                // No agent of an earlier run works in any project now: one
                // that outlived a crash is ended before any turn is sent again.
                AgentProcessPolicy::endEarlierRuns();
                HarnessSession::clearLiveFiles();
                installRemoteEngineAccountsLookups();
                installProjectMoverLookups();
                installTeamPresenceHooks();
                // After the launch returns; nobody waits for it.
                QTimer::singleShot(0, this,
                    [] { HarnessSession::sweepEngineWorkspaces(AppPaths::support(QStringLiteral("engine"), true)); });
            } },
        // Every window of this desktop has its place in the task switcher already.
        { QStringLiteral("activationPolicy.regular"), [] {} },
        { QStringLiteral("AppSettings.applyAppAppearance"), [&settings] { settings.applyAppAppearance(); } },
        { QStringLiteral("DropInbox.prune"), [] { DropInbox::prune(7); } },
        { QStringLiteral("PinnedSections.controllers"),
            [&settings] {
                // The hooks are connected before the first controller is made, so that what it
                // asks for through them can be answered. Sections pinned in an earlier run send no
                // pin event now, which is why the loop makes their controllers.
                PinnedSections& sections = PinnedSections::shared();
                connectPinnedSections(sections, WebAppStore::shared(), settings);
                for (const AppSection& section : WebAppStore::shared().pinned())
                    if (section.kind == AppSection::Kind::app)
                        sections.controller(section.appID);
            } },
        { QStringLiteral("PinnedSections.requestNotificationPermission"),
            [] { PinnedSections::shared().requestNotificationPermission(); } },
        { QStringLiteral("PinnedSections.watchMemoryPressure"),
            [] { PinnedSections::shared().watchMemoryPressure(); } },
        { QStringLiteral("WebRegistry.startReaping"), [] { WebRegistry::shared().startReaping(); } },
        { QStringLiteral("EditorRegistry.startWatching"), [] { EditorRegistry::shared().startWatching(); } },
        { QStringLiteral("BrowserControlServer.start"),
            [] {
                // The handler is in place before the server listens.
                BrowserBridge::install();
                PanelBridge::install();
                MacBridge::install();
                ContextBridge::install();
                ManagerCommands::install();
                HandoffSheet::install();
                BrowserRouting::install();
                PhoneBridge::install();
                AgentApprovals::install();
                BrowserControlServer::shared().start();
            } },
        { QStringLiteral("BrisentaDesignBridge.start"),
            [] {
                BrisentaDesignBridge::shared().install();
                BrisentaDesignBridge::shared().start();
            } },
        { QStringLiteral("DesignWorkspaceServiceFactory.remoteFactory"),
            [] {
                DesignWorkspace::installSessionMaker();
                RemoteDesignActions::install();
                RemoteDesignBridge::install();
            } },
        { QStringLiteral("DesignStudioBridge.install"),
            [] {
                // A pick goes to the studio that presents the design it asks about.
                DesignStudioBridge::setPickerLookup([](const QString& root) { return DesignWorkspace::picker(root); });
                DesignStudioBridge::install();
                DesignTeamRoutes::install(DesignStudioBridge::shared(), DesignTeamRunner::shared());
            } },
        { QStringLiteral("PhoneServer.start"),
            [] {
                // The route table is in place before the server listens.
                PhoneAPI::install(PhoneServer::shared(), { PhoneAuth::shared(), KeychainStore::shared() });
                PhoneServer::shared().start();
            } },
        { QStringLiteral("PhoneFeeds.start"),
            [] {
                SessionWatcher::shared().start();
                AgentBridge::shared().start();
                HarnessBridge::shared().start();
                HarnessPhoneConversations::install();
                DailySummaryAccess::install(std::make_shared<PhoneDailySummaries>());
                PhoneCaller::shared().shareWorkerAddress(HostPhoneRegistration::shared());
                // Starts the phone-linking service first.
                PhoneCaller::shared().start();
                ThreadWaitingNotifications::shared().start();
            } },
        { QStringLiteral("ShellEnvironment.path"),
            [] {
                // Learnt off the main thread, so the first terminal finds it ready.
                QThreadPool::globalInstance()->start([] {
                    QThread::currentThread()->setPriority(QThread::LowPriority);
                    ShellEnvironment::path();
                });
            } },
        { QStringLiteral("AgentPanelController"),
            [&settings] {
                // The same setting decides in applicationShouldTerminateAfterLastWindowClosed()
                // whether the app stays alive without windows.
                if (settings.macAgentEnabled())
                    AgentPanelController::shared().install();
                else
                    AgentPanelController::shared().uninstall();
            } },
        { QStringLiteral("SectionWheelController"),
            [&settings] {
                if (settings.sectionWheel())
                    SectionWheelController::shared().install();
                else
                    SectionWheelController::shared().uninstall();
            } },
        { QStringLiteral("activate"),
            [] {
                // There may be no main window, and then there is nothing to bring forward.
                if (QMainWindow* main = AppWindows::shared().mainWindow())
                    AppWindows::activate(*main);
            } },
        { QStringLiteral("Defaults.unreadableNotice"),
            [] {
                // Said once: the settings forget it once shown.
                QMainWindow* window = AppWindows::shared().mainWindow();
                // The window is checked before the file name is taken, so without a window the
                // name stays set instead of being lost unseen.
                if (Defaults::standard().unreadableFile.isEmpty() || !window)
                    return;
                // The exchange reads the name and empties it in one step; a second run of this
                // step would return early.
                const QString text = QStringLiteral("The settings file could not be read, so every setting started "
                                                    "fresh. It was kept as %1.")
                                         .arg(std::exchange(Defaults::standard().unreadableFile, QString()));
                new WindowNotice(QStringLiteral("Settings started fresh"), text, *window);
                Diagnostics::note(QStringLiteral("settingsNotice"), text);
            } },
        { QStringLiteral("KeychainReach.check"),
            [this] {
                // The connection is made before check() is called below, so an answer given at
                // once is not missed.
                KeychainReach& reach = KeychainReach::shared();
                // Told by this launch only: a later one asks again.
                connect(
                    &reach, &KeychainReach::changed, this,
                    [&reach] {
                        // Only a definite false leads to the notice. The single-shot connection is
                        // used up by the first signal whatever the answer was.
                        if (reach.reachable() != false)
                            return;
                        DesktopNotifications::shared().checkServer([](bool available) {
                            const QString text
                                = KeychainReach::unreachableText + QLatin1Char(' ') + KeychainReach::remedyText;
                            // Looked up when the notification server has answered, since the
                            // window may have changed or gone since the check began.
                            QMainWindow* window = AppWindows::shared().mainWindow();
                            if (available) {
                                // The desktop's own notice: no window of ours stands over the one at work.
                                DesktopNotifications::shared().notify(
                                    QStringLiteral("keychain"), keychainNoticeTitle, text, { .showsInFront = true });
                            } else if (window) {
                                // Where no notification server answers the notice would go unseen.
                                new WindowNotice(keychainNoticeTitle, text, *window);
                            }
                            Diagnostics::note(QStringLiteral("keychainNotice"), keychainNoticeTitle);
                            // Records the route taken: a notification server wins over a window,
                            // and "none" means the notice could not be shown at all.
                            Diagnostics::note(QStringLiteral("keychainNoticeShown"),
                                available    ? QStringLiteral("desktop")
                                    : window ? QStringLiteral("window")
                                             : QStringLiteral("none"));
                        });
                    },
                    Qt::SingleShotConnection);
                reach.check(KeychainStore::shared());
            } },
        { QStringLiteral("startUpdateChecks"), [this] { startUpdateChecks(); } },
        { QStringLiteral("HangWatchdog.start"), [] { HangWatchdog::start(); } },
    };
}

// Links the three through callbacks instead of having them know each other. The callbacks hold
// references, so the store and settings must outlive the sections' use of them, and the sections
// the store's. Calling it again replaces the earlier callbacks.
void AppDelegate::connectPinnedSections(PinnedSections& sections, WebAppStore& store, AppSettings& settings)
{
    // An id the store does not know gives an empty result, not an app with blank fields.
    sections.app = [&store](const QUuid& id) -> std::optional<PinnedSections::App> {
        if (const std::optional<WebApp> app = store.app(id))
            return PinnedSections::App { app->name, app->address };
        return std::nullopt;
    };
    // Empty whenever the section on show is something other than a web app.
    sections.shownApp = [&settings]() -> std::optional<QUuid> {
        const AppSection shown = AppSection::current(settings);
        return shown.kind == AppSection::Kind::app ? std::optional(shown.appID) : std::nullopt;
    };
    sections.showBrowser = [&settings] { AppSection::select(AppSection::browser(), settings); };
    // Pinning makes the app's controller right away and unpinning releases it; sections of another
    // kind are ignored by both.
    store.sectionPinned = [&sections](const AppSection& section) {
        if (section.kind == AppSection::Kind::app)
            sections.controller(section.appID);
    };
    store.sectionUnpinned = [&sections](const AppSection& section) {
        if (section.kind == AppSection::Kind::app)
            sections.release(section.appID);
    };
}

void AppDelegate::applicationDidFinishLaunching()
{
    for (const LaunchStep& step : launchSequence()) {
        step.run();
        // Noted after the step returns, so while a step runs launched() lists only those that
        // finished before it.
        m_launched << step.name;
    }
}

void AppDelegate::startUpdateChecks()
{
    AppUpdater& updater = AppUpdater::shared();
    // The panel and the relaunch callback are connected before the setting is looked at, so they
    // work even when automatic checks are off.
    connect(&updater, &AppUpdater::panelWanted, this, [] { UpdateWindow::present(); });
    UpdateWindow::setRelaunch([this] {
        // Must be set before the request, which reads it at once. With no busy terminal and no
        // unsaved file the restart then goes ahead without a question; otherwise the alert still
        // appears.
        quittingForUpdate = true;
        requestQuit(QuitSource::app);
    });
    AppSettings& settings = AppSettings::shared();
    // With checks off no timer is made and updateTimer() stays null, so turning the setting on
    // later has no effect until this step runs again.
    if (!settings.automaticUpdateChecks())
        return;
    QTimer::singleShot(updateCheckDelayMs, this, [&updater] { updater.check(true); });
    m_updateTimer = new QTimer(this);
    m_updateTimer->setInterval(updateCheckIntervalMs);
    connect(m_updateTimer, &QTimer::timeout, this, [&settings, &updater] {
        // Read again at every tick: switching the setting off silences the checks while the timer
        // goes on running, and switching it back on resumes them.
        if (settings.automaticUpdateChecks())
            updater.check(true);
    });
    m_updateTimer->start();
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed() const
{
    return !AppSettings::shared().macAgentEnabled();
}

// Composes the texts without showing anything. For 1 unsaved file, 2 terminals and no workers it
// gives "1 file has unsaved changes. 2 terminal sessions are still running. Quitting will end
// them." with the buttons Save & Quit, Quit and Cancel.
AppDelegate::QuitAlert AppDelegate::quitAlert(int unsavedDocuments, int runningTerminals, int unintegratedWorkers)
{
    QStringList sentences;
    // The second placeholder holds both the plural ending and the verb: "1 file has", but "3 files
    // have".
    if (unsavedDocuments > 0)
        sentences << QStringLiteral("%1 file%2 unsaved changes.")
                         .arg(unsavedDocuments)
                         .arg(unsavedDocuments == 1 ? QStringLiteral(" has") : QStringLiteral("s have"));
    if (runningTerminals > 0)
        sentences << QStringLiteral("%1 terminal session%2 still running. Quitting will end %3.")
                         .arg(runningTerminals)
                         .arg(runningTerminals == 1 ? QStringLiteral(" is") : QStringLiteral("s are"),
                             runningTerminals == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    // Tested before the workers' sentence is added, so an alert with only unintegrated workers
    // still opens with the warning about agents.
    if (sentences.isEmpty())
        sentences << QStringLiteral("Any agent still working will stop mid-turn.");
    // Nothing of theirs is lost, but the person may not know it waits.
    if (unintegratedWorkers > 0)
        sentences << QStringLiteral("%1 worker%2 changes that were never integrated; they stay in %3 worktree%4.")
                         .arg(unintegratedWorkers)
                         .arg(unintegratedWorkers == 1 ? QStringLiteral(" has") : QStringLiteral("s have"),
                              unintegratedWorkers == 1 ? QStringLiteral("its") : QStringLiteral("their"),
                              unintegratedWorkers == 1 ? QString() : QStringLiteral("s"));
    QStringList buttons;
    // The first title becomes the default button: Save & Quit when there is something to save,
    // otherwise Quit.
    if (unsavedDocuments > 0)
        buttons << QStringLiteral("Save & Quit");
    buttons << QStringLiteral("Quit") << QStringLiteral("Cancel");
    return { QStringLiteral("Quit Mirovanti?"), sentences.join(u' '), buttons };
}

// Builds the box without running it; the caller shows it and, as askQuitAlert() does, deletes it.
QMessageBox* AppDelegate::makeQuitAlert(const QuitAlert& alert, QWidget* parent)
{
    QMessageBox* box = makeWarningAlert(alert.message, alert.informative, parent);
    for (const QString& title : alert.buttons) {
        // Titles are told apart by their exact text, so only "Cancel" gets the rejecting role.
        const auto role = title == QLatin1String("Cancel") ? QMessageBox::RejectRole : QMessageBox::AcceptRole;
        // "&" would mark a mnemonic.
        QPushButton* button = box->addButton(QString(title).replace(u'&', QStringLiteral("&&")), role);
        if (title == alert.buttons.first())
            box->setDefaultButton(button);
        // Pressing Escape or closing the alert then counts as clicking Cancel.
        if (role == QMessageBox::RejectRole)
            box->setEscapeButton(button);
    }
    return box;
}

// Decides whether to ask, and starts the stopping unless the answer is to stay. A desktop logout
// with nothing busy and nothing unsaved passes without a question; the same state asks when the
// person quits from inside the app, unless an update is restarting it.
AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate(QuitSource source)
{
    const int terminals = TerminalRegistry::shared().busyCount();
    const int unsaved = int(EditorRegistry::shared().dirtyFiles().size());
    const bool ask = terminals > 0 || unsaved > 0 || (source == QuitSource::app && !quittingForUpdate);
    // No terminal is busy on this path, so none is stopped here; terminate() ends the idle ones.
    if (!ask) {
        ProjectDevServer::stopAll();
        return finishAgentTermination(BrisentaDesignTerminals::shared().terminateAll());
    }
    // Unintegrated workers add a sentence to the alert but are not by themselves a reason to ask.
    const QuitAnswer answer = confirmQuit(quitAlert(unsaved, terminals, HarnessSession::unintegratedWorkerCount()));
    // Returned before anything has been stopped, so the app carries on as it was.
    if (answer == QuitAnswer::cancel)
        return TerminateReply::cancel;
    if (answer == QuitAnswer::saveAndQuit) {
        // A file that cannot be written keeps the app open, so nothing is lost.
        QFuture<std::vector<EditorRegistry::SaveFailure>> saving = EditorRegistry::shared().saveAll();
        // Saves that are already done give their answer directly, with no timer needed.
        if (saving.isFinished()) {
            const auto failures = awaitHostResult(saving);
            if (!failures.empty()) {
                // Only the first failure is named, even if several files failed.
                reportSaveFailure(failures.front().path, failures.front().reason);
                return TerminateReply::cancel;
            }
            return finishQuit();
        }
        // Writes that answer later are waited for, up to a limit.
        auto settled = std::make_shared<bool>(false);
        // The timer and the save's continuation share one flag, and whichever comes first sets it.
        // The other then finds it set and does nothing, so the quit is settled once. With the
        // default limit the timer fires after 15 seconds.
        QTimer::singleShot(saveWait, this, [this, settled] {
            if (std::exchange(*settled, true))
                return;
            // requestQuit() set this when it got the later reply. It has to be cleared here, or
            // each further quit request would be ignored.
            m_terminating = false;
            // Asked afresh, because some files may have been written while waiting. If none is
            // left, the report carries an empty path.
            const auto unsavedFiles = EditorRegistry::shared().dirtyFiles();
            reportSaveFailure(unsavedFiles.isEmpty() ? QString() : unsavedFiles.begin()->path,
                              QStringLiteral("The file did not finish saving in time."));
        });
        // Passing this object as context runs the continuation in its thread and drops it if the
        // object is gone.
        saving.then(this, [this, settled](const std::vector<EditorRegistry::SaveFailure>& failures) {
            if (std::exchange(*settled, true))
                return;
            if (!failures.empty()) {
                m_terminating = false;
                reportSaveFailure(failures.front().path, failures.front().reason);
                return;
            }
            // A later reply needs nothing here, since the timer in finishAgentTermination() calls
            // terminate() itself.
            if (finishQuit() == TerminateReply::now)
                terminate();
        });
        return TerminateReply::later;
    }
    // Reached by the plain Quit answer, which leaves the unsaved changes unwritten.
    return finishQuit();
}

AppDelegate::TerminateReply AppDelegate::finishQuit()
{
    // Nothing is stopped before the files are settled: a failed save returns earlier and leaves
    // servers and terminals running.
    ProjectDevServer::stopAll();
    TerminalRegistry::shared().terminateEverything();
    // The canvas's design agents are not in the registry: they go with the terminals.
    return finishAgentTermination(BrisentaDesignTerminals::shared().terminateAll());
}

// Asks everything still at work to stop, then collects the identities of processes that may take a
// while. With none to watch and the hosts closed it replies now; otherwise a timer takes over and
// ends the app. The caller stops the dev servers and design terminals beforehand.
AppDelegate::TerminateReply AppDelegate::finishAgentTermination(std::vector<AgentProcessPolicy::Identity> designAgents)
{
    // The callback is emptied before it is called, so it runs at most once, even if this method is
    // entered again.
    if (quitBegins)
        std::exchange(quitBegins, nullptr)();
    HarnessSession::beginQuit();
    // A running meeting writes its notes and transcript before anything it needs stops.
    MeetRooms::shared().leaveAll();
    DesignTeamRunner::shared().interruptAll();
    PhoneTunnel::shared().stopManaged();
    // No ssh master or tunnel to a server outlives the app.
    m_hostsClosed = HostRegistry::shared().disconnectAll();
    // A reply the quit cuts off says so; it is kept as the turn ends with its engine.
    for (const Project& project : m_store.projects())
        for (HarnessSession* session : HarnessSession::conversations(project.id))
            if (session->isBusy() && !session->remoteLink)
                session->appendNote(TurnEndSteps::cutOffNote(), false);
    // The list to watch joins three sources: these agents, those under the process policy, and the
    // design agents passed in.
    std::vector<AgentProcessPolicy::Identity> watched = BrisentaAgent::shared().terminateAll();
    const std::vector<AgentProcessPolicy::Identity> governed = AgentProcessPolicy::terminateAll();
    watched.insert(watched.end(), governed.begin(), governed.end());
    watched.insert(watched.end(), designAgents.begin(), designAgents.end());
    // The caller must call terminate() on this reply, as no timer has been started.
    if (watched.empty() && m_hostsClosed.isFinished())
        return TerminateReply::now;
    // Kept in a member because the timer's callback reads it after this method has returned.
    m_stragglers = std::move(watched);
    // The app ends as soon as every process has and the hosts are closed
    // (which ends their masters within its own limits); whoever ignored the
    // request to stop is killed after the grace period.
    const auto deadline = std::chrono::steady_clock::now() + killGrace;
    auto* check = new QTimer(this);
    // Checking every 100 ms keeps the exit prompt: if the last process ends after 250 ms, the tick
    // at about 300 ms sees it.
    check->setInterval(100);
    connect(check, &QTimer::timeout, this, [this, check, deadline] {
        const bool running = std::any_of(m_stragglers.begin(), m_stragglers.end(),
            [](const AgentProcessPolicy::Identity& identity) { return identity.alive(); });
        // With the default grace of 5000 ms, a process that is still alive is killed at the first
        // tick once that time is up.
        if (running && std::chrono::steady_clock::now() < deadline)
            return;
        for (const AgentProcessPolicy::Identity& identity : m_stragglers)
            identity.signal(SIGKILL);
        // Emptied so that ticks still waiting for the hosts signal nobody a second time.
        m_stragglers.clear();
        // The grace period does not cut this short; the timer keeps ticking until the hosts are
        // closed.
        if (!m_hostsClosed.isFinished())
            return;
        // The timer is inside its own callback, so it is deleted once control is back in the event
        // loop.
        check->deleteLater();
        terminate();
    });
    check->start();
    return TerminateReply::later;
}

void AppDelegate::requestQuit(QuitSource source)
{
    // While a quit waits for saves or processes, a second request neither asks again nor starts a
    // second wait.
    if (m_terminating)
        return;
    switch (applicationShouldTerminate(source)) {
    case TerminateReply::cancel:
        return;
    case TerminateReply::now:
        terminate();
        return;
    case TerminateReply::later:
        // Set only for this reply, so a cancelled quit leaves the app open to a new request. The
        // timers behind the reply fire from the event loop, after this line.
        m_terminating = true;
        return;
    }
}

// Follows the stopping order of finishQuit() but goes past the alert and the saving of edited
// files, so it cannot be cancelled.
void AppDelegate::quitWithoutQuestions()
{
    if (m_terminating)
        return;
    // Set at once, since no answer can take this quit back.
    m_terminating = true;
    ProjectDevServer::stopAll();
    TerminalRegistry::shared().terminateEverything();
    // On a later reply the timer started there calls terminate().
    if (finishAgentTermination(BrisentaDesignTerminals::shared().terminateAll()) == TerminateReply::now)
        terminate();
}

// The last step of each path. Projects are written first, then the remaining sessions and
// terminals are closed, and the exit comes at the very end.
void AppDelegate::terminate()
{
    // The paths that reply now arrive here without the flag having been set.
    m_terminating = true;
    qInfo("Mirovanti: quitting: saving the projects and ending the conversations and terminals");
    if (m_store.hasPendingSave())
        m_store.save();
    // The conversations' engines were asked to stop above; what is left of
    // them goes now, and their worktrees stay for the next launch.
    HarnessSession::closeAll();
    // Needed for the quit that asked nothing, which has not touched the terminals yet; after the
    // other paths it is a repeat.
    TerminalRegistry::shared().terminateEverything();
    // Sent before the exit, so directly connected receivers run while the application still
    // exists.
    Q_EMIT terminated();
    exitApplication();
}

} // namespace mirovanti
