#include "app/MacControl/MacControl.h"
#include "app/MacControl/MacError.h"

#include <QPromise>

namespace mirovanti::MacControl {
namespace {

QFuture<QString> macOnlyRefusal(const QString& message)
{
    QPromise<QString> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(MacError(message)));
    promise.finish();
    return promise.future();
}

} // namespace

// Nothing here runs AppleScript, JavaScript for Automation or Shortcuts, so
// no process is started for them.
QFuture<QString> runScript(const QString&, ScriptLanguage, double)
{
    return macOnlyRefusal(QStringLiteral("AppleScript and JavaScript for Automation are only available on macOS."));
}

QFuture<QString> runShortcut(const QString&, const QString&)
{
    return macOnlyRefusal(QStringLiteral("Shortcuts are only available on macOS."));
}

// There is no System Settings pane to open; the grants are the session's own.
void openPrivacySettings(const QString&) { }

} // namespace mirovanti::MacControl
