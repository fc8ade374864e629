#pragma once

#include "app/MacControl/MacControl.h"
#include "core/Foundation/Json.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace mirovanti {

class AgentPolicy;

// The app side of the agents' `mac` command: the control server's "mac/"
// routes. Each request runs one command on this computer's desktop, passing
// the action policy first when it acts, and answers {"ok": text} or
// {"error": message}. Main thread.
namespace MacBridge {

// What the routes drive: the desktop primitives and the accessibility layer.
// Failures are MacError, whose message is the agent's answer.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual MacControl::Permissions permissions() = 0;
    virtual QList<MacControl::AppInfo> runningApps() = 0;
    virtual std::optional<MacControl::AppInfo> frontmostApp() = 0;
    virtual QFuture<QString> openApp(const QString& name) = 0;
    virtual QString quitApp(const QString& name) = 0;
    // With the address's default handler; whether that worked is not known.
    virtual void openUrl(const QUrl& url) = 0;
    virtual QFuture<QString> runScript(
        const QString& source, MacControl::ScriptLanguage language, double timeoutSeconds)
        = 0;
    virtual QFuture<QString> listShortcuts() = 0;
    virtual QFuture<QString> runShortcut(const QString& name, const QString& input) = 0;
    virtual QFuture<QString> snapshot(const std::optional<QString>& app, int limit) = 0;
    virtual QFuture<QString> menuTree(const std::optional<QString>& app, int depth) = 0;
    virtual QFuture<QString> inspect(const QString& reference) = 0;
    virtual QFuture<QString> press(const QString& reference) = 0;
    virtual QFuture<QString> setValue(const QString& reference, const QString& value) = 0;
    virtual QFuture<QString> focus(const QString& reference) = 0;
    virtual QFuture<QString> screenshot() = 0;
    virtual void click(double x, double y, int count) = 0;
    virtual void type(const QString& text) = 0;
    virtual void pressKey(const QString& combination) = 0;
    // Says how far it scrolled.
    virtual QString scroll(int dx, int dy) = 0;
};

// MacControl and MacAccessibility themselves.
Desktop& realDesktop();

// What the agent is doing on the desktop, for the desktop agent panel: the
// note of the command that started last, empty when none runs.
class Activity : public QObject {
    Q_OBJECT
public:
    static Activity& shared();
    const QString& current() const { return m_current; }
    void setCurrent(const QString& note);

Q_SIGNALS:
    void currentChanged();

private:
    QString m_current;
};

// How a command waiting for the person's approval brings the desktop agent
// panel out and keeps it there. Unset, nothing is brought out; the request
// still waits in the policy's queue.
struct PanelHooks {
    std::function<void()> open;
    std::function<void()> engage;
};
void setPanelHooks(PanelHooks hooks);

// `path` keeps its "mac/"; whatever follows is the command.
QFuture<Json> perform(const QString& path, const Json& body, Desktop& desktop, AgentPolicy& policy);
// On the real desktop under the shared policy.
QFuture<Json> perform(const QString& path, const Json& body);

// Makes perform the owner of the control server's "mac/" routes.
void install();

} // namespace MacBridge
} // namespace mirovanti
