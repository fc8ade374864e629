#include "app/Shell/MirovantiMain.h"

#include "app/Style/AppPalette.h"

#include "app/Agent/AppEngineHooks.h"
#include "app/Agent/EngineMCPAdapters.h"
#include "app/Agent/HostBridgeRouting.h"
#include "app/Design/DesignRuntime.h"
#include "app/Host/HostPhoneRegistration.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/RemoteProjectCLIs.h"
#include "app/CLI/ProjectCLIs.h"
#include "app/Remote/GoogleAccount.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "app/Brisenta/BrisentaProjects.h"
#include "app/Diagnostics/Diagnostics.h"
#include "app/Diagnostics/PaintTally.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Engines/RemoteRosterPayload.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/SingleInstance.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/Harness/Workspaces/HarnessStage.h"
#include "app/Harness/Phone/PhoneStage.h"
#include "app/Harness/Workspaces/ProjectDevServer.h"
#include "app/Harness/Workspaces/RemoteDesignSession.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "app/Meet/MeetRooms.h"
#include "core/Foundation/StoredFile.h"
#include "core/Models/AppPaths.h"
#include "app/Models/AppSettings.h"
#include "app/Security/KeychainMigrationPresentation.h"
#include "core/Security/KeychainStore.h"
#include "core/System/SystemMonitor.h"
#include "app/Sessions/EngineProfileHomes.h"
#include "core/Sessions/SessionArchive.h"
#include "app/Settings/LegacyIntegrationCleanup.h"
#include "app/Shell/AppDelegate.h"
#include "app/Shell/CaretBlinkTimeout.h"
#include "app/Shell/DisplayLoss.h"
#include "app/Shell/WindowVisibilityWatch.h"
#include "app/Widgets/AlertKeyboard.h"
#include "app/Widgets/AppWindows.h"
#include "app/Shell/TerminationSignals.h"
#include "app/Store/ProjectStore.h"
#include "app/Tasks/TasksMCPConfig.h"
#include "app/Terminal/BrisentaDesignTerminals.h"
#include "core/Agent/AgentProcessPolicy.h"
#include "app/Terminal/TerminalRegistry.h"
#include "app/Shell/AppCommands.h"
#include "app/Views/Accounts/AccountsView.h"
#include "app/Views/Window/ContentView.h"
#include "app/Views/Onboarding/GoogleOnboarding.h"
#include "app/Views/ManagerWindow/ManagerWindowView.h"
#include "app/Views/Settings/SettingsPresentation.h"
#include "app/Web/WebRegistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QPointer>
#include <QMenuBar>
#include <QSessionManager>
#include <ctime>
#include <unistd.h>

namespace mirovanti {

namespace {

// Milliseconds since this process started, from the kernel's start time.
qint64 millisecondsSinceProcessStart()
{
    const std::optional<QByteArray> read = readRegularFile(QStringLiteral("/proc/self/stat"), 4096);
    if (!read)
        return -1;
    const QByteArray& text = *read;
    // The fields after the command name, which ends with the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return -1;
    const double startTicks = fields[19].toDouble();
    timespec now {};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowSeconds = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    return qint64((nowSeconds - startTicks / double(sysconf(_SC_CLK_TCK))) * 1000);
}

// The main window: closing it, the last window of the app, asks the
// delegate to quit; a quit that is cancelled keeps the window.
class MirovantiMainWindow : public QMainWindow {
public:
    explicit MirovantiMainWindow(AppDelegate& delegate)
        : m_delegate(delegate)
    {
    }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        const std::vector<QWidget*> open = AppWindows::shared().visibleWindows();
        const bool last = std::none_of(open.begin(), open.end(), [this](QWidget* window) { return window != this; });
        if (!last || !m_delegate.applicationShouldTerminateAfterLastWindowClosed() || m_delegate.isTerminating()) {
            event->accept();
            return;
        }
        event->ignore();
        m_delegate.requestQuit(AppDelegate::QuitSource::app);
    }

    bool event(QEvent* event) override
    {
        // The first time the window is drawn, for the start-up figure.
        const bool handled = QMainWindow::event(event);
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            Diagnostics::note(QStringLiteral("firstWindowPaint"), QString::number(millisecondsSinceProcessStart()));
        }
        return handled;
    }

private:
    AppDelegate& m_delegate;
    bool m_painted = false;
};

