#include "app/Shell/DisplayLoss.h"

#include <QString>
#include <QtGlobal>
#include <unistd.h>

namespace mirovanti {

namespace {

QtMessageHandler displayLossPrevious = nullptr;
std::function<void()> displayLossEnding;

void displayLossMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (displayLossPrevious)
        displayLossPrevious(type, context, message);
    // The X11 platform's words just before it calls exit(1).
    if (type != QtWarningMsg || !message.startsWith(QLatin1String("The X11 connection broke")))
        return;
    static bool ending = false;
    // Met again from an event loop the ending ran: it goes no further.
    if (!ending && displayLossEnding) {
        ending = true;
        displayLossEnding();
    }
    ::_exit(1);
}

} // namespace

void DisplayLoss::install(std::function<void()> ending)
{
    displayLossEnding = std::move(ending);
    displayLossPrevious = qInstallMessageHandler(displayLossMessage);
}

} // namespace mirovanti
