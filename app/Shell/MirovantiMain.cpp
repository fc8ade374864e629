#include "Shell/MirovantiMain.h"

#include "Agent/BrowserBridge.h"
#include "Agent/BrowserControlServer.h"
#include "Brisenta/BrisentaAgent.h"
#include "Foundation/SingleInstance.h"
#include "Harness/HarnessSession.h"
#include "Models/AppPaths.h"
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
    applyColorScheme(ColorScheme::light);

    ProjectStore projects(AppPaths::support(QStringLiteral("projects.json")));
    // No conversation outlives the program, nor any engine process it started.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        HarnessSession::closeAll();
        BrisentaAgent::shared().terminateAll();
    });
    // The agents' tools reach back into the app through the control server;
    // starting it publishes where it is and rewrites every tool folder.
    BrowserBridge::install();
    BrowserControlServer::shared().start();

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
    return app.exec();
}
