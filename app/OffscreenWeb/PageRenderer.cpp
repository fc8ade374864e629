#include "app/OffscreenWeb/PageRenderer.h"

#include <QWebEnginePage>
#include <csignal>

namespace mirovanti {

bool endPageRenderer(QWebEnginePage& page)
{
    // The engine's own report of its child; zero while the page has none.
    const qint64 pid = page.renderProcessPid();
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

} // namespace mirovanti
