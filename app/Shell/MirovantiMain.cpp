#include "Shell/MirovantiMain.h"

#include "Brisenta/BrisentaAgent.h"
#include "Foundation/SingleInstance.h"
#include "Harness/HarnessSession.h"
#include "Models/AppPaths.h"
#include "Sessions/EngineProfileHomes.h"
#include "Sessions/SessionArchive.h"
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
    EngineSessionHomes::installProfileHomes();

    ProjectStore projects(AppPaths::support(QStringLiteral("projects.json")));
    // No conversation outlives the program, nor any engine process it started.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        HarnessSession::closeAll();
        // Every session archive reaches the disk before the program ends.
        SessionArchive::flushAll();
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
    return app.exec();
}
