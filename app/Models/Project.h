#pragma once

#include "core/CLI/ProjectCLIRecord.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/KeptRecords.h"
#include "core/Harness/ThreadOptions.h"
#include "app/Models/BrowserTab.h"
#include "app/Models/PaneLayout.h"
#include "app/Models/SessionSpec.h"
#include "core/Models/TintColor.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <vector>

namespace mirovanti {

// One of the user's projects: a folder on this machine or on a remote host,
// with everything its workspace remembers.
struct Project {
    QUuid id = QUuid::createUuid();
    QString name;
    QString path; // on the remote host when hostID is set
    TintColor tint = TintColor::blue;
    bool isPinned = false;
    std::vector<SessionSpec> sessions;
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    std::optional<QUuid> areaID;
    PaneLayout layout = PaneLayout::single;
    ProjectViewMode viewMode = ProjectViewMode::agent;
    std::optional<QUuid> claudeProfileID;
    std::optional<QUuid> codexProfileID;
    std::optional<QUuid> geminiProfileID;
    QString browserAddress = QStringLiteral("localhost:3000");
    std::vector<BrowserTab> browserTabs;
    std::optional<QUuid> selectedBrowserTabID;
    QStringList editorFiles;
    std::optional<QString> selectedEditorFile;
    std::optional<QUuid> designProjectID;
    HarnessModel agentModel = HarnessModel::opus;
    // Every project runs with full access; a stored mode is never read back.
    HarnessPermission agentPermission = HarnessPermission::bypassPermissions;
    std::optional<bool> codexAgents;  // none: the app-wide default applies
    std::vector<ProjectCLIRecord> clis;
    // Tools that could not be read, saved back after the others.
    KeptRecords keptCLIs;
    std::optional<bool> profileConnectors;
    std::optional<bool> geminiAgents; // none: the app-wide default applies
    std::optional<QString> teamID;
    std::optional<QString> hostID; // none: a project on this machine
    std::optional<QString> movedFromPath;
    std::optional<QUuid> movedFromProjectID;
    std::optional<QDateTime> movedAt;
    std::optional<bool> claudeAgents = true;

    bool isRemote() const { return hostID.has_value(); }
    // The account profile chosen for an engine, and whether the project runs it.
    std::optional<QUuid>& profileID(HarnessProvider provider);
    const std::optional<QUuid>& profileID(HarnessProvider provider) const
    {
        return const_cast<Project*>(this)->profileID(provider);
    }
    // The profiles chosen, by engine, as the engine resolution takes them.
    QMap<HarnessProvider, QUuid> profiles() const;
    std::optional<bool>& agents(HarnessProvider provider);
    const std::optional<bool>& agents(HarnessProvider provider) const { return const_cast<Project*>(this)->agents(provider); }
    // The path with the home folder shortened to "~".
    QString displayPath() const;

    bool operator==(const Project&) const = default;

    Json toJson() const;
    static Project fromJson(const JsonDecoder& decoder);
};

} // namespace mirovanti
