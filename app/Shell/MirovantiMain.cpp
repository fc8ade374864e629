#include "Shell/MirovantiMain.h"

#include "Agent/BrowserBridge.h"
#include "Agent/BrowserControlServer.h"
#include "Agent/EngineMCPAdapters.h"
#include "Agent/ShellEnvironment.h"
#include "Brisenta/BrisentaAgent.h"
#include "Diagnostics/HangWatchdog.h"
#include "Foundation/Defaults.h"
#include "Foundation/SingleInstance.h"
#include "Harness/HarnessSession.h"
#include "Models/AppPaths.h"
#include "Models/AppSettings.h"
#include "Security/KeychainMigrationPresentation.h"
#include "Sessions/EngineProfileHomes.h"
#include "Sessions/SessionArchive.h"
#include "Settings/LegacyIntegrationCleanup.h"
#include "Store/ProjectStore.h"
#include "Tasks/TasksMCPConfig.h"
#include "Terminal/DropInbox.h"
#include "Terminal/TerminalRegistry.h"
#include "Views/Settings/SettingsPresentation.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <thread>

using namespace mirovanti;

int mirovanti_application_main(int argc, char** argv)
{
    // Web views share one GL context; this must precede the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppPaths::supportName);
    QApplication::setApplicationDisplayName(AppPaths::supportName);
    QApplication::setApplicationVersion(QStringLiteral(MIROVANTI_VERSION));
    AppSettings::shared().applyAppAppearance();
    // Before any window: saved keys may wait to be moved (never on this system).
    KeychainMigrationPresentation::runIfNeeded();
    DropInbox::prune(7);
    EngineSessionHomes::installProfileHomes();

    ProjectStore projects(AppPaths::support(QStringLiteral("projects.json")));
    EngineMCPServers::installProjectTokenLookup();
    std::vector<Project> everyProject {projects.general()};
    everyProject.insert(everyProject.end(), projects.projects().begin(), projects.projects().end());
    LegacyIntegrationCleanup::runIfNeeded(everyProject, KeychainStore::shared(), Defaults::standard(),
                                          AppPaths::support(QStringLiteral("mcp"), true));
    TasksMCPConfig::repairAtLaunch(projects.projects());
    TerminalRegistry::shared().follow(projects);
    // Worktrees of conversations that no longer exist go, their changes kept as patches.
    HarnessSession::sweepEngineWorkspaces(AppPaths::support(QStringLiteral("engine"), true));
    // No conversation outlives the program, nor any engine process or terminal it started.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        TerminalRegistry::shared().terminateEverything();
        HarnessSession::closeAll();
        // Every session archive reaches the disk before the program ends.
        SessionArchive::flushAll();
        BrisentaAgent::shared().terminateAllBeforeQuit();
    });
    // The agents' tools reach back into the app through the control server;
    // starting it publishes where it is and rewrites every tool folder.
    BrowserBridge::install();
    BrowserControlServer::shared().start();
    // The login shell answers here, off the main thread, before a launch needs it.
    std::thread([] { ShellEnvironment::path(); }).detach();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mirovanti"));
    window.resize(1200, 800);
    new SettingsOverlay(SettingsPresentation::shared(), &window);
    window.menuBar()->addMenu(QStringLiteral("Mirovanti"))->addAction(SettingsCommands::settingsAction(&window));
    window.show();

    SingleInstance instance;
    instance.listen(AppPaths::bundleID(), QCoreApplication::applicationFilePath(), [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (widget->isMinimized())
                widget->showNormal();
            widget->raise();
            widget->activateWindow();
        }
    });
    // Last of the launch: stalls of the main thread are logged from here on.
    HangWatchdog::start();
    return app.exec();
}
