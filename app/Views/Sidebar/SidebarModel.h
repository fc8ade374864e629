#pragma once

// The project sidebar without its widgets: the view state, the lists it shows
// (filtered, pinned, per area, active), the activity model of the Active
// section with its refreshes and expiry, the section headers, the menus with
// their actions, the drop targets and the sheets' saves. The sidebar view
// draws `sections()` and `placeholder()` and redraws on `changed`.

#include "app/Models/Area.h"
#include "app/Models/Project.h"
#include "app/Views/Sidebar/SidebarMenuItem.h"
#include "app/Views/Sidebar/SidebarProjectDrag.h"
#include "app/Views/Sidebar/SidebarSessions.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <optional>
#include <variant>
#include <vector>

namespace mirovanti {

class AppSettings;
class ProjectStore;
class TerminalRegistry;
struct BuildJob;

// What a project row shows of the project's activity.
struct ProjectRowActivity {
    int liveCount = 0;  // running terminals
    int agentCount = 0; // working conversations, child threads included
    bool isWaiting = false;
    bool isSelected = false;
    bool operator==(const ProjectRowActivity&) const = default;
};

// Where a drop onto a row or header goes; monostate: it takes none.
using SidebarDropTarget = std::variant<std::monostate, SidebarProjectDrop, SidebarPinDrop>;

struct SidebarRow {
    Project project;
    ProjectRowActivity activity;
    // The Active section's fold of the project's entries; none elsewhere.
    std::optional<bool> disclosure;
    // The entries listed under the row (none while folded).
    std::vector<SidebarSessionItem> sessions;
    SidebarDropTarget drop;
};

struct SidebarSection {
    enum class Kind { active, pinned, area, noArea };
    Kind kind = Kind::noArea;
    QString title;
    int count = 0;
    bool isCollapsed = false;
    bool isFirst = false; // the store's first area
    std::optional<Area> area;
    std::vector<SidebarRow> rows;
    // An expanded area whose filtered list is empty shows the hint, which takes the header's drops.
    bool showsEmptyAreaHint = false;
    SidebarDropTarget drop; // the header's
};

enum class SidebarPlaceholder { none, unreadableStore, emptySidebar, noResults };

// The question asked before a project with unsaved or running work is removed.
struct SidebarRemovalQuestion {
    QString message;
    QString informativeText;
};

class SidebarModel : public QObject {
    Q_OBJECT
public:
    static inline const QString collapsedActiveProjectsKey = QStringLiteral("sidebar.collapsedActiveProjects");
    // Quiet time after a change of the store or the terminals before the activity is rebuilt.
    static constexpr int refreshDebounceMs = 50;

    SidebarModel(ProjectStore& store, TerminalRegistry& terminals, AppSettings& settings, QObject* parent = nullptr);

    ProjectStore& store() const { return m_store; }

    // ---- View state (none of it is kept across a new sidebar) ---------------------

    bool pinnedCollapsed() const { return m_pinnedCollapsed; }
    void togglePinned();
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const std::optional<Project>& renamingProject() const { return m_renamingProject; }
    const std::optional<Area>& renamingArea() const { return m_renamingArea; }
    QString renameText;
    QString newAreaName;

    // ---- Lists, in the store's order --------------------------------------------------

    // The name or the display path contains the query, ignoring case.
    bool passesFilter(const Project& project) const;
    std::vector<Project> projects(const std::optional<QUuid>& areaID) const;
    std::vector<Project> pinnedProjects() const;
    std::vector<Project> activeProjects() const;
    bool hasAnyVisibleProject() const;

    // ---- Activity ----------------------------------------------------------------------

    // Each project's entries, as of the last refresh (every project has one, often empty).
    const QHash<QUuid, std::vector<SidebarSessionItem>>& activeSessions() const { return m_activeSessions; }
    std::optional<QDateTime> nextWaitingExpiry() const;
    // Rebuilds every project's entries now. Runs on its own after the
    // registry of conversations changes, 50 ms after the store or the
    // terminals change, and one second after the earliest waiting entry
    // expires; the view calls it as it comes on screen.
    void refreshActiveSessions();
    // An active project's entries are listed unless it was folded; the
    // folded ones are kept in the user defaults.
    bool isExpanded(const QUuid& projectID) const;
    void setExpanded(const QUuid& projectID, bool expanded);
    // The figures of a row: `activity` is the Active section's entries,
    // `hasDisclosure` true for the Active section's row.
    ProjectRowActivity rowActivity(const Project& project, const std::vector<SidebarSessionItem>* activity,
                                   bool hasDisclosure) const;
    // Shows the entry in the work section: its conversation, design chat or terminal.
    void open(const SidebarSessionItem& item, const Project& project);
    // Shows the project of a build job, and the conversation that started it.
    void openBuildJob(const Project& project, const BuildJob& job);

    // ---- Sections and placeholder -------------------------------------------------------

    // Active, Pinned, one per area, then the projects without an area.
    std::vector<SidebarSection> sections() const;
    SidebarPlaceholder placeholder() const;
    void toggleArea(const QUuid& areaID);

    // ---- Menus and actions ----------------------------------------------------------------

    // What every project's menu holds (a remote project has no folder here to
    // reveal or open a terminal in).
    std::vector<SidebarMenuItem> projectMenuItems(const Project& project);
    // With "Move to Server…" for a local project while hosts are configured.
    std::vector<SidebarMenuItem> projectMenu(const Project& project);
    std::vector<SidebarMenuItem> areaMenu(const Area& area);
    static const QStringList& areaSymbols();
    // The selected project's area.
    std::optional<QUuid> currentAreaID() const;
    // False while the store could not be read: nothing would be saved.
    bool canChangeProjects() const;
    // The bottom bar: a project (here or on a server) in the selected project's area, a new area.
    void addProject();
    void addRemoteProject();
    void newArea();
    // Saves of the three name sheets; each ends its sheet.
    void saveProjectRename(const QString& name);
    void saveAreaRename(const QString& name);
    void saveNewArea(const QString& name);
    void endRename();

    // ---- Removing a project ---------------------------------------------------------------

    // Removes at once, or asks first while the project has unsaved documents
    // or a running terminal or agent.
    void requestRemoval(const Project& project);
    const std::optional<Project>& pendingRemoval() const { return m_pendingRemoval; }
    std::optional<SidebarRemovalQuestion> removalQuestion(const Project& project) const;
    void confirmRemoval();
    void cancelRemoval();

Q_SIGNALS:
    // The view state or the activity changed.
    void changed();
    // A rename sheet or the removal question comes or goes.
    void presentationChanged();

private:
    void scheduleRefresh();
    void armExpiryTimer();
    QSet<QString> collapsedIDs() const;

    ProjectStore& m_store;
    TerminalRegistry& m_terminals;
    AppSettings& m_settings;
    bool m_pinnedCollapsed = false;
    QString m_query;
    std::optional<Project> m_renamingProject;
    std::optional<Area> m_renamingArea;
    std::optional<Project> m_pendingRemoval;
    QHash<QUuid, std::vector<SidebarSessionItem>> m_activeSessions;
    QTimer m_debounce;
    QTimer m_expiry;
    std::optional<QDateTime> m_expiryKey;
};

} // namespace mirovanti
