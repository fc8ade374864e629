#include "Shell/MirovantiMain.h"

#include "Brisenta/BrisentaAgent.h"
#include "Diagnostics/HangWatchdog.h"
#include "Foundation/Defaults.h"
#include "Foundation/SingleInstance.h"
#include "Harness/HarnessSession.h"
#include "Models/AppPaths.h"
#include "Security/KeychainMigrationPresentation.h"
#include "Settings/LegacyIntegrationCleanup.h"
#include "Shell/AppPalette.h"
#include "Store/ProjectStore.h"

#include <QApplication>
#include <QMainWindow>

using namespace mirovanti;

int mirovanti_application_main(int argc, char** argv)
{
    // Web views share one GL context; this must precede the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppPaths::supportName);
    QApplication::setApplicationDisplayName(AppPaths::supportName);
    QApplication::setApplicationVersion(QStringLiteral(MIROVANTI_VERSION));
    applyColorScheme(ColorScheme::light);
    // Before any window: saved keys may wait to be moved (never on this system).
    KeychainMigrationPresentation::runIfNeeded();

    ProjectStore projects(AppPaths::support(QStringLiteral("projects.json")));
    std::vector<Project> everyProject {projects.general()};
    everyProject.insert(everyProject.end(), projects.projects().begin(), projects.projects().end());
    LegacyIntegrationCleanup::runIfNeeded(everyProject, KeychainStore::shared(), Defaults::standard(),
                                          AppPaths::support(QStringLiteral("mcp"), true));
    // No conversation outlives the program, nor any engine process it started.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        HarnessSession::closeAll();
        BrisentaAgent::shared().terminateAll();
    });

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mirovanti"));
    window.resize(1200, 800);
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