void declareAppWindows(ProjectStore& store)
{
    // Each application declares them over its own store, replacing those of
    // one that ran before it in this process.
    AppWindows& windows = AppWindows::shared();
    windows.declare({QStringLiteral("claude-accounts"), QStringLiteral("Claude Accounts"), {620, 520},
                     [&store] { return new ClaudeAccountsView(store); }});
    windows.declare({QStringLiteral("codex-accounts"), QStringLiteral("Codex Accounts"), {620, 480},
                     [&store] { return new CodexAccountsView(store); }});
    windows.declare({QStringLiteral("gemini-accounts"), QStringLiteral("Gemini Accounts"), {620, 480},
                     [&store] { return new GeminiAccountsView(store); }});
    windows.declare({QStringLiteral("mirovanti-manager"), QStringLiteral("Mirovanti Manager"), {460, 620},
                     [&store] { return new ManagerWindowView(store); }});
}

// What connecting a host makes of the layers above the registry: the
// bridge's routing, the session binding with its adoption of design chats,
// the roster sync's rosters, the one-time clean-up and the phone
// registration's Google account.
void installHostConnection()
{
    // A server's design chat may arrive before the Design tab ever opens.
    RemoteDesignSession::installAdoption();
    HostRegistry& registry = HostRegistry::shared();
    HostBridgeRouting::install(registry);
    registry.makeBinding = [](const QString& hostID, const std::shared_ptr<HostdClient>& client) {
        QPointer<RemoteSessionBinding> binding = new RemoteSessionBinding(&HostRegistry::shared());
        binding->hostID = hostID;
        binding->client = client;
        HostRegistry::Binding made;
        made.binding = binding.data();
        made.start = [binding] {
            if (binding)
                binding->start();
        };
        made.stop = [binding] {
            if (!binding)
                return;
            binding->stop();
            binding->deleteLater();
        };
        made.readCapabilities = [binding] {
            return binding ? binding->readCapabilities(false).then([](const RemoteSessionBinding::CapabilityState&) {})
                           : QtFuture::makeReadyFuture();
        };
        return made;
    };
    registry.rosters = [](const QString& hostID) { return RemoteRoster::payloads(hostID); };
    registry.rosterChanges = [] { return RemoteRoster::changes(); };
    registry.cleanUp = [](const QString& hostID, const std::shared_ptr<HostdClient>& client) {
        return LegacyIntegrationCleanup::removeRemoteKey(hostID, *client, Defaults::standard()).then([client] {});
    };
    HostPhoneRegistration& phone = HostPhoneRegistration::shared();
    phone.sources.signedIn = [] { return GoogleAccount::shared().profile().has_value(); };
    phone.sources.idToken = [] { return GoogleAccount::shared().idToken(); };
    static bool following = false;
    if (std::exchange(following, true))
        return;
    // Each change of the profile after start-up reads every host's state again.
    auto seen = std::make_shared<std::optional<GoogleAccount::Profile>>(GoogleAccount::shared().profile());
    QObject::connect(&GoogleAccount::shared(), &GoogleAccount::changed, &phone, [seen, &phone] {
        if (GoogleAccount::shared().profile() == *seen)
            return;
        *seen = GoogleAccount::shared().profile();
        phone.refreshAll();
    });
}

} // namespace

MirovantiMain::MirovantiMain()
    : m_store(std::make_unique<ProjectStore>(AppPaths::support(QStringLiteral("projects.json"))))
    , m_googleGate(std::make_unique<GoogleOnboardingGate>(Defaults::standard()))
    , m_delegate(std::make_unique<AppDelegate>(*m_store))
{
    EngineSessionHomes::installProfileHomes();
    // Engine processes get the MCP tokens of the project their folder belongs to,
    EngineMCPServers::installProjectTokenLookup();
    // ... and their account, their project's tool logins and the build-tool shims
    // (a conversation's worktree counting as its project).
    AppEngineHooks::install(&HarnessSession::projectFolderOf);
    // A server project's tools are served by its host daemon.
    ProjectCLIs::shared().installRemote(RemoteProjectCLIs::shared());
    std::vector<Project> everyProject {m_store->general()};
    everyProject.insert(everyProject.end(), m_store->projects().begin(), m_store->projects().end());
    LegacyIntegrationCleanup::runIfNeeded(everyProject, KeychainStore::shared(), Defaults::standard(),
                                          AppPaths::support(QStringLiteral("mcp"), true));
    TasksMCPConfig::repairAtLaunch(m_store->projects());
    TerminalRegistry::shared().follow(*m_store);
    EditorRegistry::shared().follow(*m_store);
    WebRegistry::shared().follow(*m_store);
    HarnessSession::follow(*m_store);
    QObject::connect(m_store.get(), &ProjectStore::projectForgotten, m_store.get(), &HarnessStage::forget);
    QObject::connect(m_store.get(), &ProjectStore::projectForgotten, m_store.get(), &ProjectDevServer::forget);
    MeetRooms::shared().follow(*m_store);
    installHostConnection();

    auto* window = new MirovantiMainWindow(*m_delegate);
    m_mainWindow.reset(window);
    declareAppWindows(*m_store);
    AppWindows::shared().setMainWindow(window);
    window->resize(1200, 800);
    window->setWindowTitle(QStringLiteral("Mirovanti"));
    m_content = new ContentView(*m_store, BrisentaProjects::shared(), *m_googleGate);
    window->setCentralWidget(m_content);
    new SettingsOverlay(SettingsPresentation::shared(), window);
    m_commands = new AppCommands(*m_store, *m_delegate, *window->menuBar());
    // This machine's vital signs are sampled while someone can see them.
    new WindowVisibilityWatch([](bool visible) { SystemMonitor::shared().setAppVisible(visible); }, window);

    // Logging out is the desktop's quit: a question only when something would
    // be lost, and Cancel keeps the session.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, m_delegate.get(), [this](QSessionManager& manager) {
        if (!manager.allowsInteraction())
            return;
        m_delegate->requestQuit(AppDelegate::QuitSource::desktop);
        manager.release();
        if (!m_delegate->isTerminating())
            manager.cancel();
    });
}

