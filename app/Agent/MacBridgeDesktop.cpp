/*
 * Implements the Desktop interface by passing nearly every call straight to the functions of
 * MacControl and MacAccessibility. Two calls differ: openUrl goes to Qt's desktop services after
 * turning away System Settings links, and listShortcuts fails. Failures made here reach the caller
 * in two ways: openUrl throws at the call, while listShortcuts puts its error in the future it
 * returns. The class adds no fields, and callers share one object through realDesktop().
 */
#include "app/Agent/MacBridge.h"

#include "app/MacControl/MacAccessibility.h"
#include "app/MacControl/MacError.h"

#include <QDesktopServices>
#include <QPromise>

namespace mirovanti::MacBridge {

namespace {

// Gives back a future that is already finished and holds a MacError, so the caller meets the error
// when it asks for the result, not at the call. The future shares the promise's state and outlives
// it.
QFuture<QString> macOnly(const QString& message)
{
    QPromise<QString> promise;
    promise.start();
    promise.setException(std::make_exception_ptr(MacError(message)));
    // Without this the promise would be destroyed unfinished, which cancels its future.
    promise.finish();
    return promise.future();
}

class RealDesktop final : public Desktop {
public:
    // The namespace prefix matters here and below: a bare permissions() would find this member
    // first and call itself without end.
    MacControl::Permissions permissions() override { return MacControl::permissions(); }
    QList<MacControl::AppInfo> runningApps() override { return MacControl::runningApps(); }
    std::optional<MacControl::AppInfo> frontmostApp() override { return MacControl::frontmostApp(); }
    QFuture<QString> openApp(const QString& name) override { return MacControl::openApp(name); }
    QString quitApp(const QString& name) override { return MacControl::quitApp(name); }
    void openUrl(const QUrl& url) override
    {
        // QUrl keeps schemes in lower case, so one comparison covers every spelling. The throw
        // comes before the hand-over, so such a link never reaches the desktop.
        if (url.scheme() == QLatin1String("x-apple.systempreferences"))
            throw MacError(QStringLiteral("System Settings panes are only available on macOS."));
        QDesktopServices::openUrl(url);
    }
    QFuture<QString> runScript(
        const QString& source, MacControl::ScriptLanguage language, double timeoutSeconds) override
    {
        return MacControl::runScript(source, language, timeoutSeconds);
    }
    // There is no Shortcuts tool to ask here.
    QFuture<QString> listShortcuts() override
    {
        return macOnly(QStringLiteral("Shortcuts are only available on macOS."));
    }
    QFuture<QString> runShortcut(const QString& name, const QString& input) override
    {
        return MacControl::runShortcut(name, input);
    }
    QFuture<QString> snapshot(const std::optional<QString>& app, int limit) override
    {
        return MacAccessibility::snapshot(app, limit);
    }
    QFuture<QString> menuTree(const std::optional<QString>& app, int depth) override
    {
        return MacAccessibility::menuTree(app, depth);
    }
    QFuture<QString> inspect(const QString& reference) override { return MacAccessibility::inspect(reference); }
    QFuture<QString> press(const QString& reference) override { return MacAccessibility::press(reference); }
    QFuture<QString> setValue(const QString& reference, const QString& value) override
    {
        return MacAccessibility::setValue(reference, value);
    }
    QFuture<QString> focus(const QString& reference) override { return MacAccessibility::focus(reference); }
    QFuture<QString> screenshot() override { return MacControl::screenshot(); }
    void click(double x, double y, int count) override { MacControl::click(x, y, count); }
    void type(const QString& text) override { MacControl::type(text); }
    void pressKey(const QString& combination) override { MacControl::pressKey(combination); }
    QString scroll(int dx, int dy) override { return MacControl::scroll(dx, dy); }
};

} // namespace

Desktop& realDesktop()
{
    // Built on the first call, once even when threads race for it; the reference stays good until
    // the program's statics are destroyed.
    static RealDesktop desktop;
    return desktop;
}

} // namespace mirovanti::MacBridge
