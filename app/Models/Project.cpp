/*
 * Converts a project to and from JSON and finds its per-engine fields by provider. Reading starts
 * from a default-constructed Project and overwrites what the record holds, so most missing keys
 * keep a default, while the name and path are read without one. Command-line tools take their own
 * path: records that decode go to clis, the others to keptCLIs, and toJson() joins the two again
 * under one key.
 */
#include "app/Models/Project.h"

#include "core/Foundation/PathText.h"

#include <QDir>

namespace mirovanti {

// Hands out the field itself, so a caller can assign or clear the profile through it. The const
// overload casts const away and calls this, so it must not modify the project.
std::optional<QUuid>& Project::profileID(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::codex: return codexProfileID;
    case HarnessProvider::gemini: return geminiProfileID;
    case HarnessProvider::claude: break;
    }
    return claudeProfileID;
}

// An engine without a chosen profile gets no entry: with only codexProfileID set, the map holds
// the codex pair alone.
QMap<HarnessProvider, QUuid> Project::profiles() const
{
    QMap<HarnessProvider, QUuid> chosen;
    for (const HarnessProvider provider : {HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini})
        if (const std::optional<QUuid>& id = profileID(provider))
            chosen.insert(provider, *id);
    return chosen;
}

// The result has three states, and an empty optional is not the same as false: for codex and
// gemini it leaves the choice to the app-wide default. Like profileID(), it serves the const
// overload and must change nothing.
std::optional<bool>& Project::agents(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::codex: return codexAgents;
    case HarnessProvider::gemini: return geminiAgents;
    case HarnessProvider::claude: break;
    }
    return claudeAgents;
}

QString Project::displayPath() const
{
    return homeAbbreviated(path);
}

Json Project::toJson() const
{
    Json json {
        {"id", id},
        {"name", name},
        {"path", path},
        {"tint", tint},
        {"isPinned", isPinned},
        {"sessions", Json(sessions)},
        {"createdAt", createdAt},
        {"layout", layout},
        {"viewMode", viewMode},
        {"browserAddress", browserAddress},
        {"browserTabs", Json(browserTabs)},
        {"editorFiles", editorFiles},
        {"agentModel", agentModel},
        {"agentPermission", agentPermission},
        {"clis", keptCLIs.appendedTo(Json(clis))},
    };
    // Optional fields go in only when set, so that none is told apart from a stored value by the
    // missing key.
    putIfPresent(json, "areaID", areaID);
    putIfPresent(json, "claudeProfileID", claudeProfileID);
    putIfPresent(json, "codexProfileID", codexProfileID);
    putIfPresent(json, "geminiProfileID", geminiProfileID);
    putIfPresent(json, "selectedBrowserTabID", selectedBrowserTabID);
    putIfPresent(json, "selectedEditorFile", selectedEditorFile);
    putIfPresent(json, "designProjectID", designProjectID);
    putIfPresent(json, "codexAgents", codexAgents);
    putIfPresent(json, "profileConnectors", profileConnectors);
    putIfPresent(json, "geminiAgents", geminiAgents);
    putIfPresent(json, "teamID", teamID);
    putIfPresent(json, "hostID", hostID);
    putIfPresent(json, "movedFromPath", movedFromPath);
    putIfPresent(json, "movedFromProjectID", movedFromProjectID);
    putIfPresent(json, "movedAt", movedAt);
    putIfPresent(json, "claudeAgents", claudeAgents);
    return json;
}

namespace {

// A tool record that cannot be read is kept as it is, so the project and its other tools stay.
std::vector<ProjectCLIRecord> decodeCLIs(const KeyedDecoder& project, KeptRecords& kept)
{
    if (!project.hasValue("clis"))
        return {};
    const JsonDecoder list = project.at("clis");
    // Tolerance covers single elements only; a value that is no array is a type mismatch for the
    // list as a whole.
    if (!list.json().is_array())
        list.typeMismatch("Array");
    return kept.decode<ProjectCLIRecord>(list.json(), "a command-line tool of a project", [&](const Json& element) {
        return list.inner(element).decode<ProjectCLIRecord>();
    });
}

} // namespace

Project Project::fromJson(const JsonDecoder& decoder)
{
    const auto d = decoder.keyed();
    Project p;
    // p already carries a fresh random id, which stays when the record has none; such a record
    // gets a different id at each read until it is saved.
    if (auto id = d.decodeIfPresent<QUuid>("id"))
        p.id = *id;
    p.name = d.decode<QString>("name");
    p.path = d.decode<QString>("path");
    p.tint = d.decodeTolerant("tint", TintColor::blue);
    p.isPinned = d.decode<bool>("isPinned", false);
    p.sessions = d.decode<std::vector<SessionSpec>>("sessions", {});
    // Without a stored time, the project keeps the moment of this read as its creation time.
    if (auto createdAt = d.decodeIfPresent<QDateTime>("createdAt"))
        p.createdAt = *createdAt;
    p.areaID = d.decodeIfPresent<QUuid>("areaID");
    p.layout = d.decodeTolerant("layout", PaneLayout::single);
    p.viewMode = d.decodeTolerant("viewMode", ProjectViewMode::agent);
    p.claudeProfileID = d.decodeIfPresent<QUuid>("claudeProfileID");
    p.codexProfileID = d.decodeIfPresent<QUuid>("codexProfileID");
    p.geminiProfileID = d.decodeIfPresent<QUuid>("geminiProfileID");
    // The fallback is the member's own initial value, "localhost:3000", so the default is written
    // down in one place.
    p.browserAddress = d.decode<QString>("browserAddress", p.browserAddress);
    p.browserTabs = d.decode<std::vector<BrowserTab>>("browserTabs", {});
    p.selectedBrowserTabID = d.decodeIfPresent<QUuid>("selectedBrowserTabID");
    if (auto files = d.decodeIfPresent<std::vector<QString>>("editorFiles"))
        p.editorFiles = QStringList(files->begin(), files->end());
    p.selectedEditorFile = d.decodeIfPresent<QString>("selectedEditorFile");
    p.designProjectID = d.decodeIfPresent<QUuid>("designProjectID");
    p.agentModel = d.decodeTolerant("agentModel", HarnessModel::opus);
    // agentPermission is deliberately not read: every project runs with full access.
    p.codexAgents = d.decodeIfPresent<bool>("codexAgents");
    p.geminiAgents = d.decodeIfPresent<bool>("geminiAgents");
    p.profileConnectors = d.decodeIfPresent<bool>("profileConnectors");
    // Fills p.keptCLIs as well as p.clis; without the second, the next save would drop the
    // unreadable tools.
    p.clis = decodeCLIs(d, p.keptCLIs);
    p.teamID = d.decodeIfPresent<QString>("teamID");
    // Has to be read before the check below, which also needs viewMode: a record with a host and
    // "terminals" opens in the agent view, and one without a host keeps "terminals".
    p.hostID = d.decodeIfPresent<QString>("hostID");
    // A remote project has no terminals view.
    if (p.hostID && p.viewMode == ProjectViewMode::terminals)
        p.viewMode = ProjectViewMode::agent;
    p.movedFromPath = d.decodeIfPresent<QString>("movedFromPath");
    p.movedFromProjectID = d.decodeIfPresent<QUuid>("movedFromProjectID");
    p.movedAt = d.decodeIfPresent<QDateTime>("movedAt");
    // A missing key means true here, whereas codexAgents and geminiAgents stay none.
    p.claudeAgents = d.decode<bool>("claudeAgents", true);
    return p;
}

} // namespace mirovanti