MirovantiMain::~MirovantiMain()
{
    AppWindows::shared().setMainWindow(nullptr);
}

void MirovantiMain::launch()
{
    m_mainWindow->show();
    m_delegate->applicationDidFinishLaunching();
}

} // namespace mirovanti

using namespace mirovanti;

int mirovanti_application_main(int argc, char** argv)
{
    // Web views share one GL context; this must precede the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Artboard pages load from this scheme; the engine learns of it before it starts.
    DesignRuntime::registerScheme();
    QApplication app(argc, argv);
    // Outlives the delegate, which tells it when the quit begins.
    SingleInstance instance;
    // A quit signal that arrives before the windows exist ends the launch as soon as they do.
    std::unique_ptr<MirovantiMain> application;
    bool quitAsked = false;
    TerminationSignals::install([&application, &quitAsked](int) {
        if (application)
            application->delegate().quitWithoutQuestions();
        else
            quitAsked = true;
    });
    QApplication::setApplicationName(AppPaths::supportName);
    QApplication::setApplicationDisplayName(AppPaths::supportName);
    QApplication::setApplicationVersion(QStringLiteral(MIROVANTI_VERSION));
    // Closing the last window is the delegate's question, not Qt's.
    QApplication::setQuitOnLastWindowClosed(false);
    returnKeyboardAfterAlerts(app);
    // The first window is drawn in the chosen appearance.
    AppSettings::shared().applyAppAppearance();
    // Qt's own effects switch follows a platform theme most Linux desktops lack; the views' motion
    // follows what the desktop itself says.
    QApplication::setEffectEnabled(Qt::UI_General, !systemReducesMotion());
    // Before any window: saved keys may wait to be moved (never on this system).
    KeychainMigrationPresentation::runIfNeeded();
    PaintTally::installIfAsked();
    new CaretBlinkTimeout(10000, &app);

    application = std::make_unique<MirovantiMain>();
    // Whatever ends the program, no conversation, engine or terminal outlives it.
    const auto endWork = [&application, &instance] {
        instance.stopAnswering();
        HarnessSession::closeAll();
        TerminalRegistry::shared().terminateEverything();
        // The design agents the quit did not end already (the loop ended some other way).
        AgentProcessPolicy::killSurvivorsAfter(BrisentaDesignTerminals::shared().terminateAll(),
                                               std::chrono::duration<double>(application->delegate().killGrace).count());
        // Every session archive reaches the disk before the program ends.
        SessionArchive::flushAll();
        BrisentaAgent::shared().terminateAllBeforeQuit();
        PhoneStage::closeAll();
    };
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [endWork] {
        endWork();
        // The web engine ends its pages and website data with the application, not after it.
        WebRegistry::shutDownShared();
    });
    // Without a display the web engine's pages cannot be ended cleanly: they end with the process.
    DisplayLoss::install(endWork);

    // The entry took the guard's lock before anything here read a store: this process is the running copy.
    int activations = 0;
    instance.listen(AppPaths::bundleID(), QCoreApplication::applicationFilePath(), [&application, &activations] {
        AppWindows::activate(application->mainWindow());
        Diagnostics::note(QStringLiteral("activatedByAnotherStart"), QString::number(++activations));
    });
    application->delegate().quitBegins = [&instance] { instance.stopAnswering(); };
    application->launch();
    if (quitAsked)
        application->delegate().quitWithoutQuestions();
    return app.exec();
}
