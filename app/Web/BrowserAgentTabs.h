#pragma once

#include "app/Models/BrowserTab.h"
#include "core/Foundation/Json.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace mirovanti {

class AgentBrowser;
class WebController;

// The browser command names shared by the helper script, the MCP server,
// batches and the command switch, and which tab each agent drives: every
// agent of a session, named by its `_tab`, keeps a tab of its own. Main thread.
namespace BrowserBridge {

// Resolved for the steps of a batch only.
const QHash<QString, QString>& aliases();
// "newtab", "tabs", "selecttab", "closetab".
const QSet<QString>& tabCommands();

// Who acts: `_tab` trimmed and cut to 24 characters, else "Browser agent"
// for the app-wide browser's stage, else empty.
QString label(const Json& arguments);
// The tab the agent drives: its own, else the selected one when no other
// agent owns it, else a new unselected one; none when no tab can be had.
std::optional<BrowserTab> agentTab(AgentBrowser& browser, const QString& label);
// The project whose browser has the tab.
std::optional<QUuid> projectID(const std::optional<BrowserTab>& tab);
// The address a command asks to open: a navigate's url, or a batch's first
// "navigate" step's.
std::optional<QString> requestedAddress(const QString& command, const Json& arguments);

// The tab commands of one agent on a browser; never touches a tab another
// agent owns.
Json strip(const QString& command, const Json& arguments, AgentBrowser& browser, const QString& label);

// A command about to run in a project's own browser.
struct ProjectUse {
    QUuid projectID;
    QUuid tabID;
    QString command;
    friend bool operator==(const ProjectUse&, const ProjectUse&) = default;
};

class ProjectUses : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void used(const mirovanti::BrowserBridge::ProjectUse& use);
};

ProjectUses& projectUse();

} // namespace BrowserBridge
} // namespace mirovanti
