/*
 * Fills the folders of small command scripts through which agents and terminals call the control
 * server. Each folder method makes its folder, writes the set of tools for that kind of caller and
 * returns the path. The scripts are generated for the port held at that moment, so they must be
 * written again once the server listens on a new one. refreshProjectTools() does this for the
 * project and stage folders; the design and browser agent folders are not part of that pass and
 * are written when asked for.
 */
#include "app/Agent/BrowserControlServer.h"

#include "core/Agent/AgentToolScripts.h"
#include "app/Agent/BuildToolsInstall.h"
#include "core/Foundation/StoredFile.h"
#include "app/Engines/EngineAvailability.h"
#include "core/Models/AppPaths.h"
#include "app/Store/ProjectStore.h"

#include <QFileInfo>

namespace mirovanti {

namespace {

namespace Scripts = AgentToolScripts;

// BrowserBridge looks for this same prefix and cuts off its eight characters, so the two must
// change together.
const QString projectStagePrefix = QStringLiteral("project:");

// Pairs the current port, 0 before the server listens, with the path of the file that
// writeEndpoint() fills.
Scripts::Endpoint scriptEndpoint(quint16 port)
{
    return { port, AppPaths::support(QStringLiteral("mcp/endpoint.json")) };
}

// The thread hand-off tool, under both of its names.
void writeHandOffTool(const QString& folder, const Scripts::Endpoint& endpoint, const QUuid& projectID)
{
    // Availability is read when the script is written, so a change of engines shows only after the
    // folder is written again. With Codex alone available, `otherEngines` is true and `gemini`
    // false.
    const bool gemini = EngineAvailability::shared().available(HarnessProvider::gemini, projectID);
    const bool otherEngines = gemini || EngineAvailability::shared().available(HarnessProvider::codex, projectID);
    const QString script = Scripts::handOff(endpoint, projectID, otherEngines, gemini);
    Scripts::write(folder, QStringLiteral("agent"), script);
    Scripts::write(folder, QStringLiteral("thread"), script);
}

// The manager helper, under its name and its two old ones.
void writeManagerTool(const QString& folder, const Scripts::Endpoint& endpoint)
{
    Scripts::write(folder, QStringLiteral("mirovanti"), Scripts::manager(endpoint));
    // The alias scripts are made from their name alone; only the main script is given the
    // endpoint.
    for (const QString& alias : { QStringLiteral("brisenta"), QStringLiteral("qelmar") })
        Scripts::write(folder, alias, Scripts::managerAlias(alias));
}

} // namespace

QString BrowserControlServer::toolFolder(const QString& relative) const
{
    // The path is returned even when the folder could not be made, so getting one does not prove
    // that the tools are there.
    const QString folder = AppPaths::support(relative);
    makePrivateFolder(folder);
    return folder;
}

// ready() calls this after it has read the listener's port, since the scripts are built from
// m_port.
void BrowserControlServer::writeHelperTool() const
{
    const Scripts::Endpoint endpoint = scriptEndpoint(m_port);
    // Without a stage its calls reach the app-wide browser.
    const QString folder = toolFolder(QStringLiteral("agent/bin"));
    Scripts::write(folder, QStringLiteral("browser"), Scripts::browser(endpoint, QString()));
    // Without a stage it answers for the selected project.
    Scripts::write(folder, QStringLiteral("ctx"), Scripts::context(endpoint, QString()));
    Scripts::write(folder, QStringLiteral("mac"), Scripts::mac(endpoint));
    writeManagerTool(folder, endpoint);
}

void BrowserControlServer::refreshProjectTools() const
{
    const ProjectStore* store = ProjectStore::current();
    // Without a store there are no projects to walk; their folders are then written when a
    // directory method is called.
    if (!store)
        return;
    for (const Project& project : store->projects()) {
        // Both calls are made for the files they write; the returned paths are not needed here.
        projectToolDirectory(project.id);
        stageToolDirectory(project.id);
    }
}

QString BrowserControlServer::projectToolDirectory(const QUuid& projectID) const
{
    const Scripts::Endpoint endpoint = scriptEndpoint(m_port);
    const QString folder = toolFolder(QStringLiteral("agent/project/") + uuidText(projectID));
    // The browser script takes the id as a stage, "project:" and the id, while the ctx script
    // takes the bare id.
    Scripts::write(
        folder, QStringLiteral("browser"), Scripts::browser(endpoint, projectStagePrefix + uuidText(projectID)));
    Scripts::write(folder, QStringLiteral("ctx"), Scripts::context(endpoint, uuidText(projectID)));
    writeHandOffTool(folder, endpoint, projectID);
    writeManagerTool(folder, endpoint);
    return folder;
}

// Gives a project's agent sessions more than projectToolDirectory() does: phone, panel, mac and
// the build tools come on top of browser, ctx, hand-off and manager.
QString BrowserControlServer::stageToolDirectory(const QUuid& projectID) const
{
    const Scripts::Endpoint endpoint = scriptEndpoint(m_port);
    const QString folder = toolFolder(QStringLiteral("agent/stage/") + uuidText(projectID));
    Scripts::write(
        folder, QStringLiteral("browser"), Scripts::browser(endpoint, projectStagePrefix + uuidText(projectID)));
    Scripts::write(folder, QStringLiteral("phone"), Scripts::phone(endpoint, projectID));
    Scripts::write(folder, QStringLiteral("ctx"), Scripts::context(endpoint, uuidText(projectID)));
    // The panel tool proves its project with a credential of this launch.
    // Without it the tool names no project and is refused.
    Scripts::write(folder, QStringLiteral("credential"), projectCredential(projectID), 0600);
    // The script is given the path of the credential file and not its text, so the value stays in
    // the file with mode 0600. The credential derives from the token of this run, so a file left
    // by an earlier run no longer matches and has to be rewritten.
    Scripts::write(folder, QStringLiteral("panel"),
                   Scripts::panel(endpoint, projectID, folder + QStringLiteral("/credential")));
    Scripts::write(folder, QStringLiteral("mac"), Scripts::mac(endpoint));
    // A former version's tool that no longer exists.
    QFile::remove(folder + QStringLiteral("/image"));
    writeHandOffTool(folder, endpoint, projectID);
    writeManagerTool(folder, endpoint);
    AgentBuildTools::install(folder);
    return folder;
}

// Writes no browser script; BrowserBridge refuses browser commands from a "design" stage anyway.
QString BrowserControlServer::designToolDirectory(const QUuid& projectID) const
{
    const Scripts::Endpoint endpoint = scriptEndpoint(m_port);
    const QString folder = toolFolder(QStringLiteral("agent/design/") + uuidText(projectID));
    Scripts::write(folder, QStringLiteral("ctx"), Scripts::context(endpoint, uuidText(projectID)));
    Scripts::write(folder, QStringLiteral("mac"), Scripts::mac(endpoint));
    writeManagerTool(folder, endpoint);
    return folder;
}

QString BrowserControlServer::browserAgentToolDirectory() const
{
    const Scripts::Endpoint endpoint = scriptEndpoint(m_port);
    const QString folder = toolFolder(QStringLiteral("browser-agent/bin"));
    // The stage "browser" is the one for which BrowserBridge sets `appWideStage`, unlike the empty
    // stage in "agent/bin", which leaves it false.
    Scripts::write(folder, QStringLiteral("browser"), Scripts::browser(endpoint, QStringLiteral("browser")));
    Scripts::write(folder, QStringLiteral("ctx"), Scripts::context(endpoint, QString()));
    return folder;
}

} // namespace mirovanti
